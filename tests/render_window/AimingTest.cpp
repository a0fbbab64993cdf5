// Aiming a window's views at a pointer on the overview, and how draws apply the queue.
#include "render/window/ParametricManagerV2.h"
#include "render/window/SixFrameDraw.h"

#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Window 1200 x 900: the overview circle has its centre at (400, 300) and radius 300.
constexpr float kW = 1200, kH = 900, kCx = 400, kCy = 300;
// A point 200 pixels from the centre: 90 - acos(2 / 3) = 41.81 degrees, at least half the
// 60-degree span, so 12 more.
constexpr float kTiltAt200 = 53.810315f;

class AimingTest : public RendererWindowTest {
protected:
    void SetUp() override
    {
        RendererWindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        manager_->SwitchMode(8, false);  // five PTZ views and the large overview (view 5)
        six_ = static_cast<SixFrameDraw*>(renderer_->FindOutline(1));
        ASSERT_NE(six_, nullptr);
        six_->SetRange(-1, -2, -3, -4);  // a range no refresh produces
    }
    void Aim(float x, float y, int view = -1, bool animate = false)
    {
        testing::internal::CaptureStdout();
        manager_->ApplyViewAngleRequest(x, kW, y, kH, view, true, animate);
        testing::internal::GetCapturedStdout();
    }
    void ExpectOutline(float e1, float e2, float start, float end)
    {
        EXPECT_NEAR(six_->firstElevation(), e1, 1e-3);
        EXPECT_NEAR(six_->secondElevation(), e2, 1e-3);
        EXPECT_NEAR(six_->startAngle(), start, 1e-3);
        EXPECT_NEAR(six_->endAngle(), end, 1e-3);
    }

    SixFrameDraw* six_ = nullptr;
};

// A pointer at dx 0 (the overview's centre, or straight above or below it) has no
// atan(dy / dx): nothing is aimed and the outline waits for the next draw's refresh.
TEST_F(AimingTest, APointerAtDxZeroAimsNothingAndLeavesTheOutline)
{
    const vec3 before = manager_->GetRotate(false, 0);
    const float ys[] = {kCy, kCy - 200, kCy + 200, 0, kH};
    for (float y : ys) {
        Aim(kCx, y);
        Aim(kCx, y, -1, true);
        EXPECT_EQ(manager_->GetRotate(false, 0), before) << "y " << y;
        EXPECT_EQ(manager_->AnimationCount(), 0) << "y " << y;
        ExpectOutline(-1, -2, -3, -4);
    }
    manager_->SwitchMode(10, false);
    const vec3 before10 = manager_->GetRotate(false, 0);
    Aim(kCx, kCy - 200);
    EXPECT_EQ(manager_->GetRotate(false, 0), before10) << "mode 10";
    ExpectOutline(-1, -2, -3, -4);
    manager_->SwitchMode(8, false);
    // The empty request of the next draw: focused view 0 at (60, 0, 60), span 60,
    // aspect 1: tilt 0..60, pan 120..180.
    manager_->ApplyViewAngleRequest(0, 0, 0, 0, 0, false, false);
    ExpectOutline(0, 60, 120, 180);
}

TEST_F(AimingTest, APointOnTheRimClampsTheTiltAndKeepsTheYTurn)
{
    manager_->SetRotate(vec3(60, 7, 60), false, 0);
    Aim(700, 300);
    ExpectVec3Near(manager_->GetRotate(false, 0), vec3(60, 7, -90), "dx 300, dy 0: a = 0, t clamped to 60");
    ExpectOutline(0, 60, -30, 30);
}

TEST_F(AimingTest, AzimuthFollowsTheQuadrantOfThePointer)
{
    struct Row {
        const char* where;
        float dx, dy;  // screen pixels from the centre, y down
        float azimuth;
    };
    const float s = 141.421356f;  // 200 / sqrt(2)
    const Row rows[] = {
        {"right", 200, 0, 0},     {"left", -200, 0, 180},   {"up-right", s, -s, 45},
        {"up-left", -s, -s, 135}, {"down-left", -s, s, 225}, {"down-right", s, s, 315},
    };
    for (const Row& row : rows) {
        manager_->SetRotate(vec3(60, 5, 60), false, 0);
        Aim(kCx + row.dx, kCy + row.dy);
        ExpectVec3Near(manager_->GetRotate(false, 0), vec3(kTiltAt200, 5, row.azimuth - 90), row.where);
    }
}

TEST_F(AimingTest, AnEmptyRequestNeverAims)
{
    for (int v = 0; v < 6; ++v) {
        manager_->SetRotate(vec3(50, 3, 10.0f * v), false, v);
    }
    manager_->ApplyViewAngleRequest(0, 0, 0, 0, 0, false, false);
    manager_->ApplyViewAngleRequest(0, 0, 0, 0, -1, false, true);
    EXPECT_EQ(manager_->AnimationCount(), 0);
    for (int v = 0; v < 6; ++v) {
        EXPECT_EQ(manager_->GetRotate(false, v), vec3(50, 3, 10.0f * v)) << "view " << v;
    }
    // View 0 at (50, 3, 0): tilt 90 - 50 - 30 = 10 .. 70, pan 60 .. 120.
    ExpectOutline(10, 70, 60, 120);
}

