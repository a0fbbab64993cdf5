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

}  // namespace

bool GLES_V2_FrameNeeded(GLES_V2_Context* context, bool pageActivity, int32_t nowMs)
{
    if (!context) {
        return false;
    }
    const bool needed = !context->mFrameDrawn || pageActivity || context->mCommandsRun != context->mCommandsAtFrame ||
                        nowMs - context->mLastFrameMs >= kIdleRedrawMs || WallMoves(context);
    if (needed) {
        context->mFrameDrawn = true;
        context->mCommandsAtFrame = context->mCommandsRun;
        context->mLastFrameMs = nowMs;
    }
    return needed;
}
