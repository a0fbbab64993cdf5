#pragma once
// One offscreen GLES2 context for the GL tests: a headless Mesa EGL display with a
// pbuffer of the requested size, current on the calling thread. Framebuffer 0 is the
// pbuffer, so code that draws to the default framebuffer draws here.
//
// Usage: derive a fixture from GlTest (it skips the test when no EGL is available) and
// read pixels back with ReadPixels / PixelAt; the origin is bottom-left as in GL.
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class GlTestContext {
public:
    GlTestContext(int width, int height);
    ~GlTestContext();
    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Re-creates the pbuffer at a new size and makes it current.
    bool Resize(int width, int height);

    // RGBA bytes of framebuffer 0, rows bottom-up as glReadPixels gives them.
    std::vector<uint8_t> ReadPixels() const;

private:
    bool MakeSurface(int width, int height);

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLConfig config_ = nullptr;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLSurface surface_ = EGL_NO_SURFACE;
    int width_ = 0;
    int height_ = 0;
    bool ok_ = false;
    std::string error_;
};

struct Rgba {
    uint8_t r, g, b, a;
};

// Pixel (x, y) of a read-back buffer (GL orientation: y = 0 is the bottom row).
inline Rgba PixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return Rgba{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

// RGBA bytes of a texture, row 0 = the texture's first row (t = 0); a failure when the
// texture cannot be read back through a framebuffer.
std::vector<uint8_t> ReadTexture(GLuint texture, int width, int height);

// Writes a read-back buffer as PNG (for looking at a failing test's picture).
bool WritePng(const std::string& path, const std::vector<uint8_t>& bottomUpRgba, int width, int height);

class GlTest : public ::testing::Test {
protected:
    virtual int ViewWidth() const { return 256; }
    virtual int ViewHeight() const { return 256; }
    void SetUp() override;
    void TearDown() override;
    std::vector<uint8_t> Read() const { return gl_->ReadPixels(); }
    Rgba Pixel(const std::vector<uint8_t>& pixels, int x, int y) const
    {
        return PixelAt(pixels, gl_->width(), x, y);
    }

    GlTestContext* gl_ = nullptr;
};
