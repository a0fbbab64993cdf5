#pragma once
// The headless EGL display of the host: Mesa's surfaceless platform when the driver
// offers it, else the default display; one RGBA8 pbuffer config for GLES2 without
// depth, stencil or multisampling. Opened on first use (a run that never creates a 3D
// context needs no GL); released by the destructor, after every context is gone.
// Main thread only.
#include <EGL/egl.h>

#include <string>

class EglDisplay {
public:
    EglDisplay() = default;
    ~EglDisplay();
    EglDisplay(const EglDisplay&) = delete;
    EglDisplay& operator=(const EglDisplay&) = delete;

    // Opens the display once; false with a reason when there is no usable one.
    bool Open(std::string* error);
    EGLDisplay display() const { return display_; }
    EGLConfig config() const { return config_; }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLConfig config_ = nullptr;
    bool tried_ = false;
    std::string error_;
};
