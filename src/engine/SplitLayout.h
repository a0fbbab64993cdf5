#pragma once
// The split-layout table: 13 layouts of window cells on a grid, indexed by the wall's
// split row. Cell i of a row shows window page x count + i (row 0, the maximised view,
// shows the selected window whatever the page).

struct SplitCell {
    int x, y, w, h;  // grid units, y counted from the top
};

struct SplitLayout {
    int count;
    const SplitCell* cells;
    int divisor;  // grid divisor; 0 means 12
};

constexpr int kSplitLayoutCount = 13;
// The row of the maximised view: one cell, the selected window.
constexpr int kSplitMaximised = 0;
extern const SplitLayout g_splitLayouts[kSplitLayoutCount];

// A cell in GL pixels (origin bottom left).
struct CellRect {
    int x, y, w, h;
};

// Grid unit in pixels for a layout row on a view (integer division).
void SplitUnit(int row, int viewWidth, int viewHeight, int* unitW, int* unitH);
// The pixel rectangle of cell k of a layout row; false for a row or cell out of range.
bool SplitCellRect(int row, int k, int viewWidth, int viewHeight, CellRect* out);
