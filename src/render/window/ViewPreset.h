#pragma once
// The view modes of a window and the per-view presets of each mode: the two static
// tables (single lens, two lenses) that every window manager copies at construction,
// and the vertex types they use (the mode ids are ViewModes.h's).
//
// The static tables are read-only after start-up; a manager owns its copies (rows and
// preset arrays) and frees them with FreeModeTable. No locking here: the manager guards
// its copies (ParametricManagerV2.h).
#include "Utils/LinkedList.h"
#include "render/shaders/DewarpShaders.h"
#include "render/geometry/Vectors.h"
#include "render/window/ViewModes.h"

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
