#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_IdleFrame.h"
#include "engine/GLES_V2_Render.h"
#include "render/ParametricManagerV2.h"
#include "support/GlTestContext.h"

// Cells taller than 700 pixels get a scissor one pixel taller and a viewport one wider.
TEST(RenderPassBoxes, TallCellsAreWidened)
{
    const CellBoxes tall = GLES_V2_CellBoxes(0, 0, 1920, 1440);
    EXPECT_EQ(tall.scissorH, 1441);
    EXPECT_EQ(tall.viewportW, 1921);
    EXPECT_EQ(tall.viewportH, 1440);
    const CellBoxes plain = GLES_V2_CellBoxes(960, 0, 960, 540);
    EXPECT_EQ(plain.scissorH, 540);
    EXPECT_EQ(plain.viewportW, 960);
    const CellBoxes edge = GLES_V2_CellBoxes(0, 0, 10, 700);
    EXPECT_EQ(edge.scissorH, 700);
}

class RenderPassTest : public GlTest {
protected:
    int ViewWidth() const override { return 96; }
    int ViewHeight() const override { return 64; }
    void SetUp() override
    {
        GlTest::SetUp();
        if (!IsSkipped()) {
            wall_ = GLES_V2_CreateContext(96, 64, 0, 0, nullptr, nullptr);
        }
    }
    void TearDown() override
    {
        GLES_V2_DestroyContext(wall_);
        GlTest::TearDown();
    }
    GLES_V2_Context* wall_ = nullptr;
};

// A page turn runs 36 frames of 5 degrees; the page changes half way and the pass
// stops reading back once it is idle again.
TEST_F(RenderPassTest, PageTurnLastsThirtySixFramesAndSwitchesHalfWay)
{
    GLES_V2_SwitchPage(wall_, 16, 1);  // four cells a page: pages 0..15 only
    EXPECT_FLOAT_EQ(wall_->mPageAngle, 360.0f);
    GLES_V2_SwitchPage(wall_, 1, 1);
    EXPECT_FLOAT_EQ(wall_->mPageAngle, 0.0f);
    EXPECT_EQ(wall_->mPageDirection, 0);
    for (int frame = 1; frame <= 17; ++frame) {
        GLES_V2_Render(wall_, 0);
    }
    EXPECT_EQ(wall_->mPage, 0);
    GLES_V2_Render(wall_, 0);  // 90 degrees
    EXPECT_EQ(wall_->mPage, 1);
    EXPECT_EQ(wall_->mTargetPage, -1);
    for (int frame = 19; frame <= 36; ++frame) {
        GLES_V2_Render(wall_, 0);
    }
    EXPECT_FLOAT_EQ(wall_->mPageAngle, 180.0f);
    const GLuint lastPage = wall_->mPageTexture;
    GLES_V2_Render(wall_, 0);
    EXPECT_EQ(wall_->mPageTexture, lastPage);  // idle: no read-back, no new texture
    GLES_V2_SwitchPage(wall_, 0, 0);
    EXPECT_EQ(wall_->mPage, 0);
}

// A split request shows from the frame after the one that applies it.
TEST_F(RenderPassTest, PendingSplitIsAppliedAtTheEndOfThePass)
{
    wall_->mPendingSplit = 6;
    GLES_V2_Render(wall_, 0);
    EXPECT_EQ(wall_->mSplit, 1);  // no request: transition still above 1
    wall_->mSplitTransition = 0.0f;
    GLES_V2_Render(wall_, 0);
    EXPECT_EQ(wall_->mSplit, 6);
    EXPECT_EQ(wall_->mPendingSplit, -1);
}

// The idle wall draws (and swaps) only when something it shows can have changed.
static void RunNothing(GLES_V2_Context*, GlesCommand*, void*) {}

TEST_F(RenderPassTest, IdleWallDrawsOnlyWhenSomethingCanHaveChanged)
{
    ASSERT_NE(wall_, nullptr);
    int32_t t = 1000;
    EXPECT_TRUE(GLES_V2_FrameNeeded(wall_, false, t)) << "the first frame";
    EXPECT_FALSE(GLES_V2_FrameNeeded(wall_, false, ++t)) << "nothing new";
    EXPECT_TRUE(GLES_V2_FrameNeeded(wall_, true, ++t)) << "a message, input or view change";
    EXPECT_FALSE(GLES_V2_FrameNeeded(wall_, false, ++t));

    GLES_V2_RequestDraw(wall_, 0);
    GLES_V2_ProcessDrawQueueWith(wall_, &RunNothing, nullptr);
    const int32_t drawn = ++t;
    EXPECT_TRUE(GLES_V2_FrameNeeded(wall_, false, drawn)) << "a draw command ran";
    GLES_V2_ProcessDrawQueueWith(wall_, &RunNothing, nullptr);
    EXPECT_FALSE(GLES_V2_FrameNeeded(wall_, false, ++t)) << "an empty drain is nothing new";

    EXPECT_FALSE(GLES_V2_FrameNeeded(wall_, false, drawn + kIdleRedrawMs - 1));
    t = drawn + kIdleRedrawMs;
    EXPECT_TRUE(GLES_V2_FrameNeeded(wall_, false, t)) << "an idle wall still draws now and then";

    ParametricManagerV2* window = wall_->mWindows[5];
    ASSERT_NE(window, nullptr);
    window->StartLoadingAnimation(0);
    EXPECT_TRUE(GLES_V2_FrameNeeded(wall_, false, ++t)) << "a loading spin turns";
    EXPECT_TRUE(GLES_V2_FrameNeeded(wall_, false, ++t));
    window->StopLoadingAnimation(0);
    EXPECT_FALSE(GLES_V2_FrameNeeded(wall_, false, ++t));

    GLES_V2_SwitchPage(wall_, 1, 1);
    EXPECT_TRUE(GLES_V2_FrameNeeded(wall_, false, ++t)) << "a page turn runs";

    EXPECT_FALSE(GLES_V2_FrameNeeded(nullptr, true, t));
}
