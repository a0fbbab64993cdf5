/*
 * Opens an X11 window with an EGL context of its own, draws pictures into it as one textured quad
 * and turns X pointer events into mouse actions. Open() sets up the connection, config and
 * context, but the window waits for the first Show(), whose picture gives the size. Show() uploads
 * the picture and calls Draw(); TakeInput() empties the X queue and draws the kept picture again
 * after an exposure. Both bind the window's context under a KeepCurrent, which restores the
 * caller's binding. Once closed_ is set, neither does any more work.
 */
#include "LiveWindow.h"

#include "Browser.h"
#include "HostError.h"

#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace {

// Pixels of wheel delta for one notch (X reports a notch as a press of button 4 or 5).
constexpr float kWheelNotchPixels = 40.0f;

// Maps quad corners from -1..1 to texture coordinates 0..1: -1 gives 0 and 1 gives 1. The first
// texture row thus lands at the bottom of the window, so a bottom-up picture needs no flip.
const char* const kVertexShader =
    "attribute vec2 position;\n"
    "varying vec2 coord;\n"
    "void main() {\n"
    "    coord = position * 0.5 + 0.5;\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "}\n";
const char* const kFragmentShader =
    "precision mediump float;\n"
    "uniform sampler2D picture;\n"
    "varying vec2 coord;\n"
    "void main() {\n"
    "    gl_FragColor = vec4(texture2D(picture, coord).rgb, 1.0);\n"
    "}\n";

// Returns 0 when the source does not compile. Create() does not test for that: a program that
// lacks a shader fails to link, and the link status is checked there.
GLuint Compile(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The current EGL binding of the thread, put back by the destructor.
class KeepCurrent {
public:
    KeepCurrent()
        : display_(eglGetCurrentDisplay()), context_(eglGetCurrentContext()),
          draw_(eglGetCurrentSurface(EGL_DRAW)), read_(eglGetCurrentSurface(EGL_READ))
    {
    }
    ~KeepCurrent()
    {
        // EGL_NO_DISPLAY means nothing was current at construction. eglMakeCurrent cannot be given
        // that display, so the other branch releases whatever was bound since and leaves the
        // thread without a context, as it was.
        if (display_ != EGL_NO_DISPLAY) {
            eglMakeCurrent(display_, draw_, read_, context_);
        } else if (eglGetCurrentDisplay() != EGL_NO_DISPLAY) {
            eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
    }

private:
    EGLDisplay display_;
    EGLContext context_;
    EGLSurface draw_, read_;
};

// Every button other than 1 and 2 comes out as right, so the caller has to filter first;
// TakeInput() handles the wheel and drops buttons above 3 before it calls this.
int PepperButton(unsigned xButton)
{
    return xButton == Button1 ? PP_INPUTEVENT_MOUSEBUTTON_LEFT
           : xButton == Button2 ? PP_INPUTEVENT_MOUSEBUTTON_MIDDLE
                                : PP_INPUTEVENT_MOUSEBUTTON_RIGHT;
}

// The button a move carries while one is held, as a drag in the script does.
PP_InputEvent_MouseButton HeldButton(unsigned state)
{
    // With several buttons held the first match wins: left and right together give left.
    if (state & Button1Mask) {
        return PP_INPUTEVENT_MOUSEBUTTON_LEFT;
    }
    if (state & Button2Mask) {
        return PP_INPUTEVENT_MOUSEBUTTON_MIDDLE;
    }
    if (state & Button3Mask) {
        return PP_INPUTEVENT_MOUSEBUTTON_RIGHT;
    }
    return PP_INPUTEVENT_MOUSEBUTTON_NONE;
}

}  // namespace

std::unique_ptr<LiveWindow> LiveWindow::Open()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        throw HostError("--window needs an X display, and DISPLAY is not set");
    }
    XInitThreads();  // the EGL driver may reach the connection from threads of its own
    Display* x = XOpenDisplay(name);
    if (!x) {
        throw HostError(std::string("--window: cannot open the X display \"") + name + "\"");
    }
    // From here the object owns the connection, so each throw below runs the destructor, which
    // releases what exists so far and skips members still at their empty values.
    std::unique_ptr<LiveWindow> w(new LiveWindow());
    w->x_ = x;
    // An extension function, so its address is looked up at run time; without it egl_ stays
    // EGL_NO_DISPLAY and the next test throws. Naming the X11 platform spares EGL from guessing
    // what kind of display the pointer is.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    w->egl_ = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_X11_EXT, x, nullptr) : EGL_NO_DISPLAY;
    if (w->egl_ == EGL_NO_DISPLAY || !eglInitialize(w->egl_, nullptr, nullptr)) {
        throw HostError(std::string("--window: EGL offers no display on X display \"") + name + "\"");
    }
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                             EGL_RED_SIZE,     8,              EGL_GREEN_SIZE,      8,
                             EGL_BLUE_SIZE,    8,              EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(w->egl_, wanted, &w->config_, 1, &count) || count < 1 || !eglBindAPI(EGL_OPENGL_ES_API)) {
        throw HostError("--window: EGL has no RGB8 window config for OpenGL ES 2");
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    w->context_ = eglCreateContext(w->egl_, w->config_, EGL_NO_CONTEXT, contextAttribs);
    if (w->context_ == EGL_NO_CONTEXT) {
        throw HostError("--window: eglCreateContext failed");
    }
    return w;
}

