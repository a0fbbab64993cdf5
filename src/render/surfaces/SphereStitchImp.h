#pragma once
// The drawable of a two-lens window: it owns the panorama stitch (SphereStitch), the
// hemisphere blend (SphereStitch2) and a sphere surface, routes the surface operations
// to them and, per sub-view, lets one of two ways draw: sub-mode 0 the two blended
// hemispheres, sub-modes 1 and 2 the sphere showing the stitched panorama (the stitch
// itself runs in RenderStitchPass, before the window's draws).
//
// Threading: render thread only, no locks. The renderer sets the owner and applies the
// lens parameters right before each draw.
// Ownership: owns its three parts; the owner, the distortion points, the textures
// handed in and the caches (the sphere's meshes and programs, see DewarpSurface.h) are
// not owned; the caches must outlive it.
// Failures: none reported. Lens parameters that LensValuesUsable refuses change
// nothing; a picture aspect that is not finite and positive is ignored; a sub-mode
// outside 0..2 draws nothing.
#include "render/surfaces/ISurface.h"

#include <memory>

class SphereStitch;
class SphereStitch2;
class SurfaceOwner;
class sphere;
struct SurfaceCaches;

class SphereStitchImp : public ISurface {
public:
    explicit SphereStitchImp(float aspect, SurfaceOwner* owner = nullptr, SurfaceCaches* caches = nullptr);
    ~SphereStitchImp() override;
    SphereStitchImp(const SphereStitchImp&) = delete;
    SphereStitchImp& operator=(const SphereStitchImp&) = delete;

    void DrawSelf(int scnindex) override;
    void ResetTransform() override {}
    int GetViewCount() override { return 1; }
    int GetMode() override { return 27; }
    void SetPosition(vec3 v, bool second, int view) override;
    void SetScale(vec3 v, bool second, int view) override;
    void SetRotate(vec3 v, bool second, int view) override;
    vec3 GetPosition(bool second, int view) override;
    vec3 GetScale(bool second, int view) override;
    vec3 GetRotate(bool second, int view) override;
    bool UpdateYUVTexture(int, int, const uint8_t*, const uint8_t*, int) override { return false; }
    bool UpdateTexture(int width, int height, int format, const void* pixels, int tag) override;
    void SetYUVTextures(GLuint, GLuint, int) override {}
    void SetTexture(GLuint texture, int view) override;
    GLuint GetPlaneTexture(int, int) override { return 0; }
    GLuint GetTexture(int view) override;
    bool NeedsRedraw() override;
    void StartLoadingAnimation(int) override {}
    void StopLoadingAnimation(int) override {}
    void SetPlaneTextures(GLuint, GLuint, GLuint) override {}
    void SetLogoTexture(GLuint texture) override;
    void ShowOverlayYUV(int, int, const uint8_t*, const uint8_t*) override {}
    void ShowOverlayImage(int, int, int, const void*) override {}
    void SetTextTexture(GLuint, int) override {}
    void SetOverlayVisible(bool visible) override;
    void AddSubSurface(IFrameDraw*) override {}
    void RequestViewAngle(float, float, float, float, int, bool, bool) override {}
    void SetSubSurfacesVisible(bool) override {}
    void SetFrameTextures(GLuint, GLuint) override {}
    void SetSelected(bool, int) override {}
    int GetSelectedView(int) override { return 0; }
    void SetTextVisible(bool) override {}
    void SetAuxiliaryFlag(int, int) override {}
    void SetLabelTexture(GLuint, int) override {}
    ISurface* GetLoadingSurface(int) override { return nullptr; }
    void SetAnimating(int, bool) override {}
    void SetOverlayTexture(GLuint) override {}

    // The window whose picture is shown; all three parts take it.
    void SetOwner(SurfaceOwner* owner);
    SurfaceOwner* owner() const { return owner_; }
    void SetAspect(float aspect);
    // The picture's width / height.
    void SetTextureAspect(float aspect);
    void SetDistortionTable(const float* points, int count, float halfHeight);
    // Centre and radius in picture units, rotations in degrees; lens 0 or 1. The first
    // call with a known picture size makes the stitch framebuffer of that size.
    void SetLensParameters(float cx, float cy, float r, float rx, float ry, float rz, int lens);
    void SetSingleLens(bool single);
    void SetStitchOption(int option);
    // Sub-mode 0 hemispheres, 1 or 2 panorama on the sphere drawn with sphereMode as
    // its vertex type.
    void SetSubMode(int subMode, int sphereMode);
    int subMode() const { return subMode_; }
    // Stitches into the framebuffer when there is one, then clears the window's colour
    // buffer (within the scissor box); nothing before the first lens parameters.
    void RenderStitchPass();

    SphereStitch* stitch() const { return stitch_.get(); }
    SphereStitch2* hemispheres() const { return hemispheres_.get(); }
    sphere* sphereSurface() const { return sphere_.get(); }

private:
    SurfaceOwner* owner_;
    int subMode_ = 0;
    std::unique_ptr<SphereStitch> stitch_;
    std::unique_ptr<SphereStitch2> hemispheres_;
    std::unique_ptr<sphere> sphere_;
};
