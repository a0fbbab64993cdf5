/*
 * Runs a manager's animations one tick at a time and checks the presets, the callbacks and the
 * number still running after each tick. The fixture's Rotate queues a turn, Tick calls
 * RunAnimationTick, and the tests read the result back with GetRotate, GetPosition or GetScale.
 * End callbacks get their state through the animation's user pointer, so the log or counter behind
 * it must outlive the animation. The loading spin is the one part that also depends on wall time,
 * which the tests set through the fixture's clock before ticking.
 */
#include "render/Animation.h"
#include "render/ParametricManagerV2.h"

#include "WindowTestSupport.h"
#include "support/GlTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

class AnimationTest : public GlTest {
protected:
    void SetUp() override
    {
        // The base SetUp may skip the test, and returning from it does not leave this function.
        // The check below is needed so that no manager is built for a skipped test; manager_ then
        // stays null, and the reset in TearDown accepts that.
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        manager_ = ManualManager(&clock_);
        manager_->SwitchMode(5, false);  // four hemisphere views at (60, 0, -90 k)
    }
    void TearDown() override
    {
        // Torn down in the reverse order of SetUp: the manager goes while the base fixture is
        // still set up.
        manager_.reset();
        GlTest::TearDown();
    }
    // Queues a turn of the first preset set with the manager as its own target. Expected values
    // follow from steps alone: the argument fixed at 500 here is 0 or 10 in the direct
    // StartAnimation calls, which also advance once a tick.
    uint32_t Rotate(vec3 to, int steps, int view, bool inertia, bool loop = false,
                    AnimationEndCallback cb = nullptr, void* user = nullptr)
    {
        return manager_->StartAnimation(manager_.get(), to.x, to.y, to.z, steps, 500, loop ? 1 : 0,
                                        VX_ANI_TYPE_ROTATE, false, view, inertia, cb, user);
    }
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            manager_->RunAnimationTick();
        }
    }

    // Declared before manager_, which is given its address. Members are destroyed in reverse
    // order, so the clock outlives the manager.
    ManualClock clock_;
    std::unique_ptr<ParametricManagerV2> manager_;
};

struct EndLog {
    std::vector<uint32_t> ids;
    std::vector<int> windows;
    std::vector<vec3> valueAtEnd;
    void* user = nullptr;
};

// Reads the view's rotation from inside the callback, so the log shows whether the target was
// already applied when the callback ran. The user pointer is used unchecked: an animation with
// this callback must be given an EndLog.
void RecordEnd(ParametricManagerV2* m, Animation* a)
{
    auto* log = static_cast<EndLog*>(a->user);
    log->ids.push_back(a->id);
    log->windows.push_back(a->window);
    log->valueAtEnd.push_back(m->GetRotate(false, a->view));
}

TEST_F(AnimationTest, LinearStepsReachTheTargetAndCallBack)
{
    // The index set here must come back as the animation's window in the callback.
    manager_->SetIndex(7);
    EndLog log;
    const uint32_t id = Rotate(vec3(60, 0, 40), 4, 0, false, false, RecordEnd, &log);
    ASSERT_NE(id, 0u);
    // View 0 starts at z 0, so 40 degrees in 4 steps is 10 a tick.
    const float expectZ[4] = {10, 20, 30, 40};
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(log.ids.empty());
        Tick();
        EXPECT_FLOAT_EQ(manager_->GetRotate(false, 0).z, expectZ[k]) << "tick " << k + 1;
    }
    ASSERT_EQ(log.ids.size(), 1u);
    EXPECT_EQ(log.ids[0], id);
    EXPECT_EQ(log.windows[0], 7);
    EXPECT_EQ(log.valueAtEnd[0], vec3(60, 0, 40)) << "the target is applied before the callback";
    EXPECT_EQ(manager_->AnimationCount(), 0);
    // Extra ticks show that a finished animation is gone and cannot call back a second time.
    Tick(3);
    EXPECT_EQ(log.ids.size(), 1u);
}

