#pragma once
// The host's live window (--window): an X11 window, drawn through EGL and GLES2 of its
// own, that shows each picture the plug-in swaps, and whose pointer buttons, moves and
// wheel become the plug-in's mouse events. The window is named "wallhost" and takes the
// size of the picture it shows.
//
// Main thread only. Show() makes the window's context current for the draw and then
// puts back whatever context was current (the plug-in's), so the plug-in never notices.
#include <EGL/egl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct MouseAction;

class LiveWindow {
public:
    // Connects to the X display named by DISPLAY; throws HostError with the reason when
    // there is none.
    static std::unique_ptr<LiveWindow> Open();
    ~LiveWindow();
    LiveWindow(const LiveWindow&) = delete;
    LiveWindow& operator=(const LiveWindow&) = delete;

    // Shows an RGBA picture, bottom row first, alpha ignored; the window is made (or
    // resized) to width x height. Throws HostError when EGL refuses the window.
    void Show(const std::vector<uint8_t>& bottomUpRgba, int width, int height);
    // The pointer events that came since the last call, oldest first.
    std::vector<MouseAction> TakeInput();
    // True once the window manager asked the window to close (or X went away).
    bool closed() const { return closed_; }

private:
    LiveWindow() = default;
    void Create(int width, int height);
    void Draw();

    // X types stay out of this header (Xlib's macros would reach every user of it).
    void* x_ = nullptr;             // Display*, owned
    unsigned long window_ = 0;      // Window, owned; 0 until the first picture
    unsigned long deleteMessage_ = 0;  // Atom WM_DELETE_WINDOW
    EGLDisplay egl_ = EGL_NO_DISPLAY;
    EGLConfig config_ = nullptr;
    EGLContext context_ = EGL_NO_CONTEXT;  // owned
    EGLSurface surface_ = EGL_NO_SURFACE;  // owned
    unsigned program_ = 0, texture_ = 0, buffer_ = 0;  // GL objects of context_
    int width_ = 0, height_ = 0;             // of the window and the texture
    std::vector<uint8_t> picture_;           // the last picture, for redraws
    unsigned heldButtons_ = 0;               // X button state of the last event
    bool closed_ = false;
};
