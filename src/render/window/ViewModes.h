#pragma once
// The names of a window's view modes and of a camera's install modes: plain constants,
// for every layer that asks which mode a window or a camera is in.

// View mode ids. Each but SCRN_MODE15 has a row in the preset tables (ViewPreset.h);
// the renderer's layout table (LayoutTable.h) lays out the single-lens ones up to
// SCRN_PANORAMA_THREE.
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
    // No row and no layout: only the engine's mode-15 parameter setters ask for it.
    SCRN_MODE15 = 15,
    SCRN_CONE = 16,
    SCRN_HEMISPHERE2 = 19,
    SCRN_SPHERE_STITCH = 27,
};

// The highest mode a window switches to (ParametricManagerV2::SwitchMode); 17 has no row
// and draws nothing.
constexpr int kMaxSwitchMode = 17;

// How the camera is mounted, as the device reports it with its lens type and the page
// gives it ("switchmode", "setinstallmode"). A drag turns a lens on the ceiling (or the
// floor) about its axis and one on a wall from side to side; the two wall mountings
// differ only in the page's view angle for SCRN_SINGLE and in the tour of
// SCRN_HEMISPHERE.
enum InstallModeId {
    INSTALL_MODE_UNKNOWN = -1,  // the wall's value for a window that nothing has told yet
    INSTALL_CEILING = 0,
    INSTALL_WALL = 1,
    INSTALL_WALL2 = 2,
};