// With easing the tick k (1..n) shows start + sin((k - 1) * 90 / n degrees) * span, and
// the last tick lands exactly on the target.
TEST_F(AnimationTest, EasedStepsFollowAQuarterSine)
{
    const vec3 start = manager_->GetRotate(false, 1);  // (60, 0, -90)
    const vec3 target(30, 10, 90);
    Rotate(target, 100, 1, true);
    for (int k = 0; k < 100; ++k) {
        Tick();
        // k counts from 0 and 90 / 100 is 0.9 degrees a step, so the first tick still shows the
        // start. At k = 50 the sine is 0.7071 and z is -90 + 0.7071 * 180 = 37.28.
        const double s = std::sin(k * 0.9 * M_PI / 180.0);
        const vec3 got = manager_->GetRotate(false, 1);
        // The curve alone would stop short: sin(89.1 degrees) is 0.99988, which leaves z at
        // 89.978. The last tick therefore has to set the target itself.
        if (k == 99) {
            EXPECT_EQ(got, target) << "exactly the target at the end";
            break;
        }
        EXPECT_NEAR(got.x, start.x + s * (target.x - start.x), 1e-3) << "tick " << k + 1;
        EXPECT_NEAR(got.y, start.y + s * (target.y - start.y), 1e-3) << "tick " << k + 1;
        EXPECT_NEAR(got.z, start.z + s * (target.z - start.z), 1e-3) << "tick " << k + 1;
    }
    EXPECT_EQ(manager_->AnimationCount(), 0);
}

TEST_F(AnimationTest, NoStepsEndAtTheFirstTickWithoutNaN)
{
    // A step count of zero or less must not reach a division or the sine's angle. Both the linear
    // and the eased path have to jump straight to the target.
    for (int steps : {0, -3}) {
        for (bool inertia : {false, true}) {
            EndLog log;
            Rotate(vec3(1, 2, 3), steps, 2, inertia, false, RecordEnd, &log);
            Tick();
            const vec3 got = manager_->GetRotate(false, 2);
            EXPECT_EQ(got, vec3(1, 2, 3)) << "steps " << steps << " inertia " << inertia;
            EXPECT_FALSE(std::isnan(log.valueAtEnd.at(0).x));
            EXPECT_EQ(log.ids.size(), 1u);
            EXPECT_EQ(manager_->AnimationCount(), 0);
        }
    }
}

TEST_F(AnimationTest, LoopRunsUntilStoppedAndStopsCallNothing)
{
    EndLog log;
    const uint32_t id = Rotate(vec3(0, 0, 5), 1, 0, false, true, RecordEnd, &log);
    Tick(10);
    // A loop treats its values as an amount to add on each pass, not as a target: 10 ticks of 5
    // degrees from z 0 give 50.
    EXPECT_FLOAT_EQ(manager_->GetRotate(false, 0).z, 50);
    EXPECT_EQ(manager_->AnimationCount(), 1);
    manager_->StopAnimation(id);
    EXPECT_EQ(manager_->AnimationCount(), 0);
    Tick();
    EXPECT_FLOAT_EQ(manager_->GetRotate(false, 0).z, 50);

    Rotate(vec3(0, 0, 5), 1, 0, false, true, RecordEnd, &log);
    Rotate(vec3(0, 0, 5), 1, 1, false, true, RecordEnd, &log);
    manager_->StopAllAnimations();
    EXPECT_EQ(manager_->AnimationCount(), 0);
    EXPECT_TRUE(log.ids.empty()) << "a stopped animation never calls its end callback";
}

