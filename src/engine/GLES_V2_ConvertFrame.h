#pragma once
// Conversion of a planar YUV 4:2:0 picture to RGBA at the same size (bicubic scaler).
// Nothing in the plug-in calls it. Any thread; no state.
#include <cstdint>

// y: width x height luma samples, yStride bytes a row; u and v: (width + 1) / 2 x
// (height + 1) / 2 chroma samples, uvStride bytes a row. rgba receives width x height x 4
// bytes, rows tightly packed, top row first. 0 on success; -1 (rgba untouched) for a
// null plane, a size outside 1..8192, a stride shorter than its row, or an rgbaLength
// below width x height x 4.
int GLES_V2_ConvertFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride, int uvStride, int width,
                         int height, uint8_t* rgba, int rgbaLength);
