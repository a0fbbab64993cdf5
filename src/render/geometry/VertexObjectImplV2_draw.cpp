// Drawing of VertexObjectImplV2: one de-warp pass per sub-view of the current mode.
#include "render/geometry/VertexObjectImplV2.h"

#include "render/window/IFrameDraw.h"
#include "render/surfaces/NormalPlay.h"
#include "render/window/SelectedBox.h"
#include "render/window/ViewModes.h"
#include "render/surfaces/SphereStitchImp.h"
#include "render/geometry/VertexObject.h"

#include <cstdio>

// Draws one sub-view through one of two surfaces. The viewport is left on the sub-view, so
// DrawSelf has to restore the full one afterwards.
void VertexObjectImplV2::DrawSubView(const LayoutRow& row, int j, int x0, int y0, int w, int h, int scnindex)
{
    const LayoutView& v = row.views[static_cast<size_t>(j)];
    const ViewportRect r = SubViewport(v, x0, y0, w, h);
    glViewport(r.x, r.y, r.width, r.height);
    // Two-lens pictures go through the stitcher in every mode but SCRN_NORMAL, and that path ends
    // before the morph, selection and outline steps.
    if (twoLens_ && currentMode_ != SCRN_NORMAL) {
        std::printf("left:%d,top:%d,Width:%d,Height:%d\n", r.x, r.y, r.width, r.height);
        ApplyTransforms(stitcher_.get(), v.current);
        const int type = v.vertexType;
        const int subMode = (type == VERTEX_TYPE_PANORAMA || type == VERTEX_TYPE_CYLINDER) ? 2
                            : type == VERTEX_TYPE_EXPAND                                  ? 1
                                                                                          : 0;
        stitcher_->SetSubMode(subMode, type);
        stitcher_->DrawSelf(scnindex);
        return;
    }
    ApplyTransforms(dewarp_.get(), v.current);
    dewarp_->SetVertexType(v.vertexType);
    // A view 4 wide and 3 high with aspect_ 1.5 gives a view aspect of 1.33 and an aspect value of
    // 2.
    dewarp_->SetViewAspect(static_cast<float>(v.width) / static_cast<float>(v.height));
    dewarp_->SetAspectValue(static_cast<float>(v.width) * aspect_ / static_cast<float>(v.height));

    const LayoutRow* target = morphRunning_ ? GetLayout(morphTarget_) : nullptr;
    // Views are paired by index with the target layout. When four views morph into one, view 0
    // gets a partner and the other three are drawn without a morph.
    if (target && j < target->viewCount()) {
        const LayoutView& t = target->views[static_cast<size_t>(j)];
        dewarp_->SetChangeTransforms(t.current[kTranslate], t.current[kScale], t.current[kRotate],
                                     t.current[kTranslate2], t.current[kScale2], t.current[kRotate2]);
        dewarp_->SetChangeState(true, morphStep_, morphStepCount_, t.vertexType);
    } else {
        // The same dewarp_ draws all sub-views, so the change state is switched off explicitly
        // instead of keeping what an earlier pass set.
        dewarp_->SetChangeState(false, 0, 100, 0);
    }
    const bool boxed = j == focusedView_ && row.perViewSelection && windowSelected_;
    dewarp_->DrawSelf(boxed ? kSelectedScreen : 0);
    if (v.outlined && windowSelected_) {
        // Outline numbers are crossed with vertex types: type 0 uses outline 1 and type 1 uses
        // outline 0, matching the aiming methods.
        IFrameDraw* outline = v.vertexType == 0 ? FindOutline(1) : (v.vertexType == 1 ? FindOutline(0) : nullptr);
        if (outline) {
            outline->Draw(-1);
        }
    }
}

// Takes the area to draw in from the GL viewport, so the caller must set it first; it is put back
// before returning.
void VertexObjectImplV2::DrawSelf(int scnindex)
{
    dewarp_->SetManager(manager_);
    stitcher_->SetOwner(manager_);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int x0 = viewport[0], y0 = viewport[1], w = viewport[2], h = viewport[3];
    // A single-lens picture is drawn entirely at index 0, so other indices just clear the dirty
    // flag.
    if (scnindex != 0 && !twoLens_) {
        glViewport(x0, y0, w, h);
        dirty_ = false;
        return;
    }
    const LayoutRow* row = GetLayout(currentMode_);
    if (row) {
        for (int j = 0; j < row->viewCount(); ++j) {
            DrawSubView(*row, j, x0, y0, w, h, scnindex);
        }
        // Layouts without per-view selection get one box around the whole window, which needs the
        // full viewport because the last sub-view's is still set.
        if (windowSelected_ && !row->perViewSelection) {
            glViewport(x0, y0, w, h);
            selectionBox_->DrawSelf(0);
        }
    }
    glViewport(x0, y0, w, h);
    // The overlay is made during a draw, once a picture is pending. The test below comes
    // afterwards, so an overlay made here can appear in the same frame.
    if (currentMode_ != SCRN_NORMAL && currentMode_ != SCRN_NOVIEW && !overlay_ && dewarp_->pendingPicture()) {
        MakeOverlay();
    }
    if (overlay_ && overlayVisible_) {
        overlay_->DrawSelf(0);
    }
    if (label_ && labelVisible_) {
        label_->DrawSelf(0);
    }
    dirty_ = false;
}
