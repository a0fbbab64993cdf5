// Mouse input on the wall: the hit test of a press, the cell-relative point and cell
// size each window manager receives, the selection, and the wheel's lock.
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Wall.h"
#include "engine/GLES_V2_Input.h"
#include "engine/GLES_V2_Windows.h"
#include "render/window/ParametricManagerV2.h"
#include "support/GlTestContext.h"

#include <vector>

namespace {

// A 400 x 300 view in the 2 x 2 layout: units 33 x 25, cells 198 x 150 at x 0 and 198,
// y 0 and 150; the strip x 397..399 is no cell.
//
// One wall serves the suite (64 managers with their threads are most of a test's time).
// Each test starts from the state a new wall has: SetUp puts back what the tests change
// (split, selection, page, install modes, each window's mode, view and animations) and
// then checks it against what the wall showed when it was new, so a test that leaves
// something behind that SetUp does not put back fails the next one instead of passing
// on a used wall.
class WallInputTest : public ::testing::Test {
protected:
    struct WindowState {
        int mode;
        bool selected;
        int view;
        vec3 rotate, scale;
    };

    static void SetUpTestSuite()
    {
        gl_ = new GlTestContext(400, 300);
        if (!gl_->ok()) {
            return;
        }
        wall_ = GLES_V2_CreateContext(400, 300, 0, 0, nullptr, nullptr);
        fresh_ = new std::vector<WindowState>(Windows());
        freshSplit_ = wall_->mSplit;
        freshPage_ = wall_->mPage;
        freshSelected_ = wall_->mSelected;
    }
    static void TearDownTestSuite()
    {
        if (wall_) {
            GLES_V2_DestroyContext(wall_);
        }
        delete fresh_;
        delete gl_;
        wall_ = nullptr;
        fresh_ = nullptr;
        gl_ = nullptr;
    }
    static std::vector<WindowState> Windows()
    {
        std::vector<WindowState> windows;
        for (ParametricManagerV2* w : wall_->mWindows) {
            windows.push_back(WindowState{w->GetMode(), w->IsWindowSelected(), w->GetSelectedViewIndex(),
                                          w->GetRotate(false, 0), w->GetScale(false, 0)});
        }
        return windows;
    }

    void SetUp() override
    {
        if (!gl_->ok()) {
            GTEST_SKIP() << "no offscreen GL: " << gl_->error();
        }
        GLES_V2_MouseUp(wall_, 398, 10, 0);  // a press a test left down ends over no cell
        wall_->mSplit = freshSplit_;
        GLES_V2_SetSelected(wall_, freshSelected_);
        wall_->mPage = freshPage_;
        for (int i = 0; i < kWallWindowCount; ++i) {
            GLES_V2_StopAllAnimations(wall_, i);
            GLES_V2_SwitchMode(wall_, (*fresh_)[i].mode, i, 0);
            Window(i)->ResetTransform();
            wall_->mInstallMode[i] = -1;
        }
        ASSERT_EQ(wall_->mSplit, 1);
        ASSERT_EQ(wall_->mSelected, freshSelected_);
        ASSERT_EQ(wall_->mPage, freshPage_);
        const std::vector<WindowState> now = Windows();
        for (int i = 0; i < kWallWindowCount; ++i) {
            const WindowState& a = now[i];
            const WindowState& b = (*fresh_)[i];
            ASSERT_EQ(a.mode, b.mode) << "window " << i;
            ASSERT_EQ(a.selected, b.selected) << "window " << i;
            ASSERT_EQ(a.view, b.view) << "window " << i;
            ASSERT_EQ(a.rotate, b.rotate) << "window " << i;
            ASSERT_EQ(a.scale, b.scale) << "window " << i;
        }
    }
    int Press(int x, int y)
    {
        int window = 99;
        GLES_V2_MouseDown(wall_, x, y, &window);
        EXPECT_EQ(window, wall_->mIndex);
        return window;
    }
    ParametricManagerV2* Window(int i) { return wall_->mWindows[i]; }
    bool LockIsFree()
    {
        if (!wall_->mMutex.try_lock()) {
            return false;
        }
        wall_->mMutex.unlock();
        return true;
    }

