/*
 * Holds the cell tables of the split rows and converts their grid units to pixels. SplitUnit gives
 * the pixel size of one unit, and SplitCellRect uses it to place a cell with the origin at the
 * bottom left.
 */
#include "engine/SplitLayout.h"

namespace {

constexpr SplitCell kRow0[] = {{0, 0, 12, 12}};
constexpr SplitCell kRow1[] = {{0, 0, 6, 6}, {6, 0, 6, 6}, {0, 6, 6, 6}, {6, 6, 6, 6}};
constexpr SplitCell kRow2[] = {{0, 0, 8, 8}, {8, 0, 4, 4}, {8, 4, 4, 4}, {0, 8, 4, 4}, {4, 8, 4, 4}, {8, 8, 4, 4}};
constexpr SplitCell kRow3[] = {{0, 0, 9, 9}, {9, 0, 3, 3}, {9, 3, 3, 3}, {9, 6, 3, 3},
                               {0, 9, 3, 3}, {3, 9, 3, 3}, {6, 9, 3, 3}, {9, 9, 3, 3}};
constexpr SplitCell kRow5[] = {{0, 0, 3, 3}, {3, 0, 3, 3}, {6, 0, 3, 3}, {9, 0, 3, 3}, {0, 3, 3, 3},
                               {3, 3, 6, 6}, {9, 3, 3, 3}, {0, 6, 3, 3}, {9, 6, 3, 3}, {0, 9, 3, 3},
                               {3, 9, 3, 3}, {6, 9, 3, 3}, {9, 9, 3, 3}};
constexpr SplitCell kRow7[] = {{0, 0, 12, 6}, {0, 6, 4, 6}, {4, 6, 4, 6}, {8, 6, 4, 6}};
constexpr SplitCell kRow8[] = {{0, 0, 12, 6}, {0, 6, 12, 6}};

// n x n grid of cells of size s, row by row.
template <int N, int S>
struct Grid {
    SplitCell cells[N * N];
    constexpr Grid() : cells()
    {
        // Column is i % N and row is i / N: in Grid<3, 4>, cell 5 becomes {8, 4, 4, 4}.
        for (int i = 0; i < N * N; ++i) {
            cells[i] = SplitCell{(i % N) * S, (i / N) * S, S, S};
        }
    }
};

constexpr Grid<3, 4> kRow4;
constexpr Grid<4, 3> kRow6;
// Cells of size 1 need a divisor equal to N, which the table gives for rows 9 to 12.
constexpr Grid<5, 1> kRow9;
constexpr Grid<6, 1> kRow10;
constexpr Grid<7, 1> kRow11;
constexpr Grid<8, 1> kRow12;

}  // namespace

// Each count must match its array's length, because SplitCellRect checks k against the count
// alone.
const SplitLayout g_splitLayouts[kSplitLayoutCount] = {
    {1, kRow0, 0},          {4, kRow1, 0},          {6, kRow2, 0},          {8, kRow3, 0},   {9, kRow4.cells, 0},
    {13, kRow5, 0},         {16, kRow6.cells, 0},   {4, kRow7, 0},          {2, kRow8, 0},   {25, kRow9.cells, 5},
    {36, kRow10.cells, 6},  {49, kRow11.cells, 7},  {64, kRow12.cells, 8},
};

void SplitUnit(int row, int viewWidth, int viewHeight, int* unitW, int* unitH)
{
    const int divisor = (row >= 0 && row < kSplitLayoutCount && g_splitLayouts[row].divisor > 0)
                            ? g_splitLayouts[row].divisor
                            : 12;
    *unitW = viewWidth / divisor;
    *unitH = viewHeight / divisor;
}

bool SplitCellRect(int row, int k, int viewWidth, int viewHeight, CellRect* out)
{
    if (row < 0 || row >= kSplitLayoutCount || k < 0 || k >= g_splitLayouts[row].count) {
        return false;
    }
    int unitW = 0;
    int unitH = 0;
    SplitUnit(row, viewWidth, viewHeight, &unitW, &unitH);
    const SplitCell& cell = g_splitLayouts[row].cells[k];
    out->x = cell.x * unitW;
    out->w = cell.w * unitW;
    out->h = cell.h * unitH;
    // Flips y: row 1, cell 0 on a view 605 high has unit 50 and height 300, so y = 305. Cell 2
    // gets y = 5, which leaves the spare pixels at the bottom.
    out->y = viewHeight - cell.y * unitH - out->h;
    return true;
}
