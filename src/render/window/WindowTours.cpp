/*
 * Describes automatic camera movements as lists of legs, without running them. PlanCruise chooses
 * the legs from the view mode, mounting and speed, while SwingLeg and PresetTourLeg build single
 * legs; a mode without a cruise gives a plan with no legs.
 */
#include "render/window/WindowTours.h"

#include "render/window/Animation.h"
#include "render/window/ViewModes.h"

namespace {

TourLeg Loop(float x, float y, float z, int steps, int duration, int type, bool second, int view)
{
    return TourLeg{x, y, z, steps, duration, 1, type, second, view, false, kTourEndNone};
}

}  // namespace

// Only y changes, to 45 or -45; x and z keep the given rotation. The end marker names the opposite
// direction, so a plus leg ends with the minus swing.
TourLeg SwingLeg(vec3 rotation, bool plus)
{
    return TourLeg{rotation.x, plus ? 45.0f : -45.0f, rotation.z, 1000, 500, 0, VX_ANI_TYPE_ROTATE, false, 0,
                   false, plus ? kTourEndSwingMinus : kTourEndSwingPlus};
}

TourLeg PresetTourLeg(float x, float y, float z, int type, int view)
{
    return TourLeg{x, y, z, 100, 500, 0, type, false, view, true, kTourEndNone};
}

CruisePlan PlanCruise(int mode, int installMode, int speed)
{
    // Products in double, narrowed to float.
    const float turn = static_cast<float>(speed * 0.05);
    const float shift = static_cast<float>(speed * 0.003);
    CruisePlan plan;
    // A ceiling lens turns about z; every other install mode, including unknown (-1), turns about
    // y.
    auto perViewTurns = [&](int views) {
        for (int v = 0; v < views; ++v) {
            plan.legs.push_back(installMode == INSTALL_CEILING ? Loop(0, 0, turn, 1, 10, VX_ANI_TYPE_ROTATE, false, v)
                                                 : Loop(0, turn, 0, 1, 10, VX_ANI_TYPE_ROTATE, false, v));
        }
    };
    switch (mode) {
    case SCRN_HEMISPHERE:
        if (installMode == INSTALL_CEILING) {
            plan.stopFirst = true;
            plan.legs.push_back(Loop(0, 0, turn, 1, 10, VX_ANI_TYPE_ROTATE, false, 0));
        } else if (installMode == INSTALL_WALL) {
            // No current rotation is passed in, so the leg is built from zeros, and needsRotation
            // is set along with it.
            plan.needsRotation = true;
            plan.legs.push_back(SwingLeg(vec3(0, 0, 0), true));
        } else if (installMode == INSTALL_WALL2) {
            TourLeg leg = Loop(0, turn, 0, 10, 500, VX_ANI_TYPE_ROTATE, false, 0);
            leg.end = kTourEndSwingMinus;  // on a loop: never reached
            plan.legs.push_back(leg);
        }
        break;
    case SCRN_CYLINDER:
    case SCRN_CONE:
        plan.stopFirst = true;
        plan.legs.push_back(Loop(shift, 0, 0, 10, 10, VX_ANI_TYPE_POSITION, true, 0));
        break;
    case SCRN_UPDOWN:
        plan.stopFirst = true;
        plan.legs.push_back(Loop(shift, 0, 0, 10, 10, VX_ANI_TYPE_POSITION, true, 0));
        plan.legs.push_back(Loop(shift, 0, 0, 10, 10, VX_ANI_TYPE_POSITION, true, 1));
        break;
    case SCRN_PANORAMA_DUAL:
        plan.stopFirst = true;
        plan.legs.push_back(Loop(0, turn, 0, 1, 10, VX_ANI_TYPE_ROTATE, false, 0));
        perViewTurns(2);
        break;
    case SCRN_PANORAMA_THREE:
        plan.stopFirst = true;
        // Only views 0 and 1 turn; the panorama and the whole picture, views 2 and 3 in the
        // presets, stay still.
        perViewTurns(2);
        break;
    case SCRN_QUAD:
        plan.stopFirst = true;
        perViewTurns(4);
        break;
    case SCRN_ONE_FIVE:
        plan.stopFirst = true;
        perViewTurns(5);
        break;
    default:
        break;
    }
    return plan;
}
