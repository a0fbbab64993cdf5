/*
 * Holds the starting transforms of every view mode as two constant tables, one per lens count, and
 * makes heap copies of them that can be changed. BuildModeTable picks a table, expands its compact
 * views through PresetFrom and appends the rows in order; FindModeRow turns a mode id into a row
 * position in such a copy, and FreeModeTable deletes what was built. Both tables list the same
 * modes in the same order with the same view counts, so a position means the same mode whichever
 * table was copied.
 */
#include "render/window/ViewPreset.h"

namespace {

// One static view: first set and type; the second set is always (0,0,0)/(1,1,1)/(0,0,0)
// and the defaults equal the values.
struct StaticView {
    int vertexType;
    int flag;
    vec3 translate, scale, rotate;
};

// The row holds a bare pointer, so viewCount must equal the length of the array behind views;
// BuildModeTable reads exactly that many entries.
struct StaticRow {
    int mode;
    int viewCount;
    const StaticView* views;
};

// These constants stand ahead of the view arrays because objects in one source file are
// initialised in order of definition, and the arrays copy them.
const vec3 kZero(0, 0, 0);
const vec3 kUnitScale(1, 1, 1);
const vec3 kPtz(0, 0, 3);  // the eye at the hemisphere's centre
const vec3 kPtz2(0, 0, 2);

// Short names that keep the tables readable; they are undefined again after the last table so that
// they cannot clash with later code.
#define H VERTEX_TYPE_HEMISPHERE
#define P VERTEX_TYPE_PANORAMA

// Single lens. Rows 0 and 16 take the views of mode 1; each manager keeps a copy of
// every row of its own, so the three rows never change together.
const StaticView kHemisphere[] = {{H, 1, kZero, kUnitScale, kZero}};
const StaticView kCylinder[] = {{VERTEX_TYPE_CYLINDER, 0, vec3(0, 0, -6), kUnitScale, vec3(30, 180, 0)}};
const StaticView kExpand[] = {{VERTEX_TYPE_EXPAND, 0, kZero, kUnitScale, kZero}};
const StaticView kUpDown[] = {{P, 0, kZero, kUnitScale, kZero}, {P, 0, kZero, kUnitScale, kZero}};
// Four views share a 60-degree tilt about x and differ by quarter turns about z, which together go
// once round the lens axis.
const StaticView kQuad[] = {{H, 0, kPtz, kUnitScale, vec3(60, 0, 0)},
                            {H, 0, kPtz, kUnitScale, vec3(60, 0, -90)},
                            {H, 0, kPtz, kUnitScale, vec3(60, 0, -180)},
                            {H, 0, kPtz, kUnitScale, vec3(60, 0, -270)}};
const StaticView kPanoramaDual[] = {
    {H, 0, kPtz, kUnitScale, vec3(60, 0, 0)}, {H, 0, kPtz, kUnitScale, vec3(60, 0, 90)}, {P, 0, kZero, kUnitScale, kZero}};
// Five tilted views stand 60 degrees apart, from 60 to 300, and the sixth shows the whole picture
// (flag 1). Its place at the end matters to PlanCruise, which turns views 0 to 4 and leaves it
// still.
const StaticView kOneFive[] = {{H, 0, kPtz, kUnitScale, vec3(60, 0, 60)},  {H, 0, kPtz, kUnitScale, vec3(60, 0, 120)},
                               {H, 0, kPtz, kUnitScale, vec3(60, 0, 180)}, {H, 0, kPtz, kUnitScale, vec3(60, 0, 240)},
                               {H, 0, kPtz, kUnitScale, vec3(60, 0, 300)}, {H, 1, kZero, kUnitScale, kZero}};
const StaticView kDual[] = {{H, 0, kPtz, kUnitScale, vec3(60, 0, 0)}, {H, 0, kPtz, kUnitScale, vec3(60, 0, 0)}};
const StaticView kPanorama[] = {{P, 0, kZero, vec3(1, 0.5f, 1), kZero}};
const StaticView kSphere[] = {{VERTEX_TYPE_SPHERE, 0, kZero, kUnitScale, kZero}};
const StaticView kSingle[] = {{H, 0, kZero, vec3(0.85f, 0.85f, 0.85f), vec3(60, 0, 0)}};
const StaticView kPanoramaThree[] = {{H, 0, kPtz, kUnitScale, vec3(60, 0, 0)},
                                     {H, 0, kPtz, kUnitScale, vec3(60, 0, 90)},
                                     {P, 0, kZero, kUnitScale, kZero},
                                     {H, 1, kZero, kUnitScale, kZero}};
const StaticView kCone[] = {{VERTEX_TYPE_CONE, 0, vec3(0, 0, -6), kUnitScale, vec3(30, 180, 0)}};
const StaticView kNormal[] = {{VERTEX_TYPE_NORMAL, 0, kZero, kUnitScale, kZero}};
const StaticView kNoView[] = {{VERTEX_TYPE_NONE, 0, kZero, kUnitScale, kZero}};

// Row order is part of the contract, since FindModeRow returns positions: mode 6 is at 7 and mode
// 19 at 16. Mode 27 appears twice, at 9 and 15; a search stops at the first, so it finds the
// sphere row and not the empty view.
const StaticRow kSingleLensRows[kModeTableRows] = {
    {1, 1, kHemisphere},  {2, 1, kCylinder},       {3, 1, kExpand},   {4, 2, kUpDown},  {5, 4, kQuad},
    {7, 3, kPanoramaDual}, {8, 6, kOneFive},       {6, 2, kDual},     {12, 1, kPanorama}, {27, 1, kSphere},
    {9, 1, kSingle},      {10, 4, kPanoramaThree}, {16, 1, kCone},    {0, 1, kNormal},  {14, 1, kNoView},
    {27, 1, kNoView},     {19, 1, kHemisphere},
};

// Two lenses: PTZ-like views at z 2, untilted, spread about y.
const StaticView kCylinder2[] = {{VERTEX_TYPE_CYLINDER, 0, vec3(0, 0, -6), kUnitScale, vec3(-30, 0, 0)}};
const StaticView kQuad2[] = {{H, 0, kPtz2, kUnitScale, vec3(0, 0, 0)},
                             {H, 0, kPtz2, kUnitScale, vec3(0, -90, 0)},
                             {H, 0, kPtz2, kUnitScale, vec3(0, -180, 0)},
                             {H, 0, kPtz2, kUnitScale, vec3(0, -270, 0)}};
const StaticView kPanoramaDual2[] = {
    {H, 0, kPtz2, kUnitScale, vec3(0, 0, 0)}, {H, 0, kPtz2, kUnitScale, vec3(0, 180, 0)}, {P, 0, kZero, kUnitScale, kZero}};
const StaticView kOneFive2[] = {{H, 0, kPtz2, kUnitScale, vec3(0, 60, 0)},  {H, 0, kPtz2, kUnitScale, vec3(0, 120, 0)},
                                {H, 0, kPtz2, kUnitScale, vec3(0, 180, 0)}, {H, 0, kPtz2, kUnitScale, vec3(0, 240, 0)},
                                {H, 0, kPtz2, kUnitScale, vec3(0, 300, 0)}, {H, 1, kZero, kUnitScale, kZero}};
const StaticView kDual2[] = {{H, 0, kPtz2, kUnitScale, vec3(0, 0, 0)}, {H, 0, kPtz2, kUnitScale, vec3(0, 0, 0)}};
const StaticView kSingle2[] = {{H, 0, vec3(0, 0, 1.5f), kUnitScale, vec3(-90, 0, 0)}};
const StaticView kPanoramaThree2[] = {{H, 0, kPtz2, kUnitScale, vec3(0, 0, 0)},
                                      {H, 0, kPtz2, kUnitScale, vec3(0, 90, 0)},
                                      {P, 0, kZero, kUnitScale, kZero},
                                      {H, 1, kZero, kUnitScale, kZero}};

// Keep the modes in the order of kSingleLensRows; a row moved here alone would give one mode
// different positions in the two tables.
const StaticRow kTwoLensRows[kModeTableRows] = {
    {1, 1, kHemisphere},   {2, 1, kCylinder2},       {3, 1, kExpand},  {4, 2, kUpDown},    {5, 4, kQuad2},
    {7, 3, kPanoramaDual2}, {8, 6, kOneFive2},       {6, 2, kDual2},   {12, 1, kPanorama}, {27, 1, kSphere},
    {9, 1, kSingle2},      {10, 4, kPanoramaThree2}, {16, 1, kCone},   {0, 1, kNormal},    {14, 1, kNoView},
    {27, 1, kNoView},      {19, 1, kHemisphere},
};

#undef H
#undef P

// Each transform is written to both the working field and its default, so the starting value
// survives later changes to the working one. The second set has no source in StaticView and starts
// as the identity.
ViewPreset PresetFrom(const StaticView& view)
{
    ViewPreset p;
    p.translate = p.defTranslate = view.translate;
    p.scale = p.defScale = view.scale;
    p.rotate = p.defRotate = view.rotate;
    p.translate2 = p.defTranslate2 = kZero;
    p.scale2 = p.defScale2 = kUnitScale;
    p.rotate2 = p.defRotate2 = kZero;
    p.vertexType = view.vertexType;
    p.flag = view.flag;
    return p;
}

}  // namespace

