#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Wall.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_IdleFrame.h"
#include "engine/GLES_V2_Render.h"
#include "engine/GlesCommand.h"
#include "engine/SplitLayout.h"
#include "render/window/ParametricManagerV2.h"
#include "support/GlTestContext.h"
#include "support/WallPictures.h"

#include <cstring>
#include <vector>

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
    EXPECT_TRUE(GLES_V2_FrameNeeded(wall_, t)) << "the first frame";
    EXPECT_FALSE(GLES_V2_FrameNeeded(wall_, ++t)) << "nothing new";
    GLES_V2_MarkFullRedraw(wall_);  // a message, input or view change
    EXPECT_TRUE(GLES_V2_FrameNeeded(wall_, ++t));
    EXPECT_FALSE(GLES_V2_FrameNeeded(wall_, ++t));

    GLES_V2_RequestDraw(wall_, 0);
    GLES_V2_ProcessDrawQueueWith(wall_, &RunNothing, nullptr);
    const int32_t drawn = ++t;
    EXPECT_TRUE(GLES_V2_FrameNeeded(wall_, drawn)) << "a draw command ran";
    GLES_V2_ProcessDrawQueueWith(wall_, &RunNothing, nullptr);
    EXPECT_FALSE(GLES_V2_FrameNeeded(wall_, ++t)) << "an empty drain is nothing new";

    EXPECT_FALSE(GLES_V2_FrameNeeded(wall_, drawn + kIdleRedrawMs - 1));
    t = drawn + kIdleRedrawMs;
    EXPECT_TRUE(GLES_V2_FrameNeeded(wall_, t)) << "an idle wall still draws now and then";

    ParametricManagerV2* window = wall_->mWindows[5];
    ASSERT_NE(window, nullptr);
    window->StartLoadingAnimation(0);
    EXPECT_TRUE(GLES_V2_FrameNeeded(wall_, ++t)) << "a loading spin turns";
    EXPECT_TRUE(GLES_V2_FrameNeeded(wall_, ++t));
    window->StopLoadingAnimation(0);
    EXPECT_TRUE(GLES_V2_FrameNeeded(wall_, ++t)) << "the frame after it stopped shows where it rests";
    EXPECT_FALSE(GLES_V2_FrameNeeded(wall_, ++t));

    GLES_V2_SwitchPage(wall_, 1, 1);
    EXPECT_TRUE(GLES_V2_FrameNeeded(wall_, ++t)) << "a page turn runs";

    GLES_V2_MarkFullRedraw(nullptr);
    EXPECT_FALSE(GLES_V2_FrameNeeded(nullptr, t));
}


