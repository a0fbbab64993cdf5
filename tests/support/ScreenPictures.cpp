/*
 * Reference image operations in plain floating-point code, for comparing pictures by number.
 * Frames are converted to RGBA, brought to a common size by scaling or cropping, and then measured
 * against each other. Each operation returns a new picture and leaves its source as it was. The
 * measures look at colour only and can skip a margin, where edge handling may differ.
 */
#include "support/ScreenPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Limits before rounding, so the cast cannot wrap: 254.6 gives 255, 300 gives 255 and -3 gives 0.
uint8_t Clamp8(double value)
{
    return static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, value))));
}

}  // namespace

Picture Yuv420ToRgba(int width, int height, const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v,
                     int uvStride)
{
    Picture out;
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            // Limited-range luma is stretched to full range: 16 gives 0 and 235 gives 255. Chroma
            // spans 224 steps around 128.
            const double l = 255.0 / 219.0 * (y[row * yStride + col] - 16);
            // Each 2 x 2 block of pixels shares one chroma sample. For odd sizes the chroma planes
            // must be rounded up: a width of 5 reads chroma columns 0 to 2.
            const double cb = 255.0 / 224.0 * (u[(row / 2) * uvStride + col / 2] - 128);
            const double cr = 255.0 / 224.0 * (v[(row / 2) * uvStride + col / 2] - 128);
            uint8_t* p = &out.rgba[(static_cast<size_t>(row) * width + col) * 4];
            // BT.601 weights; a picture coded with another matrix would come out with shifted
            // colours.
            p[0] = Clamp8(l + 1.402 * cr);
            p[1] = Clamp8(l - 0.344136 * cb - 0.714136 * cr);
            p[2] = Clamp8(l + 1.772 * cb);
            p[3] = 255;
        }
    }
    return out;
}

Picture ScaleBilinear(const Picture& source, int width, int height)
{
    Picture out;
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<size_t>(width) * height * 4);
    const auto texel = [](int i, int outSize, int inSize, int* lo, int* hi, double* t) {
        // Maps pixel centres, not corners, and holds positions at the edge. From 2 pixels to 4,
        // the positions are -0.25 (held at 0), 0.25, 0.75 and 1.25 (held at 1).
        const double s = std::min(inSize - 1.0, std::max(0.0, (i + 0.5) / outSize * inSize - 0.5));
        *lo = static_cast<int>(std::floor(s));
        *hi = std::min(*lo + 1, inSize - 1);
        *t = s - *lo;
    };
    for (int row = 0; row < height; ++row) {
        int y0, y1;
        double ty;
        texel(row, height, source.height, &y0, &y1, &ty);
        for (int col = 0; col < width; ++col) {
            int x0, x1;
            double tx;
            texel(col, width, source.width, &x0, &x1, &tx);
            uint8_t* p = &out.rgba[(static_cast<size_t>(row) * width + col) * 4];
            for (int c = 0; c < 4; ++c) {
                // Blends along both rows first, then between them; alpha is treated like a colour.
                const double top = source.At(x0, y0)[c] * (1 - tx) + source.At(x1, y0)[c] * tx;
                const double bottom = source.At(x0, y1)[c] * (1 - tx) + source.At(x1, y1)[c] * tx;
                p[c] = Clamp8(top * (1 - ty) + bottom * ty);
            }
        }
    }
    return out;
}

