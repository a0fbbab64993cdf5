#include "engine/GLES_V2_IdleFrame.h"

#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Render.h"
#include "render/ParametricManagerV2.h"

namespace {

bool WallMoves(GLES_V2_Context* context)
{
    if (context->mPageAngle < 180.0f || (context->mSplitTransition < 1.0f && context->mPendingSplit >= 0)) {
        return true;
    }
    for (int i = 0; i < kWallWindowCount; ++i) {
        if (context->mMotionFlags[i].load() != 0) {
            return true;
        }
        ParametricManagerV2* window = context->mWindows[i];
        if (window && window->IsMoving()) {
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

FrameKind GLES_V2_NextFrame(GLES_V2_Context* context, int32_t nowMs)
{
    if (!context) {
        return FrameKind::None;
    }
    // Taken at once: a mark set while this frame is drawn is for the next one.
    const bool marked = context->mFullRedraw.exchange(false);
    const uint32_t pictures = context->mPicturesRun - context->mPicturesAtFrame;
    const bool moves = WallMoves(context);
    // What moved was drawn at some step of its way; the frame after it stops draws
    // where it came to rest.
    const bool rested = context->mMovedAtFrame && !moves;
    const bool due = nowMs - context->mLastFullFrameMs >= kIdleRedrawMs;
    const bool needed = !context->mFrameDrawn || marked || pictures != 0 || moves || rested ||
                        nowMs - context->mLastFrameMs >= kIdleRedrawMs;
    if (!needed) {
        return FrameKind::None;
    }
    const bool picturesOnly =
        context->mFrameDrawn && context->mPreservedBackBuffer && pictures != 0 && !marked && !moves && !rested && !due;
    context->mFrameDrawn = true;
    context->mMovedAtFrame = moves;
    context->mPicturesAtFrame = context->mPicturesRun;
    context->mLastFrameMs = nowMs;
    if (picturesOnly) {
        return FrameKind::Pictures;
    }
    context->mLastFullFrameMs = nowMs;
    return FrameKind::Full;
}

bool GLES_V2_FrameNeeded(GLES_V2_Context* context, int32_t nowMs)
{
    return GLES_V2_NextFrame(context, nowMs) != FrameKind::None;
}

FrameKind GLES_V2_DrawFrame(GLES_V2_Context* context, int32_t nowMs)
{
    const FrameKind frame = GLES_V2_NextFrame(context, nowMs);
    if (frame == FrameKind::Pictures) {
        GLES_V2_RenderChanged(context);
    } else if (frame == FrameKind::Full) {
        GLES_V2_Render(context, 0);
    }
    return frame;
}
