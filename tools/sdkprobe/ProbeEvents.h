#pragma once
// The event state that the SDK callbacks write on the SDK's threads and the tests read
// on the main thread after their waits. Atomics with relaxed order: each value stands
// alone, and a reader only needs to see a store eventually. Ticks are tickMs() values,
// 0 while the event has not come.
#include <atomic>
#include <cstdint>

namespace sdkprobe {

struct ProbeEvents {
    std::atomic<int> online{0};
    std::atomic<int64_t> connectTick{0};
    std::atomic<int64_t> loginTick{0};
    std::atomic<int64_t> firstFrameTick{0};
    std::atomic<int64_t> remoteSetupTick{0};
    std::atomic<int64_t> recFrameTick{0};  // the first recorded (playback) frame
    std::atomic<uint64_t> byteTotal{0};

    void clear();
};

// The one instance the callbacks update.
extern ProbeEvents g_probeEvents;

// Waits until the tick is set or timeoutMs passes; true when it is set.
bool waitForTick(const std::atomic<int64_t>& tick, int64_t timeoutMs);

}  // namespace sdkprobe
