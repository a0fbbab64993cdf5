// What the screen shows after the wall changes its layout, page or maximised window
// while pictures stream in: every frame the render loop draws over the kept back buffer
// looks like a frame that draws every cell of the layout the page last asked for.
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Wall.h"
#include "engine/GLES_V2_IdleFrame.h"
#include "engine/GLES_V2_Render.h"
#include "engine/GLES_V2_Windows.h"
#include "support/GlTestContext.h"
#include "support/WallPictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kRedrawViewW = 128, kRedrawViewH = 96;
constexpr uint8_t kGreen[3] = {30, 200, 30};

class WallRedrawTest : public GlTest {
protected:
    int ViewWidth() const override { return kRedrawViewW; }
    int ViewHeight() const override { return kRedrawViewH; }
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        wall_ = GLES_V2_CreateContext(kRedrawViewW, kRedrawViewH, 0, 0, nullptr, nullptr);
        wall_->mPreservedBackBuffer = true;
        // One camera in window 0; the others stay empty.
        Stream();
        Frames(2);
    }
    void TearDown() override
    {
        GLES_V2_DestroyContext(wall_);
        GlTest::TearDown();
    }
    // A new picture of the camera reaches window 0, as one does before nearly every frame.
    void Stream() { ShowPicture(wall_, 0, kGreen[0], kGreen[1], kGreen[2], &picture_); }
    // A page message as the instance handles one: it marks the wall.
    void PageMessage(void (*command)(GLES_V2_Context*))
    {
        GLES_V2_MarkFullRedraw(wall_);
        command(wall_);
    }
    // n turns of the render loop, each after a new picture.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            Stream();
            GLES_V2_DrawFrame(wall_, now_ += 16);
        }
    }
    // The screen equals a frame that draws every cell of the current layout.
    void ExpectScreenIsTheLayout(const std::string& what)
    {
        const std::vector<uint8_t> shown = Read();
        GLES_V2_Render(wall_, 0);
        const std::vector<uint8_t> full = Read();
        if (shown != full) {
            WritePng(::testing::TempDir() + "wall-redraw-shown.png", shown, kRedrawViewW, kRedrawViewH);
        }
        EXPECT_TRUE(shown == full) << what << ": the screen keeps pixels of an earlier layout";
    }
    bool CellIsTheCamera(const std::vector<uint8_t>& frame, int k)
    {
        const MeanColour cell = CellColour(wall_, frame, k, 4);
        return ColourDistance(cell, MeanColour{double(kGreen[0]), double(kGreen[1]), double(kGreen[2])}) < 20;
    }

    GLES_V2_Context* wall_ = nullptr;
    std::vector<uint8_t> picture_;
    int32_t now_ = 1000;
};

}  // namespace

// Ten maximise toggles, some rounds with a second toggle before the wall draws a frame
// (two page messages handled between two frames): after each round the screen shows
// what the page's events announced, the maximised camera or the four-window wall.
TEST_F(WallRedrawTest, MaximiseAndRestoreShowTheAnnouncedLayout)
{
    ASSERT_NE(wall_, nullptr);
    bool maximised = false;  // what the "OnMaxEvent" events have said last
    for (int round = 0; round < 10; ++round) {
        const int toggles = round % 3 == 1 ? 2 : 1;
        for (int t = 0; t < toggles; ++t) {
            PageMessage([](GLES_V2_Context* wall) { GLES_V2_SwitchScreen(wall); });
            maximised = !maximised;
        }
        Frames(3);
        const std::string what = "round " + std::to_string(round) + (maximised ? " maximised" : " restored");
        ASSERT_EQ(wall_->mSplit, maximised ? 0 : 1) << what;
        const std::vector<uint8_t> shown = Read();
        EXPECT_EQ(CellIsTheCamera(shown, 0), true) << what;
        if (!maximised) {
            for (int k = 1; k < 4; ++k) {
                EXPECT_FALSE(CellIsTheCamera(shown, k)) << what << ": empty cell " << k << " shows the camera";
            }
        }
        ExpectScreenIsTheLayout(what);
    }
}

// A layout of sixteen windows asked for while the camera streams into the four-window wall.
TEST_F(WallRedrawTest, ALayoutChangeRedrawsEveryCell)
{
    ASSERT_NE(wall_, nullptr);
    PageMessage([](GLES_V2_Context* wall) { GLES_V2_SetSplitMode(wall, 6, 0); });
    Frames(3);
    ASSERT_EQ(wall_->mSplit, 6);
    const std::vector<uint8_t> shown = Read();
    EXPECT_TRUE(CellIsTheCamera(shown, 0));
    for (int k : {1, 4, 5}) {
        EXPECT_FALSE(CellIsTheCamera(shown, k)) << "cell " << k << " keeps the old, larger camera picture";
    }
    ExpectScreenIsTheLayout("sixteen windows");
}

// The next page, set at once and turned, while window 0 of the first page streams.
TEST_F(WallRedrawTest, APageChangeRedrawsEveryCell)
{
    ASSERT_NE(wall_, nullptr);
    GLES_V2_SwitchPage(wall_, 1, 0);
    Frames(2);
    ASSERT_EQ(wall_->mPage, 1);
    EXPECT_FALSE(CellIsTheCamera(Read(), 0)) << "page 1 shows window 4, not the camera";
    ExpectScreenIsTheLayout("page 1 at once");

    GLES_V2_SwitchPage(wall_, 0, 1);
    Frames(40);  // 36 frames of the turn, then pictures only
    ASSERT_EQ(wall_->mPage, 0);
    EXPECT_TRUE(CellIsTheCamera(Read(), 0));
    ExpectScreenIsTheLayout("page 0 after the turn");
}
