// The window under a point and the window's rectangle agree for every layout: the hit
// test picks the cell whose rectangle holds the point, the earlier cell on a shared
// edge, and no window in the strip that integer grid units leave uncovered.
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Windows.h"
#include "engine/SplitLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

Rect WindowRect(GLES_V2_Context* wall, int window)
{
    Rect r;
    GLES_V2_GetWindowRect(wall, window, &r.x, &r.y, &r.w, &r.h);
    return r;
}

}  // namespace

class WindowHitTest : public ::testing::TestWithParam<std::pair<int, int>> {
protected:
    void SetUp() override
    {
        wall = std::make_unique<GLES_V2_Context>();
        wall->mWidth = GetParam().first;
        wall->mHeight = GetParam().second;
    }
    std::unique_ptr<GLES_V2_Context> wall;
};

TEST_P(WindowHitTest, CentresEdgesAndTheUncoveredStrip)
{
    for (int row = 1; row < kSplitLayoutCount; ++row) {
        SCOPED_TRACE("layout " + std::to_string(row));
        wall->mSplit = row;
        const SplitLayout& layout = g_splitLayouts[row];
        int unitW = 0, unitH = 0;
        SplitUnit(row, wall->mWidth, wall->mHeight, &unitW, &unitH);
        for (int k = 0; k < layout.count; ++k) {
            const Rect r = WindowRect(wall.get(), k);
            EXPECT_EQ(GLES_V2_GetScreenIndex(wall.get(), r.x + r.w / 2, r.y + r.h / 2), k) << "centre of " << k;
            // The top-left corner is shared with the cells above and to the left, which
            // come earlier in every layout; the point just inside belongs to k alone.
            EXPECT_LE(GLES_V2_GetScreenIndex(wall.get(), r.x, r.y), k);
            EXPECT_EQ(GLES_V2_GetScreenIndex(wall.get(), r.x + 1, r.y + 1), k);
            // The right edge of k is the left edge of its right neighbour: the earlier
            // of the two wins.
            const int grid = layout.divisor > 0 ? layout.divisor : 12;
            if (r.x + r.w < grid * unitW) {
                const int edgeY = r.y + r.h / 2;
                const int neighbour = GLES_V2_GetScreenIndex(wall.get(), r.x + r.w + 1, edgeY);
                EXPECT_EQ(GLES_V2_GetScreenIndex(wall.get(), r.x + r.w, edgeY), std::min(k, neighbour))
                    << "right edge of " << k;
            }
        }
        const int grid = layout.divisor > 0 ? layout.divisor : 12;
        if (grid * unitW < wall->mWidth) {
            EXPECT_EQ(GLES_V2_GetScreenIndex(wall.get(), grid * unitW + 1, 1), -1) << "uncovered right strip";
        }
        if (grid * unitH < wall->mHeight) {
            EXPECT_EQ(GLES_V2_GetScreenIndex(wall.get(), 1, grid * unitH + 1), -1) << "uncovered bottom strip";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ViewSizes, WindowHitTest,
                         ::testing::Values(std::make_pair(1280, 720), std::make_pair(1600, 800),
                                           std::make_pair(1001, 999), std::make_pair(320, 240)));

TEST(WindowHit, PagesMaximisedWallAndKnownRectangles)
{
    GLES_V2_Context wall;
    wall.mWidth = 1600;
    wall.mHeight = 800;
    wall.mSplit = 12;  // 8 x 8
    int x, y, w, h;
    GLES_V2_GetWindowRect(&wall, 9, &x, &y, &w, &h);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 100);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
    // On the second page of the four-window layout the cells are windows 4..7.
    wall.mSplit = 1;
    wall.mPage = 1;
    EXPECT_EQ(GLES_V2_GetScreenIndex(&wall, 1200, 600), 7);
    GLES_V2_GetWindowRect(&wall, 7, &x, &y, &w, &h);
    const Rect cell3 = WindowRect(&wall, 3);  // window 7 sits in cell 3 of its page
    EXPECT_EQ(x, cell3.x);
    EXPECT_EQ(y, cell3.y);
    EXPECT_EQ(x, 798);  // 6 units of 1600 / 12 = 133 pixels
    // Maximised (layout 0): every point is the selected window.
    wall.mSplit = 0;
    wall.mSelected = 42;
    EXPECT_EQ(GLES_V2_GetScreenIndex(&wall, 5, 795), 42);
    GLES_V2_GetWindowRect(&wall, 42, &x, &y, &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(w, 1596);  // 12 whole units of 133 pixels
}
