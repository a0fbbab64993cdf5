/*
 * Decides for each pass of the render loop whether to draw the whole wall, just the changed cells,
 * nothing but a swap, or nothing at all. Marks are atomic flags set from other threads; the main
 * thread takes them and compares each shown window's change count with the one stored at its last
 * draw. The choice also records the frame time, from which the idle interval is measured.
 */
#include "engine/GLES_V2_IdleFrame.h"

#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Render.h"
#include "engine/SplitLayout.h"
#include "render/window/ParametricManagerV2.h"

namespace {

// A page turn or a split change under way: every cell, every frame.
bool WallMoves(const GLES_V2_Context* context)
{
    return context->mPageAngle < 180.0f || (context->mSplitTransition < 1.0f && context->mPendingSplit >= 0);
}

bool AnyShownWindowChanged(GLES_V2_Context* context)
{
    if (context->mSplit < 0 || context->mSplit >= kSplitLayoutCount) {
        return false;
    }
    const int cells = g_splitLayouts[context->mSplit].count;
    for (int k = 0; k < cells; ++k) {
        // Cells map to windows through the current page, so a mark on a window that is not shown
        // starts no frame and stays set until that window is drawn.
        if (GLES_V2_WindowChanged(context, GLES_V2_CellWindow(context, k))) {
            return true;
        }
    }
    return false;
}

}  // namespace

void GLES_V2_MarkFullRedraw(GLES_V2_Context* context)
{
    if (context) {
        context->mFullRedraw.store(true);
    }
}

void GLES_V2_MarkWindowRedraw(GLES_V2_Context* context, int window)
{
    if (context && IsWallWindow(window)) {
        context->mWindowChanged[window].store(1);
    }
}

bool GLES_V2_WindowChanged(GLES_V2_Context* context, int window)
{
    if (!context || !IsWallWindow(window)) {
        return false;
    }
    if (context->mWindowChanged[window].load() != 0) {
        return true;
    }
    ParametricManagerV2* wm = context->mWindows[window];
    // Queued requests count as a change even when the change count has not moved, otherwise they
    // would wait until something else caused a draw.
    return wm && (wm->ChangeCount() != context->mDrawnChangeCounts[window] || wm->HasQueuedRequests());
}

void GLES_V2_WindowDrawn(GLES_V2_Context* context, int window)
{
    if (!context || !IsWallWindow(window)) {
        return;
    }
    // Taken before the draw: what changes while it draws is for the next frame.
    context->mWindowChanged[window].store(0);
    if (ParametricManagerV2* wm = context->mWindows[window]) {
        context->mDrawnChangeCounts[window] = wm->ChangeCount();
    }
}

FrameKind GLES_V2_NextFrame(GLES_V2_Context* context, int32_t nowMs)
{
    if (!context) {
        return FrameKind::None;
    }
    // Taken at once: a mark set while this frame is drawn is for the next one.
    const bool marked = context->mFullRedraw.exchange(false);
    FrameKind frame = FrameKind::None;
    // The order ranks the reasons: whatever needs every cell wins over single windows, and the
    // idle swap comes last. The first frame is full because no earlier picture exists to keep.
    if (!context->mFrameDrawn || marked || WallMoves(context)) {
        frame = FrameKind::Full;
    } else if (AnyShownWindowChanged(context)) {
        frame = context->mPreservedBackBuffer ? FrameKind::Cells : FrameKind::Full;
    } else if (nowMs - context->mLastFrameMs >= kIdleRedrawMs) {
        // With the last frame at 1000 ms, a call at 1499 gives None and one at 1500 gives an idle
        // frame.
        frame = context->mPreservedBackBuffer ? FrameKind::Present : FrameKind::Full;
    }
    // None leaves the time alone; updating it on each poll would keep the idle interval from ever
    // running out.
    if (frame != FrameKind::None) {
        context->mFrameDrawn = true;
        context->mLastFrameMs = nowMs;
    }
    return frame;
}

FrameKind GLES_V2_DrawFrame(GLES_V2_Context* context, int32_t nowMs)
{
    const FrameKind frame = GLES_V2_NextFrame(context, nowMs);
    if (frame == FrameKind::Cells) {
        GLES_V2_RenderChanged(context);
    } else if (frame == FrameKind::Full) {
        GLES_V2_Render(context, 0);
    }
    return frame;
}