LiveWindow::~LiveWindow()
{
    // The order matters: the context is unbound first because EGL puts off destroying a current
    // one, the surface goes before the X window it draws to, and the connection closes last
    // because everything else uses it.
    if (egl_ != EGL_NO_DISPLAY) {
        if (eglGetCurrentContext() == context_ && context_ != EGL_NO_CONTEXT) {
            eglMakeCurrent(egl_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        if (surface_ != EGL_NO_SURFACE) {
            eglDestroySurface(egl_, surface_);
        }
        if (context_ != EGL_NO_CONTEXT) {
            eglDestroyContext(egl_, context_);
        }
        // Not eglTerminate, for the reason EglDisplay gives.
    }
    Display* x = static_cast<Display*>(x_);
    if (x) {
        if (window_) {
            XDestroyWindow(x, window_);
        }
        XCloseDisplay(x);
    }
}

void LiveWindow::Create(int width, int height)
{
    Display* x = static_cast<Display*>(x_);
    EGLint visualId = 0;
    // The X window has to use the visual that belongs to the EGL config, or EGL may refuse a
    // surface for it; the screen's default visual need not match.
    eglGetConfigAttrib(egl_, config_, EGL_NATIVE_VISUAL_ID, &visualId);
    XVisualInfo pattern{};
    pattern.visualid = static_cast<VisualID>(visualId);
    int found = 0;
    XVisualInfo* visual = XGetVisualInfo(x, VisualIDMask, &pattern, &found);
    if (!visual || found < 1) {
        throw HostError("--window: no X visual for the EGL config");
    }
    const Window root = RootWindow(x, visual->screen);
    XSetWindowAttributes attributes{};
    // A window whose visual differs from its parent's cannot inherit the parent's colormap (X
    // answers BadMatch), so one is made for this visual.
    attributes.colormap = XCreateColormap(x, root, visual->visual, AllocNone);
    attributes.event_mask =
        ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ExposureMask | StructureNotifyMask;
    window_ = XCreateWindow(x, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                            visual->depth, InputOutput, visual->visual, CWColormap | CWEventMask, &attributes);
    XFree(visual);
    XStoreName(x, window_, "wallhost");
    // Asks the window manager to send a message on close instead of cutting the connection.
    // TakeInput() compares incoming messages with the stored atom.
    Atom deleteMessage = XInternAtom(x, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(x, window_, &deleteMessage, 1);
    deleteMessage_ = deleteMessage;
    XMapWindow(x, window_);
    // Waits until the server has handled the requests above, so the window exists when EGL gets
    // its id.
    XSync(x, False);

    auto createSurface = reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(
        eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
    // The platform call takes a pointer to the Window id, not the id itself.
    Window native = window_;
    surface_ = createSurface ? createSurface(egl_, config_, &native, nullptr) : EGL_NO_SURFACE;
    if (surface_ == EGL_NO_SURFACE) {
        throw HostError("--window: EGL refused a surface for the X window");
    }
    KeepCurrent keep;
    // The swap interval and all GL calls below act on the current surface and context, so this has
    // to come first.
    eglMakeCurrent(egl_, surface_, surface_, context_);
    eglSwapInterval(egl_, 0);  // the plug-in's swaps set the pace, not the display
    const GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    // A binding takes effect only at link time, so it precedes glLinkProgram; Draw() relies on
    // index 0.
    glBindAttribLocation(program_, 0, "position");
    glLinkProgram(program_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (!linked) {
        throw HostError("--window: the window's shader program does not link");
    }
    // Corners in triangle strip order: bottom left, bottom right, top left, then top right for the
    // second triangle.
    const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    buffer_ = buffer;
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    texture_ = texture;
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The default minifying filter needs mipmaps, and none are made, so the texture would be
    // incomplete. Clamping is what OpenGL ES 2 requires for sides that are not powers of two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void LiveWindow::Show(const std::vector<uint8_t>& bottomUpRgba, int width, int height)
{
    // GL reads width * height * 4 bytes without knowing the vector's size, so the count has to
    // match exactly: 640 x 480 needs 1228800.
    if (closed_ || width < 1 || height < 1 || bottomUpRgba.size() != static_cast<size_t>(width) * height * 4) {
        return;
    }
    Display* x = static_cast<Display*>(x_);
    if (!window_) {
        Create(width, height);
    } else if (width != width_ || height != height_) {
        XResizeWindow(x, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(x, False);
    }
    // Taken before the fields change. For the first picture they are still 0, so this is true
    // after Create() as well, and glTexImage2D allocates the storage that glTexSubImage2D later
    // refills.
    const bool resized = width != width_ || height != height_;
    width_ = width;
    height_ = height;
    picture_ = bottomUpRgba;
    KeepCurrent keep;
    eglMakeCurrent(egl_, surface_, surface_, context_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (resized) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture_.data());
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture_.data());
    }
    Draw();
}

// Sets the program, buffer and texture itself, so Show() and TakeInput() can both call it. The
// quad covers the whole viewport, so no clear is needed although a swap leaves the back buffer
// undefined.
void LiveWindow::Draw()
{
    // The caller has made the window's context current.
    glViewport(0, 0, width_, height_);
    glUseProgram(program_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glUniform1i(glGetUniformLocation(program_, "picture"), 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    eglSwapBuffers(egl_, surface_);
}

std::vector<MouseAction> LiveWindow::TakeInput()
{
    std::vector<MouseAction> actions;
    Display* x = static_cast<Display*>(x_);
    bool exposed = false;
    // XNextEvent blocks on an empty queue, so XPending is asked first. A close ends the loop and
    // leaves later events unread.
    while (!closed_ && XPending(x) > 0) {
        XEvent e;
        XNextEvent(x, &e);
        MouseAction a;
        switch (e.type) {
        case ButtonPress:
        case ButtonRelease:
            if (e.xbutton.button == Button4 || e.xbutton.button == Button5) {
                if (e.type == ButtonPress) {  // a notch is a press and a release
                    a.type = PP_INPUTEVENT_TYPE_WHEEL;
                    // Button 4 gives +40 and button 5 gives -40.
                    a.wheelDy = e.xbutton.button == Button4 ? kWheelNotchPixels : -kWheelNotchPixels;
                    actions.push_back(a);
                }
                break;
            }
            if (e.xbutton.button > Button3) {
                break;  // side buttons and the horizontal wheel: nothing the plug-in takes
            }
            a.type = e.type == ButtonPress ? PP_INPUTEVENT_TYPE_MOUSEDOWN : PP_INPUTEVENT_TYPE_MOUSEUP;
            a.position = PP_Point{e.xbutton.x, e.xbutton.y};
            a.button = static_cast<PP_InputEvent_MouseButton>(PepperButton(e.xbutton.button));
            actions.push_back(a);
            break;
        case MotionNotify:
            a.type = PP_INPUTEVENT_TYPE_MOUSEMOVE;
            a.position = PP_Point{e.xmotion.x, e.xmotion.y};
            a.button = HeldButton(e.xmotion.state);
            actions.push_back(a);
            break;
        case Expose:
            exposed = true;
            break;
        case ClientMessage:
            if (static_cast<unsigned long>(e.xclient.data.l[0]) == deleteMessage_) {
                closed_ = true;
            }
            break;
        case DestroyNotify:
            closed_ = true;
            break;
        default:
            break;
        }
    }
    // Several exposures lead to one redraw, as Draw() repaints the whole window anyway.
    if (exposed && !closed_ && surface_ != EGL_NO_SURFACE && !picture_.empty()) {
        KeepCurrent keep;
        eglMakeCurrent(egl_, surface_, surface_, context_);
        Draw();
    }
    return actions;
}
