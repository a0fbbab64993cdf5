#pragma once
// The animations that the page's cruise and preset tours start on a window, as plain
// data: the page command handler stops the window's animations when the plan says so
// and starts each leg through the engine (GLES_V2_StartAnimation), attaching the swing
// callbacks where a leg asks for them. Pure functions, any thread.
#include "render/Vectors.h"

#include <vector>

// What starts when a leg ends: the swing of the mode-1 wall-mount cruise goes on in the
// other direction (the page's OnCuriseSwingMinus swings to -45, OnCuriseSwingPlus to +45).
enum TourLegEnd {
    kTourEndNone = 0,
    kTourEndSwingMinus,
    kTourEndSwingPlus,
};

struct TourLeg {
    float x, y, z;  // target value, or the per-tick change of a loop
    int steps;
    int duration;
    int loop;
    int type;  // AnimationType
    bool second;
    int view;
    bool inertia;
    // The swing to +45 ends in kTourEndSwingMinus, the swing to -45 in kTourEndSwingPlus.
    TourLegEnd end;
};

struct CruisePlan {
    bool stopFirst = false;  // stop the window's animations before starting the legs
    // The first leg's x and z are view 0's current rotation (the swing of mode 1,
    // install mode 1): the caller reads them and fills them in (SwingLeg does).
    bool needsRotation = false;
    std::vector<TourLeg> legs;
};

// "startcurise": the plan for a window in view mode `mode` with install mode
// `installMode` at the page's speed. Modes without a cruise give an empty plan. The
// wall-mount cruises of mode 1 (install modes 1 and 2) leave the window's running
// animations alone; every other cruise stops them first.
CruisePlan PlanCruise(int mode, int installMode, int speed);
// One swing of the mode-1 wall-mount cruise from the view's current rotation: to y = +45
// (plus) or -45, 1000 ticks, no easing, ending in the swing the other way.
TourLeg SwingLeg(vec3 rotation, bool plus);
// "startpresetcurise": one eased move of a view to (x, y, z) in 100 ticks.
TourLeg PresetTourLeg(float x, float y, float z, int type, int view);
