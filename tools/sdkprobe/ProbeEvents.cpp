/*
 * Holds the marks shared between SDK threads and the main thread; clear() must precede a new test,
 * or old ticks end its waits at once.
 */
#include "ProbeEvents.h"

#include "ProbeClock.h"

namespace sdkprobe {

ProbeEvents g_probeEvents;

void ProbeEvents::clear()
{
    online = 0;
    connectTick = 0;
    loginTick = 0;
    firstFrameTick = 0;
    remoteSetupTick = 0;
    recFrameTick = 0;
    byteTotal = 0;
}

bool waitForTick(const std::atomic<int64_t>& tick, int64_t timeoutMs)
{
    const int64_t deadline = tickMs() + timeoutMs;
    while (tick.load(std::memory_order_relaxed) == 0) {
        // The tick is tested first, so timeout 0 still sees a set one.
        if (tickMs() >= deadline)
            return false;
        sleepMs(5);
    }
    return true;
}

}  // namespace sdkprobe
