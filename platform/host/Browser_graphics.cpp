// PPB_Graphics3D and PPB_OpenGLES2, and the host's own actions on the bound context
// (screenshot, lose_context, the paced swap completions).
#include "Browser.h"
#include "BrowserInterfaces.h"
#include "Graphics3D.h"
#include "HostError.h"
#include "Limits.h"
#include "LiveWindow.h"
#include "PageColor.h"
#include "PngWriter.h"

#include <algorithm>

namespace {

// Also serves GetAttribs(), since for everything except width and height the maximum is the actual
// value: 8 bits per colour channel, and no depth, stencil or multisampling. The resource is
// ignored, so the answer does not depend on a context.
int32_t GetAttribMaxValue(PP_Resource, int32_t attribute, int32_t* value)
{
    if (!value) {
        return PP_ERROR_BADARGUMENT;
    }
    switch (attribute) {
    case PP_GRAPHICS3DATTRIB_WIDTH:
    case PP_GRAPHICS3DATTRIB_HEIGHT:
        *value = limits::kMaxSurfaceSide;
        return PP_OK;
    case PP_GRAPHICS3DATTRIB_RED_SIZE:
    case PP_GRAPHICS3DATTRIB_GREEN_SIZE:
    case PP_GRAPHICS3DATTRIB_BLUE_SIZE:
    case PP_GRAPHICS3DATTRIB_ALPHA_SIZE:
        *value = 8;
        return PP_OK;
    case PP_GRAPHICS3DATTRIB_DEPTH_SIZE:
    case PP_GRAPHICS3DATTRIB_STENCIL_SIZE:
    case PP_GRAPHICS3DATTRIB_SAMPLES:
    case PP_GRAPHICS3DATTRIB_SAMPLE_BUFFERS:
        *value = 0;
        return PP_OK;
    default:
        return PP_ERROR_BADARGUMENT;
    }
}

// Each failure returns resource 0. A wrong instance is refused silently, while a bad share
// context, bad attributes or a failed creation leaves its reason on standard error.
PP_Resource Create(PP_Instance instance, PP_Resource shareContext, const int32_t attribList[])
{
    Browser* b = MainThreadBrowser("PPB_Graphics3D::Create");
    if (!b || !b->IsOurInstance(instance)) {
        return 0;
    }
    const Graphics3D* share = nullptr;
    // Zero means that nothing is shared. Any other id must name a live 3D context, which the
    // assignment in the condition looks up.
    if (shareContext != 0 && !(share = b->resources().Get<Graphics3D>(shareContext))) {
        ReportHostProblem("PPB_Graphics3D::Create: share_context " + std::to_string(shareContext) +
                          " is no 3D context");
        return 0;
    }
    Graphics3DAttribs attribs;
    std::string error;
    if (!ParseGraphics3DAttribs(attribList, &attribs, &error)) {
        ReportHostProblem("PPB_Graphics3D::Create: " + error);
        return 0;
    }
    auto context = Graphics3D::Create(b->egl(), instance, share, attribs.width, attribs.height, &error);
    if (!context) {
        ReportHostProblem("PPB_Graphics3D::Create: " + error);
        return 0;
    }
    return b->resources().Add(std::move(context));
}

PP_Bool IsGraphics3D(PP_Resource resource)
{
    Browser* b = MainThreadBrowser("PPB_Graphics3D::IsGraphics3D");
    return b && b->resources().Get<Graphics3D>(resource) ? PP_TRUE : PP_FALSE;
}

int32_t GetAttribs(PP_Resource context, int32_t attribList[])
{
    Browser* b = MainThreadBrowser("PPB_Graphics3D::GetAttribs");
    Graphics3D* g = b ? b->resources().Get<Graphics3D>(context) : nullptr;
    if (!g) {
        return PP_ERROR_BADRESOURCE;
    }
    // The list holds name and value pairs up to PP_GRAPHICS3DATTRIB_NONE. Pair i sits at elements
    // 2i and 2i+1, so pair 2 is at 4 and 5. The limit bounds the walk through a list without a
    // terminator; such a list, like a null one, ends in PP_ERROR_BADARGUMENT.
    for (int i = 0; attribList && i < limits::kMaxAttribPairs; ++i) {
        const int32_t name = attribList[2 * i];
        if (name == PP_GRAPHICS3DATTRIB_NONE) {
            return PP_OK;
        }
        int32_t value = 0;
        if (name == PP_GRAPHICS3DATTRIB_WIDTH) {
            value = g->width();
        } else if (name == PP_GRAPHICS3DATTRIB_HEIGHT) {
            value = g->height();
        } else if (GetAttribMaxValue(context, name, &value) != PP_OK) {
            // Values already written for earlier pairs stay in the list.
            return PP_ERROR_BADARGUMENT;
        }
        attribList[2 * i + 1] = value;
    }
    return PP_ERROR_BADARGUMENT;
}

int32_t SetAttribs(PP_Resource, const int32_t[])
{
    // Nothing of a context can change after it is made but its size (ResizeBuffers).
    return PP_ERROR_FAILED;
}

// Reports nothing but the loss of the context; GL errors do not show up here.
int32_t GetError(PP_Resource context)
{
    Browser* b = MainThreadBrowser("PPB_Graphics3D::GetError");
    Graphics3D* g = b ? b->resources().Get<Graphics3D>(context) : nullptr;
    if (!g) {
        return PP_ERROR_BADRESOURCE;
    }
    return g->lost ? PP_ERROR_CONTEXT_LOST : PP_OK;
}

int32_t ResizeBuffers(PP_Resource context, int32_t width, int32_t height)
{
    Browser* b = MainThreadBrowser("PPB_Graphics3D::ResizeBuffers");
    Graphics3D* g = b ? b->resources().Get<Graphics3D>(context) : nullptr;
    if (!g) {
        return PP_ERROR_BADRESOURCE;
    }
    // Loss is tested before the size, so a lost context reports its loss even when the size is
    // invalid too.
    if (g->lost) {
        return PP_ERROR_CONTEXT_LOST;
    }
    if (!limits::IsValidSurfaceSize(width, height)) {
        return PP_ERROR_BADARGUMENT;
    }
    std::string error;
    if (!g->Resize(width, height, &error)) {
        ReportHostProblem("PPB_Graphics3D::ResizeBuffers: " + error);
        return PP_ERROR_NOMEMORY;
    }
    return PP_OK;
}

// Accepts a swap only on the bound, living context and only one at a time. The picture is
// presented at once, but the callback comes later through ScheduleSwapCompletion(), so a plug-in
// that draws its next frame from the callback is held to the configured rate.
int32_t SwapBuffers(PP_Resource context, PP_CompletionCallback callback)
{
    Browser* b = MainThreadBrowser("PPB_Graphics3D::SwapBuffers");
    Graphics3D* g = b ? b->resources().Get<Graphics3D>(context) : nullptr;
    if (!g) {
        return PP_ERROR_BADRESOURCE;
    }
    if (g->lost) {
        return PP_ERROR_CONTEXT_LOST;
    }
    if (b->boundGraphics != context) {
        return PP_ERROR_FAILED;
    }
    if (!callback.func) {
        return PP_ERROR_BADARGUMENT;  // a swap that blocks the main thread is not offered
    }
    if (g->swapPending) {
        return PP_ERROR_INPROGRESS;
    }
    g->Present();
    b->ShowInWindow(*g);
    // Stays set until the completion task clears it; until then further swaps get
    // PP_ERROR_INPROGRESS.
    g->swapPending = true;
    b->ScheduleSwapCompletion(context, callback);
    return PP_OK_COMPLETIONPENDING;
}

PP_Bool MakeCurrent(PP_Resource context)
{
    Browser* b = MainThreadBrowser("PPB_OpenGLES2::MakeCurrent");
    if (!b) {
        return PP_FALSE;
    }
    // Context 0 detaches whatever is current and succeeds even if nothing was. The display is
    // asked of EGL instead of egl(), which would open one merely to let go of it.
    if (context == 0) {
        const EGLDisplay display = eglGetCurrentDisplay();
        if (display != EGL_NO_DISPLAY) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        return PP_TRUE;
    }
    Graphics3D* g = b->resources().Get<Graphics3D>(context);
    return g && !g->lost && g->MakeCurrent() ? PP_TRUE : PP_FALSE;
}

void* GetProcAddress(const char* name)
{
    // Needs neither a browser nor the main thread, so there is no check as in MakeCurrent().
    return name ? reinterpret_cast<void*>(eglGetProcAddress(name)) : nullptr;
}

const PPB_Graphics3D_1_0 kGraphics3D = {GetAttribMaxValue, Create,        IsGraphics3D, GetAttribs,
                                        SetAttribs,        GetError,      ResizeBuffers, SwapBuffers};
const PPB_OpenGLES2 kOpenGLES2 = {MakeCurrent, GetProcAddress};

}  // namespace

