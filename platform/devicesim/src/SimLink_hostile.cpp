// Devices that misbehave rather than fail: one that hangs (stops sending and answering
// while its link stays up), one that stamps every frame with the same time, one that
// answers a request twice (the reply side is in SimLink::reply).
#include "SimLink.h"

namespace devicesim {

bool SimLink::applyHostileFrame(wire::FrameMsg& f, const Faults& faults, uint64_t n)
{
    if (faults.hangAfterFrames >= 0 && n >= uint64_t(faults.hangAfterFrames)) {
        // Hung from the moment its last frame is queued (under mutex_, which the reader
        // takes before it answers): a client that has seen that frame finds it hung.
        hung_ = true;
        if (n > uint64_t(faults.hangAfterFrames))
            return false;
    }
    if (faults.frameTimestamp)
        f.timestampMs = *faults.frameTimestamp;
    return true;
}

bool SimLink::hangForever()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!hung_)
            return false;
    }
    // The request is read and never answered; the link ends only when either side
    // closes it.
    while (pause(60000)) {
    }
    return true;
}

}  // namespace devicesim
