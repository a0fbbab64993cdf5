/*
 * Runs one plug-in from load to unload and answers its requests for browser interfaces from a
 * fixed table. Start() hands GetInterface to the module, so the plug-in can fetch tables while it
 * initialises, and creates the instance only after the plug-in's own instance table has been
 * checked. Afterwards the event loop carries work to the plug-in: PollWindow() turns window input
 * into SendMouse() calls and reposts itself, and PostPageMessage() queues a delivery. Stop()
 * undoes the steps in reverse, with moduleInitialized_ and instanceAlive_ telling it how far
 * Start() got.
 */
#include "Browser.h"

#include "BrowserInterfaces.h"
#include "HostError.h"
#include "LiveWindow.h"
#include "VarJson.h"

#include <cstdio>
#include <cstring>

namespace {

// The browser the interface functions reach; see Browser.h.
std::atomic<Browser*> g_current{nullptr};

struct ServedInterface {
    const char* name;
    const void* (*table)();
};

// Gives getters with different return types one signature so that they fit the table column. Get
// is a template argument, so each use yields a plain function that needs no stored state.
template <class T, const T* (*Get)()>
const void* Erase()
{
    return Get();
}

const ServedInterface kServed[] = {
    {PPB_CORE_INTERFACE, Erase<PPB_Core_1_0, CoreInterface>},
    {PPB_INSTANCE_INTERFACE, Erase<PPB_Instance_1_0, InstanceInterface>},
    {PPB_MESSAGING_INTERFACE, Erase<PPB_Messaging_1_0, MessagingInterface>},
    {PPB_CONSOLE_INTERFACE, Erase<PPB_Console_1_0, ConsoleInterface>},
    {PPB_VAR_INTERFACE, Erase<PPB_Var_1_2, VarInterface>},
    {PPB_VAR_DICTIONARY_INTERFACE, Erase<PPB_VarDictionary_1_0, VarDictionaryInterface>},
    {PPB_VAR_ARRAY_INTERFACE, Erase<PPB_VarArray_1_0, VarArrayInterface>},
    {PPB_GRAPHICS_3D_INTERFACE, Erase<PPB_Graphics3D_1_0, Graphics3DInterface>},
    {PPB_OPENGLES2_INTERFACE, Erase<PPB_OpenGLES2, OpenGLES2Interface>},
    {PPB_INPUT_EVENT_INTERFACE, Erase<PPB_InputEvent_1_0, InputEventInterface>},
    {PPB_MOUSE_INPUT_EVENT_INTERFACE, Erase<PPB_MouseInputEvent_1_1, MouseInputEventInterface>},
    {PPB_WHEEL_INPUT_EVENT_INTERFACE, Erase<PPB_WheelInputEvent_1_0, WheelInputEventInterface>},
    {PPB_VIEW_INTERFACE, Erase<PPB_View_1_0, ViewInterface>},
};

}  // namespace

void ReportHostProblem(const std::string& text)
{
    std::fprintf(stderr, "wallhost: %s\n", text.c_str());
}

Browser* MainThreadBrowser(const char* function)
{
    Browser* browser = Browser::Current();
    // Having no browser gives null silently; only a call from the wrong thread is reported.
    if (browser && !browser->loop().IsMainThread()) {
        ReportHostProblem(std::string(function) + " called off the main thread; refused");
        return nullptr;
    }
    return browser;
}

Browser::Browser(const HostOptions& options, EventLoop& loop, HostOutput& output)
    : options_(options), loop_(loop), output_(output)
{
    Browser* expected = nullptr;
    // The exchange succeeds only while no browser is registered. A second constructor throws
    // without replacing the first pointer, and since its destructor then never runs, the first
    // browser stays registered.
    if (!g_current.compare_exchange_strong(expected, this)) {
        throw HostError("one browser per process");
    }
    output_.SetWake([&loop] { loop.Wake(); });
    loop_.SetIdleHook([&output] { output.Drain(); });
}

Browser::~Browser()
{
    // Stop() calls into the plug-in, whose interface calls look up Current(), so the pointer may
    // be cleared only afterwards.
    Stop();
    loop_.SetIdleHook(nullptr);
    g_current.store(nullptr);
}

Browser* Browser::Current()
{
    return g_current.load();
}

