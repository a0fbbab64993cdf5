// YUV 4:2:0 to RGBA at the same size: compared with an independent BT.601 studio-range
// conversion, for flat colours and a luma ramp, on even and odd sizes with padded rows.
#include "engine/GLES_V2_ConvertFrame.h"
#include "support/ScreenPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// MakePlanes fills this by position, so the member order matters: sizes and strides first, then
// the planes. Strides are in bytes, and both chroma planes share uvStride.
struct Planes {
    int width, height, yStride, uvStride;
    std::vector<uint8_t> y, u, v;
};

// Chroma is the same everywhere (so how the scaler interpolates it does not matter);
// luma runs from lumaLeft to lumaRight across each row.
Planes MakePlanes(int width, int height, int lumaLeft, int lumaRight, uint8_t u, uint8_t v)
{
    // Both strides are wider than the picture, so code that steps by width instead of stride reads
    // padding. Chroma width rounds up to cover an odd last column: width 33 gives yStride 40 and
    // uvStride 17 + 5 = 22.
    Planes p{width, height, width + 7, (width + 1) / 2 + 5, {}, {}, {}};
    p.y.assign(static_cast<size_t>(p.yStride) * height, 0xEE);  // padding must not show
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            // Whole-number interpolation that lands exactly on lumaRight in the last column: 16 to
            // 235 over 64 columns gives 19 at column 1 and 235 at column 63. The max keeps a
            // one-column picture from dividing by zero.
            p.y[row * p.yStride + col] =
                static_cast<uint8_t>(lumaLeft + (lumaRight - lumaLeft) * col / std::max(1, width - 1));
        }
    }
    // Rounded up like the chroma width: 17 luma rows need 9 chroma rows.
    const int chromaRows = (height + 1) / 2;
    p.u.assign(static_cast<size_t>(p.uvStride) * chromaRows, u);
    p.v.assign(static_cast<size_t>(p.uvStride) * chromaRows, v);
    return p;
}

}  // namespace

TEST(ConvertFrame, MatchesTheStudioRangeConversion)
{
    const struct {
        const char* what;
        int width, height, lumaLeft, lumaRight;
        uint8_t u, v;
    } rows[] = {
        {"red", 32, 16, 81, 81, 90, 240},
        {"green", 32, 16, 145, 145, 54, 34},
        {"blue", 32, 16, 41, 41, 240, 110},
        {"black to white", 64, 8, 16, 235, 128, 128},
        {"odd size, warm ramp", 33, 17, 40, 200, 100, 170},
    };
    for (const auto& row : rows) {
        const Planes p = MakePlanes(row.width, row.height, row.lumaLeft, row.lumaRight, row.u, row.v);
        // Tightly packed output, four bytes a pixel with no row padding: 33 x 17 takes 2244 bytes.
        std::vector<uint8_t> rgba(static_cast<size_t>(row.width) * row.height * 4, 0x55);
        ASSERT_EQ(GLES_V2_ConvertFrame(p.y.data(), p.u.data(), p.v.data(), p.yStride, p.uvStride, row.width,
                                       row.height, rgba.data(), static_cast<int>(rgba.size())),
                  0)
            << row.what;
        // The reference reads chroma per 2 x 2 block: the same value everywhere here.
        const Picture want = Yuv420ToRgba(row.width, row.height, p.y.data(), p.yStride, p.u.data(), p.v.data(),
                                          p.uvStride);
        // The largest single-byte difference decides, alpha included, so one bad pixel fails the
        // row where an average could hide it.
        int worst = 0;
        for (size_t i = 0; i < rgba.size(); ++i) {
            worst = std::max(worst, std::abs(rgba[i] - want.rgba[i]));
        }
        EXPECT_LE(worst, 3) << row.what;
    }
}

TEST(ConvertFrame, RefusesWhatItCannotConvert)
{
    const Planes p = MakePlanes(16, 16, 100, 100, 128, 128);
    std::vector<uint8_t> rgba(16 * 16 * 4, 0x55);
    const int full = static_cast<int>(rgba.size());
    // Each limit is missed by one: luma stride 15 for 16 columns, chroma stride 7 for 8, output
    // 1023 bytes of 1024. The planes hold only 16 x 16, so the 8193-wide row has to be refused
    // before any pixel is read.
    const struct {
        const char* what;
        const uint8_t *y, *u, *v;
        int yStride, uvStride, width, height, length;
    } rows[] = {
        {"no luma", nullptr, p.u.data(), p.v.data(), p.yStride, p.uvStride, 16, 16, full},
        {"no chroma", p.y.data(), p.u.data(), nullptr, p.yStride, p.uvStride, 16, 16, full},
        {"luma stride short", p.y.data(), p.u.data(), p.v.data(), 15, p.uvStride, 16, 16, full},
        {"chroma stride short", p.y.data(), p.u.data(), p.v.data(), p.yStride, 7, 16, 16, full},
        {"empty", p.y.data(), p.u.data(), p.v.data(), p.yStride, p.uvStride, 0, 16, full},
        {"too large", p.y.data(), p.u.data(), p.v.data(), 9000, 9000, 8193, 1, full},
        {"output short", p.y.data(), p.u.data(), p.v.data(), p.yStride, p.uvStride, 16, 16, full - 1},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(GLES_V2_ConvertFrame(row.y, row.u, row.v, row.yStride, row.uvStride, row.width, row.height,
                                       rgba.data(), row.length),
                  -1)
            << row.what;
    }
    // Separate from the table because the loop passes the real output buffer for each row.
    EXPECT_EQ(GLES_V2_ConvertFrame(p.y.data(), p.u.data(), p.v.data(), p.yStride, p.uvStride, 16, 16, nullptr, full),
              -1);
    // The table's calls share this buffer, so one check at the end covers them all.
    EXPECT_TRUE(std::all_of(rgba.begin(), rgba.end(), [](uint8_t b) { return b == 0x55; })) << "untouched";
}
