/*
 * Ticks come from the monotonic clock, so setting the wall clock does not disturb measured
 * intervals.
 */
#include "ProbeClock.h"

#include <ctime>

#include <chrono>
#include <thread>

namespace sdkprobe {

int64_t tickMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 5 s and 250000000 ns give 5250.
    const int64_t ms = int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    return ms > 0 ? ms : 1;
}

uint64_t nowSeconds() { return uint64_t(std::time(nullptr)); }

void sleepMs(int64_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace sdkprobe
