#pragma once
// The animations that the page's cruise and preset tours start on a window, as plain
// data: the page command handler stops the window's animations when the plan says so
// and starts each leg through the engine (GLES_V2_StartAnimation), attaching the swing
// callbacks where a leg asks for them. Pure functions, any thread.
#include "render/Vectors.h"

#include <vector>

struct TourLeg {
    float x, y, z;  // target value, or the per-tick change of a loop
    int steps;
    int duration;
    int loop;
    int type;  // AnimationType
    bool second;
    int view;
    bool inertia;
    // The leg ends by starting the opposite swing (OnCuriseSwingMinus after a swing to
    // +45, OnCuriseSwingPlus after -45).
    bool swingCallback;
};

struct CruisePlan {
    bool stopFirst = false;  // stop the window's animations before starting the legs
    // The first leg's x and z are view 0's current rotation (the swing of mode 1,
    // install mode 1): the caller reads them and fills them in (SwingLeg does).
    bool needsRotation = false;
    std::vector<TourLeg> legs;
};

// "startcurise": the plan for a window in view mode `mode` with install mode
// `installMode` at the page's speed. Modes without a cruise give an empty plan.
CruisePlan PlanCruise(int mode, int installMode, int speed);
// One swing of the mode-1 wall-mount cruise from the view's current rotation: to y = +45
// (plus) or -45, 1000 ticks, no easing, with the swing callback.
TourLeg SwingLeg(vec3 rotation, bool plus);
// "startpresetcurise": one eased move of a view to (x, y, z) in 100 ticks.
TourLeg PresetTourLeg(float x, float y, float z, int type, int view);