TEST_F(AnimationTest, StopsWithOldOrUnknownIdsDoNothing)
{
    const uint32_t done = Rotate(vec3(0, 0, 1), 1, 0, false);
    Tick();
    const uint32_t running = Rotate(vec3(0, 0, 1), 1, 0, false, true);
    // If an id came back into use, a late stop meant for the finished animation would end the
    // running one.
    EXPECT_NE(done, running) << "ids are not reused";
    manager_->StopAnimation(done);
    manager_->StopAnimation(0u);
    manager_->StopAnimation(running + 1000);
    EXPECT_EQ(manager_->AnimationCount(), 1);
}

TEST_F(AnimationTest, StopViewAnimationsCoversEveryTarget)
{
    auto other = ManualManager(&clock_);
    other->SwitchMode(5, false);
    Rotate(vec3(0, 0, 1), 1, 1, false, true);
    Rotate(vec3(0, 0, 1), 1, 0, false, true);
    // Queued in manager_ but turning the other manager's view 1. StopViewAnimations compares only
    // the view number, so it removes this one as well and leaves one of the three.
    manager_->StartAnimation(other.get(), 0, 0, 1, 1, 10, 1, VX_ANI_TYPE_ROTATE, false, 1, false, nullptr, nullptr);
    manager_->StopViewAnimations(1);
    EXPECT_EQ(manager_->AnimationCount(), 1);
    Tick();
    EXPECT_FLOAT_EQ(manager_->GetRotate(false, 0).z, 1);
    EXPECT_FLOAT_EQ(other->GetRotate(false, 1).z, -90) << "the other target's view 1 stopped too";
    manager_->StopAllAnimations();
}

