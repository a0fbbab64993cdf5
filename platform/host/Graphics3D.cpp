/*
 * Checks a plug-in's attribute list and wraps one GLES2 context that draws into a pbuffer. Create
 * opens the display first, then makes the context and its surface; Resize later puts a new surface
 * under the same context. Present acts only while this context is current, whereas ReadPixels
 * makes it current for the read and then restores the earlier binding. The display is held by
 * reference, so it must outlive each context made on it.
 */
#include "Graphics3D.h"

#include "Limits.h"
#include "pepper/c/ppb.h"

#include <GLES2/gl2.h>

bool ParseGraphics3DAttribs(const int32_t* list, Graphics3DAttribs* out, std::string* error)
{
    // Filled locally and copied out only at the end, so a refused list leaves *out as it was.
    Graphics3DAttribs attribs;
    bool ended = false;
    // A null list skips the loop with ended still false and is refused below as unterminated. The
    // terminator must be among the first kMaxAttribPairs names.
    for (int i = 0; list && i < limits::kMaxAttribPairs; ++i) {
        const int32_t name = list[2 * i];
        if (name == PP_GRAPHICS3DATTRIB_NONE) {
            ended = true;
            break;
        }
        const int32_t value = list[2 * i + 1];
        switch (name) {
        case PP_GRAPHICS3DATTRIB_RED_SIZE:
        case PP_GRAPHICS3DATTRIB_GREEN_SIZE:
        case PP_GRAPHICS3DATTRIB_BLUE_SIZE:
        case PP_GRAPHICS3DATTRIB_ALPHA_SIZE:
            // Sizes from 0 to 8 pass but are not stored, since the display's one config has 8 bits
            // per channel anyway.
            if (value < 0 || value > 8) {
                *error = "colour sizes above 8 bits are not offered";
                return false;
            }
            break;
        case PP_GRAPHICS3DATTRIB_DEPTH_SIZE:
        case PP_GRAPHICS3DATTRIB_STENCIL_SIZE:
        case PP_GRAPHICS3DATTRIB_SAMPLES:
        case PP_GRAPHICS3DATTRIB_SAMPLE_BUFFERS:
            if (value != 0) {
                *error = "depth, stencil and multisampling are not offered";
                return false;
            }
            break;
        case PP_GRAPHICS3DATTRIB_SWAP_BEHAVIOR:
            // The pbuffer is single-buffered: a swap never loses its picture, so both
            // behaviours are kept (destroyed only promises less).
            if (value != PP_GRAPHICS3DATTRIB_BUFFER_PRESERVED && value != PP_GRAPHICS3DATTRIB_BUFFER_DESTROYED) {
                *error = "swap behaviour " + std::to_string(value) + " is neither preserved nor destroyed";
                return false;
            }
            attribs.preserved = value == PP_GRAPHICS3DATTRIB_BUFFER_PRESERVED;
            break;
        case PP_GRAPHICS3DATTRIB_WIDTH:
            attribs.width = value;
            break;
        case PP_GRAPHICS3DATTRIB_HEIGHT:
            attribs.height = value;
            break;
        default:
            *error = "unknown attribute " + std::to_string(name);
            return false;
        }
    }
    if (!ended) {
        *error = "attribute list without PP_GRAPHICS3DATTRIB_NONE";
        return false;
    }
    // Width and height start at 0, so a list that leaves one out fails here too.
    if (!limits::IsValidSurfaceSize(attribs.width, attribs.height)) {
        *error = "width and height must be 1.." + std::to_string(limits::kMaxSurfaceSide) + ", not " +
                 std::to_string(attribs.width) + "x" + std::to_string(attribs.height);
        return false;
    }
    *out = attribs;
    return true;
}

