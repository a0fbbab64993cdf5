// The two-circle hemisphere blend of one mesh point, on the CPU.
#include "render/surfaces/SphereStitch2.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kLensDeg = 3.1415927f / 180.0f;

// texture2D with GL_LINEAR and GL_CLAMP_TO_EDGE: texel centres at (i + 0.5) / size.
void SampleLinear(const uint8_t* rgba, int width, int height, float s, float t, float out[4])
{
    const float x = s * static_cast<float>(width) - 0.5f;
    const float y = t * static_cast<float>(height) - 0.5f;
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const float fx = x - fx0, fy = y - fy0;
    // Far outside the picture only the edge matters; keep the ints in range.
    const int x0 = static_cast<int>(std::clamp(fx0, -1.0f, static_cast<float>(width)));
    const int y0 = static_cast<int>(std::clamp(fy0, -1.0f, static_cast<float>(height)));
    auto texel = [&](int xi, int yi, int k) {
        xi = std::clamp(xi, 0, width - 1);
        yi = std::clamp(yi, 0, height - 1);
        return static_cast<float>(rgba[(static_cast<size_t>(yi) * static_cast<size_t>(width) + xi) * 4 + k]);
    };
    for (int k = 0; k < 4; ++k) {
        const float top = texel(x0, y0, k) * (1 - fx) + texel(x0 + 1, y0, k) * fx;
        const float bottom = texel(x0, y0 + 1, k) * (1 - fx) + texel(x0 + 1, y0 + 1, k) * fx;
        out[k] = top * (1 - fy) + bottom * fy;
    }
}

uint8_t ToByte(float v)
{
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
}

}  // namespace

bool SphereStitch2::LensPixel(float azimuth, float fieldAngle, int pass, const uint8_t* picture, int width,
                              int height, uint8_t out[4]) const
{
    if (!points_ || pointCount_ < 2 || !picture || width <= 0 || height <= 0 || !std::isfinite(azimuth) ||
        !std::isfinite(fieldAngle)) {
        return false;
    }
    // The ring the point lies in, and the image radius between its two table points.
    int ring = 1;
    while (ring < pointCount_ - 1 && fieldAngle > points_[2 * ring]) {
        ++ring;
    }
    const float a0 = points_[2 * (ring - 1)], a1 = points_[2 * ring];
    if (fieldAngle < std::min(a0, a1) || fieldAngle > std::max(a0, a1)) {
        return false;
    }
    const float y0 = points_[2 * ring - 1], y1 = points_[2 * ring + 1];
    const float f = a1 != a0 ? (fieldAngle - a0) / (a1 - a0) : 0.0f;
    const float q = (y0 + (y1 - y0) * f) / halfHeight_;

    // The mesh's texture coordinate (the vertex program mirrors it for the back pass).
    const float u = azimuth * kLensDeg;
    float s = std::cos(u) / 2.0f * q + 0.5f;
    const float t = 1.0f - (std::sin(u) / 2.0f * q + 0.5f);
    const bool back = pass != 0 && !single_;
    if (back) {
        s = 1.0f - s;
    }
    // Into the pass's circle, as the fragment program does.
    const float A = texAspect_;
    float ls, lt;
    if (back || !single_) {
        const int lens = back ? 0 : 1;
        ls = (s - 0.5f) * radii_[lens] / A + (centres_[lens].x + A) / (2.0f * A);
        lt = (t - 0.5f) * radii_[lens] + (1.0f - centres_[lens].y) / 2.0f;
    } else {
        ls = (s - 0.5f) * radii_[0] + centres_[0].x / 2.0f + 0.5f;
        lt = (t - 0.5f) * radii_[0] + 0.5f - centres_[0].y / 2.0f;
    }
    float colour[4];
    SampleLinear(picture, width, height, ls, lt, colour);

    // The rim fade is worked out on the unmirrored mesh, as the vertex program does.
    const float z = -radius_ * std::cos(fieldAngle * kLensDeg);
    float alpha = 1.0f;
    if (factory_ == 0 && z > 0.0f && blending_ != 0.0f) {
        alpha = (blending_ - z) / blending_;
    }
    out[0] = ToByte(colour[0]);
    out[1] = ToByte(colour[1]);
    out[2] = ToByte(colour[2]);
    out[3] = ToByte(alpha * 255.0f);
    return true;
}