    static GlTestContext* gl_;
    static GLES_V2_Context* wall_;
    static std::vector<WindowState>* fresh_;
    static int freshSplit_, freshPage_, freshSelected_;
};

GlTestContext* WallInputTest::gl_ = nullptr;
GLES_V2_Context* WallInputTest::wall_ = nullptr;
std::vector<WallInputTest::WindowState>* WallInputTest::fresh_ = nullptr;
int WallInputTest::freshSplit_ = 0;
int WallInputTest::freshPage_ = 0;
int WallInputTest::freshSelected_ = 0;

struct PressRow {
    int layout;
    int x, y;
    int window;  // -1: over no cell
    int cellW, cellH;
};

TEST_F(WallInputTest, PressSelectsTheWindowUnderThePointAndGivesItItsCell)
{
    // Edges belong to both neighbours: the earlier cell wins. Layout 1: 2 x 2 cells of
    // 198 x 150; layout 2: one 264 x 200 cell and five of 132 x 100; layout 12: 8 x 8
    // cells of 50 x 37 covering 400 x 296.
    const PressRow rows[] = {
        {1, 10, 10, 0, 198, 150},   {1, 198, 10, 0, 198, 150},  {1, 199, 10, 1, 198, 150},
        {1, 10, 150, 0, 198, 150},  {1, 10, 151, 2, 198, 150},  {1, 396, 299, 3, 198, 150},
        {2, 264, 50, 0, 264, 200},  {2, 265, 100, 1, 132, 100}, {2, 265, 101, 2, 132, 100},
        {2, 132, 250, 3, 132, 100}, {2, 396, 299, 5, 132, 100},
        {12, 50, 37, 0, 50, 37},    {12, 51, 38, 9, 50, 37},    {12, 399, 295, 63, 50, 37},
    };
    for (const PressRow& r : rows) {
        wall_->mSplit = r.layout;
        EXPECT_EQ(Press(r.x, r.y), r.window) << "layout " << r.layout << " at " << r.x << "," << r.y;
        EXPECT_EQ(wall_->mSelected, r.window);
        for (int i = 0; i < kWallWindowCount; ++i) {
            ASSERT_EQ(Window(i)->IsWindowSelected(), i == r.window) << "window " << i;
        }
        EXPECT_EQ(Window(r.window)->WindowWidth(), r.cellW);
        EXPECT_EQ(Window(r.window)->WindowHeight(), r.cellH);
        GLES_V2_MouseUp(wall_, r.x, r.y, 0);
    }
}

TEST_F(WallInputTest, PressOffEveryCellOfALayoutHitsNoWindow)
{
    const PressRow rows[] = {{1, 398, 10, -1, 0, 0}, {2, 398, 10, -1, 0, 0}, {12, 10, 298, -1, 0, 0}};
    for (const PressRow& r : rows) {
        wall_->mSplit = r.layout;
        EXPECT_EQ(Press(r.x, r.y), -1) << "layout " << r.layout;
        EXPECT_EQ(wall_->mSelected, 0);
    }
}

// The manager gets the point in its own cell: a press at page (248, 50) is cell point
// (50, 50) of window 1, the top-left view of mode 5, which becomes the cruise index.
TEST_F(WallInputTest, PressIsRelativeToTheCellAndSetsTheCruiseIndex)
{
    GLES_V2_SwitchMode(wall_, 5, 1, 0);
    EXPECT_EQ(Press(198 + 50, 50), 1);
    EXPECT_EQ(Window(1)->GetSelectedViewIndex(), 2);
    EXPECT_EQ(GLES_V2_GetCuriseIndex(wall_), 2);
    EXPECT_EQ(GLES_V2_GetSelectedView(wall_, 1), 2);
    GLES_V2_MouseUp(wall_, 198 + 50, 50, 0);
    EXPECT_EQ(Press(198 + 150, 140), 1);  // cell (150, 140): bottom right
    EXPECT_EQ(GLES_V2_GetCuriseIndex(wall_), 1);
}

// Over no cell: mIndex -1, the selection stays, and the moves and the release that
// follow reach no window.
TEST_F(WallInputTest, PressOutsideEveryCellLeavesTheSelection)
{
    GLES_V2_SwitchMode(wall_, 1, 1, 0);
    EXPECT_EQ(Press(300, 75), 1);
    GLES_V2_MouseUp(wall_, 300, 75, 0);
    EXPECT_EQ(Press(398, 75), -1);
    EXPECT_EQ(wall_->mSelected, 1);
    EXPECT_TRUE(Window(1)->IsWindowSelected());
    GLES_V2_MouseMove(wall_, 398, 290, 0);
    GLES_V2_MouseUp(wall_, 398, 290, 0);
    EXPECT_EQ(Window(1)->GetRotate(false, 0), vec3(0, 0, 0));
}

// The window's own install mode wins over the page's: ceiling (0) holds the tilt at 70,
// where a wall mount (2) would hold it at 10.
TEST_F(WallInputTest, DragUsesTheWindowsInstallModeBeforeThePagesValue)
{
    GLES_V2_SwitchMode(wall_, 1, 2, 0);
    GLES_V2_SetInstallMode(wall_, 0, 2);
    EXPECT_EQ(Press(100, 160), 2);
    GLES_V2_MouseMove(wall_, 100, 460, 2);
    EXPECT_FLOAT_EQ(Window(2)->GetRotate(false, 0).x, 70.0f);
    GLES_V2_MouseUp(wall_, 100, 460, 2);

    // Without one of its own the window takes the page's.
    GLES_V2_SwitchMode(wall_, 1, 3, 0);
    ASSERT_EQ(wall_->mInstallMode[3], -1);
    EXPECT_EQ(Press(300, 160), 3);
    GLES_V2_MouseMove(wall_, 300, 460, 2);
    EXPECT_FLOAT_EQ(Window(3)->GetRotate(false, 0).x, 10.0f);
    GLES_V2_MouseUp(wall_, 300, 460, 2);
}

TEST_F(WallInputTest, WheelZoomsTheWindowUnderThePointAndLeavesTheLockFree)
{
    GLES_V2_MouseWheel(wall_, 1, 398, 10);  // over no window
    EXPECT_TRUE(LockIsFree());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Window(i)->GetScale(false, 0), vec3(1, 1, 1)) << "window " << i;
    }
    GLES_V2_MouseWheel(wall_, 1, 250, 200);
    EXPECT_TRUE(LockIsFree());
    EXPECT_FLOAT_EQ(Window(3)->GetScale(false, 0).x, 1.1f);
    EXPECT_EQ(Window(3)->WindowWidth(), 198);
    EXPECT_EQ(Window(0)->GetScale(false, 0), vec3(1, 1, 1));
}

