/*
 * Gives GL tests an offscreen picture to draw into and read back. Each GlTestContext makes its own
 * context and pbuffer on one shared EGL display and makes them current on the calling thread, so
 * GL calls and read-back belong on that thread. GlTest builds one before each test and deletes it
 * afterwards; a set-up failure is kept as text and becomes a skip.
 */
#include "support/GlTestContext.h"

#include "EglDisplay.h"
#include "PngWriter.h"

namespace {

// One display for the whole test program: the host's own (the same platform and the
// same exact RGBA8 pbuffer config), never released: the driver stays loaded, which keeps
// its allocations attributable (see tests/support/lsan.supp) and makes each fixture cheap.
EglDisplay& HeadlessDisplay()
{
    static EglDisplay* const display = new EglDisplay();
    return *display;
}

}  // namespace

GlTestContext::GlTestContext(int width, int height)
{
    EglDisplay& egl = HeadlessDisplay();
    // Returning here leaves display_ at EGL_NO_DISPLAY, which the destructor takes as nothing to
    // release.
    if (!egl.Open(&error_)) {
        return;
    }
    display_ = egl.display();
    config_ = egl.config();
    eglBindAPI(EGL_OPENGL_ES_API);  // per thread
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    context_ = eglCreateContext(display_, config_, EGL_NO_CONTEXT, contextAttribs);
    if (context_ == EGL_NO_CONTEXT) {
        error_ = "eglCreateContext failed";
        return;
    }
    ok_ = MakeSurface(width, height);
}

bool GlTestContext::MakeSurface(int width, int height)
{
    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display_, config_, surfaceAttribs);
    if (surface == EGL_NO_SURFACE) {
        error_ = "eglCreatePbufferSurface failed";
        return false;
    }
    // The old surface is destroyed only after the new one is current, so a failed Resize leaves
    // surface_, width_ and height_ at their old values.
    if (!eglMakeCurrent(display_, surface, surface, context_)) {
        eglDestroySurface(display_, surface);
        error_ = "eglMakeCurrent failed";
        return false;
    }
    if (surface_ != EGL_NO_SURFACE) {
        eglDestroySurface(display_, surface_);
    }
    surface_ = surface;
    width_ = width;
    height_ = height;
    // GL sets the viewport by itself only when a context is first made current, so after a resize
    // it would keep the old size.
    glViewport(0, 0, width, height);
    return true;
}

bool GlTestContext::Resize(int width, int height)
{
    return MakeSurface(width, height);
}

GlTestContext::~GlTestContext()
{
    if (display_ == EGL_NO_DISPLAY) {
        return;
    }
    // Unbound first, since EGL puts off destroying a surface or context that is still current. The
    // display stays open for the next fixture.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_ != EGL_NO_SURFACE) {
        eglDestroySurface(display_, surface_);
    }
    if (context_ != EGL_NO_CONTEXT) {
        eglDestroyContext(display_, context_);
    }
}

std::vector<uint8_t> GlTestContext::ReadPixels() const
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
    glFinish();
    // The tested code may have left its own framebuffer bound. This binding and the pack alignment
    // stay changed after the call.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Rows must be tightly packed to fit the buffer: with an alignment of 8 left set, a row of 3
    // pixels would take 16 bytes instead of 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& bottomUpRgba, int width, int height)
{
    std::string error;
    return WritePngFile(path, bottomUpRgba, width, height, &error);
}

void GlTest::SetUp()
{
    gl_ = new GlTestContext(ViewWidth(), ViewHeight());
    if (!gl_->ok()) {
        // The skip stops the test body, but TearDown still runs and frees the context. A derived
        // SetUp that calls this one has to check IsSkipped before using GL.
        GTEST_SKIP() << "no offscreen GL: " << gl_->error();
    }
}

void GlTest::TearDown()
{
    delete gl_;
    gl_ = nullptr;
}

std::vector<uint8_t> ReadTexture(GLuint texture, int width, int height)
{
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // Zero-filled at full size, so after a failed read-back the caller can still index every
    // pixel.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    } else {
        ADD_FAILURE() << "texture " << texture << " cannot be read back";
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return pixels;
}
