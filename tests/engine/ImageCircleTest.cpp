// The bright-area box of a picture rectangle: grey conversion, threshold, the edges
// found in the middle thirds (the left one from column 10 on), offset by the rectangle.
#include "engine/GLES_V2_ImageCircle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Paints small RGBA pictures in memory and runs the box search over them, one table row per rule,
// comparing the result with a box worked out by hand. Each row builds its own picture, so no row
// depends on another, and null pictures are tried last, outside the table.
constexpr int kW = 120, kH = 90;

struct Spot {
    int x, y, w, h;
    uint8_t r, g, b;
};

// A black picture with bright rectangles painted on it.
std::vector<uint8_t> SpotPicture(const std::vector<Spot>& spots)
{
    // Spots are not clipped: one reaching past column 119 would spill into the next row, and one
    // past row 89 would write beyond the vector.
    std::vector<uint8_t> rgba(kW * kH * 4, 0);
    for (size_t i = 3; i < rgba.size(); i += 4) {
        rgba[i] = 255;
    }
    for (const Spot& s : spots) {
        for (int y = s.y; y < s.y + s.h; ++y) {
            for (int x = s.x; x < s.x + s.w; ++x) {
                uint8_t* p = &rgba[(y * kW + x) * 4];
                p[0] = s.r, p[1] = s.g, p[2] = s.b;
            }
        }
    }
    return rgba;
}

}  // namespace

TEST(ImageCircle, BoxOfTheBrightArea)
{
    const ImageRect whole{0, 0, kW, kH};
    const ImageRect inner{20, 15, 90, 60};  // middle thirds: columns 50..79, rows 35..54
    // Boxes are in picture coordinates and are read only when found is true. In the inner row the
    // spot starts at column 30 - 20 = 10 and row 20 - 15 = 5 of the rectangle, and adding the
    // origin back gives 30, 20. In the row with the band across the top, the band crosses the
    // middle columns 40..79, so the top edge moves to 0 and the height becomes 70, while the sides
    // stay at 30 and 89.
    const struct {
        const char* rule;
        std::vector<Spot> spots;
        ImageRect in;
        int threshold;
        bool found;
        ImageRect box;
    } rows[] = {
        {"a white disc's square", {{30, 20, 60, 50, 255, 255, 255}}, whole, 128, true, {30, 20, 60, 50}},
        {"offset by the rectangle's origin", {{30, 20, 60, 50, 255, 255, 255}}, inner, 128, true, {30, 20, 60, 50}},
        // Grey of (0, 255, 0) is 149 (0.587 x 255), of (0, 0, 255) only 29.
        {"green passes 140", {{30, 20, 60, 50, 0, 255, 0}}, whole, 140, true, {30, 20, 60, 50}},
        {"blue does not pass 140", {{30, 20, 60, 50, 0, 0, 255}}, whole, 140, false, {}},
        {"brighter than, not equal to, the threshold", {{30, 20, 60, 50, 200, 200, 200}}, whole, 200, false, {}},
        {"the left edge is searched from column 10",
         {{5, 35, 3, 20, 255, 255, 255}, {30, 20, 60, 50, 255, 255, 255}}, whole, 128, true, {30, 20, 60, 50}},
        {"spots outside the middle rows do not move the side edges",
         {{0, 0, 120, 10, 255, 255, 255}, {30, 20, 60, 50, 255, 255, 255}}, whole, 128, true, {30, 0, 60, 70}},
        {"nothing bright", {}, whole, 10, false, {}},
        {"a rectangle outside the picture", {{30, 20, 60, 50, 255, 255, 255}}, {40, 40, 90, 60}, 128, false, {}},
        {"an empty rectangle", {{30, 20, 60, 50, 255, 255, 255}}, {0, 0, 0, 10}, 128, false, {}},
    };
    for (const auto& row : rows) {
        const std::vector<uint8_t> picture = SpotPicture(row.spots);
        // No expected box has a negative x, so -1 still standing after a miss shows that x was not
        // written.
        ImageRect out{-1, -1, -1, -1};
        EXPECT_EQ(GLES_V2_FindImageCircle(picture.data(), kW, kH, &row.in, &out, row.threshold), row.found)
            << row.rule;
        if (row.found) {
            EXPECT_EQ(out.x, row.box.x) << row.rule;
            EXPECT_EQ(out.y, row.box.y) << row.rule;
            EXPECT_EQ(out.width, row.box.width) << row.rule;
            EXPECT_EQ(out.height, row.box.height) << row.rule;
        } else {
            EXPECT_EQ(out.x, -1) << row.rule << ": untouched";
        }
    }
    ImageRect out{};
    EXPECT_FALSE(GLES_V2_FindImageCircle(nullptr, kW, kH, &whole, &out, 1));
    EXPECT_FALSE(GLES_V2_FindImageCircle2(nullptr, &whole, &out, 1));
}
