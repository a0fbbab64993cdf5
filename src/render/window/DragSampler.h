#pragma once
// The horizontal speed of a drag, in pixels per sample: one sample at most every
// kSampleMs, the speed being the distance moved since the previous sample. The wall has
// one sampler for all its windows (only one drag runs at a time, on the main thread);
// the window that takes a press resets it, so a gesture never inherits the speed of the
// previous one.
//
// Thread: main thread only; no lock.
#include <cstdint>

class DragSampler {
public:
    static constexpr int32_t kSampleMs = 9;

    // The sampler that every window manager uses.
    static DragSampler& Shared();

    // A press at x at time now: speed 0, next sample counted from here.
    void Reset(int x, int32_t now);
    // A move to x at time now; takes a sample when more than kSampleMs have passed since
    // the last one. Returns the speed (the last sample's, when none is taken).
    int Move(int x, int32_t now);
    int speed() const { return speed_; }

private:
    int sampleX_ = 0;
    int32_t sampleTime_ = 0;
    int speed_ = 0;
};
