#pragma once
// The view modes of a window and the per-view presets of each mode: the two static
// tables (single lens, two lenses) that every window manager copies at construction,
// and the mode ids and vertex types they use.
//
// The static tables are read-only after start-up; a manager owns its copies (rows and
// preset arrays) and frees them with FreeModeTable. No locking here: the manager guards
// its copies (ParametricManagerV2.h).
#include "Utils/LinkedList.h"
#include "render/shaders/DewarpShaders.h"
#include "render/geometry/Vectors.h"

// View mode ids that have a row in the tables.
enum ViewModeId {
    SCRN_NORMAL = 0,
    SCRN_HEMISPHERE = 1,
    SCRN_CYLINDER = 2,
    SCRN_EXPAND = 3,
    SCRN_UPDOWN = 4,
    SCRN_QUAD = 5,
    SCRN_DUAL = 6,
    SCRN_PANORAMA_DUAL = 7,
    SCRN_ONE_FIVE = 8,
    SCRN_SINGLE = 9,
    SCRN_PANORAMA_THREE = 10,
    SCRN_PANORAMA = 12,
    SCRN_NOVIEW = 14,
    SCRN_CONE = 16,
    SCRN_HEMISPHERE2 = 19,
    SCRN_SPHERE_STITCH = 27,
};

// Largest mode id a table holds; arrays indexed by mode id have kModeIdCount entries.
constexpr int kMaxModeId = 27;
constexpr int kModeIdCount = kMaxModeId + 1;
// Rows of each table.
constexpr int kModeTableRows = 17;
// Most views of any row.
constexpr int kMaxViewsPerMode = 6;

// A view without de-warping; the other vertex types are the shaders' (DewarpShaders.h).
constexpr int VERTEX_TYPE_NONE = -1;

struct ViewPreset {
    // The two transform sets (the second-set argument of ISurface::SetPosition and its
    // companions selects the second).
    vec3 translate, scale, rotate;
    vec3 translate2, scale2, rotate2;
    // What ResetTransform restores.
    vec3 defTranslate, defScale, defRotate;
    vec3 defTranslate2, defScale2, defRotate2;
    int vertexType;
    // 1: the view shows the whole picture and keeps its rotation when the field of view
    // changes.
    int flag;
};

struct ModeTableRow {
    ViewPreset* presets;  // viewCount entries, owned by the table's owner
    int mode;
    int viewCount;
};

using ModeTable = LinkedList<ModeTableRow*>;

// Appends heap copies of the 17 static rows (each with its own preset array) to table,
// which must be empty. dualLens selects the two-lens table.
void BuildModeTable(ModeTable& table, bool dualLens);
// Frees every row and preset array and empties the table.
void FreeModeTable(ModeTable& table);
// The first row (0..16) holding mode, or -1.
int FindModeRow(ModeTable& table, int mode);