const PPB_Graphics3D_1_0* Graphics3DInterface() { return &kGraphics3D; }
const PPB_OpenGLES2* OpenGLES2Interface() { return &kOpenGLES2; }

// Completes a swap no sooner than one frame period after the previous completion. At 50 fps the
// period is 20 ms: with the last completion at 100 ms, a swap made at 105 ms is due at 120 ms, and
// one made at 130 ms is due immediately. The rate is a divisor and must be above zero.
void Browser::ScheduleSwapCompletion(PP_Resource ctx, PP_CompletionCallback callback)
{
    const auto period = std::chrono::duration_cast<EventLoop::Clock::duration>(std::chrono::duration<double>(
        1.0 / options_.fps));
    const auto due = std::max(EventLoop::Clock::now(), lastSwapCompletion_ + period);
    const uint64_t id = pendingCallbacks_.Track(callback);
    // Captures the resource id, not a pointer, because the plug-in may release the context before
    // the task runs; it is looked up again below.
    loop_.PostAt(due, [this, ctx, id] {
        PP_CompletionCallback callback{};
        if (!pendingCallbacks_.Take(id, &callback)) {
            return;  // aborted at shut-down
        }
        // Records when the completion really ran, not when it was due. At 50 fps, one due at 120
        // ms that runs at 127 ms puts the next at 147 ms or later, so delays do not cause a burst
        // of catching up.
        lastSwapCompletion_ = EventLoop::Clock::now();
        int32_t result = PP_OK;
        Graphics3D* g = resources_.Get<Graphics3D>(ctx);
        if (!g) {
            result = PP_ERROR_ABORTED;  // released while the swap was in flight
        } else {
            // Cleared before the callback runs, so that the plug-in can call SwapBuffers again
            // from inside it.
            g->swapPending = false;
            // Loss takes precedence over a requested failure, and failNextSwap_ then stays set for
            // a later swap.
            if (g->lost) {
                result = PP_ERROR_CONTEXT_LOST;
            } else if (failNextSwap_) {
                failNextSwap_ = false;
                result = PP_ERROR_FAILED;
            }
        }
        if (result == PP_OK) {
            ++swapsCompleted_;
        }
        callback.func(callback.user_data, result);
    });
}

