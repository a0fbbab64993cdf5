/*
 * Shows one two-lens picture in either of two ways and keeps both ready. Sub mode 0 draws the
 * blended hemispheres directly; sub modes 1 and 2 draw a sphere textured with the panorama that
 * the stitch renders offscreen. Video frames and lens calibration go to the hemispheres and the
 * stitch, while position, scale and rotation go to the hemispheres and the sphere, so a change of
 * sub mode keeps picture and pose. For the panorama, RenderStitchPass has to run before DrawSelf.
 */
#include "render/surfaces/SphereStitchImp.h"

#include "render/surfaces/SphereStitch.h"
#include "render/surfaces/SphereStitch2.h"
#include "render/surfaces/StitchInput.h"
#include "render/surfaces/SurfaceOwner.h"
#include "render/surfaces/sphere.h"

#include <cmath>

namespace {

constexpr float kStitchHalfField = 1.7016960f;  // 97.5 degrees
// Applied again with each accepted SetLensParameters call.
constexpr float kSeamBlendDegrees = 8.0f;

}  // namespace

SphereStitchImp::SphereStitchImp(float aspect, SurfaceOwner* owner, SurfaceCaches* caches)
    : owner_(owner),
      stitch_(new SphereStitch(1.5f, aspect, owner)),
      hemispheres_(new SphereStitch2(1.5f, aspect, owner)),
      sphere_(new sphere(1.5f, aspect, owner, caches))
{
}

SphereStitchImp::~SphereStitchImp() = default;

void SphereStitchImp::SetOwner(SurfaceOwner* owner)
{
    owner_ = owner;
    stitch_->SetManager(owner);
    hemispheres_->SetManager(owner);
    sphere_->SetManager(owner);
}

void SphereStitchImp::DrawSelf(int scnindex)
{
    SetOwner(owner_);
    if (subMode_ == 0) {
        hemispheres_->DrawSelf(scnindex);
    } else if (subMode_ == 1 || subMode_ == 2) {
        // Handed over at each draw, because the framebuffer and its texture may be created after
        // the sphere.
        sphere_->SetTexture(stitch_->colourTexture(), 0);
        sphere_->DrawSelf(0);
    }
}

void SphereStitchImp::SetPosition(vec3 v, bool second, int view)
{
    hemispheres_->SetPosition(v, second, view);
    sphere_->SetPosition(v, second, view);
}

void SphereStitchImp::SetScale(vec3 v, bool second, int view)
{
    hemispheres_->SetScale(v, second, view);
    sphere_->SetScale(v, second, view);
}

void SphereStitchImp::SetRotate(vec3 v, bool second, int view)
{
    hemispheres_->SetRotate(v, second, view);
    sphere_->SetRotate(v, second, view);
}

// The setters give hemispheres and sphere the same values, so the hemispheres answer for both here
// and in the next two getters.
vec3 SphereStitchImp::GetPosition(bool second, int view)
{
    return hemispheres_->GetPosition(second, view);
}

vec3 SphereStitchImp::GetScale(bool second, int view)
{
    return hemispheres_->GetScale(second, view);
}

vec3 SphereStitchImp::GetRotate(bool second, int view)
{
    return hemispheres_->GetRotate(second, view);
}

bool SphereStitchImp::UpdateTexture(int width, int height, int format, const void* pixels, int tag)
{
    hemispheres_->UpdateTexture(width, height, format, pixels, tag);
    stitch_->UpdateTexture(width, height, format, pixels, tag);
    return true;
}

// The sphere is left out: its texture is the panorama, set in DrawSelf.
void SphereStitchImp::SetTexture(GLuint texture, int view)
{
    hemispheres_->SetTexture(texture, view);
    stitch_->SetTexture(texture, view);
}

GLuint SphereStitchImp::GetTexture(int view)
{
    return hemispheres_->GetTexture(view);
}

bool SphereStitchImp::NeedsRedraw()
{
    return hemispheres_->NeedsRedraw() || stitch_->NeedsRedraw();
}

void SphereStitchImp::SetLogoTexture(GLuint texture)
{
    hemispheres_->SetLogoTexture(texture);
    stitch_->SetLogoTexture(texture);
}

void SphereStitchImp::SetOverlayVisible(bool visible)
{
    hemispheres_->SetOverlayVisible(visible);
}

void SphereStitchImp::SetAspect(float aspect)
{
    // Checked here because SphereStitch2::SetAspect stores what it is given, and the value goes
    // straight into the perspective matrix.
    if (!AspectUsable(aspect)) {
        return;
    }
    hemispheres_->SetAspect(aspect);
    sphere_->SetAspectValue(aspect);
}

void SphereStitchImp::SetTextureAspect(float aspect)
{
    hemispheres_->SetTextureAspect(aspect);
}

void SphereStitchImp::SetDistortionTable(const float* points, int count, float halfHeight)
{
    hemispheres_->SetDistortionTable(points, count, halfHeight);
    stitch_->SetDistortionTable(points, count, halfHeight);
}

void SphereStitchImp::SetLensParameters(float cx, float cy, float r, float rx, float ry, float rz, int lens)
{
    // Refused here as a whole: half a lens applied (say the blend without the stitch)
    // would show two different calibrations of one camera.
    if (lens < 0 || lens > 1 || !LensValuesUsable(cx, cy, r, rx, ry, rz)) {
        return;
    }
    hemispheres_->SetLens(cx, cy, r, rx, ry, rz, lens);
    const int w = owner_ ? owner_->VideoWidth() : 0;
    const int h = owner_ ? owner_->VideoHeight() : 0;
    // Without an owner the size is 0 and creation is refused, so the next accepted call tries
    // again. Once made, the framebuffer serves both lenses.
    if (!stitch_->HasFrameBuffer()) {
        stitch_->CreateFrameBuffer(w, h);
    }
    // Only the size of rz counts, the lens index sets the sign: -90 becomes 90 for lens 0 and
    // stays -90 for lens 1. In the call below rx is the tilt and ry the pan.
    const float roll = lens == 0 ? std::fabs(rz) : -std::fabs(rz);
    stitch_->SetLens(cx, cy, r, kStitchHalfField, rx, roll, ry, w, h, lens);
    stitch_->SetBlending(kSeamBlendDegrees);
}

void SphereStitchImp::SetSingleLens(bool single)
{
    hemispheres_->SetSingle(single);
}

// Affects sub mode 0 only, where 1 or 2 limits the hemispheres to the front or back pass.
void SphereStitchImp::SetStitchOption(int option)
{
    hemispheres_->SetFactory(option);
}

void SphereStitchImp::SetSubMode(int subMode, int sphereMode)
{
    subMode_ = subMode;
    sphere_->SetVertexType(sphereMode);
}

// Call it before the frame's surfaces are drawn, since the closing clear wipes the colour already
// there. The caller's viewport is saved around the pass, and the depth buffer is not part of that
// clear. Without a framebuffer nothing is cleared either.
void SphereStitchImp::RenderStitchPass()
{
    if (!stitch_->HasFrameBuffer()) {
        return;
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    stitch_->RenderPass();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}
