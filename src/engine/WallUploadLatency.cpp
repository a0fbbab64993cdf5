#include "engine/WallUploadLatency.h"

#include <cstddef>

void WallUploadLatency::Add(int window, uint64_t sentMs, int64_t nowMs)
{
    all_.Add(sentMs, nowMs);
    if (window < 0 || window >= kWindows || nowMs <= 0) {
        return;
    }
    int64_t& first = firstUploadMs_[static_cast<std::size_t>(window)];
    if (first == 0) {
        first = nowMs;
    }
    if (nowMs - first >= kSettleMs) {
        settled_.Add(sentMs, nowMs);
    }
}