TEST_F(AimingTest, AnotherViewTurnsWithoutMovingTheFocusedOutline)
{
    Aim(700, 300, 2);
    ExpectVec3Near(manager_->GetRotate(false, 2), vec3(60, 0, -90), "view 2 aimed");
    EXPECT_EQ(manager_->GetRotate(false, 0), vec3(60, 0, 60));
    ExpectOutline(-1, -2, -3, -4);
}

TEST_F(AimingTest, AnAnimatedAimEasesThereAndTheOutlineShowsTheTarget)
{
    Aim(700, 300, -1, true);
    EXPECT_EQ(manager_->GetRotate(false, 0), vec3(60, 0, 60)) << "nothing moves before a tick";
    ExpectOutline(0, 60, -30, 30);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 30; ++i) {
        manager_->RunAnimationTick();
    }
    testing::internal::GetCapturedStdout();
    ExpectVec3Near(manager_->GetRotate(false, 0), vec3(60, 0, -90), "after 30 ticks");
    EXPECT_EQ(manager_->AnimationCount(), 0);
}

TEST_F(AimingTest, TheZoomNarrowsTheSpanAndTheAspectWidensThePan)
{
    // View 2 at (60, 0, 180) zoomed to 1.55: span 60 - 0.55 * 800 / 55 = 52.
    manager_->SetSelected(true, 2);
    manager_->SetScale(vec3(1, 1.55f, 1), false, 2);
    manager_->SetAspect(2.0f);
    manager_->ApplyViewAngleRequest(0, 0, 0, 0, 0, false, false);
    // Tilt 90 - 60 - 26 = 4 .. 56; pan 90 - 52 * 2 / 2 + 180 = 218 .. 322.
    ExpectOutline(4, 56, 218, 322);
}

TEST_F(AimingTest, ModesWithoutAnOverviewAimNothing)
{
    const int modes[] = {1, 4, 9, 14};
    for (int mode : modes) {
        manager_->SwitchMode(mode, false);
        const vec3 before = manager_->GetRotate(false, 0);
        Aim(700, 300);
        EXPECT_EQ(manager_->GetRotate(false, 0), before) << "mode " << mode;
    }
    ExpectOutline(-1, -2, -3, -4);
}

TEST_F(AimingTest, ModeTenAimsOnceAtThePointer)
{
    manager_->SwitchMode(10, false);
    const float s = 141.421356f;  // 200 / sqrt(2)
    Aim(kCx - s, kCy - s);
    ExpectVec3Near(manager_->GetRotate(false, 0), vec3(kTiltAt200, 0, 45), "up-left");
    ExpectOutline(90 - kTiltAt200 - 30, 90 - kTiltAt200 + 30, 105, 165);
}

TEST_F(AimingTest, WindowsBelowThreePixelsAndBadValuesAimNothing)
{
    manager_->ApplyViewAngleRequest(1, 2, 1, 2, -1, true, false);
    manager_->ApplyViewAngleRequest(NAN, kW, 100, kH, -1, true, false);
    manager_->ApplyViewAngleRequest(100, INFINITY, 100, kH, -1, true, false);
    manager_->ApplyViewAngleRequest(100, 1e30f, 100, kH, -1, true, false);
    EXPECT_EQ(manager_->GetRotate(false, 0), vec3(60, 0, 60));
    ExpectOutline(0, 60, 120, 180);
    manager_->SwitchMode(7, false);
    manager_->ApplyViewAngleRequest(1, 2, 1, 2, -1, true, false);
    EXPECT_EQ(manager_->GetRotate(false, 0), vec3(60, 0, 0));
}

// A draw applies the first half of the queue (the larger half of an odd count).
TEST_F(AimingTest, EachDrawAppliesTheFirstHalfOfTheQueue)
{
    const float s = 141.421356f;  // 200 / sqrt(2)
    manager_->RequestViewAngle(kCx + 200, kW, kCy, kH, -1, true, false);    // right: z -90
    manager_->RequestViewAngle(kCx + s, kW, kCy - s, kH, -1, true, false);  // up-right: z -45
    manager_->RequestViewAngle(kCx - 200, kW, kCy, kH, -1, true, false);    // left: z 90
    Draw(manager_.get());
    EXPECT_NEAR(manager_->GetRotate(false, 0).z, -45, 1e-3) << "two of three applied";
    Draw(manager_.get());
    EXPECT_NEAR(manager_->GetRotate(false, 0).z, 90, 1e-3) << "the last one";
}

TEST_F(AimingTest, AWindowThatDrawsNothingKeepsItsQueue)
{
    manager_->SwitchMode(17, false);  // no row: nothing is drawn
    manager_->RequestViewAngle(kCx - 200, kW, kCy, kH, -1, true, false);
    Draw(manager_.get());
    manager_->SwitchMode(8, false);
    EXPECT_EQ(manager_->GetRotate(false, 0), vec3(60, 0, 60));
    Draw(manager_.get());
    EXPECT_NEAR(manager_->GetRotate(false, 0).z, 90, 1e-3);
}

}  // namespace
