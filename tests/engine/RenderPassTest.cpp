#include "engine/GLES_V2_ConnectionEvents.h"
#include "engine/GLES_V2_ConnectorManager.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Wall.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_IdleFrame.h"
#include "engine/GLES_V2_Motion.h"
#include "engine/GLES_V2_Render.h"
#include "engine/GLES_V2_Windows.h"
#include "engine/GlesCommand.h"
#include "engine/SplitLayout.h"
#include "Network/tables/ConnectManager2.h"
#include "render/window/ParametricManagerV2.h"
#include "support/GlTestContext.h"
#include "support/WallPictures.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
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

// Waits (up to 10 s) until the window's animation thread has changed its picture again.
static bool WaitForTick(ParametricManagerV2* window)
{
    const uint32_t before = window->ChangeCount();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (window->ChangeCount() == before) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Whether the render loop's frame at nowMs draws or swaps anything.
static bool Drawn(GLES_V2_Context* wall, int32_t nowMs)
{
    return GLES_V2_DrawFrame(wall, nowMs) != FrameKind::None;
}

TEST_F(RenderPassTest, IdleWallDrawsOnlyWhenSomethingCanHaveChanged)
{
    ASSERT_NE(wall_, nullptr);
    int32_t t = 1000;
    EXPECT_TRUE(Drawn(wall_, t)) << "the first frame";
    EXPECT_FALSE(Drawn(wall_, ++t)) << "nothing new";
    GLES_V2_MarkFullRedraw(wall_);  // a message, input or view change
    EXPECT_TRUE(Drawn(wall_, ++t));
    EXPECT_FALSE(Drawn(wall_, ++t));

    GLES_V2_RequestDraw(wall_, 0);
    GLES_V2_ProcessDrawQueueWith(wall_, &RunNothing, nullptr);
    const int32_t drawn = ++t;
    EXPECT_TRUE(Drawn(wall_, drawn)) << "a draw command ran";
    GLES_V2_ProcessDrawQueueWith(wall_, &RunNothing, nullptr);
    EXPECT_FALSE(Drawn(wall_, ++t)) << "an empty drain is nothing new";

    EXPECT_FALSE(Drawn(wall_, drawn + kIdleRedrawMs - 1));
    t = drawn + kIdleRedrawMs;
    EXPECT_TRUE(Drawn(wall_, t)) << "an idle wall still swaps now and then";

    // Window 5 is not on the four-window page: its spin is nothing to draw.
    wall_->mWindows[5]->StartLoadingAnimation(0);
    ASSERT_TRUE(WaitForTick(wall_->mWindows[5]));
    EXPECT_FALSE(Drawn(wall_, ++t)) << "a spin off the page";
    wall_->mWindows[5]->StopLoadingAnimation(0);

    ParametricManagerV2* window = wall_->mWindows[1];
    window->StartLoadingAnimation(0);
    EXPECT_TRUE(Drawn(wall_, ++t)) << "a loading spin starts";
    ASSERT_TRUE(WaitForTick(window));
    EXPECT_TRUE(Drawn(wall_, ++t)) << "a loading spin turns";
    window->StopLoadingAnimation(0);
    EXPECT_TRUE(Drawn(wall_, ++t)) << "the frame after it stopped shows it gone";
    EXPECT_FALSE(Drawn(wall_, ++t));

    // Tracking motion in a window that has no pictures changes nothing on the screen.
    GLES_V2_StartMotionTracking(wall_, 2);
    EXPECT_FALSE(Drawn(wall_, ++t)) << "a tracking window without pictures";

    GLES_V2_SwitchPage(wall_, 1, 1);
    EXPECT_TRUE(Drawn(wall_, ++t)) << "a page turn runs";

    GLES_V2_MarkFullRedraw(nullptr);
    EXPECT_FALSE(Drawn(nullptr, t));
}


// A frame that only changes of shown windows call for draws only their cells when the
// back buffer is kept; anything else draws them all.
TEST_F(RenderPassTest, ChangesOfWindowsMakeAFrameOfTheirCells)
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
    EXPECT_EQ(frame(t + kIdleRedrawMs), FrameKind::Full) << "a buffer that is not kept is drawn to be swapped";

    wall_->mPreservedBackBuffer = true;
    t += kIdleRedrawMs;
    ShowPicture(wall_, 1, 10, 20, 30, &picture);
    EXPECT_EQ(frame(++t), FrameKind::Cells);
    ShowPicture(wall_, 1, 10, 20, 30, &picture);
    EXPECT_EQ(frame(++t, true), FrameKind::Full) << "with a message, input or view change";
    ShowPicture(wall_, 1, 10, 20, 30, &picture);
    GLES_V2_RequestDraw(wall_, 0);
    GLES_V2_ProcessDrawQueueWith(wall_, &RunNothing, nullptr);
    EXPECT_EQ(frame(++t), FrameKind::Full) << "with a command for the whole wall";
    GLES_V2_StartLoadingAnimation(wall_, 3);
    GLES_V2_ProcessDrawQueueWith(wall_, &RunNothing, nullptr);
    EXPECT_EQ(frame(++t), FrameKind::Cells) << "with a command for one window";
    const int32_t last = t;
    ShowPicture(wall_, 1, 10, 20, 30, &picture);
    EXPECT_EQ(frame(last + kIdleRedrawMs), FrameKind::Cells) << "streaming never needs a full frame";
    EXPECT_EQ(frame(last + kIdleRedrawMs + 1), FrameKind::None);
    EXPECT_EQ(frame(last + 2 * kIdleRedrawMs + 1), FrameKind::Present) << "idle: the kept buffer is swapped";
    EXPECT_EQ(frame(last + 2 * kIdleRedrawMs + 2), FrameKind::None);

    // A split applied at the end of a frame: the buffer still shows the old layout.
    t = last + 2 * kIdleRedrawMs + 2;
    wall_->mPendingSplit = 6;
    wall_->mSplitTransition = 0.0f;
    EXPECT_EQ(frame(++t), FrameKind::Full) << "the split change runs";
    ASSERT_EQ(wall_->mSplit, 6);
    ShowPicture(wall_, 1, 10, 20, 30, &picture);
    EXPECT_EQ(frame(++t), FrameKind::Full) << "the first frame of the new layout";
    ShowPicture(wall_, 1, 10, 20, 30, &picture);
    EXPECT_EQ(frame(++t), FrameKind::Cells);

    wall_->mWindows[2]->StartLoadingAnimation(0);
    ShowPicture(wall_, 1, 10, 20, 30, &picture);
    EXPECT_EQ(frame(++t), FrameKind::Cells) << "a window moves beside one with a picture";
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
    ASSERT_EQ(GLES_V2_NextFrame(wall_, 1002), FrameKind::Cells);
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

namespace {

// A 64 x 64 picture of stripes and a gradient, so that a view's turn shows, shown as
// ShowPicture shows its own; shift moves the stripes.
void ShowPattern(GLES_V2_Context* wall, int window, int shift, std::vector<uint8_t>* rgba)
{
    constexpr int kSide = 64;
    rgba->assign(size_t(kSide) * kSide * 4, 255);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &(*rgba)[(size_t(y) * kSide + x) * 4];
            p[0] = ((x + shift) / 8) % 2 ? 230 : 20;
            p[1] = static_cast<uint8_t>(y * 4);
            p[2] = static_cast<uint8_t>(255 - x * 4);
        }
    }
    ShowRgbaPicture(wall, window, kSide, kSide, rgba->data());
}

