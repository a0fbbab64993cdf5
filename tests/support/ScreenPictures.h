#pragma once
// CPU reference pictures for comparing what the wall shows with what it was sent:
// the colour conversion of a decoded picture, the scaling a GL_LINEAR texture does
// when drawn over a viewport, and a per-channel difference. All pictures are the
// Picture of WallhostRun.h (RGBA, top row first). Pure functions, any thread.
#include "support/WallhostRun.h"

#include <cstdint>

// BT.601 studio-range YUV 4:2:0 (luma 16..235, chroma 16..240) to RGBA with alpha 255;
// each chroma sample colours its 2 x 2 block of luma. width and height even.
Picture Yuv420ToRgba(int width, int height, const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v,
                     int uvStride);

// The picture drawn as a GL_LINEAR, clamp-to-edge texture over a width x height
// viewport: output pixel (x, y) samples the source at texel ((x + 0.5) / width *
// source.width - 0.5, likewise for y), interpolating between the four nearest texels.
Picture ScaleBilinear(const Picture& source, int width, int height);

// The picture reduced to width x height (each no larger than the source's) by averaging:
// every output pixel is the mean of the source area it covers, partly covered source
// pixels weighed by their share. What a window shows of a picture larger than its cell,
// which is converted down to the cell before it is drawn.
Picture ScaleArea(const Picture& source, int width, int height);

// The rectangle of w x h pixels from (x, y) (top-left origin); it must lie inside.
Picture CropPicture(const Picture& source, int x, int y, int w, int h);

// Every pixel the same colour.
Picture FlatPicture(int width, int height, uint8_t r, uint8_t g, uint8_t b);

// Per colour channel means.
struct RgbMeans {
    double r = 0, g = 0, b = 0;
    double Largest() const;
};

// Mean absolute difference per colour channel over the pixels at least `margin` pixels
// from every edge. Pictures of different sizes, or a margin that leaves nothing, give
// 255 in every channel (as different as pictures can be).
RgbMeans MeanAbsoluteDifference(const Picture& a, const Picture& b, int margin);
// Mean colour of the same pixels.
RgbMeans MeanRgb(const Picture& picture, int margin);
// The largest difference of any colour channel over the same pixels; 255 where the mean
// difference gives 255.
int LargestDifference(const Picture& a, const Picture& b, int margin);
