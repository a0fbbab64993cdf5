/*
 * Limits each edge separately and packs a size with its width in the high 16 bits.
 */
#include "media/PictureScale.h"

#include <algorithm>

PictureSize ScaledPictureSize(int width, int height, int shownWidth, int shownHeight)
{
    if (shownWidth <= 0 || shownHeight <= 0) {
        return PictureSize{width, height};
    }
    return PictureSize{std::min(width, shownWidth), std::min(height, shownHeight)};
}

uint32_t PackShownSize(int width, int height)
{
    // Clamping keeps a large height out of the width's bits; 1920x1080 packs to 0x07800438.
    const auto edge = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 0xffff)); };
    return edge(width) << 16 | edge(height);
}

PictureSize UnpackShownSize(uint32_t packed)
{
    return PictureSize{static_cast<int>(packed >> 16), static_cast<int>(packed & 0xffff)};
}
