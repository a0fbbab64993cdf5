/*
 * Makes an EGL context in the share group of the current one, with the same configuration.
 * ShareCurrent finds that configuration by its ID, creates the context and adds a tiny pbuffer
 * only where EGL cannot make a context current without a surface. MakeCurrent and ReleaseCurrent
 * then work on the calling thread's EGL state.
 */
#include "render/surfaces/SharedGLContext.h"

#include <cstring>

namespace {

bool HasExtension(EGLDisplay display, const char* name)
{
    const char* list = eglQueryString(display, EGL_EXTENSIONS);
    if (!list) {
        return false;
    }
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
        // Only whole names between spaces count, since one extension's name can be the beginning
        // of a longer one. The test against list comes first so that at[-1] is not read before the
        // string.
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::unique_ptr<SharedGLContext> SharedGLContext::ShareCurrent(std::string* error)
{
    const auto fail = [error](const char* why) {
        if (error) {
            *error = why;
        }
        return nullptr;
    };
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLContext current = eglGetCurrentContext();
    if (display == EGL_NO_DISPLAY || current == EGL_NO_CONTEXT) {
        return fail("no EGL context is current");
    }
    EGLint configId = 0;
    if (!eglQueryContext(display, current, EGL_CONFIG_ID, &configId)) {
        return fail("the current context's configuration is unknown");
    }
    // With EGL_CONFIG_ID given, eglChooseConfig ignores other attributes and yields just that
    // configuration.
    const EGLint wanted[] = {EGL_CONFIG_ID, configId, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    if (!eglChooseConfig(display, wanted, &config, 1, &found) || found < 1) {
        return fail("the current context's configuration cannot be chosen");
    }
    // Owned from here on, so a later failure return destroys whatever was already made.
    std::unique_ptr<SharedGLContext> shared(new SharedGLContext());
    shared->display_ = display;
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    shared->context_ = eglCreateContext(display, config, current, attributes);
    if (shared->context_ == EGL_NO_CONTEXT) {
        return fail("eglCreateContext refused a shared context");
    }
    if (!HasExtension(display, "EGL_KHR_surfaceless_context")) {
        const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        shared->surface_ = eglCreatePbufferSurface(display, config, size);
        if (shared->surface_ == EGL_NO_SURFACE) {
            return fail("no surface for the shared context");
        }
    }
    return shared;
}

SharedGLContext::~SharedGLContext()
{
    if (surface_ != EGL_NO_SURFACE) {
        eglDestroySurface(display_, surface_);
    }
    if (context_ != EGL_NO_CONTEXT) {
        eglDestroyContext(display_, context_);
    }
}

bool SharedGLContext::MakeCurrent()
{
    // The bound API is per-thread state, so it is set on the thread that will draw. With a
    // surfaceless context both surfaces are EGL_NO_SURFACE.
    return eglBindAPI(EGL_OPENGL_ES_API) && eglMakeCurrent(display_, surface_, surface_, context_);
}

void SharedGLContext::ReleaseCurrent()
{
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglReleaseThread();
}
