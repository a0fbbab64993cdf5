// The window's use of the shared renderer: attaching it, mode switches that ask its
// layouts, and the draw that pushes the window's state into it.
#include "render/surfaces/CircleFrame.h"
#include "render/window/ParametricManagerV2.h"
#include "render/surfaces/SphereStitchImp.h"
#include "render/window/VertexObjectImplV2.h"
#include "render/surfaces/sphere.h"

void ParametricManagerV2::AttachSharedSurfaces()
{
    // Every manager registers itself as the owner of the shared surfaces; after the wall
    // is built the last one is the owner the sphere sees outside a draw. The renderer's
    // owner is set again at every draw. The renderer draws two-lens windows through a
    // stitcher of its own; the shared one given here is only owned for its owner pointer.
    if (renderer_) {
        renderer_->SetManager(this);
    }
    surfaces_.insert(-1, renderer_);
    if (sphere_) {
        sphere_->SetManager(this);
        surfaces_.insert(-1, sphere_);
    }
    if (stitcher_) {
        stitcher_->SetOwner(this);
        surfaces_.insert(-1, stitcher_);
    }
    current_ = surfaces_.at(0)->value;
}

void ParametricManagerV2::SwitchModeCore(int mode, bool animate)
{
    const int from = _current_mode.load();
    bool immediate = !animate || !renderer_;
    if (!immediate) {
        LayoutRow* a = renderer_->GetLayout(from);
        LayoutRow* b = renderer_->GetLayout(mode);
        immediate = !a || !b || a == b || a->viewCount() != b->viewCount();
    }
    if (immediate) {
        // The shared renderer learns the mode at this window's next draw: it belongs to
        // the GL thread, and SwitchMode may come from any thread.
        _current_mode.store(mode);
        transitionActive_ = false;
        return;
    }
    transitionTarget_ = mode;
    transitionActive_ = true;
    transitionTotal_ = kTransitionTicks;
    transitionTick_ = 0;
    wake_.notify_all();
}

int ParametricManagerV2::GetViewCount()
{
    return current_ ? current_->GetViewCount() : 0;
}

bool ParametricManagerV2::NeedsRedraw()
{
    return current_ ? current_->NeedsRedraw() : false;
}

void ParametricManagerV2::SetOverlayTexture(GLuint texture)
{
    if (current_) {
        current_->SetOverlayTexture(texture);
    }
}

void ParametricManagerV2::SetAspect(float aspect)
{
    std::lock_guard<std::mutex> lock(mutex_);
    aspect_ = aspect;
    if (renderer_) {
        renderer_->SetAspect(aspect);
    }
    for (CircleFrame* frame : circleFrames_) {
        if (frame) {
            frame->SetAspect(aspect);
        }
    }
}

ParametricManagerV2::LensState ParametricManagerV2::LensStateLocked() const
{
    return LensState{{lenses_[0], lenses_[1]}, distortion_, distortionCount_, distortionValue_, stitchOption_};
}

void ParametricManagerV2::PushLensToRenderer(bool dual, const LensState& lens)
{
    VertexObjectImplV2* r = renderer_;
    const int videoW = videoWidth_.load();
    const int videoH = videoHeight_.load();
    if (dual) {
        if (videoH == 0) {
            return;
        }
        r->SetStitchAspect(static_cast<float>(videoW) / static_cast<float>(videoH));
        r->SetDistortionTable(lens.table, lens.tableCount, lens.tableValue);
        for (int i = 0; i < 2; ++i) {
            const LensParameters& l = lens.lenses[i];
            r->SetLensParameters(l.centre.x, l.centre.y, l.radius, l.rotation.x, l.rotation.y, l.rotation.z, i);
        }
        r->SetSingleLens(0);
        r->SetStitchOption(lens.stitchOption);
    } else if (lens.lenses[0].radius > 0.0f) {
        const LensParameters& l = lens.lenses[0];
        r->SetDistortionTable(lens.table, lens.tableCount, lens.tableValue);
        r->SetLensParameters(l.centre.x, l.centre.y, l.radius, l.rotation.x, l.rotation.y, l.rotation.z, 0);
    }
}

