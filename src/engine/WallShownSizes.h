#pragma once
// The size each wall window shows its picture at, as the render pass last drew it, for
// the decode threads that convert the window's pictures (VXMedia::SetShownSize).
//
// The render pass (main thread) writes a window's size each time it draws its cell; a
// connection's picture sink (its decode thread) reads it. One atomic word per window,
// so a reader sees one whole size, never a width of one and a height of another.
#include "engine/WallWindows.h"
#include "media/PictureScale.h"

#include <atomic>
#include <cstdint>

// What a window needs of its pictures while it is drawn in a cell of cellWidth x
// cellHeight pixels: 0 x 0 (every pixel of the picture) for the maximised view (split
// row 0), a fisheye view (any mode but the plain picture, or two lenses: the de-warp
// magnifies parts of the circle); else the cell times the window's digital zoom (a
// zoomed window shows part of the picture over the whole cell). Motion tracking needs
// no more: the tracker compares a 50 x 50 grid of blocks of whatever size it is given,
// and the plain picture shows no tracked box.
PictureSize GLES_V2_WindowShownSize(int split, int cellWidth, int cellHeight, int mode, bool dualLens, float zoom);

class WallShownSizes {
public:
    // Main thread. A window outside 0..63 is ignored.
    void Set(int window, PictureSize size);
    // Any thread. 0 x 0 for a window never drawn or outside 0..63.
    PictureSize Get(int window) const;

private:
    std::atomic<uint32_t> sizes_[kWallWindowCount] = {};  // PackShownSize
};