// A frame that only new pictures call for draws only their windows when the back buffer
// is kept; anything else, or a full frame older than the idle redraw, draws them all.
TEST_F(RenderPassTest, OnlyPicturesMakeAFrameOfChangedCells)
{
    ASSERT_NE(wall_, nullptr);
    std::vector<uint8_t> picture;
    // The kind of the frame at nowMs, drawn as the plug-in's loop draws it.
    const auto frame = [&](int32_t nowMs, bool activity = false) {
        if (activity) {
            GLES_V2_MarkFullRedraw(wall_);
        }
        return GLES_V2_DrawFrame(wall_, nowMs);
    };
    int32_t t = 1000;
    EXPECT_EQ(frame(t), FrameKind::Full) << "the first frame";
    ShowPicture(wall_, 1, 10, 20, 30, &picture);
    EXPECT_EQ(frame(++t), FrameKind::Full) << "a buffer that is not kept";

    wall_->mPreservedBackBuffer = true;
    ShowPicture(wall_, 1, 10, 20, 30, &picture);
    EXPECT_EQ(frame(++t), FrameKind::Pictures);
    ShowPicture(wall_, 1, 10, 20, 30, &picture);
    EXPECT_EQ(frame(++t, true), FrameKind::Full) << "with a message, input or view change";
    ShowPicture(wall_, 1, 10, 20, 30, &picture);
    GLES_V2_RequestDraw(wall_, 0);
    GLES_V2_ProcessDrawQueueWith(wall_, &RunNothing, nullptr);
    EXPECT_EQ(frame(++t), FrameKind::Full) << "with another command";
    const int32_t full = t;
    ShowPicture(wall_, 1, 10, 20, 30, &picture);
    EXPECT_EQ(frame(full + kIdleRedrawMs - 1), FrameKind::Pictures);
    ShowPicture(wall_, 1, 10, 20, 30, &picture);
    EXPECT_EQ(frame(full + kIdleRedrawMs), FrameKind::Full)
        << "what changed without a command shows within the idle redraw";
    EXPECT_EQ(frame(full + kIdleRedrawMs + 1), FrameKind::None);

    // A split applied at the end of a frame: the buffer still shows the old layout.
    t = full + kIdleRedrawMs + 1;
    wall_->mPendingSplit = 6;
    wall_->mSplitTransition = 0.0f;
    EXPECT_EQ(frame(++t), FrameKind::Full) << "the split change runs";
    ASSERT_EQ(wall_->mSplit, 6);
    ShowPicture(wall_, 1, 10, 20, 30, &picture);
    EXPECT_EQ(frame(++t), FrameKind::Full) << "the first frame of the new layout";
    ShowPicture(wall_, 1, 10, 20, 30, &picture);
    EXPECT_EQ(frame(++t), FrameKind::Pictures);

    wall_->mWindows[2]->StartLoadingAnimation(0);
    ShowPicture(wall_, 1, 10, 20, 30, &picture);
    EXPECT_EQ(frame(++t), FrameKind::Full) << "a window moves";
    EXPECT_EQ(GLES_V2_NextFrame(nullptr, t), FrameKind::None);
}

// The cells a frame of pictures draws over the kept buffer give the same picture as a
// frame that draws them all, and the other cells keep theirs.
TEST_F(RenderPassTest, AFrameOfChangedCellsLooksLikeAFullOne)
{
    ASSERT_NE(wall_, nullptr);
    wall_->mPreservedBackBuffer = true;
    std::vector<uint8_t> pictures[4];
    const uint8_t colours[4][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {200, 200, 30}};
    for (int w = 0; w < 4; ++w) {
        ShowPicture(wall_, w, colours[w][0], colours[w][1], colours[w][2], &pictures[w]);
    }
    ASSERT_EQ(GLES_V2_NextFrame(wall_, 1000), FrameKind::Full);
    GLES_V2_Render(wall_, 0);
    ASSERT_EQ(GLES_V2_NextFrame(wall_, 1001), FrameKind::None);
    const std::vector<uint8_t> before = Read();

    std::vector<uint8_t> changed;
    ShowPicture(wall_, 2, 250, 250, 250, &changed);
    ASSERT_EQ(GLES_V2_NextFrame(wall_, 1002), FrameKind::Pictures);
    GLES_V2_RenderChanged(wall_);
    const std::vector<uint8_t> partial = Read();
    GLES_V2_Render(wall_, 0);
    const std::vector<uint8_t> full = Read();

    ASSERT_EQ(partial.size(), full.size());
    EXPECT_TRUE(partial == full) << "the changed cells drawn alone differ from a full frame";
    CellRect cell{};
    ASSERT_TRUE(SplitCellRect(wall_->mSplit, 2, 96, 64, &cell));
    int inside = 0, outside = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 96; ++x) {
            const size_t i = (size_t(y) * 96 + x) * 4;
            const bool differs = std::memcmp(&partial[i], &before[i], 4) != 0;
            const bool inCell = x >= cell.x && x < cell.x + cell.w && y >= cell.y && y < cell.y + cell.h;
            (inCell ? inside : outside) += differs ? 1 : 0;
        }
    }
    EXPECT_GT(inside, cell.w * cell.h / 4) << "the new picture shows in its cell";
    EXPECT_EQ(outside, 0) << "the other cells keep their pictures";
}
