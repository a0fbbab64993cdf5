/*
 * Distributes pictures, textures, lens calibration and view settings among the surfaces of one
 * renderer. Picture updates go to both the de-warp surface and the stitcher, while the two-lens
 * flag decides which of them takes lens parameters and reset transforms. Per-view state lives in
 * the layout rows, and most view calls look up the row of the current mode, so the mode has to be
 * set before them. Overlay and label surfaces are made on first use.
 */
#include "render/geometry/VertexObjectImplV2.h"

#include "render/surfaces/LogoBitmap.h"
#include "render/surfaces/PictureUpload.h"
#include "render/window/ExpandFrameDraw.h"
#include "render/surfaces/NormalPlay.h"
#include "render/window/SelectedBox.h"
#include "render/window/SixFrameDraw.h"
#include "render/window/ViewModes.h"
#include "render/surfaces/SphereStitchImp.h"
#include "render/surfaces/SurfaceOwner.h"
#include "render/geometry/VertexObject.h"

#include <cstdio>

// Needs a current GL context, since it queries GL state. The manager may be null, in which case
// the outlines are sized for a field of view of 60 degrees.
VertexObjectImplV2::VertexObjectImplV2(float aspect, SurfaceOwner* manager)
    : manager_(manager), aspect_(aspect), layout_(MakeLayoutTable())
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::printf(".mlaidfasdfasdfasdf\n");
    dewarp_.reset(new VertexObject(1.7f, aspect, manager, &caches_));
    stitcher_.reset(new SphereStitchImp(aspect, manager, &caches_));
    const float f = FieldOfView();
    sixFrame_.reset(new SixFrameDraw(1.7f, 0, 30, 40, f * aspect + 40, aspect));
    expandFrame_.reset(new ExpandFrameDraw(1.5f, 0, 60, 0, f * aspect, aspect));
    // The list holds bare pointers; the two unique_ptr members keep ownership of these outlines.
    outlines_.insert(-1, sixFrame_.get());
    outlines_.insert(-1, expandFrame_.get());
    selectionBox_.reset(new SelectedBox(aspect));
    // With an aspect of 1.5 this is 360 - (45 + 225) = 90, and the second origin, one full turn
    // on, is 450. The 60 degrees are fixed here, whereas the outlines above use the manager's
    // field of view.
    azimuthOrigin_ = 360.0f - (60.0f * aspect / 2.0f + 225.0f);
    azimuthOrigin2_ = azimuthOrigin_ + 360.0f;
}

VertexObjectImplV2::~VertexObjectImplV2()
{
    // Cleared before anything is torn down, because the owned surfaces are destroyed only after
    // this body ends. The GL context must still be current for the texture deletion below.
    alive_ = 0;
    outlines_.release();
    if (defaultLogo_) {
        glDeleteTextures(1, &defaultLogo_);
    }
}

GLuint VertexObjectImplV2::SharedDefaultLogo()
{
    // A name of 0 means not made yet, so a failed creation is tried again on the next call.
    if (!defaultLogo_) {
        defaultLogo_ = CreateSolidPictureTexture(kDefaultLogoEdge, kDefaultLogoEdge, kDefaultLogoColour);
    }
    return defaultLogo_;
}

float VertexObjectImplV2::FieldOfView() const
{
    return manager_ ? manager_->FieldOfView() : 60.0f;
}

// The pointer refers into layout_ itself, so writes through it change this renderer's own rows.
LayoutRow* VertexObjectImplV2::GetLayout(int mode)
{
    for (LayoutRow& row : layout_) {
        if (row.mode == mode) {
            return &row;
        }
    }
    return nullptr;
}

// Null covers both a mode without a row and an index outside the row; the accessors below rely on
// this one check.
LayoutView* VertexObjectImplV2::ViewAt(int view)
{
    LayoutRow* row = GetLayout(currentMode_);
    if (!row || view < 0 || view >= row->viewCount()) {
        return nullptr;
    }
    return &row->views[static_cast<size_t>(view)];
}

