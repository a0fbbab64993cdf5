#pragma once
// The picture a two-lens camera sends, and the GL texture lookup done on the CPU, for
// the two-lens render tests. Pictures are RGBA with row 0 at the top (texture t = 0).
#include <cstdint>
#include <vector>

// Both circles side by side: R runs with x, G with y (from the top), B is 0 on the
// left half (lens 0's circle) and 255 on the right half (lens 1's), A 255. So a read
// pixel tells which lens it came from and where in that lens it looked.
std::vector<uint8_t> TwoLensPicture(int width, int height);

struct CpuColour {
    double r = 0, g = 0, b = 0, a = 0;
};

// What texture2D returns for (s, t) with linear filtering and clamp-to-edge, in 0..255.
CpuColour SampleLinear(const std::vector<uint8_t>& rgba, int width, int height, double s, double t);