Picture ScaleArea(const Picture& source, int width, int height)
{
    Picture out;
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<size_t>(width) * height * 4);
    // Source pixels per output pixel. From width 3 to 2 this is 1.5, so output column 0 takes
    // source pixel 0 with weight 1 and pixel 1 with weight 0.5.
    const double sx = static_cast<double>(source.width) / width, sy = static_cast<double>(source.height) / height;
    for (int row = 0; row < height; ++row) {
        const double top = row * sy, bottom = (row + 1) * sy;
        for (int col = 0; col < width; ++col) {
            const double left = col * sx, right = (col + 1) * sx;
            double sum[4] = {0, 0, 0, 0};
            double area = 0;
            // The bound by the source height keeps a bottom edge that rounding pushed slightly too
            // far from reading a row beyond the picture.
            for (int y = static_cast<int>(std::floor(top)); y < std::min<double>(source.height, std::ceil(bottom)); ++y) {
                const double wy = std::min<double>(y + 1, bottom) - std::max<double>(y, top);
                for (int x = static_cast<int>(std::floor(left)); x < std::min<double>(source.width, std::ceil(right));
                     ++x) {
                    const double w = wy * (std::min<double>(x + 1, right) - std::max<double>(x, left));
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += source.At(x, y)[c] * w;
                    }
                    area += w;
                }
            }
            uint8_t* p = &out.rgba[(static_cast<size_t>(row) * width + col) * 4];
            for (int c = 0; c < 4; ++c) {
                // Divides by the weight really gathered, so a box cut off at the border still
                // gives a true average.
                p[c] = Clamp8(area > 0 ? sum[c] / area : 0);
            }
        }
    }
    return out;
}

Picture CropPicture(const Picture& source, int x, int y, int w, int h)
{
    Picture out;
    out.width = w;
    out.height = h;
    out.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int row = 0; row < h; ++row) {
        // Copies whole rows without clipping, so the rectangle must lie inside the source.
        std::copy(source.At(x, y + row), source.At(x, y + row) + static_cast<size_t>(w) * 4,
                  &out.rgba[static_cast<size_t>(row) * w * 4]);
    }
    return out;
}

Picture FlatPicture(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    Picture out;
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < out.rgba.size(); i += 4) {
        out.rgba[i] = r;
        out.rgba[i + 1] = g;
        out.rgba[i + 2] = b;
        out.rgba[i + 3] = 255;
    }
    return out;
}

double RgbMeans::Largest() const
{
    return std::max({r, g, b});
}

RgbMeans MeanAbsoluteDifference(const Picture& a, const Picture& b, int margin)
{
    const RgbMeans different{255, 255, 255};
    // A margin that leaves no pixels is refused along with unequal sizes, which also keeps n below
    // from being 0. At width 10, margin 4 leaves 2 columns and margin 5 none. The result is then
    // the largest possible difference, so a limit check fails instead of passing on nothing.
    if (a.width != b.width || a.height != b.height || margin < 0 || 2 * margin >= a.width ||
        2 * margin >= a.height) {
        return different;
    }
    double sum[3] = {};
    for (int y = margin; y < a.height - margin; ++y) {
        for (int x = margin; x < a.width - margin; ++x) {
            for (int c = 0; c < 3; ++c) {
                // The bytes are widened to int before subtracting, so the difference may be
                // negative until abs.
                sum[c] += std::abs(a.At(x, y)[c] - b.At(x, y)[c]);
            }
        }
    }
    const double n = static_cast<double>(a.width - 2 * margin) * (a.height - 2 * margin);
    return RgbMeans{sum[0] / n, sum[1] / n, sum[2] / n};
}

// Finds a single bad pixel that an average over the picture would hide. 255 stands for pictures
// that cannot be compared, but may also be a real difference.
int LargestDifference(const Picture& a, const Picture& b, int margin)
{
    if (a.width != b.width || a.height != b.height || margin < 0 || 2 * margin >= a.width ||
        2 * margin >= a.height) {
        return 255;
    }
    int largest = 0;
    for (int y = margin; y < a.height - margin; ++y) {
        for (int x = margin; x < a.width - margin; ++x) {
            for (int c = 0; c < 3; ++c) {
                largest = std::max(largest, std::abs(a.At(x, y)[c] - b.At(x, y)[c]));
            }
        }
    }
    return largest;
}

RgbMeans MeanRgb(const Picture& picture, int margin)
{
    // The distance from black is the colour value itself. A margin that is too large therefore
    // gives 255 for each channel, not 0.
    return MeanAbsoluteDifference(picture, FlatPicture(picture.width, picture.height, 0, 0, 0), margin);
}