int VertexObjectImplV2::GetViewCount()
{
    const LayoutRow* row = GetLayout(currentMode_);
    return row ? row->viewCount() : 0;
}

// A missing view reads as (0, 0, 0) for scales too, so the result alone does not tell a caller
// that the view exists.
vec3 VertexObjectImplV2::Current(int which, int view)
{
    const LayoutView* v = ViewAt(view);
    return v ? v->current[which] : vec3(0, 0, 0);
}

// Changes only the current value; the defaults stay, which is what lets ResetTransform restore
// them.
void VertexObjectImplV2::SetCurrent(int which, vec3 value, int view)
{
    LayoutView* v = ViewAt(view);
    if (v) {
        v->current[which] = value;
        dirty_ = true;
    }
}

void VertexObjectImplV2::ResetTransform()
{
    LayoutRow* row = GetLayout(currentMode_);
    if (row) {
        for (LayoutView& v : row->views) {
            // The cast gives both branches a common type, as the two surface classes are otherwise
            // unrelated pointers. One surface serves all sub-views, so what lasts per view is the
            // copy into current below.
            ApplyTransforms(twoLens_ ? static_cast<ISurface*>(stitcher_.get()) : dewarp_.get(), v.defaults);
            for (int i = 0; i < kTransformCount; ++i) {
                v.current[i] = v.defaults[i];
            }
        }
    }
    dirty_ = true;
}

// The flag false addresses the first translate, scale and rotate group and true the second. View 0
// is passed because the target is a single surface, not a set of sub-views.
void VertexObjectImplV2::ApplyTransforms(ISurface* target, const vec3 transforms[kTransformCount])
{
    target->SetPosition(transforms[kTranslate], false, 0);
    target->SetScale(transforms[kScale], false, 0);
    target->SetRotate(transforms[kRotate], false, 0);
    target->SetPosition(transforms[kTranslate2], true, 0);
    target->SetScale(transforms[kScale2], true, 0);
    target->SetRotate(transforms[kRotate2], true, 0);
}

bool VertexObjectImplV2::UpdateYUVTexture(int width, int height, const uint8_t* y, const uint8_t* cbcr, int tag)
{
    // Must come before the update: it forgets the texture size, so the update makes a fresh
    // texture.
    dewarp_->ClearPending(0);
    const bool ok = dewarp_->UpdateYUVTexture(width, height, y, cbcr, 0);
    // The stitcher gets the caller's tag, the de-warp surface 0. Only the de-warp surface's result
    // is returned.
    stitcher_->UpdateYUVTexture(width, height, y, cbcr, tag);
    dirty_ = true;
    return ok;
}

bool VertexObjectImplV2::UpdateTexture(int width, int height, int format, const void* pixels, int tag)
{
    dewarp_->ClearPending(0);
    const bool ok = dewarp_->UpdateTexture(width, height, format, pixels, 0);
    stitcher_->UpdateTexture(width, height, format, pixels, tag);
    dirty_ = true;
    return ok;
}

void VertexObjectImplV2::SetYUVTextures(GLuint y, GLuint cbcr, int tag)
{
    dirty_ = true;
    dewarp_->SetYUVTextures(y, cbcr, tag);
    stitcher_->SetYUVTextures(y, cbcr, tag);
    dewarp_->ClearPending(0);
}

void VertexObjectImplV2::SetPictureSize(int width, int height)
{
    dewarp_->SetPictureSize(width, height);
}

void VertexObjectImplV2::SetTexture(GLuint texture, int view)
{
    dirty_ = true;
    dewarp_->SetTexture(texture, 0);
    stitcher_->SetTexture(texture, 0);
    // Forgets the size once the given texture is in place, so a later pixel update makes a fresh
    // texture instead of reusing this one.
    dewarp_->ClearPending(0);
}

GLuint VertexObjectImplV2::GetTexture(int view)
{
    // The view is only checked for existence; all sub-views share the de-warp surface's texture.
    return ViewAt(view) ? dewarp_->GetTexture(0) : 0;
}