std::unique_ptr<Graphics3D> Graphics3D::Create(EglDisplay& egl, PP_Instance instance, const Graphics3D* share,
                                               int width, int height, std::string* error)
{
    if (!egl.Open(error)) {
        return nullptr;
    }
    // The constructor is private, which rules out make_unique. From here on an early return runs
    // the destructor, which skips handles that were never created.
    std::unique_ptr<Graphics3D> g(new Graphics3D(egl, instance));
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    // With share given, both contexts see the same textures, buffers, shaders and programs.
    g->context_ = eglCreateContext(egl.display(), egl.config(), share ? share->context_ : EGL_NO_CONTEXT,
                                   contextAttribs);
    if (g->context_ == EGL_NO_CONTEXT) {
        *error = "eglCreateContext failed";
        return nullptr;
    }
    g->surface_ = g->MakeSurface(width, height, error);
    if (g->surface_ == EGL_NO_SURFACE) {
        return nullptr;
    }
    g->width_ = width;
    g->height_ = height;
    return g;
}

EGLSurface Graphics3D::MakeSurface(int width, int height, std::string* error)
{
    const EGLint attribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(egl_.display(), egl_.config(), attribs);
    if (surface == EGL_NO_SURFACE) {
        *error = "eglCreatePbufferSurface " + std::to_string(width) + "x" + std::to_string(height) + " failed";
    }
    return surface;
}

Graphics3D::~Graphics3D()
{
    // EGL puts off destroying a context or surface that is still current, so the binding is
    // dropped first.
    if (IsCurrent()) {
        eglMakeCurrent(egl_.display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (surface_ != EGL_NO_SURFACE) {
        eglDestroySurface(egl_.display(), surface_);
    }
    if (context_ != EGL_NO_CONTEXT) {
        eglDestroyContext(egl_.display(), context_);
    }
}

bool Graphics3D::MakeCurrent()
{
    return eglMakeCurrent(egl_.display(), surface_, surface_, context_) == EGL_TRUE;
}

bool Graphics3D::IsCurrent() const
{
    // When nothing is bound, eglGetCurrentContext returns EGL_NO_CONTEXT; without the first test,
    // an object whose context was never created would count as current.
    return context_ != EGL_NO_CONTEXT && eglGetCurrentContext() == context_;
}

bool Graphics3D::Resize(int width, int height, std::string* error)
{
    // Made before the old pbuffer is touched, so a failure leaves the object usable at its old
    // size.
    EGLSurface surface = MakeSurface(width, height, error);
    if (surface == EGL_NO_SURFACE) {
        return false;
    }
    // The binding moves to the new surface before the old one is destroyed. When this context is
    // not current, the next MakeCurrent picks up the new surface. The old picture is not copied
    // over.
    if (IsCurrent() && !eglMakeCurrent(egl_.display(), surface, surface, context_)) {
        eglDestroySurface(egl_.display(), surface);
        *error = "eglMakeCurrent on the resized pbuffer failed";
        return false;
    }
    eglDestroySurface(egl_.display(), surface_);
    surface_ = surface;
    width_ = width;
    height_ = height;
    return true;
}

void Graphics3D::Present()
{
    if (IsCurrent()) {
        eglSwapBuffers(egl_.display(), surface_);
    }
}

bool Graphics3D::ReadPixels(std::vector<uint8_t>* rgba, std::string* error)
{
    const EGLDisplay display = egl_.display();
    // Saved before MakeCurrent replaces them. If nothing was bound, these are the EGL_NO_ values
    // and the last call merely unbinds.
    const EGLContext oldContext = eglGetCurrentContext();
    const EGLSurface oldDraw = eglGetCurrentSurface(EGL_DRAW);
    const EGLSurface oldRead = eglGetCurrentSurface(EGL_READ);
    if (!MakeCurrent()) {
        *error = "cannot make the bound context current";
        return false;
    }
    GLint framebuffer = 0;
    GLint alignment = 4;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // The plug-in may have its own framebuffer object bound, and glReadPixels reads from whichever
    // is bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Rows must be tightly packed to fit the buffer. With alignment 8, a 3x2 picture has its
    // 12-byte rows placed 16 bytes apart and needs 28 bytes, but only 24 are allocated.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The cast comes first so the product is computed in size_t. The zero fill means that a read
    // GL refuses yields transparent black, not bytes from an earlier call.
    rgba->assign(static_cast<size_t>(width_) * height_ * 4, 0);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
    // No glGetError here: it would take the plug-in's own pending error away.
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    eglMakeCurrent(display, oldDraw, oldRead, oldContext);
    return true;
}
