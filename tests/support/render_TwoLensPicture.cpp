/*
 * Makes the two-lens source picture from the ramp picture and predicts, without GL, the colour a
 * filtered lookup in such a picture gives.
 */
#include "support/render_TwoLensPicture.h"

#include "support/render_Pictures.h"

#include <algorithm>
#include <cmath>

std::vector<uint8_t> TwoLensPicture(int width, int height)
{
    std::vector<uint8_t> rgba = RampPicture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = width / 2; x < width; ++x) {
            rgba[(static_cast<size_t>(y) * width + x) * 4 + 2] = 255;
        }
    }
    return rgba;
}

CpuColour SampleLinear(const std::vector<uint8_t>& rgba, int width, int height, double s, double t)
{
    // Texel centres lie at half positions: at width 4, s = 0.5 gives x = 1.5, an equal mix of
    // texels 1 and 2.
    const double x = s * width - 0.5;
    const double y = t * height - 0.5;
    // Floor, not a cast: s = 0 gives x = -0.5 and x0 = -1, which the clamp turns into texel 0.
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto texel = [&](int xi, int yi, int k) {
        xi = std::clamp(xi, 0, width - 1);
        yi = std::clamp(yi, 0, height - 1);
        return static_cast<double>(rgba[(static_cast<size_t>(yi) * width + xi) * 4 + k]);
    };
    double out[4];
    for (int k = 0; k < 4; ++k) {
        const double top = texel(x0, y0, k) * (1 - fx) + texel(x0 + 1, y0, k) * fx;
        const double bottom = texel(x0, y0 + 1, k) * (1 - fx) + texel(x0 + 1, y0 + 1, k) * fx;
        out[k] = top * (1 - fy) + bottom * fy;
    }
    return CpuColour{out[0], out[1], out[2], out[3]};
}