void VertexObjectImplV2::SetPlaneTextures(GLuint a, GLuint b, GLuint c)
{
    // The third texture name travels in the integer tag argument.
    dewarp_->SetYUVTextures(a, b, static_cast<int>(c));
    stitcher_->SetYUVTextures(a, b, static_cast<int>(c));
}

void VertexObjectImplV2::SetLogoTexture(GLuint texture)
{
    dewarp_->SetLogoTexture(texture);
    stitcher_->SetLogoTexture(texture);
}

void VertexObjectImplV2::SetFrameTextures(GLuint selected, GLuint unselected)
{
    dewarp_->SetFrameTextures(selected, unselected);
    stitcher_->SetFrameTextures(selected, unselected);
}

void VertexObjectImplV2::MakeOverlay()
{
    // An existing overlay is kept, so the callers can run this before each update.
    if (overlay_) {
        return;
    }
    overlay_ = NormalPlay::MakeTopOverlay(aspect_, manager_);
}

void VertexObjectImplV2::ShowOverlayYUV(int width, int height, const uint8_t* y, const uint8_t* cbcr)
{
    MakeOverlay();
    overlay_->UpdateYUVTexture(width, height, y, cbcr, 0);
}

void VertexObjectImplV2::ShowOverlayImage(int width, int height, int format, const void* pixels)
{
    MakeOverlay();
    overlay_->UpdateTexture(width, height, format, pixels, 0);
    overlay_->ClearPendingPicture();
}

void VertexObjectImplV2::SetOverlayTexture(GLuint texture)
{
    MakeOverlay();
    overlay_->SetTexture(texture, 0);
    overlay_->ClearPendingPicture();
}

void VertexObjectImplV2::SetDewarpPendingPicture(int width, int height, GLuint texture)
{
    dewarp_->SetPendingPicture(width, height, texture);
}

void VertexObjectImplV2::SetOverlayPendingPicture(int width, int height, GLuint texture)
{
    if (overlay_) {
        overlay_->SetPendingPicture(width, height, texture);
    }
}

void VertexObjectImplV2::SetLabelTexture(GLuint texture, int view)
{
    // Size and place are set once, on the first call; later calls only exchange the texture. With
    // an aspect of 2 the label sits at x = 0.5, and its own depth is read back and kept.
    if (!label_) {
        label_.reset(new NormalPlay(0.1f, aspect_, 0, 0, manager_));
        label_->SetScale(vec3(3, 2, 1), false, 0);
        const vec3 at = label_->GetPosition(false, 0);
        label_->SetPosition(vec3(1.0f / aspect_, 0.75f, at.z), false, 0);
    }
    label_->SetTexture(texture, 0);
}

void VertexObjectImplV2::SetMorphState(bool running, int step, int stepCount, int targetMode)
{
    morphRunning_ = running;
    morphStep_ = step;
    morphStepCount_ = stepCount;
    morphTarget_ = targetMode;
}

void VertexObjectImplV2::SetHemisphereTilt(float fieldOfView)
{
    // A field of view of 60 gives a tilt of 60 degrees, and 90 gives 45. This runs over the rows
    // of every mode, not just the current one.
    const float tilt = 90.0f - fieldOfView / 2.0f;
    for (LayoutRow& row : layout_) {
        for (LayoutView& v : row.views) {
            if (v.vertexType == 0 && !v.fixedTilt) {
                v.defaults[kRotate].x = tilt;
                // The whole current rotation returns to the defaults with the new tilt, so any
                // turn made about the other axes is dropped.
                v.current[kRotate] = vec3(tilt, v.defaults[kRotate].y, v.defaults[kRotate].z);
            }
        }
    }
}

