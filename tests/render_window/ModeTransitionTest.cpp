// Animated mode switches: a 60-tick transition between layouts of equal view count,
// refused animations meanwhile, and the switches that happen at once.
#include "render/window/ParametricManagerV2.h"
#include "render/window/VertexObjectImplV2.h"
#include "render/surfaces/sphere.h"

#include "WindowTestSupport.h"
#include "support/GlTestContext.h"

#include <gtest/gtest.h>

namespace {

using ModeTransitionTest = RendererWindowTest;

// The transition is counted in ticks: after 59 of them mode 1 is still current, and the 60th makes
// mode 2 current, so one tick too few or too many fails here. At 2.4 s in all, a tick stands for
// 40 ms.
TEST_F(ModeTransitionTest, EqualViewCountsRunSixtyTicks)
{
    manager_->SwitchMode(1, false);
    manager_->SwitchMode(2, true);
    EXPECT_TRUE(manager_->TransitionActive());
    EXPECT_EQ(manager_->GetMode(), 1) << "the old mode stays current meanwhile";
    testing::internal::CaptureStdout();
    // While the transition runs, a new animation is refused in two visible ways: the returned id
    // is 0 and a line is printed, which is why the output is captured around this call.
    EXPECT_EQ(manager_->StartAnimation(manager_.get(), 0, 0, 1, 1, 0, 1, VX_ANI_TYPE_ROTATE, false, 0, false,
                                       nullptr, nullptr),
              0u);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("StartAnimation  ce"), std::string::npos);
    for (int i = 0; i < 59; ++i) {
        manager_->RunAnimationTick();
    }
    EXPECT_EQ(manager_->GetMode(), 1);
    manager_->RunAnimationTick();
    EXPECT_EQ(manager_->GetMode(), 2) << "2.4 s later";
    EXPECT_FALSE(manager_->TransitionActive());
}

TEST_F(ModeTransitionTest, SwitchesThatHappenAtOnce)
{
    const struct {
        int from, to;
        bool dual;
        const char* why;
    } cases[] = {
        {1, 5, false, "different view counts"},
        {1, 12, false, "the target has no layout"},
        {4, 4, false, "the same row"},
        {1, 2, true, "two lenses never animate"},
    };
    for (const auto& c : cases) {
        // Set for every row, so that no row inherits the lens state of the one before it.
        manager_->SetDualLens(c.dual ? 1 : 0);
        manager_->SwitchMode(c.from, false);
        manager_->SwitchMode(c.to, true);
        EXPECT_FALSE(manager_->TransitionActive()) << c.why;
        EXPECT_EQ(manager_->GetMode(), c.to) << c.why;
    }
    // The last row leaves two lenses on, and with them the switch from 4 to 6 below would not
    // animate.
    manager_->SetDualLens(0);
    manager_->SwitchMode(4, false);
    manager_->SwitchMode(6, true);
    EXPECT_TRUE(manager_->TransitionActive()) << "4 and 6 both have two views";
    // Mode 6 is never reached: the unanimated switch drops the running transition and goes
    // straight to 5.
    manager_->SwitchMode(5, false);
    EXPECT_FALSE(manager_->TransitionActive()) << "a plain switch ends a transition";
    EXPECT_EQ(manager_->GetMode(), 5);
}

// Each manager makes itself the owner of the shared sphere at construction, so the last
// one built is its owner afterwards.
TEST_F(ModeTransitionTest, LastManagerOwnsTheSharedSphere)
{
    testing::internal::CaptureStdout();
    // Declared before both managers, so it is destroyed after them; they are given its address.
    sphere shared(1.5f, 1.0f, nullptr);
    ManagerTiming timing;
    timing.startThread = false;
    ParametricManagerV2 a(1.0f, nullptr, "", renderer_.get(), &shared, nullptr, timing);
    EXPECT_EQ(shared.manager(), &a);
    ParametricManagerV2 b(1.0f, nullptr, "", renderer_.get(), &shared, nullptr, timing);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(shared.manager(), &b);
    EXPECT_EQ(a.GetCurrentSurface(), renderer_.get()) << "the renderer draws every mode";
}

}  // namespace
