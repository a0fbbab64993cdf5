#pragma once
// The interface of everything the wall draws: textured screens, de-warping surfaces,
// effect and overlay surfaces, and the per-window managers that present a layout of
// sub-views through the same operations.
//
// Threading: every operation runs on the render thread, which owns the GL context.
// Owners that change a surface from another thread take their own lock and leave GL
// work to the render thread.
//
// Conventions: angles are degrees; `second` selects the second transform set; `view`
// is a sub-view index that leaf surfaces ignore; a DrawSelf argument of kSelectedScreen
// marks the selected screen or sub-view. Texture names handed in through SetTexture,
// SetLogoTexture, SetYUVTextures, SetPlaneTextures or SetFrameTextures stay owned by the
// caller; a surface deletes only the textures it created itself.
#include "render/geometry/Vectors.h"

#include <GLES2/gl2.h>

#include <cstdint>

class IFrameDraw;

// The DrawSelf argument that marks the selected screen or sub-view.
constexpr int kSelectedScreen = 0x7FFFFFFF;

class ISurface {
public:
    virtual ~ISurface() = default;

    virtual void DrawSelf(int scnindex) = 0;
    virtual void ResetTransform() = 0;
    virtual int GetViewCount() = 0;
    virtual int GetMode() = 0;
    virtual void SetPosition(vec3 v, bool second, int view) = 0;
    virtual void SetScale(vec3 v, bool second, int view) = 0;
    virtual void SetRotate(vec3 v, bool second, int view) = 0;
    virtual vec3 GetPosition(bool second, int view) = 0;
    virtual vec3 GetScale(bool second, int view) = 0;
    virtual vec3 GetRotate(bool second, int view) = 0;
    // Two-plane picture: Y (width x height) and interleaved CbCr (half size each way).
    virtual bool UpdateYUVTexture(int width, int height, const uint8_t* y, const uint8_t* cbcr, int tag) = 0;
    // RGB(A) picture into the surface's own video texture; false when none exists after.
    virtual bool UpdateTexture(int width, int height, int format, const void* pixels, int tag) = 0;
    virtual void SetYUVTextures(GLuint y, GLuint cbcr, int tag) = 0;
    virtual void SetTexture(GLuint texture, int view) = 0;
    virtual GLuint GetPlaneTexture(int view, int index) = 0;
    virtual GLuint GetTexture(int view) = 0;
    virtual bool NeedsRedraw() = 0;
    virtual void StartLoadingAnimation(int view) = 0;
    virtual void StopLoadingAnimation(int view) = 0;
    virtual void SetPlaneTextures(GLuint a, GLuint b, GLuint c) = 0;
    virtual void SetLogoTexture(GLuint texture) = 0;
    virtual void ShowOverlayYUV(int width, int height, const uint8_t* y, const uint8_t* cbcr) = 0;
    virtual void ShowOverlayImage(int width, int height, int format, const void* pixels) = 0;
    virtual void SetTextTexture(GLuint texture, int view) = 0;
    virtual void SetOverlayVisible(bool visible) = 0;
    // The outline stays owned by the caller.
    virtual void AddSubSurface(IFrameDraw* outline) = 0;
    virtual void RequestViewAngle(float a, float b, float c, float d, int view, bool apply, bool animate) = 0;
    virtual void SetSubSurfacesVisible(bool visible) = 0;
    virtual void SetFrameTextures(GLuint selected, GLuint unselected) = 0;
    virtual void SetSelected(bool selected, int view) = 0;
    virtual int GetSelectedView(int view) = 0;
    virtual void SetTextVisible(bool visible) = 0;
    virtual void SetAuxiliaryFlag(int a, int b) = 0;
    virtual void SetLabelTexture(GLuint texture, int view) = 0;
    // A child the surface owns; never delete it.
    virtual ISurface* GetLoadingSurface(int view) = 0;
    virtual void SetAnimating(int view, bool animating) = 0;
    virtual void SetOverlayTexture(GLuint texture) = 0;
};
