/*
 * Checks the animation legs planned for the window tours, without a window or GL. A table drives
 * PlanCruise through modes and install values and compares the first leg in full, while later legs
 * are spot-checked by view and axis. The swing and preset builders are then checked directly,
 * including the end codes that link one swing to the next.
 */
#include "render/Animation.h"
#include "render/WindowTours.h"

#include <gtest/gtest.h>

namespace {

// One PlanCruise call and what it must give: stop and legs describe the whole plan, the fields
// from x on describe leg 0 only.
struct PlanRow {
    int mode, install;
    bool stop;
    int legs;
    // First leg.
    float x, y, z;
    int steps, duration, loop, type;
    bool second;
    int view;
};

// "startcurise" at speed 100: turns of 5 degrees and shifts of 0.3 a tick.
const PlanRow kPlans[] = {
    {1, 0, true, 1, 0, 0, 5, 1, 10, 1, VX_ANI_TYPE_ROTATE, false, 0},
    {1, 1, false, 1, 0, 45, 0, 1000, 500, 0, VX_ANI_TYPE_ROTATE, false, 0},
    {1, 2, false, 1, 0, 5, 0, 10, 500, 1, VX_ANI_TYPE_ROTATE, false, 0},
    {2, 0, true, 1, 0.3f, 0, 0, 10, 10, 1, VX_ANI_TYPE_POSITION, true, 0},
    {16, 2, true, 1, 0.3f, 0, 0, 10, 10, 1, VX_ANI_TYPE_POSITION, true, 0},
    {4, 1, true, 2, 0.3f, 0, 0, 10, 10, 1, VX_ANI_TYPE_POSITION, true, 0},
    {7, 0, true, 3, 0, 5, 0, 1, 10, 1, VX_ANI_TYPE_ROTATE, false, 0},
    {10, 0, true, 2, 0, 0, 5, 1, 10, 1, VX_ANI_TYPE_ROTATE, false, 0},
    {10, 1, true, 2, 0, 5, 0, 1, 10, 1, VX_ANI_TYPE_ROTATE, false, 0},
    {5, 0, true, 4, 0, 0, 5, 1, 10, 1, VX_ANI_TYPE_ROTATE, false, 0},
    {8, 2, true, 5, 0, 5, 0, 1, 10, 1, VX_ANI_TYPE_ROTATE, false, 0},
};

TEST(WindowTours, CruisePlans)
{
    for (const PlanRow& r : kPlans) {
        const CruisePlan plan = PlanCruise(r.mode, r.install, 100);
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " install " << r.install);
        EXPECT_EQ(plan.stopFirst, r.stop);
        // An assertion rather than an expectation, because legs[0] below would be out of range on
        // an empty plan.
        ASSERT_EQ(static_cast<int>(plan.legs.size()), r.legs);
        const TourLeg& l = plan.legs[0];
        EXPECT_FLOAT_EQ(l.x, r.x);
        EXPECT_FLOAT_EQ(l.y, r.y);
        EXPECT_FLOAT_EQ(l.z, r.z);
        EXPECT_EQ(l.steps, r.steps);
        EXPECT_EQ(l.duration, r.duration);
        EXPECT_EQ(l.loop, r.loop);
        EXPECT_EQ(l.type, r.type);
        EXPECT_EQ(l.second, r.second);
        EXPECT_EQ(l.view, r.view);
        EXPECT_FALSE(l.inertia);
        for (size_t i = 1; i < plan.legs.size(); ++i) {
            EXPECT_EQ(plan.legs[i].loop, 1);
        }
    }
    // The views of the per-view turns, and mode 7's extra turn of view 0.
    const CruisePlan seven = PlanCruise(7, 0, 100);
    // Mode 7 has three legs: leg 0, from the table, turns about y, leg 1 adds a z turn in view 0,
    // and leg 2 moves on to view 1.
    EXPECT_EQ(seven.legs[1].view, 0);
    EXPECT_FLOAT_EQ(seven.legs[1].z, 5);
    EXPECT_EQ(seven.legs[2].view, 1);
    EXPECT_EQ(PlanCruise(8, 0, 100).legs[4].view, 4);
    EXPECT_TRUE(PlanCruise(1, 1, 100).needsRotation);
    EXPECT_EQ(PlanCruise(1, 1, 100).legs[0].end, kTourEndSwingMinus);
    EXPECT_EQ(PlanCruise(1, 2, 100).legs[0].end, kTourEndSwingMinus) << "carried by a loop, never reached";
    EXPECT_EQ(PlanCruise(1, 0, 100).legs[0].end, kTourEndNone);
    // Modes without a cruise give an empty plan that also leaves stopFirst false; an unlisted
    // install value, 3 in mode 1, gives no legs either.
    for (int mode : {0, 3, 6, 9, 12, 14, 17}) {
        EXPECT_TRUE(PlanCruise(mode, 0, 100).legs.empty()) << "mode " << mode;
        EXPECT_FALSE(PlanCruise(mode, 0, 100).stopFirst);
    }
    EXPECT_TRUE(PlanCruise(1, 3, 100).legs.empty());
}

TEST(WindowTours, SwingAndPresetLegs)
{
    // A swing keeps x and z of the given rotation and replaces y by plus or minus 45, so (60, 10,
    // 33) becomes (60, 45, 33). Each leg's end code names the opposite swing, which lets the two
    // alternate.
    const TourLeg plus = SwingLeg(vec3(60, 10, 33), true);
    const TourLeg minus = SwingLeg(vec3(60, 45, 33), false);
    EXPECT_FLOAT_EQ(plus.x, 60);
    EXPECT_FLOAT_EQ(plus.y, 45);
    EXPECT_FLOAT_EQ(plus.z, 33);
    EXPECT_FLOAT_EQ(minus.y, -45);
    EXPECT_EQ(plus.steps, 1000);
    EXPECT_EQ(plus.loop, 0);
    EXPECT_EQ(plus.end, kTourEndSwingMinus);
    EXPECT_EQ(minus.end, kTourEndSwingPlus);
    const TourLeg preset = PresetTourLeg(1, 2, 3, VX_ANI_TYPE_SCALE, 2);
    EXPECT_EQ(preset.steps, 100);
    EXPECT_EQ(preset.duration, 500);
    EXPECT_EQ(preset.loop, 0);
    EXPECT_TRUE(preset.inertia);
    EXPECT_FALSE(preset.second);
    EXPECT_EQ(preset.view, 2);
    EXPECT_EQ(preset.type, VX_ANI_TYPE_SCALE);
    EXPECT_EQ(preset.end, kTourEndNone);
}

}  // namespace
