#include "plugin/LastClick.h"

#include <cstdlib>

bool LastClick::Press(int x, int y, int32_t now)
{
    const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(time_));
    // 64-bit distances: page points can be anywhere in the int range.
    const long long dx = std::llabs(static_cast<long long>(x) - x_);
    const long long dy = std::llabs(static_cast<long long>(y) - y_);
    const bool doubleClick = has_ && elapsed >= 0 && elapsed < kIntervalMs && dx < kDistance && dy < kDistance;
    has_ = true;
    x_ = x;
    y_ = y;
    time_ = now;
    return doubleClick;
}