void BuildModeTable(ModeTable& table, bool dualLens)
{
    const StaticRow* rows = dualLens ? kTwoLensRows : kSingleLensRows;
    for (int r = 0; r < kModeTableRows; ++r) {
        auto* row = new ModeTableRow;
        row->mode = rows[r].mode;
        row->viewCount = rows[r].viewCount;
        // Every row gets its own array, even where static rows share one (modes 1 and 19 both use
        // kHemisphere), so changing one mode's presets leaves the other's alone.
        row->presets = new ViewPreset[rows[r].viewCount];
        for (int v = 0; v < rows[r].viewCount; ++v) {
            row->presets[v] = PresetFrom(rows[r].views[v]);
        }
        // Appending keeps the static order. In a table that already held 17 rows the new ones
        // would start at position 17, behind the old ones that FindModeRow meets first.
        table.insert(-1, row);
    }
}

void FreeModeTable(ModeTable& table)
{
    // Rows are deleted while the nodes still lead to them, and each preset array before the row
    // that holds its pointer; release then drops the nodes, whose values dangle by that time.
    for (auto* node = table.head; node; node = node->next) {
        delete[] node->value->presets;
        delete node->value;
    }
    table.release();
}

int FindModeRow(ModeTable& table, int mode)
{
    int position = 0;
    for (auto* node = table.head; node; node = node->next, ++position) {
        if (node->value->mode == mode) {
            return position;
        }
    }
    // An unlisted id such as 15 or 17 ends here, so callers must check for -1 before using the
    // result as a position.
    return -1;
}
