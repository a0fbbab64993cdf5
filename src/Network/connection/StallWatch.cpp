/*
 * Restarts a timer whenever the frame count or generation changes while watching, and signals once
 * when the timer reaches the limit.
 */
#include "Network/connection/StallWatch.h"

bool StallWatch::Step(bool watching, uint32_t generation, int32_t frames, int32_t nowMs)
{
    if (!watching) {
        mActive = false;
        return false;
    }
    // Compared for inequality, so a count that falls back to 0 after a buffer reset also re-arms.
    if (!mActive || generation != mGeneration || frames != mFrames) {
        mActive = true;
        mReported = false;
        mGeneration = generation;
        mFrames = frames;
        mSinceMs = nowMs;
        return false;
    }
    // Unsigned: the tick count may wrap between two looks.
    const uint32_t quiet = uint32_t(nowMs) - uint32_t(mSinceMs);
    // 9999 ms still returns false; 10000 reports.
    if (mReported || quiet < uint32_t(kStallLimitMs)) {
        return false;
    }
    mReported = true;
    return true;
}
