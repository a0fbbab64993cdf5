// Turning a view toward a tracked point, ceiling and wall mount, at once and eased.
#include "render/window/ParametricManagerV2.h"

#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Window 1200 x 900: overview centre (400, 300), radius 300.
constexpr float kTrackViewW = 1200, kTrackViewH = 900;
// 200 pixels from the centre with a 60-degree span: 90 - acos(2 / 3) + 12.
constexpr float kTrackTiltAt200 = 53.810315f;

// Drives view 0 of a window in mode 8 from a known rotation. The start (60, 4, 60) matters to the
// expectations: a ceiling mount keeps its y of 4, a wall mount keeps x and z.
class TrackMotionTest : public RendererWindowTest {
protected:
    void SetUp() override
    {
        RendererWindowTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // lines below would still run.
        if (IsSkipped()) {
            return;
        }
        manager_->SwitchMode(8, false);
        manager_->SetRotate(vec3(60, 4, 60), false, 0);
    }
    void Track(float x, float y, bool animate, bool wall)
    {
        testing::internal::CaptureStdout();
        // Each coordinate is followed by the window size along its own axis: x, width, y, height.
        // All four are plain numbers, so a swapped pair would still compile.
        manager_->TrackMotion(x, kTrackViewW, y, kTrackViewH, 0, 1, animate, wall);
        testing::internal::GetCapturedStdout();
    }
    void Tick(int n)
    {
        testing::internal::CaptureStdout();
        for (int i = 0; i < n; ++i) {
            manager_->RunAnimationTick();
        }
        testing::internal::GetCapturedStdout();
    }
    vec3 Rotation() { return manager_->GetRotate(false, 0); }
};

TEST_F(TrackMotionTest, CeilingMountLooksTowardThePoint)
{
    struct Row {
        const char* where;
        float x, y;
        vec3 want;
    };
    // The pan is the azimuth less 90: 270 gives 180, 90 gives 0 and 0 gives -90. Off the circle,
    // 800 / 300 is cut to 1, so the tilt would be 90 - 0 + 12 = 102 before the limit of 60.
    const Row rows[] = {
        // Azimuth 270 (down on screen), pan 180; not 180 degrees off.
        {"straight below the centre", 400, 500, vec3(kTrackTiltAt200, 4, 180)},
        {"straight above the centre", 400, 100, vec3(kTrackTiltAt200, 4, 0)},
        // Beyond the circle: acos is kept at 0 and the tilt stops at 90 - 60 / 2.
        {"far right, off the circle", 1200, 300, vec3(60, 4, -90)},
    };
    for (const Row& row : rows) {
        // Every row starts afresh, or a row could pass on what the last one left. The last row's
        // tilt equals this start, so there only the pan shows the turn.
        manager_->SetRotate(vec3(60, 4, 60), false, 0);
        Track(row.x, row.y, false, false);
        ExpectVec3Near(Rotation(), row.want, row.where);
    }
}

TEST_F(TrackMotionTest, TheExactCentreChangesNothing)
{
    Track(400, 300, false, false);
    // The centre has no azimuth to turn to. The animated call must not even queue a turn of zero
    // length, which the animation count would show.
    Track(400, 300, true, false);
    EXPECT_EQ(Rotation(), vec3(60, 4, 60));
    EXPECT_EQ(manager_->AnimationCount(), 0);
}

TEST_F(TrackMotionTest, WallMountTurnsAboutYByTheHeight)
{
    struct Row {
        const char* where;
        float y;
        float wantY;  // fov 60
    };
    // The angle comes from the distance to mid-height over half the height. At y = 675 that is 225
    // / 450 = 0.5, so acos gives 60, and 60 - 60 = 0; the upper half uses 180 - acos instead. Past
    // the edge the ratio stays at 1.
    const Row rows[] = {
        {"middle: 180 - 90 - fov", kTrackViewH / 2, 30},
        {"bottom edge: acos(1) - fov", kTrackViewH, -60},
        {"top edge: 180 - acos(1) - fov", 0, 120},
        {"half way down: acos(0.5) - fov", kTrackViewH * 3 / 4, 0},
        {"half way up: 180 - acos(0.5) - fov", kTrackViewH / 4, 60},
        {"below the window: as the bottom edge", kTrackViewH * 2, -60},
    };
    for (const Row& row : rows) {
        manager_->SetRotate(vec3(60, 4, 60), false, 0);
        // The x of 123 is arbitrary: the expected angles depend on the height alone.
        Track(123, row.y, false, true);
        ExpectVec3Near(Rotation(), vec3(60, row.wantY, 60), row.where);
    }
    manager_->UpdateViewAngle(90);
    manager_->SetRotate(vec3(45, 4, 60), false, 0);
    Track(123, kTrackViewH / 2, false, true);
    ExpectVec3Near(Rotation(), vec3(45, 0, 60), "fov 90: 90 - fov = 0");
}

TEST_F(TrackMotionTest, AnimatedTrackingStopsTheWindowsAnimationsAndEasesThere)
{
    manager_->StartAnimation(manager_.get(), 0, 0, 1, 1, 10, 1, VX_ANI_TYPE_ROTATE, false, 3, false, nullptr, nullptr);
    ASSERT_EQ(manager_->AnimationCount(), 1);
    // Tracking turns view 0, yet it also ends the loop on view 3, so the count stays at 1 instead
    // of rising to 2.
    Track(0, kTrackViewH / 2, true, true);
    EXPECT_EQ(manager_->AnimationCount(), 1) << "the loop on view 3 is gone, the tracking one runs";
    EXPECT_EQ(Rotation(), vec3(60, 4, 60));
    Tick(25);
    // Half way only a range is checked, which leaves the shape of the easing curve free; the end
    // value after 50 ticks is exact.
    const float y = Rotation().y;
    EXPECT_GT(y, 4);
    EXPECT_LT(y, 30);
    Tick(25);
    ExpectVec3Near(Rotation(), vec3(60, 30, 60), "after 50 ticks");
    EXPECT_EQ(manager_->AnimationCount(), 0);

    // The wall turn left y at 30, and the ceiling turn keeps it while it eases x and z.
    Track(400, 500, true, false);
    Tick(50);
    ExpectVec3Near(Rotation(), vec3(kTrackTiltAt200, 30, 180), "ceiling mount, eased");
}

TEST_F(TrackMotionTest, TinyWindowsAndUnknownViewsAreIgnored)
{
    manager_->TrackMotion(1, 2, 1, 2, 0, 1, false, false);
    manager_->TrackMotion(1, 2, 1, 2, 0, 1, false, true);
    // The same point turns view 0 to a pan of 180 in the ceiling test, so here only the view
    // number 6 can stop it. The check below reads view 0 and shows that the call did not fall back
    // to it.
    manager_->TrackMotion(400, kTrackViewW, 500, kTrackViewH, 6, 1, false, false);
    // NaN equals nothing, not even itself, so one that reached the rotation would fail the
    // comparison below.
    manager_->TrackMotion(400, kTrackViewW, NAN, kTrackViewH, 0, 1, false, true);
    EXPECT_EQ(Rotation(), vec3(60, 4, 60));
}

}  // namespace
