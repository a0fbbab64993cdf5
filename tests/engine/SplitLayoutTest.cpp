/*
 * Checks the split layout table and the two functions that turn it into pixels. The first test
 * walks the table itself in grid units. The others go through SplitUnit, which gives the pixel
 * size of one grid unit, and SplitCellRect, which gives a cell's rectangle in the view.
 */
#include "engine/SplitLayout.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

// Every layout tiles its grid exactly: no two cells overlap and the cells cover it all.
TEST(SplitLayout, EveryRowTilesItsGrid)
{
    // Indexed by layout row; a row added to the table without a count here would be compared with
    // 0.
    const int expectedCounts[kSplitLayoutCount] = {1, 4, 6, 8, 9, 13, 16, 4, 2, 25, 36, 49, 64};
    for (int row = 0; row < kSplitLayoutCount; ++row) {
        const SplitLayout& layout = g_splitLayouts[row];
        EXPECT_EQ(layout.count, expectedCounts[row]) << "row " << row;
        // A divisor of 0 or less means the 12-unit grid.
        const int grid = layout.divisor > 0 ? layout.divisor : 12;
        std::set<std::pair<int, int>> covered;
        for (int k = 0; k < layout.count; ++k) {
            const SplitCell& c = layout.cells[k];
            for (int x = c.x; x < c.x + c.w; ++x) {
                for (int y = c.y; y < c.y + c.h; ++y) {
                    // insert reports false when an earlier cell already holds this unit square.
                    EXPECT_TRUE(covered.insert({x, y}).second) << "row " << row << " cell " << k << " overlaps";
                }
            }
        }
        EXPECT_EQ(static_cast<int>(covered.size()), grid * grid) << "row " << row;
    }
}

TEST(SplitLayout, GridUnitsOf1280x720)
{
    int w = 0, h = 0;
    // Rows 0 to 8 use 12 units a side: 1280 / 12 is cut down to 106, and 720 / 12 is 60.
    for (int row = 0; row <= 8; ++row) {
        SplitUnit(row, 1280, 720, &w, &h);
        EXPECT_EQ(w, 106) << row;
        EXPECT_EQ(h, 60) << row;
    }
    SplitUnit(9, 1280, 720, &w, &h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 144);
    SplitUnit(12, 1280, 720, &w, &h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 90);
}

// GL rectangles: origin bottom left, so the top row of cells has the largest y.
TEST(SplitLayout, CellRectanglesAreFlippedToGl)
{
    struct Row {
        int row, k, viewW, viewH;
        CellRect expected;
    };
    // Row 9 has 5 units a side, so in 1000 x 1000 cell 6 is the second column of the second row
    // from the top: x = 200, y = 1000 - 2 * 200 = 600.
    const Row rows[] = {
        {1, 0, 1920, 1080, {0, 540, 960, 540}},
        {1, 3, 1920, 1080, {960, 0, 960, 540}},
        {9, 6, 1000, 1000, {200, 600, 200, 200}},
        {0, 0, 1920, 1440, {0, 0, 1920, 1440}},
        // 1280 / 12 leaves a 8-pixel strip at the right that no cell covers.
        {6, 3, 1280, 720, {954, 540, 318, 180}},
        {2, 0, 1200, 1200, {0, 400, 800, 800}},
    };
    for (const auto& r : rows) {
        CellRect got{};
        ASSERT_TRUE(SplitCellRect(r.row, r.k, r.viewW, r.viewH, &got));
        EXPECT_EQ(got.x, r.expected.x) << r.row << "/" << r.k;
        EXPECT_EQ(got.y, r.expected.y) << r.row << "/" << r.k;
        EXPECT_EQ(got.w, r.expected.w) << r.row << "/" << r.k;
        EXPECT_EQ(got.h, r.expected.h) << r.row << "/" << r.k;
    }
    CellRect unused{};
    // Refused: one past the last row, one past row 1's four cells, and a negative row.
    EXPECT_FALSE(SplitCellRect(13, 0, 100, 100, &unused));
    EXPECT_FALSE(SplitCellRect(1, 4, 100, 100, &unused));
    EXPECT_FALSE(SplitCellRect(-1, 0, 100, 100, &unused));
}
