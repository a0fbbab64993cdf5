#pragma once
// Pictures and maps for the motion-tracking tests, in the cells of the tracker's 50 x 50
// grid (column 0 at the picture's left, row 0 at its bottom).
#include <cstdint>
#include <vector>

struct GridRect {
    int x0, y0, x1, y1;  // inclusive
};

// RGBA picture (rows top first) of grey `background` with grey `block` over the cells of
// rect. A size that is a multiple of 50 gives whole cells.
std::vector<uint8_t> GridBlockPicture(int width, int height, const GridRect& rect, uint8_t background = 40,
                                      uint8_t block = 230);
// The same without a block.
std::vector<uint8_t> GridBlankPicture(int width, int height, uint8_t background = 40);

// A 50 x 50 RGBA map as the tracker reads it back (rows bottom first), all black.
struct CellMap {
    CellMap();
    void Mark(int x, int y);
    void MarkRect(const GridRect& rect);
    const uint8_t* data() const { return bytes.data(); }
    std::vector<uint8_t> bytes;
};
