#pragma once
// Draws the synthetic pictures of the simulated cameras into planar YUV 4:2:0.
//
// Both scenes carry the frame's number as a 16-bit counter in the top-left corner:
// 16 blocks of 16 x 16 luma pixels, bit 15 first, white (235) for 1 and black (16) for 0,
// so a test can read it back from a decoded picture. The pattern scene is a diagonal
// luma ramp that moves 4 pixels per frame. The fisheye scene is black outside the
// circle and, inside, 8 sectors alternating bright (200) and dark (60) luma with a
// chroma tint that turns with the angle: a known centre, radius and polar pattern.
#include "devicesim/DeviceConfig.h"

#include <cstdint>

namespace devicesim {

constexpr int kCounterBlock = 16;
constexpr int kCounterBits = 16;

// y: width*height, u and v: (width/2)*(height/2); width and height even.
void renderScene(Scene scene, const Circle& circle, int width, int height, int frameNumber,
                 uint8_t* y, int yStride, uint8_t* u, uint8_t* v, int uvStride);

}  // namespace devicesim
