#include "engine/GLES_V2_IdleFrame.h"

#include "engine/GLES_V2_Context.h"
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

// The back buffer shows the cells of the current layout, page and selection (a split
// applied at the end of the last frame, or a page turn drawn over it, does not).
bool BufferShowsTheWall(const GLES_V2_Context* context)
{
    return context->mShownSplit == context->mSplit && context->mShownPage == context->mPage &&
           context->mShownSelected == context->mSelected && !context->mShownTurning;
}

}  // namespace

FrameKind GLES_V2_NextFrame(GLES_V2_Context* context, bool pageActivity, int32_t nowMs)
{
    if (!context) {
        return FrameKind::None;
    }
    const uint32_t commands = context->mCommandsRun - context->mCommandsAtFrame;
    const uint32_t pictures = context->mPicturesRun - context->mPicturesAtFrame;
    const bool needed = !context->mFrameDrawn || pageActivity || commands != 0 ||
                        nowMs - context->mLastFrameMs >= kIdleRedrawMs || WallMoves(context);
    if (!needed) {
        return FrameKind::None;
    }
    // A wall that streams draws a frame for nearly every swap: what other threads change
    // without a command still shows within kIdleRedrawMs, through a full frame.
    const bool picturesOnly = context->mFrameDrawn && context->mPreservedBackBuffer && !pageActivity &&
                              commands != 0 && commands == pictures &&
                              nowMs - context->mLastFullFrameMs < kIdleRedrawMs && !WallMoves(context) &&
                              BufferShowsTheWall(context);
    context->mFrameDrawn = true;
    context->mCommandsAtFrame = context->mCommandsRun;
    context->mPicturesAtFrame = context->mPicturesRun;
    context->mLastFrameMs = nowMs;
    if (picturesOnly) {
        return FrameKind::Pictures;
    }
    context->mLastFullFrameMs = nowMs;
    return FrameKind::Full;
}

bool GLES_V2_FrameNeeded(GLES_V2_Context* context, bool pageActivity, int32_t nowMs)
{
    return GLES_V2_NextFrame(context, pageActivity, nowMs) != FrameKind::None;
}
