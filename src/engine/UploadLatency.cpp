#include "engine/UploadLatency.h"

#include <algorithm>
#include <cmath>

void UploadLatency::Add(uint64_t sentMs, int64_t nowMs)
{
    // sentMs is the device's own number: any 64-bit value may arrive, so the difference
    // is taken only when it cannot overflow (sent no later than now).
    if (sentMs == 0 || nowMs < 0 || sentMs > static_cast<uint64_t>(nowMs)) {
        return;
    }
    const uint64_t ms = static_cast<uint64_t>(nowMs) - sentMs;
    if (ms >= static_cast<uint64_t>(kWindowMs)) {
        return;
    }
    if (histogram_.empty()) {
        histogram_.assign(kWindowMs, 0);
    }
    ++histogram_[static_cast<size_t>(ms)];
    ++count_;
}

int UploadLatency::Percentile(double share) const
{
    if (count_ == 0) {
        return 0;
    }
    const int64_t needed = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(share * count_)));
    int64_t seen = 0;
    for (int ms = 0; ms < kWindowMs; ++ms) {
        seen += histogram_[static_cast<size_t>(ms)];
        if (seen >= needed) {
            return ms;
        }
    }
    return kWindowMs - 1;
}
