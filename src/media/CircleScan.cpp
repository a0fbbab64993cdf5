/*
 * Finds the bounding box of a bright image by walking inwards from the edges of a luma plane until
 * a sample exceeds the threshold. LumaPlaneOf describes the decoded frame, ScanCircleBox measures
 * it, and the box then goes either to CircleFromBox for a radius and centre or to AdjustCropBox
 * for a usable crop. The plane only points into the frame's buffer, so the frame must outlive it.
 */
#include "media/CircleScan.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Gives samples on an 8-bit scale whatever the depth, so one threshold serves all: a 10-bit 520 is
// shifted by 2 and compared as 130. It keeps a reference to the plane, which must outlive it.
class Sampler {
public:
    explicit Sampler(const LumaPlane& plane)
        : mPlane(plane), mShift(plane.bitDepth > 8 ? plane.bitDepth - 8 : 0) {}

    int At(int x, int y) const
    {
        const uint8_t* row = mPlane.data + static_cast<ptrdiff_t>(y) * mPlane.stride;
        if (mPlane.bitDepth <= 8)
            return row[x];
        uint16_t v;
        // memcpy reads the two bytes without requiring the row to be aligned for uint16_t.
        std::memcpy(&v, row + 2 * x, sizeof v);
        return v >> mShift;
    }

private:
    const LumaPlane& mPlane;
    int mShift;
};

}  // namespace

bool LumaPlaneOf(const AVFrame* frame, LumaPlane* plane)
{
    if (!frame || !plane || !frame->data[0])
        return false;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL)) ||
        desc->nb_components == 0 || desc->comp[0].plane != 0 || desc->comp[0].step > 2)
        return false;
    plane->data = frame->data[0];
    plane->stride = frame->linesize[0];
    plane->width = frame->width;
    plane->height = frame->height;
    plane->bitDepth = desc->comp[0].depth;
    return true;
}

CircleBox ScanCircleBox(const LumaPlane& plane, int scanWidth, int scanHeight, int threshold)
{
    const int w = std::max(0, std::min(scanWidth, plane.width));
    const int h = std::max(0, std::min(scanHeight, plane.height));
    // The start values are inside out, so the first bright sample replaces them through min and
    // max.
    CircleBox box{w - 1, 0, h, 0};
    if (!plane.data || w <= 0 || h <= 0)
        return box;
    const Sampler y(plane);

    // For a 1920 x 1080 scan these are rows 360 to 719. The left search starts at x = 10, so
    // bright samples in the first ten columns cannot set the left edge.
    for (int row = h / 3; row < (2 * h) / 3; ++row) {
        for (int x = 10; x < w; ++x) {
            if (y.At(x, row) > threshold) {
                box.left = std::min(box.left, x);
                break;
            }
        }
        for (int x = w - 1; x >= 0; --x) {
            if (y.At(x, row) > threshold) {
                box.right = std::max(box.right, x);
                break;
            }
        }
    }
    // For a width of 1920 these are columns 640 to 959.
    for (int col = w / 3; col < w / 2; ++col) {
        for (int row = 0; row < h; ++row) {
            if (y.At(col, row) > threshold) {
                box.top = std::min(box.top, row);
                break;
            }
        }
        for (int row = h - 1; row >= 1; --row) {
            if (y.At(col, row) > threshold) {
                box.bottom = std::max(box.bottom, row);
                break;
            }
        }
    }
    return box;
}

FisheyeCircle CircleFromBox(const CircleBox& box)
{
    if (box.right <= box.left)
        return FisheyeCircle{0, 0, 0};
    // The radius comes from the width alone; the height only places the centre. Left 420, right
    // 1500, top 0 and bottom 1079 give radius 540 and centre (960, 539).
    const int radius = (box.right - box.left) / 2;
    return FisheyeCircle{radius, box.left + radius, box.top + (box.bottom - box.top) / 2};
}

void AdjustCropBox(int* left, int* right, int* top, int* bottom, int height, int width)
{
    // Both tests below use the size measured here, so the second can replace what the first wrote.
    const int bw = *right - *left;
    const int bh = *bottom - *top;
    const int m = width / 2 - height / 2;
    // A box without height is as wide as it gets.
    const bool wide = bh > 0 ? static_cast<double>(static_cast<float>(bw) / static_cast<float>(bh)) > 1.3
                             : bw > 0;
    // At 1920 x 1080, m is 420: a wide box narrower than 1080 becomes 470..1450 by 50..1030, a
    // square of 980.
    if (wide) {
        if (bw < height) {
            *left = m + 50;
            *right = width - m - 50;
            *top = 50;
            *bottom = height - 50;
        } else {
            *top = 0;
            *bottom = height - 1;
        }
    }
    // For a height of 1080 the limit is 756. A 1400 x 400 box is first stretched to full height,
    // then replaced here by 100..1820, because its measured height was 400.
    const double minSide = 0.7 * height;
    if (minSide > bw || minSide > bh) {
        if (height == 720 || height == 1080) {
            *top = 0;
            *bottom = height - 1;
            *left = 100;
            *right = width - 100;
        } else {
            *left = m + 50;
            *right = width - m - 50;
            *top = 50;
            *bottom = height - 50;
        }
    }
}
