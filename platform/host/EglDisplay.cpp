#include "EglDisplay.h"

#include <EGL/eglext.h>

#include <vector>

namespace {

EGLDisplay InitializeDisplay()
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) {
            return display;
        }
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) {
        return display;
    }
    return EGL_NO_DISPLAY;
}

EGLint Attrib(EGLDisplay display, EGLConfig config, EGLint name)
{
    EGLint value = -1;
    eglGetConfigAttrib(display, config, name, &value);
    return value;
}

// eglChooseConfig treats sizes as minimums and sorts deeper colour first, so the exact
// RGBA8 / no depth / no stencil / single-sample config is picked by hand.
EGLConfig ExactConfig(EGLDisplay display)
{
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                             EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, nullptr, 0, &count) || count < 1) {
        return nullptr;
    }
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    eglChooseConfig(display, wanted, configs.data(), count, &count);
    for (EGLint i = 0; i < count; ++i) {
        const EGLConfig c = configs[static_cast<size_t>(i)];
        if (Attrib(display, c, EGL_RED_SIZE) == 8 && Attrib(display, c, EGL_GREEN_SIZE) == 8 &&
            Attrib(display, c, EGL_BLUE_SIZE) == 8 && Attrib(display, c, EGL_ALPHA_SIZE) == 8 &&
            Attrib(display, c, EGL_DEPTH_SIZE) == 0 && Attrib(display, c, EGL_STENCIL_SIZE) == 0 &&
            Attrib(display, c, EGL_SAMPLES) == 0) {
            return c;
        }
    }
    return nullptr;
}

}  // namespace

bool EglDisplay::Open(std::string* error)
{
    if (!tried_) {
        tried_ = true;
        display_ = InitializeDisplay();
        if (display_ == EGL_NO_DISPLAY) {
            error_ = "no EGL display";
        } else if (!(config_ = ExactConfig(display_))) {
            error_ = "no RGBA8 pbuffer config without depth, stencil or multisampling";
        } else if (!eglBindAPI(EGL_OPENGL_ES_API)) {
            error_ = "EGL cannot bind OpenGL ES";
            config_ = nullptr;
        }
    }
    if (!config_) {
        *error = error_;
        return false;
    }
    return true;
}

EglDisplay::~EglDisplay()
{
    if (display_ != EGL_NO_DISPLAY) {
        // Not eglTerminate: Mesa unloads its driver there, and what the driver keeps for
        // the process then shows up as leaks of unknown origin. Every context and
        // surface is gone by now; the process exit releases the display.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglReleaseThread();
    }
}
