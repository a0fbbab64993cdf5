#include "render/window/DragSampler.h"

DragSampler& DragSampler::Shared()
{
    static DragSampler sampler;
    return sampler;
}

void DragSampler::Reset(int x, int32_t now)
{
    sampleX_ = x;
    sampleTime_ = now;
    speed_ = 0;
}

int DragSampler::Move(int x, int32_t now)
{
    // A difference of two 32-bit tick readings stays right across their wrap.
    const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(sampleTime_));
    if (elapsed > kSampleMs) {
        speed_ = x - sampleX_;
        sampleX_ = x;
        sampleTime_ = now;
    }
    return speed_;
}
