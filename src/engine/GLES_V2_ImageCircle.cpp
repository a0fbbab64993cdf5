/*
 * Finds the bounding box of the bright area in a picture rectangle by scanning inwards from its
 * four sides. The RGBA entry point checks the rectangle, converts it to a packed grey buffer and
 * passes that to the grey version, which does the search.
 */
#include "engine/GLES_V2_ImageCircle.h"

#include <cstddef>
#include <vector>

bool GLES_V2_FindImageCircle(const uint8_t* rgba, int width, int height, const ImageRect* in, ImageRect* out,
                             int threshold)
{
    // The bounds are tested by subtraction because x + width could overflow an int for large
    // values.
    if (!rgba || !in || !out || in->width <= 0 || in->height <= 0 || in->x < 0 || in->y < 0 ||
        in->x > width - in->width || in->y > height - in->height) {
        return false;
    }
    std::vector<uint8_t> grey(static_cast<size_t>(in->width) * in->height);
    for (int r = 0; r < in->height; ++r) {
        const uint8_t* p = rgba + (static_cast<size_t>(in->y + r) * width + in->x) * 4;
        for (int c = 0; c < in->width; ++c, p += 4) {
            grey[static_cast<size_t>(r) * in->width + c] =
                static_cast<uint8_t>(0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]);
        }
    }
    return GLES_V2_FindImageCircle2(grey.data(), in, out, threshold);
}

bool GLES_V2_FindImageCircle2(const uint8_t* grey, const ImageRect* in, ImageRect* out, int threshold)
{
    if (!grey || !in || !out || in->width <= 0 || in->height <= 0) {
        return false;
    }
    const int w = in->width, h = in->height;
    // Strictly brighter: a sample equal to the threshold counts as dark.
    const auto bright = [&](int col, int row) { return grey[static_cast<size_t>(row) * w + col] > threshold; };
    // An edge: the first column (or row) along from..to with a bright sample in the
    // middle third of the other axis; -1 for none.
    const auto firstLine = [&](bool column, int from, int to, int step) {
        const int across = column ? h : w;
        for (int line = from; line != to; line += step) {
            // For 9 samples across, this tests 3, 4 and 5. With a single sample the range is
            // empty, so no edge is found.
            for (int k = across / 3; k < 2 * across / 3; ++k) {
                if (column ? bright(line, k) : bright(k, line)) {
                    return line;
                }
            }
        }
        return -1;
    };
    // The loop stops on equality with its end, so starting at 10 in a narrower rectangle would run
    // past it. A width of 10 or less therefore finds no left edge and the search fails.
    const int left = w > 10 ? firstLine(true, 10, w, 1) : -1;
    const int right = firstLine(true, w - 1, -1, -1);
    const int top = firstLine(false, 0, h, 1);
    const int bottom = firstLine(false, h - 1, -1, -1);
    // Both edges are inclusive, hence the + 1 below: left 12 and right 51 with in->x 100 give x
    // 112 and width 40.
    if (left < 0 || right < left || top < 0 || bottom < top) {
        return false;
    }
    *out = ImageRect{in->x + left, in->y + top, right - left + 1, bottom - top + 1};
    return true;
}
