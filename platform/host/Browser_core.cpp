// PPB_Core, PPB_Instance, PPB_Messaging and PPB_Console.
#include "Browser.h"
#include "BrowserInterfaces.h"
#include "Graphics3D.h"
#include "VarJson.h"

#include <chrono>
#include <ctime>

namespace {

void AddRefResource(PP_Resource resource)
{
    if (Browser* b = MainThreadBrowser("PPB_Core::AddRefResource")) {
        b->resources().AddRef(resource);
    }
}

void ReleaseResource(PP_Resource resource)
{
    if (Browser* b = MainThreadBrowser("PPB_Core::ReleaseResource")) {
        b->resources().Release(resource);
    }
}

PP_Time GetTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Whole seconds plus nanoseconds as a fraction: 5 s and 250000000 ns give 5.25.
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// Uses the monotonic clock, so differences between ticks survive a change of the wall clock.
// SendMouse() stamps its events with the same function, which keeps the two comparable.
PP_TimeTicks GetTimeTicks()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// The callback is parked in pendingCallbacks() and the task carries only its id. Whoever takes the
// id first runs the callback: either this task or the abort at shut-down, after which Take() fails
// here and nothing runs twice. A negative delay counts as zero.
void CallOnMainThread(int32_t delayMs, PP_CompletionCallback callback, int32_t result)
{
    Browser* b = Browser::Current();
    if (!b || !callback.func) {
        return;
    }
    const uint64_t id = b->pendingCallbacks().Track(callback);
    b->loop().Post(
        [b, id, result] {
            PP_CompletionCallback accepted{};
            if (b->pendingCallbacks().Take(id, &accepted)) {
                accepted.func(accepted.user_data, result);
            }
        },
        std::chrono::milliseconds(delayMs < 0 ? 0 : delayMs));
}

// Asks the loop directly instead of using MainThreadBrowser(), because a call from another thread
// is legitimate here and must not be reported.
PP_Bool IsMainThread()
{
    Browser* b = Browser::Current();
    return b && b->loop().IsMainThread() ? PP_TRUE : PP_FALSE;
}

PP_Bool BindGraphics(PP_Instance instance, PP_Resource device)
{
    Browser* b = MainThreadBrowser("PPB_Instance::BindGraphics");
    if (!b || !b->IsOurInstance(instance)) {
        return PP_FALSE;
    }
    // Device 0 skips the checks and unbinds whatever is bound.
    if (device != 0) {
        Graphics3D* g = b->resources().Get<Graphics3D>(device);
        if (!g || g->lost || g->instance() != instance) {
            return PP_FALSE;
        }
        // The new reference is taken before the old one is dropped. If the bound context is bound
        // again and the binding holds its only reference, the count goes 1, 2, 1; the other order
        // would reach 0 and destroy it.
        b->resources().AddRef(device);
    }
    const PP_Resource old = b->boundGraphics;
    b->boundGraphics = device;
    b->resources().Release(old);
    return PP_TRUE;
}

PP_Bool IsFullFrame(PP_Instance)
{
    return PP_FALSE;
}

void PostMessage(PP_Instance instance, PP_Var message)
{
    Browser* b = Browser::Current();
    if (!b || !b->instanceAlive()) {
        return;
    }
    if (!b->IsOurInstance(instance)) {
        ReportHostProblem("PPB_Messaging::PostMessage for unknown instance " + std::to_string(instance) +
                          "; dropped");
        return;
    }
    std::string text;
    // The value becomes text on the calling thread, before the return, so the caller may release
    // its var straight afterwards.
    if (!VarToText(b->vars(), message, &text)) {
        ReportHostProblem("PPB_Messaging::PostMessage: the value is released, nests too deep or contains "
                          "itself; dropped");
        return;
    }
    b->output().PushEvent(std::move(text));
}

void LogWithSource(PP_Instance instance, PP_LogLevel level, PP_Var source, PP_Var value)
{
    Browser* b = Browser::Current();
    // Unlike PostMessage, this does not ask whether the instance is alive, so lines logged after
    // DidDestroy still reach the console while the browser exists.
    if (!b || !b->IsOurInstance(instance)) {
        return;
    }
    std::string text;
    // A value that cannot be written still produces a line, with this text in its place.
    if (!VarToText(b->vars(), value, &text)) {
        text = "(a value that is released, nests too deep or contains itself)";
    }
    std::string from;
    // The prefix is added only for a string source with some text; any other source is ignored
    // without a report.
    if (source.type == PP_VARTYPE_STRING && VarToText(b->vars(), source, &from) && !from.empty()) {
        text = from + ": " + text;
    }
    b->output().PushConsole(level, text);
}

void Log(PP_Instance instance, PP_LogLevel level, PP_Var value)
{
    // An undefined source is not a string, so the line gets no prefix.
    LogWithSource(instance, level, MakeUndefinedVar(), value);
}

// The initialisers are positional: their order must match the field order of the interface
// structs.
const PPB_Core_1_0 kCore = {AddRefResource, ReleaseResource, GetTime, GetTimeTicks, CallOnMainThread, IsMainThread};
const PPB_Instance_1_0 kInstance = {BindGraphics, IsFullFrame};
const PPB_Messaging_1_0 kMessaging = {PostMessage};
const PPB_Console_1_0 kConsole = {Log, LogWithSource};

}  // namespace

const PPB_Core_1_0* CoreInterface() { return &kCore; }
const PPB_Instance_1_0* InstanceInterface() { return &kInstance; }
const PPB_Messaging_1_0* MessagingInterface() { return &kMessaging; }
const PPB_Console_1_0* ConsoleInterface() { return &kConsole; }
