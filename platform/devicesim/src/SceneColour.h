#pragma once
// Colours of the synthetic scenes, as BT.601 studio-range YUV.
#include <cstdint>

namespace devicesim {

struct Yuv {
    uint8_t y = 16, u = 128, v = 128;
};

Yuv yuvFromRgb(int r, int g, int b);

// The colour every label is drawn in; no other part of a scene uses it.
constexpr int kLabelRgb[3] = {255, 214, 0};

}  // namespace devicesim
