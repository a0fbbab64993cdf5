/*
 * Builds the table of view modes and turns a sub-view's rectangle in twelfths into pixels. View
 * fills one record, Aimed is its preset for a virtual pan-tilt view, MakeLayoutTable lists the
 * rows, and SubViewport scales a record to the window. Rows are not in mode order, so a row must
 * be found by its mode field, not by index.
 */
#include "render/window/LayoutTable.h"

namespace {

LayoutView View(int x, int y, int w, int h, int type, bool fixedTilt, bool outlined, vec3 translate, vec3 scale,
                vec3 rotate)
{
    LayoutView v{};
    v.x = x;
    v.y = y;
    v.width = w;
    v.height = h;
    v.defaults[kTranslate] = translate;
    v.defaults[kScale] = scale;
    v.defaults[kRotate] = rotate;
    v.defaults[kTranslate2] = vec3(0, 0, 0);
    v.defaults[kScale2] = vec3(1, 1, 1);
    v.defaults[kRotate2] = vec3(0, 0, 0);
    for (int i = 0; i < kTransformCount; ++i) {
        v.current[i] = v.defaults[i];
    }
    v.vertexType = type;
    v.fixedTilt = fixedTilt;
    v.outlined = outlined;
    return v;
}

// Shorthands: the inside-the-hemisphere camera aims a virtual pan-tilt view.
const vec3 kNone(0, 0, 0);
const vec3 kOne(1, 1, 1);
const vec3 kInside(0, 0, 3);

LayoutView Aimed(int x, int y, int w, int h, float pan)
{
    // Type 0 with fixedTilt false, so the 60-degree tilt is a starting value that a tilt preset
    // can replace.
    return View(x, y, w, h, 0, false, false, kInside, kOne, vec3(60, 0, pan));
}

}  // namespace

std::vector<LayoutRow> MakeLayoutTable()
{
    std::vector<LayoutRow> rows;
    rows.push_back({1, false, {View(0, 0, 12, 12, 0, true, false, kNone, kOne, kNone)}});
    rows.push_back({2, false, {View(0, 0, 12, 12, 2, true, false, vec3(0, 0, -6), kOne, vec3(30, 180, 0))}});
    rows.push_back({3, false, {View(0, 0, 12, 12, 3, true, false, kNone, kOne, kNone)}});
    // Both strips are two windows wide and half a window high: the upper starts one window to the
    // left and shows its right half, the lower shows its left half, so together they cover one
    // full width.
    rows.push_back({4, false,
                    {View(-12, 6, 24, 6, 1, true, false, kNone, kOne, kNone),
                     View(0, 0, 24, 6, 1, false, false, kNone, kOne, kNone)}});
    rows.push_back({5, true, {Aimed(0, 0, 6, 6, 0), Aimed(6, 0, 6, 6, -90), Aimed(0, 6, 6, 6, -180), Aimed(6, 6, 6, 6, -270)}});
    rows.push_back({7, true,
                    {Aimed(0, 4, 6, 8, 0), Aimed(6, 4, 6, 8, 90), View(0, 0, 12, 4, 1, false, true, kNone, kOne, kNone)}});
    // Five 4 x 4 tiles fill the right column and the bottom row around an 8 x 8 view, with pans 60
    // degrees apart.
    rows.push_back({8, true,
                    {Aimed(8, 8, 4, 4, 60), Aimed(8, 4, 4, 4, 120), Aimed(0, 0, 4, 4, 180), Aimed(4, 0, 4, 4, 240),
                     Aimed(8, 0, 4, 4, 300), View(0, 4, 8, 8, 0, true, true, kNone, kOne, kNone)}});
    rows.push_back({6, true, {Aimed(0, 0, 6, 12, 0), Aimed(6, 0, 6, 12, 0)}});
    rows.push_back({9, false, {View(0, 0, 12, 12, 0, true, false, kNone, vec3(0.85f, 0.85f, 0.85f), vec3(60, 0, 0))}});
    rows.push_back({10, true,
                    {Aimed(8, 8, 4, 4, 0), Aimed(8, 4, 4, 4, 90), View(0, 0, 12, 4, 1, false, false, kNone, kOne, kNone),
                     View(0, 4, 8, 8, 0, true, true, kNone, kOne, kNone)}});
    rows.push_back({0, true, {View(0, 0, 12, 12, 4, true, false, kNone, kOne, kNone)}});
    return rows;
}

ViewportRect SubViewport(const LayoutView& view, int x0, int y0, int w, int h)
{
    // Truncation can leave a pixel uncovered: with w = 1000, x = 8 and width 4 give 666 and 333,
    // ending at 999.
    const float cw = static_cast<float>(w) / 12.0f;
    const float ch = static_cast<float>(h) / 12.0f;
    return ViewportRect{static_cast<int>(view.x * cw + x0), static_cast<int>(view.y * ch + y0),
                        static_cast<int>(view.width * cw), static_cast<int>(view.height * ch)};
}