// Works on the bound context only; with nothing bound the lookup finds no context and the action
// throws.
void Browser::Screenshot(const std::string& path)
{
    Graphics3D* g = resources_.Get<Graphics3D>(boundGraphics);
    if (!g) {
        throw HostError("screenshot: no 3D context is bound (a \"view\" action must come first)");
    }
    if (g->lost) {
        throw HostError("screenshot: the bound 3D context was lost");
    }
    std::vector<uint8_t> pixels;
    std::string error;
    if (!g->ReadPixels(&pixels, &error)) {
        throw HostError("screenshot: " + error);
    }
    // The pixels are blended over the page colour first, so the file shows the picture as it would
    // appear on the page.
    CompositeOverPage(options_.pageColor, &pixels);
    if (!WritePngFile(path, pixels, g->width(), g->height(), &error)) {
        throw HostError("screenshot: " + error);
    }
}

// Called from within the plug-in's SwapBuffers, so a failed read is reported and not thrown, and
// the swap goes on. Without an open window it returns before the pixels are read back.
void Browser::ShowInWindow(Graphics3D& context)
{
    if (!window_ || window_->closed()) {
        return;
    }
    std::vector<uint8_t> pixels;
    std::string error;
    if (!context.ReadPixels(&pixels, &error)) {
        ReportHostProblem("window: " + error);
        return;
    }
    CompositeOverPage(options_.pageColor, &pixels);
    window_->Show(pixels, context.width(), context.height());
}

void Browser::LoseContext()
{
    Graphics3D* g = resources_.Get<Graphics3D>(boundGraphics);
    if (!g) {
        throw HostError("lose_context: no 3D context is bound (a \"view\" action must come first)");
    }
    if (g->lost) {
        throw HostError("lose_context: the bound 3D context is lost already");
    }
    // Marked before the plug-in is told, so that calls made from its handler already see the loss.
    // The context stays bound, but swaps and resizes now return PP_ERROR_CONTEXT_LOST, MakeCurrent
    // fails, and a swap in flight completes with that error.
    g->lost = true;
    const auto* client = static_cast<const PPP_Graphics3D_1_0*>(PluginInterface(PPP_GRAPHICS_3D_INTERFACE));
    // The handler is optional; without it the plug-in learns of the loss from its next calls.
    if (client && client->Graphics3DContextLost) {
        client->Graphics3DContextLost(instanceId_);
    }
}
