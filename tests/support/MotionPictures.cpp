/*
 * Paints test pictures and cell maps in memory. A picture starts as a flat background, and a block
 * is then drawn over it by turning each pixel into a grid cell. The picture code flips rows
 * because pixels run top first, while the map is indexed by cell row directly.
 */
#include "support/MotionPictures.h"

#include <cstddef>

namespace {

constexpr int kGrid = 50;

void Fill(std::vector<uint8_t>& rgba, int width, int x, int y, uint8_t grey)
{
    uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    p[0] = p[1] = p[2] = grey;
    p[3] = 255;
}

}  // namespace

std::vector<uint8_t> GridBlankPicture(int width, int height, uint8_t background)
{
    std::vector<uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Fill(rgba, width, x, y, background);
        }
    }
    return rgba;
}

std::vector<uint8_t> GridBlockPicture(int width, int height, const GridRect& rect, uint8_t background, uint8_t block)
{
    std::vector<uint8_t> rgba = GridBlankPicture(width, height, background);
    for (int y = 0; y < height; ++y) {
        // Row 0 is at the bottom: with height 100, y 99 gives row 0 and y 0 gives 99 * 50 / 100 =
        // 49.
        const int rowFromBottom = (height - 1 - y) * kGrid / height;
        if (rowFromBottom < rect.y0 || rowFromBottom > rect.y1) {
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const int column = x * kGrid / width;
            if (column >= rect.x0 && column <= rect.x1) {
                Fill(rgba, width, x, y, block);
            }
        }
    }
    return rgba;
}

CellMap::CellMap() : bytes(static_cast<std::size_t>(kGrid) * kGrid * 4, 0)
{
    // Alpha starts opaque, so an unmarked cell differs from a marked one only in its colour bytes.
    for (std::size_t i = 3; i < bytes.size(); i += 4) {
        bytes[i] = 255;
    }
}

void CellMap::Mark(int x, int y)
{
    uint8_t* p = &bytes[(static_cast<std::size_t>(y) * kGrid + x) * 4];
    p[0] = p[1] = p[2] = p[3] = 255;
}

void CellMap::MarkRect(const GridRect& rect)
{
    for (int y = rect.y0; y <= rect.y1; ++y) {
        for (int x = rect.x0; x <= rect.x1; ++x) {
            Mark(x, y);
        }
    }
}
