#pragma once
// One 3D context of the plug-in: an EGL GLES2 context with a pbuffer of the element's
// size, so that framebuffer 0 is the element's picture. A Resource, owned by the
// ResourceTable; main thread only.
//
// The swap bookkeeping (lost, swapPending) is kept here and driven by the browser's
// PPB_Graphics3D functions.
#include "EglDisplay.h"
#include "ResourceTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Graphics3DAttribs {
    int width = 0;
    int height = 0;
    bool preserved = false;  // the plug-in asked for a back buffer kept across swaps
};

// Reads a PP_GRAPHICS3DATTRIB_NONE-terminated list of (attribute, value) pairs. Takes
// colour sizes up to 8, depth, stencil and samples of 0 only (nothing else is offered),
// either swap behaviour (every swap preserves), width and height (both required,
// limits::IsValidSurfaceSize). Looks at no more than
// limits::kMaxAttribPairs pairs. False with a reason otherwise.
bool ParseGraphics3DAttribs(const int32_t* list, Graphics3DAttribs* out, std::string* error);

class Graphics3D : public Resource {
public:
    // Null with a reason when EGL refuses the context or the pbuffer.
    static std::unique_ptr<Graphics3D> Create(EglDisplay& egl, PP_Instance instance, const Graphics3D* share,
                                              int width, int height, std::string* error);
    ~Graphics3D() override;

    PP_Instance instance() const { return instance_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Makes this context and its pbuffer current on the calling thread.
    bool MakeCurrent();
    bool IsCurrent() const;
    // A new pbuffer of the new size; stays current when it was. On failure the old
    // pbuffer is kept.
    bool Resize(int width, int height, std::string* error);
    // eglSwapBuffers when current (a pbuffer keeps its picture either way).
    void Present();
    // RGBA rows of framebuffer 0, bottom row first. Makes this context current for the
    // read and puts back the caller's context and GL state afterwards.
    bool ReadPixels(std::vector<uint8_t>* rgba, std::string* error);

    bool lost = false;          // set by the host's lose_context; swaps and binds fail
    bool swapPending = false;   // a swap's callback has not run yet

private:
    Graphics3D(EglDisplay& egl, PP_Instance instance) : egl_(egl), instance_(instance) {}
    EGLSurface MakeSurface(int width, int height, std::string* error);

    EglDisplay& egl_;
    const PP_Instance instance_;
    EGLContext context_ = EGL_NO_CONTEXT;  // owned
    EGLSurface surface_ = EGL_NO_SURFACE;  // owned
    int width_ = 0;
    int height_ = 0;
};