// The maximised view: every point is the selected window, whose cell is the view.
TEST_F(WallInputTest, MaximisedViewPressesTheSelectedWindow)
{
    EXPECT_EQ(Press(300, 200), 3);
    GLES_V2_MouseUp(wall_, 300, 200, 0);
    wall_->mSplit = 0;
    EXPECT_EQ(Press(10, 10), 3);
    EXPECT_EQ(Window(3)->WindowWidth(), 396);
    EXPECT_EQ(Window(3)->WindowHeight(), 300);
}

TEST_F(WallInputTest, SetSelectedMovesTheMarkAndTurnsToItsPage)
{
    const int queued = wall_->mDrawQueue.Count();
    GLES_V2_SetSelected(wall_, 9);
    EXPECT_EQ(wall_->mSelected, 9);
    EXPECT_EQ(wall_->mPage, 2);
    EXPECT_TRUE(Window(9)->IsWindowSelected());
    EXPECT_FALSE(Window(0)->IsWindowSelected());
    EXPECT_EQ(wall_->mDrawQueue.Count(), queued + 1);
    EXPECT_TRUE(LockIsFree());
    GLES_V2_SetSelected(wall_, 64);
    GLES_V2_SetSelected(wall_, -1);
    EXPECT_EQ(wall_->mSelected, 9);
    // Maximised, the page stays for when the split comes back.
    wall_->mSplit = 0;
    GLES_V2_SetSelected(wall_, 40);
    EXPECT_EQ(wall_->mSelected, 40);
    EXPECT_EQ(wall_->mPage, 2);
    EXPECT_EQ(GLES_V2_GetSelectedView(wall_, 64), 0);
}

TEST(WallInputNull, NullContextDoesNothing)
{
    int window = 5;
    GLES_V2_MouseDown(nullptr, 1, 1, &window);
    EXPECT_EQ(window, 5);
    GLES_V2_MouseMove(nullptr, 1, 1, 0);
    GLES_V2_MouseUp(nullptr, 1, 1, 0);
    GLES_V2_MouseWheel(nullptr, 1, 1, 1);
    GLES_V2_SetSelected(nullptr, 1);
    EXPECT_EQ(GLES_V2_GetSelectedView(nullptr, 1), 0);
}

}  // namespace
