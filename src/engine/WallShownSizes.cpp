/*
 * Works out the picture size a window needs and keeps it per window, packed into one atomic word.
 */
#include "engine/WallShownSizes.h"

#include "engine/SplitLayout.h"
#include "render/window/ViewModes.h"

#include <cmath>

PictureSize GLES_V2_WindowShownSize(int split, int cellWidth, int cellHeight, int mode, bool dualLens, float zoom)
{
    if (split == kSplitMaximised || mode != SCRN_NORMAL || dualLens || cellWidth <= 0 || cellHeight <= 0) {
        return PictureSize{};
    }
    // A NaN, infinite or smaller zoom counts as 1. Rounding up keeps enough pixels: 101 at zoom
    // 1.5 gives 152.
    const float k = std::isfinite(zoom) && zoom > 1.0f ? zoom : 1.0f;
    return PictureSize{static_cast<int>(std::ceil(cellWidth * k)), static_cast<int>(std::ceil(cellHeight * k))};
}

void WallShownSizes::Set(int window, PictureSize size)
{
    if (IsWallWindow(window)) {
        sizes_[window].store(PackShownSize(size.width, size.height), std::memory_order_relaxed);
    }
}

PictureSize WallShownSizes::Get(int window) const
{
    return IsWallWindow(window) ? UnpackShownSize(sizes_[window].load(std::memory_order_relaxed)) : PictureSize{};
}