class WallChangesTest : public GlTest {
protected:
    int ViewWidth() const override { return 96; }
    int ViewHeight() const override { return 64; }
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        manager_ = GLES_V2_CreateConnectorManager(nullptr, &callbacks_);
        wall_ = GLES_V2_CreateContext(96, 64, 0, 0, manager_, nullptr);
        wall_->mPreservedBackBuffer = true;
    }
    void TearDown() override
    {
        if (manager_) {
            GLES_V2_DestroyConnectorManager(manager_);
        }
        GLES_V2_DestroyContext(wall_);
        GlTest::TearDown();
    }
    // The render loop's frame.
    FrameKind Frame() { return GLES_V2_DrawFrame(wall_, t_ += 1); }
    // Waits until no window ticks any more, then runs frames until one has nothing to
    // draw. False after 20 s.
    bool Settle()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            bool still = true;
            for (ParametricManagerV2* wm : wall_->mWindows) {
                if (wm && (wm->AnimationCount() > 0 || wm->TransitionActive() || wm->LoadingSpinOn() ||
                           !wm->AnimationThreadAsleep())) {
                    still = false;
                }
            }
            if (still) {
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int i = 0; i < 100; ++i) {
            if (Frame() == FrameKind::None) {
                return true;
            }
        }
        return false;
    }
    GLES_V2_ConnectorCallbacks callbacks_{};
    GLES_V2_ConnectorManager* manager_ = nullptr;
    GLES_V2_Context* wall_ = nullptr;
    int32_t t_ = 1000;  // frames 1 ms apart: the idle swap never comes
};

}  // namespace

