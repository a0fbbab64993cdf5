#pragma once
// The sub-view layouts of the single-lens view modes: each mode is a list of sub-views,
// each a rectangle of the window in twelfths (y from the lower edge, GL convention; a
// sub-view may reach outside the window) with a vertex type and two transform sets.
// Plain values; the renderer keeps its own copy and changes only that.
#include "render/geometry/Vectors.h"

#include <vector>

// The six transforms of a sub-view, in this order.
enum LayoutTransform { kTranslate = 0, kScale, kRotate, kTranslate2, kScale2, kRotate2, kTransformCount };

struct LayoutView {
    int x, y, width, height;
    vec3 defaults[kTransformCount];
    vec3 current[kTransformCount];
    int vertexType;
    bool fixedTilt;  // when false and the type is 0, a tilt preset rewrites the tilt
    bool outlined;   // takes pointer aiming and shows its coverage outline
};

struct LayoutRow {
    int mode;
    bool perViewSelection;  // the focused sub-view, not the whole window, gets the box
    std::vector<LayoutView> views;
    int viewCount() const { return static_cast<int>(views.size()); }
};

// The eleven rows in table order (modes 1, 2, 3, 4, 5, 7, 8, 6, 9, 10, 0), current
// transforms equal to the defaults.
std::vector<LayoutRow> MakeLayoutTable();

// The GL viewport of sub-view `view` in a window viewport (x0, y0, w, h): the
// rectangle in twelfths scaled by w / 12 and h / 12, truncated.
struct ViewportRect {
    int x, y, width, height;
    bool operator==(const ViewportRect& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};
ViewportRect SubViewport(const LayoutView& view, int x0, int y0, int w, int h);