void ParametricManagerV2::DrawSelf(int scnindex)
{
    DeletePendingTextures();
    VertexObjectImplV2* r = renderer_;
    if (!r) {
        return;
    }
    r->SetManager(this);
    {
        // The outlines are shared by every window too: they take this window's video.
        std::lock_guard<std::mutex> lock(mutex_);
        FitCirclesToVideoLocked(videoWidth_.load(), videoHeight_.load());
    }

    // Everything the shared renderer must not carry over from the last window it drew.
    const int mode = _current_mode.load();
    const bool dual = dualLens_.load() == 1;
    LensState lens;
    GLuint picture, text;
    int pictureWidth, pictureHeight;
    ISurface* loading;
    ISurface* textSurface;
    bool spinOn;
    vec3 spin;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        r->SetMode(mode);
        if (!dual) {
            r->SetMorphState(transitionActive_, transitionTick_, transitionTotal_, transitionTarget_);
        }
        r->SetHemisphereTilt(fieldOfView_.load());
        r->SetGridVisible(grid_.load());
        lens = LensStateLocked();
        picture = videoTexture_ ? videoTexture_ : logoTexture_;
        // Only a texture of the window's own making has a size known here.
        const bool own = videoTexture_ && videoOwned_;
        pictureWidth = own ? textureWidth_ : 0;
        pictureHeight = own ? textureHeight_ : 0;
        text = textTexture_;
        loading = loadingSurface_;
        textSurface = textSurface_;
        spinOn = spinOn_;
        spin = spinRotation_;
    }
    r->SetTwoLens(dual ? 1 : 0);
    PushLensToRenderer(dual, lens);

    // A mode without a row draws nothing and keeps its requests for a later draw.
    if (GetModeTableIndex(mode) < 0) {
        return;
    }
    r->SetTexture(picture, 0);
    r->SetPictureSize(pictureWidth, pictureHeight);
    if (mode != SCRN_NOVIEW && mode != SCRN_SPHERE_STITCH) {
        r->SetWindowSelected(windowSelected_.load());
    }
    // Also when no view is focused: the renderer must not keep the last window's choice.
    const int focused = FocusedViewOf(mode);
    r->SetSelected(focused >= 0, focused);

    // The first half of the queue (the larger half of an odd count); the rest waits for
    // the next draw. Requests are applied before the presets are copied so that an aim
    // shows in this very draw.
    std::vector<ViewAngleRequest*> requests;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const int take = (requests_.count() + 1) / 2;
        for (int i = 0; i < take; ++i) {
            requests.push_back(requests_.head->value);
            requests_.removeAt(0);
        }
    }
    for (ViewAngleRequest* request : requests) {
        ApplyViewAngleRequest(*request);
        delete request;
    }
    std::vector<ViewPreset> presets;
    CopyModeRow(mode, &presets);
    for (int v = 0; v < static_cast<int>(presets.size()); ++v) {
        const ViewPreset& p = presets[v];
        r->SetPosition(p.translate, false, v);
        r->SetScale(p.scale, false, v);
        r->SetRotate(p.rotate, false, v);
        r->SetPosition(p.translate2, true, v);
        r->SetScale(p.scale2, true, v);
        r->SetRotate(p.rotate2, true, v);
    }
    r->DrawSelf(scnindex);

    if (loading && spinOn) {
        loading->SetRotate(spin, false, 0);
        loading->DrawSelf(0);
    }
    if (text && textSurface) {
        textSurface->SetTexture(text, 0);
        textSurface->DrawSelf(0);
    }
}

void ParametricManagerV2::ApplyLensParameters()
{
    VertexObjectImplV2* r = renderer_;
    if (!r) {
        return;
    }
    r->SetManager(this);
    const bool dual = dualLens_.load() == 1;
    LensState lens;
    GLuint video;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lens = LensStateLocked();
        video = videoTexture_;
    }
    // The flag first: the renderer still carries the last window's, and with a single-lens
    // one's the lenses would go to the de-warp circle instead of the stitcher.
    r->SetTwoLens(dual ? 1 : 0);
    if (dual) {
        PushLensToRenderer(true, lens);
    }
    r->SetTexture(video, 0);
    r->RenderStitchPass(0);
}