// Every producer of a change to what the wall shows (GLES_V2_IdleFrame.h lists them),
// each through its own entry: the next frame draws, and once the wall is still again the
// screen is what a frame drawing every cell shows, so no change went without its mark.
// The changes that show on a 96 x 64 wall also leave it other than it was before them.
TEST_F(WallChangesTest, EveryChangeShowsOnTheNextFrame)
{
    ASSERT_NE(wall_, nullptr);
    std::vector<uint8_t> pictures[4];
    GLES_V2_SwitchMode(wall_, 8, 1, 0);  // a fisheye view, whose turns show
    wall_->mWindows[1]->SetLensParameters(32, 32, 32, 0, 0, 0, 0);
    GLES_V2_MarkFullRedraw(wall_);        // as the message that switched it does
    ShowPattern(wall_, 1, 0, &pictures[0]);
    ShowPattern(wall_, 2, 0, &pictures[1]);
    ASSERT_EQ(Frame(), FrameKind::Full);
    ASSERT_TRUE(Settle());

    const auto turnView = [&] {
        GlesCommand* record = NewGlesCommand(GLES_COMMAND_VIEWANGLE, 1);
        record->x = 20;
        record->width = 48;
        record->y = 28;
        record->height = 32;
        record->optionA = 1;  // aim there
        GLES_V2_AppendDrawCommand(wall_, record);
        GLES_V2_ProcessDrawQueue(wall_);
    };
    const auto queueForWindow = [&](int32_t command, int window) {
        GLES_V2_AppendDrawCommand(wall_, NewGlesCommand(command, window));
        GLES_V2_ProcessDrawQueue(wall_);
    };
    ConnectionHandle shownInWindow2;  // the status sink acts only for a connection opened in a window
    shownInWindow2.windowBound.store(1);
    const struct {
        const char* producer;
        std::function<void()> change;
        bool shows;   // the change shows on this small wall
        bool still;   // the wall is still afterwards (a spin turns on)
    } rows[] = {
        {"a picture", [&] { ShowPattern(wall_, 2, 5, &pictures[2]); }, true, true},
        {"a picture in a fisheye view", [&] { ShowPattern(wall_, 1, 3, &pictures[3]); }, true, true},
        {"a view-angle command and the requests it leaves", turnView, true, true},
        {"a motion report turning a view", [&] { OnMotionTracking(35, 23, 45, 33, 50, 50, -1, 1, wall_, false); },
         true, true},
        {"a loading spin starting by command", [&] { GLES_V2_StartLoadingAnimation(wall_, 2); GLES_V2_ProcessDrawQueue(wall_); },
         false, false},
        {"the spin turning", [&] { ASSERT_TRUE(WaitForTick(wall_->mWindows[2])); }, false, false},
        {"the picture sink stopping the spin",
         [&] { std::thread([&] { wall_->mWindows[2]->StopLoadingAnimation(2); }).join(); }, true, true},
        {"a mode switch by command, morphing", [&] { queueForWindow(GLES_COMMAND_SWITCHMODE, 1); }, true, true},
        {"the frame-time sink's text", [&] { GLES_V2_OnFrameTime(nullptr, "2024-01-01 00:00:00", 20, 1, manager_); GLES_V2_ProcessDrawQueue(wall_); },
         false, true},
        {"the frame-time sink hiding the overlay", [&] { GLES_V2_OnFrameTime(nullptr, nullptr, 0, 1, manager_); },
         false, true},
        {"the lens sink's install mode", [&] { GLES_V2_OnFishEyeType(nullptr, 1, 1, manager_); }, false, true},
        {"the status sink dropping the texture", [&] { GLES_V2_OnStatus(nullptr, manager_, 9, 0, 2, &shownInWindow2); },
         true, true},
        {"a command for the whole wall", [&] { queueForWindow(GLES_COMMAND_RESIZE, 3); }, false, true},
    };
    for (const auto& row : rows) {
        const std::vector<uint8_t> before = Read();
        row.change();
        EXPECT_NE(Frame(), FrameKind::None) << row.producer << ": the next frame draws";
        if (!row.still) {
            continue;
        }
        ASSERT_TRUE(Settle()) << row.producer;
        const std::vector<uint8_t> shown = Read();
        if (row.shows) {
            EXPECT_FALSE(shown == before) << row.producer << ": it shows";
        }
        GLES_V2_Render(wall_, 0);
        EXPECT_TRUE(shown == Read()) << row.producer << ": the screen is what a full frame shows";
    }
}