const void* Browser::GetInterface(const char* name)
{
    Browser* browser = Current();
    // A denied name gets the same null as an unknown one, so the plug-in cannot tell the two
    // apart.
    if (!name || !browser || browser->options_.deniedInterfaces.count(name)) {
        return nullptr;
    }
    for (const ServedInterface& served : kServed) {
        if (std::strcmp(served.name, name) == 0) {
            return served.table();
        }
    }
    return nullptr;
}

const void* Browser::PluginInterface(const char* name) const
{
    return module_ ? module_->GetInterface(name) : nullptr;
}

EglDisplay& Browser::egl()
{
    if (!egl_) {
        egl_ = std::make_unique<EglDisplay>();
    }
    return *egl_;
}

void Browser::Start()
{
    if (options_.window) {
        window_ = LiveWindow::Open();
        // This first poll runs before the module exists. Input taken while instanceAlive_ is false
        // is discarded, but the poll already schedules its successor.
        PollWindow();
    }
    module_ = PluginModule::Load(options_.pluginPath);
    const int32_t result = module_->Initialize(1, &Browser::GetInterface);
    if (result != PP_OK) {
        throw HostError("PPP_InitializeModule of " + module_->path() + " failed with " + std::to_string(result));
    }
    // Set only after success, so that Stop() never shuts down a module whose initialisation
    // failed.
    moduleInitialized_ = true;
    instance_ = static_cast<const PPP_Instance_1_1*>(PluginInterface(PPP_INSTANCE_INTERFACE));
    // Stop() and ChangeView() call these functions without testing them again.
    if (!instance_ || !instance_->DidCreate || !instance_->DidDestroy || !instance_->DidChangeView) {
        throw HostError("plug-in " + module_->path() + " offers no complete " PPP_INSTANCE_INTERFACE);
    }
    instanceId_ = resources_.IssueId();
    // Set before DidCreate, so that messages the plug-in posts from inside that call are accepted.
    instanceAlive_ = true;
    const char* none[] = {nullptr};
    if (instance_->DidCreate(instanceId_, 0, none, none) != PP_TRUE) {
        throw HostError("the plug-in refused its instance (DidCreate returned PP_FALSE)");
    }
}

void Browser::Stop()
{
    if (stopped_) {
        return;
    }
    // Set before the teardown, so the destructor's call after an explicit Stop() returns at once.
    stopped_ = true;
    if (instanceAlive_) {
        instance_->DidDestroy(instanceId_);
        instanceAlive_ = false;
    }
    // What the plug-in still waits for runs now with PP_ERROR_ABORTED, while its code is
    // loaded, so that it can free what the callbacks carry.
    pendingCallbacks_.AbortAll();
    loop_.Close();
    if (moduleInitialized_) {
        module_->Shutdown();
        moduleInitialized_ = false;
    }
    // Clear() drops all resources, so the bound reference is simply forgotten. The EGL display
    // goes last because the 3D contexts in the table were made from it.
    boundGraphics = 0;
    resources_.Clear();
    window_.reset();
    egl_.reset();
}

bool Browser::WindowClosed() const
{
    return window_ && window_->closed();
}

void Browser::PollWindow()
{
    if (!window_ || window_->closed()) {
        return;
    }
    for (const MouseAction& action : window_->TakeInput()) {
        if (instanceAlive_) {
            SendMouse(action);
        }
    }
    // Tested again because the window may have closed since the check above; without a new post
    // the polling ends.
    if (!window_->closed()) {
        loop_.Post([this] { PollWindow(); }, std::chrono::milliseconds(15));
    }
}

void Browser::PostPageMessage(const Json& message)
{
    const auto* messaging = static_cast<const PPP_Messaging_1_0*>(PluginInterface(PPP_MESSAGING_INTERFACE));
    if (!messaging || !messaging->HandleMessage) {
        throw HostError("the plug-in offers no " PPP_MESSAGING_INTERFACE " to take page messages");
    }
    // The message is copied into the task, and liveness is tested when the task runs, since the
    // instance may be destroyed in between. The var is released after the handler returns, so a
    // plug-in that keeps it needs its own reference.
    loop_.Post([this, messaging, message] {
        if (!instanceAlive_) {
            return;
        }
        const PP_Var var = JsonToVar(vars_, message);
        messaging->HandleMessage(instanceId_, var);
        vars_.Release(var);
    });
}
