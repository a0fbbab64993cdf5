/*
 * Converts RGB to YUV by weighted sums, rounded and clamped to a byte; white (255, 255, 255) gives
 * (235, 128, 128).
 */
#include "SceneColour.h"

#include <algorithm>
#include <cmath>

namespace devicesim {

Yuv yuvFromRgb(int r, int g, int b)
{
    auto clamp = [](double x) { return uint8_t(std::clamp(std::lround(x), 0L, 255L)); };
    return {clamp(16 + 0.257 * r + 0.504 * g + 0.098 * b), clamp(128 - 0.148 * r - 0.291 * g + 0.439 * b),
            clamp(128 + 0.439 * r - 0.368 * g - 0.071 * b)};
}

}  // namespace devicesim