void VertexObjectImplV2::SetAspect(float aspect)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    // An unchanged aspect returns early and skips the border rebuild.
    if (aspect == aspect_ || !(aspect > 0.0f)) {
        return;
    }
    aspect_ = aspect;
    if (overlay_) {
        overlay_->SetAspect(aspect);
    }
    dewarp_->SetAspectValue(aspect);
    // Mode 6 shows two half-width views side by side.
    stitcher_->SetAspect(currentMode_ == SCRN_DUAL ? aspect / 2.0f : aspect);
    dewarp_->BuildBorder();
    // Reaches the outlines added by callers as well as the two built in; null entries are passed
    // over.
    for (auto* node = outlines_.head; node; node = node->next) {
        if (node->value) {
            node->value->SetAspect(aspect);
        }
    }
}

void VertexObjectImplV2::SetViewTransform(int mode, float x, float y, float z, bool second, int kind, int view)
{
    LayoutRow* row = GetLayout(mode);
    if (!row || view < 0 || view >= row->viewCount() || kind < 0 || kind > 2) {
        return;
    }
    // Adding kind to the group's first index relies on translate, scale and rotate being
    // consecutive: second with kind 2 selects kRotate2.
    row->views[static_cast<size_t>(view)].current[(second ? kTranslate2 : kTranslate) + kind] = vec3(x, y, z);
}

void VertexObjectImplV2::SetLensParameters(float centreX, float centreY, float radius, float rx, float ry, float rz,
                                           int lens)
{
    // SetManager changes only manager_, so the stitcher's owner is brought up to date here before
    // use.
    stitcher_->SetOwner(manager_);
    if (twoLens_) {
        stitcher_->SetLensParameters(centreX, centreY, radius, rx, ry, rz, lens);
    } else if (lens == 0) {
        // With one lens only index 0 counts, and the three rotation values are not used.
        dewarp_->SetLensCircle(centreX, centreY, radius);
    }
}

void VertexObjectImplV2::SetDistortionTable(const float* points, int count, float halfHeight)
{
    stitcher_->SetDistortionTable(points, count, halfHeight);
}

void VertexObjectImplV2::SetStitchAspect(float pictureAspect)
{
    // The picture's shape, which the hemisphere blend needs to find the circles; the
    // stitcher's view aspect follows the window (SetAspect).
    stitcher_->SetTextureAspect(pictureAspect);
}

void VertexObjectImplV2::SetSingleLens(int single)
{
    stitcher_->SetSingleLens(single != 0);
}

void VertexObjectImplV2::SetStitchOption(int option)
{
    stitcher_->SetStitchOption(option);
}

void VertexObjectImplV2::RenderStitchPass(int)
{
    stitcher_->SetOwner(manager_);
    stitcher_->RenderStitchPass();
}

// Works as a resumable scan. With views 1 and 3 of four outlined, a start at 0 returns view 1 and
// leaves 2, the next call returns view 3 and leaves 4, and a third returns null. A negative start
// counts as 0.
LayoutView* VertexObjectImplV2::NextOutlinedView(int* position)
{
    LayoutRow* row = GetLayout(currentMode_);
    if (!row || !position) {
        return nullptr;
    }
    for (int j = *position < 0 ? 0 : *position; j < row->viewCount(); ++j) {
        if (row->views[static_cast<size_t>(j)].outlined) {
            *position = j + 1;
            return &row->views[static_cast<size_t>(j)];
        }
    }
    *position = row->viewCount();
    return nullptr;
}

LayoutView* VertexObjectImplV2::GetSingleOutlinedView()
{
    int position = 0;
    LayoutView* first = NextOutlinedView(&position);
    // The second search resumes after the first hit, so the result is null both when no view is
    // outlined and when more than one is.
    return first && !NextOutlinedView(&position) ? first : nullptr;
}

IFrameDraw* VertexObjectImplV2::FindOutline(int type)
{
    // The first match in list order wins when several outlines share a type.
    for (auto* node = outlines_.head; node; node = node->next) {
        if (node->value && node->value->GetType() == type) {
            return node->value;
        }
    }
    return nullptr;
}

void VertexObjectImplV2::SetGridVisible(bool visible)
{
    // Switches the grid of the de-warp surface only; the stitcher is not told.
    dewarp_->SetMeshGrid(visible);
}
