// Every split layout drawn by the render pass, read back: each window's own picture in
// the cell the layout gives it (computed here from the grid, not by the engine), with
// the GL y-flip, and nothing (transparent: the page shows) in the strip the grid leaves
// uncovered.
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Wall.h"
#include "engine/GLES_V2_Render.h"
#include "render/window/ParametricManagerV2.h"
#include "support/GlTestContext.h"

#include <cstdlib>
#include <vector>

namespace {

Rgba WindowColour(int window)
{
    return Rgba{static_cast<uint8_t>(40 + (window * 37) % 200), static_cast<uint8_t>(40 + (window * 91) % 200),
                static_cast<uint8_t>(40 + (window * 53) % 200), 255};
}

// Cells of each layout in grid units {x, y, w, h}, y from the top, and the grid's size.
struct Layout {
    int grid;
    std::vector<std::vector<int>> cells;
};

std::vector<std::vector<int>> Square(int n, int size)
{
    std::vector<std::vector<int>> cells;
    for (int i = 0; i < n * n; ++i) {
        cells.push_back({(i % n) * size, (i / n) * size, size, size});
    }
    return cells;
}

std::vector<Layout> Layouts()
{
    return {
        {12, {{0, 0, 12, 12}}},
        {12, Square(2, 6)},
        {12, {{0, 0, 8, 8}, {8, 0, 4, 4}, {8, 4, 4, 4}, {0, 8, 4, 4}, {4, 8, 4, 4}, {8, 8, 4, 4}}},
        {12, {{0, 0, 9, 9}, {9, 0, 3, 3}, {9, 3, 3, 3}, {9, 6, 3, 3}, {0, 9, 3, 3}, {3, 9, 3, 3}, {6, 9, 3, 3},
              {9, 9, 3, 3}}},
        {12, Square(3, 4)},
        {12, {{0, 0, 3, 3}, {3, 0, 3, 3}, {6, 0, 3, 3}, {9, 0, 3, 3}, {0, 3, 3, 3}, {3, 3, 6, 6}, {9, 3, 3, 3},
              {0, 6, 3, 3}, {9, 6, 3, 3}, {0, 9, 3, 3}, {3, 9, 3, 3}, {6, 9, 3, 3}, {9, 9, 3, 3}}},
        {12, Square(4, 3)},
        {12, {{0, 0, 12, 6}, {0, 6, 4, 6}, {4, 6, 4, 6}, {8, 6, 4, 6}}},
        {12, {{0, 0, 12, 6}, {0, 6, 12, 6}}},
        {5, Square(5, 1)},
        {6, Square(6, 1)},
        {7, Square(7, 1)},
        {8, Square(8, 1)},
    };
}

bool Near(const Rgba& a, const Rgba& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

}  // namespace

class WallLayoutTest : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(WallLayoutTest, EveryLayoutPutsEachWindowInItsCell)
{
    const int width = GetParam().first;
    const int height = GetParam().second;
    GlTestContext gl(width, height);
    if (!gl.ok()) {
        GTEST_SKIP() << gl.error();
    }
    GLES_V2_Context* wall = GLES_V2_CreateContext(width, height, 0, 0, nullptr, nullptr);
    for (int w = 0; w < kWallWindowCount; ++w) {
        const Rgba c = WindowColour(w);
        std::vector<uint8_t> picture(16 * 16 * 4);
        for (size_t i = 0; i < picture.size(); i += 4) {
            picture[i] = c.r;
            picture[i + 1] = c.g;
            picture[i + 2] = c.b;
            picture[i + 3] = 255;
        }
        wall->mWindows[w]->UpdateTexture(16, 16, GL_RGBA, picture.data(), w);
        wall->mWindows[w]->SetVideoSize(16, 16);
    }
    const std::vector<Layout> layouts = Layouts();
    for (int row = 0; row < static_cast<int>(layouts.size()); ++row) {
        wall->mSplit = row;
        GLES_V2_Render(wall, 0);
        const std::vector<uint8_t> pixels = gl.ReadPixels();
        const Layout& layout = layouts[row];
        const int unitW = width / layout.grid;
        const int unitH = height / layout.grid;
        for (int k = 0; k < static_cast<int>(layout.cells.size()); ++k) {
            const std::vector<int>& c = layout.cells[k];
            const int window = row == 0 ? wall->mSelected : k;
            // The centre of the cell in page coordinates, then flipped to GL rows.
            const int x = c[0] * unitW + c[2] * unitW / 2;
            const int yTop = c[1] * unitH + c[3] * unitH / 2;
            const Rgba got = PixelAt(pixels, width, x, height - 1 - yTop);
            EXPECT_TRUE(Near(got, WindowColour(window), 12))
                << "layout " << row << " cell " << k << " at (" << x << "," << yTop << ") on " << width << "x" << height
                << ": got " << int(got.r) << "," << int(got.g) << "," << int(got.b);
        }
        // The strip that the integer grid units leave at the right edge is transparent.
        if (width % layout.grid != 0) {
            const Rgba strip = PixelAt(pixels, width, width - 1, height / 2);
            EXPECT_EQ(strip.r + strip.g + strip.b + strip.a, 0) << "layout " << row;
        }
    }
    GLES_V2_DestroyContext(wall);
}

INSTANTIATE_TEST_SUITE_P(ViewSizes, WallLayoutTest,
                         ::testing::Values(std::make_pair(1280, 720), std::make_pair(1000, 1000),
                                           std::make_pair(1920, 1440)));
