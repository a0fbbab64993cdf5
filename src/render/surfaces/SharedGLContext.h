#pragma once
// A second GL context that shares textures, buffers and programs with the EGL context
// current on the thread that makes it, for a worker thread that draws on its own.
// Framebuffers are not shared between contexts: a worker makes its own.
//
// Threads: made on the thread whose context it shares; MakeCurrent and ReleaseCurrent
// on the worker, which must release it before it ends; destroyed on any thread once it
// is current nowhere.
// Failures: Share returns null (and says why) when no EGL context is current (a host
// whose GL is not EGL) or EGL refuses the context; MakeCurrent returns false.
#include <EGL/egl.h>

#include <memory>
#include <string>

class SharedGLContext {
public:
    static std::unique_ptr<SharedGLContext> ShareCurrent(std::string* error);
    ~SharedGLContext();
    SharedGLContext(const SharedGLContext&) = delete;
    SharedGLContext& operator=(const SharedGLContext&) = delete;

    // Current on the calling thread, without a surface of its own when EGL allows it,
    // else on a 1 x 1 pbuffer.
    bool MakeCurrent();
    // Not current any more, and the calling thread's EGL state released.
    void ReleaseCurrent();

private:
    SharedGLContext() = default;

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLSurface surface_ = EGL_NO_SURFACE;  // EGL_NO_SURFACE when surfaceless
};