TEST_F(AnimationTest, TypesPositionScaleAndOthers)
{
    // Two steps from 0 to 1 pass 0.5, and the scale below goes 1, 2, 3. The position goes to the
    // second set, so the first set's z of 3 must survive.
    manager_->StartAnimation(manager_.get(), 1, 1, 1, 2, 0, 0, VX_ANI_TYPE_POSITION, true, 0, false, nullptr,
                             nullptr);
    manager_->StartAnimation(manager_.get(), 3, 3, 3, 2, 0, 0, VX_ANI_TYPE_SCALE, false, 0, false, nullptr, nullptr);
    const uint32_t other =
        manager_->StartAnimation(manager_.get(), 9, 9, 9, 2, 0, 0, 7, false, 0, false, nullptr, nullptr);
    EXPECT_NE(other, 0u) << "an unknown type still runs";
    Tick();
    EXPECT_EQ(manager_->GetPosition(true, 0), vec3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(manager_->GetScale(false, 0), vec3(2, 2, 2));
    Tick();
    EXPECT_EQ(manager_->GetPosition(true, 0), vec3(1, 1, 1));
    EXPECT_EQ(manager_->GetPosition(false, 0), vec3(0, 0, 3)) << "the first set is untouched";
    EXPECT_EQ(manager_->AnimationCount(), 0);
}

// The user value of an animation that never reaches its callback is released once; one
// that ends normally is left to its callback.
std::vector<void*> g_released;
void Release(void* user)
{
    g_released.push_back(user);
}

TEST_F(AnimationTest, StoppedAnimationsReleaseTheirUserValue)
{
    // The list is global because the release function receives only the user value. It has to be
    // emptied here, or entries from an earlier run in the same process would remain.
    g_released.clear();
    manager_->SetAnimationUserRelease(Release);
    // Only the addresses matter: each variable gives one animation a distinct user value.
    int a = 0, b = 0, c = 0, d = 0;
    EndLog log;
    const uint32_t first = Rotate(vec3(0, 0, 1), 1, 0, false, true, nullptr, &a);
    Rotate(vec3(0, 0, 1), 1, 1, false, true, nullptr, &b);
    Rotate(vec3(0, 0, 1), 5, 2, false, true, nullptr, &c);
    Rotate(vec3(0, 0, 1), 1, 3, false, false, RecordEnd, &log);
    Rotate(vec3(0, 0, 1), 1, 0, false, true, nullptr, nullptr);
    Tick();
    EXPECT_TRUE(g_released.empty()) << "the finished one went to its callback";
    manager_->StopAnimation(first);
    manager_->StopViewAnimations(1);
    EXPECT_EQ(g_released, (std::vector<void*>{&a, &b}));
    Rotate(vec3(0, 0, 1), 1, 2, false, true, nullptr, &d);
    manager_.reset();
    ASSERT_EQ(g_released.size(), 4u) << "destruction releases the rest, null users skipped";
    // Compared as sets, so the test does not depend on the order in which destruction releases the
    // two.
    EXPECT_EQ((std::set<void*>{g_released[2], g_released[3]}), (std::set<void*>{&c, &d}));
}

// An end callback may start the next leg, as the cruise swings do.
void NextLeg(ParametricManagerV2* m, Animation* a)
{
    auto* legs = static_cast<int*>(a->user);
    // Each finished leg raises the counter, and its parity picks the side: after leg 1 the target
    // is -45, after leg 2 it is 45, and the third end starts nothing. The new animation is added
    // while a tick is still running.
    if (++*legs < 3) {
        m->StartAnimation(m, 60, 0, (*legs % 2) ? -45.f : 45.f, 2, 0, 0, VX_ANI_TYPE_ROTATE, false, 0, false,
                          NextLeg, legs);
    }
}

TEST_F(AnimationTest, CallbackStartsTheNextLeg)
{
    int legs = 0;
    Rotate(vec3(60, 0, 45), 2, 0, false, false, NextLeg, &legs);
    // The second tick ends leg 1 and starts leg 2, whose first step waits for the next tick. Each
    // leg thus takes exactly two ticks.
    Tick(2);
    EXPECT_EQ(legs, 1);
    EXPECT_EQ(manager_->AnimationCount(), 1);
    Tick(2);
    EXPECT_EQ(legs, 2);
    EXPECT_FLOAT_EQ(manager_->GetRotate(false, 0).z, -45);
    Tick(2);
    EXPECT_EQ(legs, 3);
    EXPECT_EQ(manager_->AnimationCount(), 0);
    EXPECT_FLOAT_EQ(manager_->GetRotate(false, 0).z, 45);
}

// The spin turns 10 degrees a tick and ends itself once the wall clock has advanced by
// more than 10 seconds since the last tick before it started.
TEST_F(AnimationTest, LoadingSpin)
{
    clock_.seconds = 500;
    Tick();  // the spin's time base
    manager_->StartLoading(0);
    EXPECT_TRUE(manager_->LoadingSpinOn());
    Tick(25);
    EXPECT_FLOAT_EQ(manager_->LoadingSpinRotation().z, 250.0f) << "250 degrees a second";
    clock_.seconds = 510;
    Tick();
    EXPECT_TRUE(manager_->LoadingSpinOn()) << "10 s is not yet more than the limit";
    // 511 - 500 is 11 seconds, the first whole second past the limit.
    clock_.seconds = 511;
    Tick();
    EXPECT_FALSE(manager_->LoadingSpinOn());
    const float z = manager_->LoadingSpinRotation().z;
    Tick();
    EXPECT_FLOAT_EQ(manager_->LoadingSpinRotation().z, z);

    // A restart counts from the tick before it, and a stop clears the video size.
    Tick();
    manager_->SetVideoSize(640, 480);
    manager_->StartLoadingAnimation(0);
    EXPECT_EQ(manager_->LoadingSpinRotation(), vec3(0, 0, 0));
    // The time base is now 511, from the ticks before the restart, so only 9 seconds have passed
    // and the spin is still on. Counted from the first start it would be 20.
    clock_.seconds = 520;
    Tick();
    EXPECT_TRUE(manager_->LoadingSpinOn());
    manager_->StopLoading(0);
    EXPECT_FALSE(manager_->LoadingSpinOn());
    EXPECT_EQ(manager_->GetVideoWidth(), 0);
    EXPECT_EQ(manager_->GetVideoHeight(), 0);
}

}  // namespace
