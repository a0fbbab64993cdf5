// Motion tracking on the wall: the drain's feed of every third picture, the report
// callback turning a window's view toward the box, the slots a view mode can show and
// the clean-up of "stopmotiontracking".
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Wall.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_Motion.h"
#include "engine/GLES_V2_Windows.h"
#include "render/motion/GPUMotionTracking.h"
#include "render/window/ParametricManagerV2.h"
#include "support/GlTestContext.h"
#include "support/MotionPictures.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kSize = 300;  // the wall, and every window's viewport after set-up

struct Reports {
    std::vector<int> channels;
    static int Callback(float, float, float, float, float, float, int, int channel, void* user, bool lost)
    {
        static_cast<Reports*>(user)->channels.push_back(channel);
        return lost ? -1 : 1;
    }
};

// Difference between two angles in degrees, in -180..180.
float AngleDelta(float a, float b)
{
    float d = std::fmod(a - b, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}

class WallMotionTest : public GlTest {
protected:
    int ViewWidth() const override { return kSize; }
    int ViewHeight() const override { return kSize; }
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        wall_ = GLES_V2_CreateContext(kSize, kSize, 0, 0, nullptr, nullptr);
        ASSERT_NE(wall_->mTracker, nullptr);
        ASSERT_TRUE(wall_->mTracker->IsGPUMode());
        ASSERT_NE(wall_->mTracker->Detector(0), nullptr);  // the framebuffer was made at set-up
    }
    void TearDown() override
    {
        if (wall_) {
            GLES_V2_DestroyContext(wall_);
        }
        GlTest::TearDown();
    }
    // One picture as the drain hands it on, then the next turn of the loop, which
    // tracks the map its pass drew.
    void Feed(int window, const std::vector<uint8_t>& picture)
    {
        GLES_V2_TrackPicture(wall_, window, 100, 100, picture.data());
        GLES_V2_TrackDrawnMaps(wall_);
    }
    // Three still pictures, then the block: the first and the fourth are tracked.
    void ShowBlock(int window, const GridRect& block)
    {
        const auto blank = GridBlankPicture(100, 100);
        Feed(window, blank);
        Feed(window, blank);
        Feed(window, blank);
        Feed(window, GridBlockPicture(100, 100, block));
    }
    ParametricManagerV2* Window(int i) { return wall_->mWindows[i]; }
    int UsedSlots(int window)
    {
        int n = 0;
        for (int s = 0; s < kTrackSlotCount; ++s) {
            n += wall_->mTrackSlots[window][s];
        }
        return n;
    }

    GLES_V2_Context* wall_ = nullptr;
};

}  // namespace

// With tracking on, the tracker sees pictures 0, 3, 6...: a block that moves at every
// picture is reported only at the fourth and the seventh, once the loop has turned. Off,
// nothing is tracked; windows past the tracker's 16 channels are never tracked. Every
// picture is counted.
TEST_F(WallMotionTest, EveryThirdPictureOfATrackingWindowIsTracked)
{
    Reports reports;
    wall_->mTracker->SetReportCallback(&Reports::Callback, &reports);
    GLES_V2_StartMotionTracking(wall_, 2);
    GLES_V2_StartMotionTracking(wall_, 20);
    size_t reported = 0;
    for (int window : {2, 5, 20}) {
        std::vector<int> reportedAt;  // the pictures after which reports came
        Feed(window, GridBlankPicture(100, 100));
        for (int k = 1; k < 7; ++k) {
            const int x = 10 + 4 * k;
            const std::vector<uint8_t> picture = GridBlockPicture(100, 100, GridRect{x, 20, x + 5, 25});
            GLES_V2_TrackPicture(wall_, window, 100, 100, picture.data());
            EXPECT_EQ(reports.channels.size(), reported) << "reported before the loop turned";
            GLES_V2_TrackDrawnMaps(wall_);
            if (reports.channels.size() > reported) {
                reportedAt.push_back(k);
                reported = reports.channels.size();
            }
        }
        EXPECT_EQ(reportedAt, (window == 2 ? std::vector<int>{3, 6} : std::vector<int>{})) << window;
        EXPECT_EQ(wall_->mFrameCounters[window], 7) << window;
    }
    for (int channel : reports.channels) {
        EXPECT_EQ(channel, 2);
    }
    EXPECT_EQ(wall_->mTrackerPasses, 3) << "window 2's pictures 0, 3 and 6";
    EXPECT_GT(wall_->mTrackerCpuSeconds, 0.0);
}

// A box turns the slot's view toward its aim point: right of the overview's centre the
// pan is -90 degrees, left of it +90 (the pan is the azimuth less 90). The slot stays
// used. The tracker's box is the block's middle +-5 cells.
TEST_F(WallMotionTest, AFoundBoxTurnsTheWindowsView)
{
    const struct {
        int window;
        GridRect block;
        float pan;
    } rows[] = {
        {0, {38, 26, 43, 31}, -90.0f},  // box 35..45 x 23..33: aim (135, 102) of 300 x 300, overview centre (100, 100)
        {1, {6, 26, 11, 31}, 90.0f},    // box 3..13: aim (39, 102)
    };
    for (const auto& row : rows) {
        GLES_V2_SwitchMode(wall_, 8, row.window, 0);
        GLES_V2_SetInstallMode(wall_, 0, row.window);
        GLES_V2_StartMotionTracking(wall_, row.window);
        const vec3 before = Window(row.window)->GetRotate(false, 0);
        ShowBlock(row.window, row.block);
        EXPECT_EQ(wall_->mTrackSlots[row.window][0], 1) << row.window;
        EXPECT_EQ(wall_->mTracker->Boxes(row.window).size(), 1u);
        // The turn is animated; tick the window until the animation is over.
        for (int i = 0; i < 60 && Window(row.window)->AnimationCount() > 0; ++i) {
            Window(row.window)->RunAnimationTick();
        }
        EXPECT_EQ(Window(row.window)->AnimationCount(), 0);
        const vec3 after = Window(row.window)->GetRotate(false, 0);
        EXPECT_NEAR(AngleDelta(after.z, row.pan), 0.0f, 10.0f) << row.window << " from " << before.z;
        EXPECT_GT(std::fabs(AngleDelta(after.z, before.z)) + std::fabs(after.x - before.x), 1.0f);
        EXPECT_EQ(Window(row.window)->GetScale(false, 0).x, 1.0f);
    }
}

// "stopmotiontracking": the flag goes off at once and command 19 is queued; when the
// drain runs it, the window's boxes and slots are gone and later pictures are not
// tracked.
TEST_F(WallMotionTest, StopClearsTheWindowsTracking)
{
    GLES_V2_SwitchMode(wall_, 8, 0, 0);
    GLES_V2_SetInstallMode(wall_, 0, 0);
    GLES_V2_StartMotionTracking(wall_, 0);
    ShowBlock(0, GridRect{22, 31, 27, 36});
    ASSERT_EQ(UsedSlots(0), 1);

    GLES_V2_StopMotionTracking(wall_, 0);
    EXPECT_EQ(wall_->mMotionFlags[0].load(), 0);
    {
        const int n = wall_->mDrawQueue.Count();
        ASSERT_GE(n, 1);
        EXPECT_EQ(wall_->mDrawQueue.Peek(n - 1)->command, GLES_COMMAND_STOPMOTIONTRACKING);
        EXPECT_EQ(wall_->mDrawQueue.Peek(n - 1)->index, 0);
    }
    GLES_V2_ProcessDrawQueue(wall_);
    EXPECT_TRUE(wall_->mTracker->Boxes(0).empty());
    EXPECT_EQ(UsedSlots(0), 0);

    ShowBlock(0, GridRect{10, 10, 20, 20});
    EXPECT_TRUE(wall_->mTracker->Boxes(0).empty());
    EXPECT_EQ(UsedSlots(0), 0);
}

// The slots a view mode shows; a refused box leaves no slot used, a lost one frees its.
TEST_F(WallMotionTest, SlotsFollowTheViewMode)
{
    const struct {
        int mode;
        std::vector<int> slots;  // what six new boxes get in turn
    } rows[] = {
        {0, {-1, -1, -1, -1, -1, -1}}, {1, {0, -1, -1, -1, -1, -1}}, {5, {0, 1, 2, 3, -1, -1}},
        {7, {0, 1, -1, -1, -1, -1}},   {8, {0, 1, 2, 3, 4, -1}},     {10, {0, 1, -1, -1, -1, -1}},
    };
    int window = 10;
    for (const auto& row : rows) {
        GLES_V2_SwitchMode(wall_, row.mode, window, 0);
        std::vector<int> got;
        for (int i = 0; i < 6; ++i) {
            got.push_back(OnMotionTracking(20, 20, 30, 30, 50, 50, -1, window, wall_, false));
        }
        EXPECT_EQ(got, row.slots) << "mode " << row.mode;
        int accepted = 0;
        for (int s : row.slots) {
            accepted += s >= 0 ? 1 : 0;
        }
        EXPECT_EQ(UsedSlots(window), accepted) << "mode " << row.mode;
        if (row.mode == 1) {
            EXPECT_GE(Window(window)->GetPosition(false, 0).z, 3.0f);
        }
        ++window;
    }
    // A lost box frees its slot for the next new one; a slot the mode no longer shows is
    // refused and freed.
    const int w = 14;  // mode 8, slots 0..4 used
    EXPECT_EQ(OnMotionTracking(0, 0, 0, 0, 50, 50, 2, w, wall_, true), -1);
    EXPECT_EQ(wall_->mTrackSlots[w][2], 0);
    EXPECT_EQ(OnMotionTracking(20, 20, 30, 30, 50, 50, -1, w, wall_, false), 2);
    GLES_V2_SwitchMode(wall_, 7, w, 0);
    EXPECT_EQ(OnMotionTracking(20, 20, 30, 30, 50, 50, 3, w, wall_, false), -1);
    EXPECT_EQ(wall_->mTrackSlots[w][3], 0);
    EXPECT_EQ(OnMotionTracking(20, 20, 30, 30, 50, 50, 1, w, wall_, false), 1);
    // Nonsense from the tracker is refused.
    EXPECT_EQ(OnMotionTracking(20, 20, 30, 30, 50, 50, 9, w, wall_, false), -1);
    EXPECT_EQ(OnMotionTracking(20, 20, 30, 30, 50, 50, -1, 64, wall_, false), -1);
    EXPECT_EQ(OnMotionTracking(20, 20, 30, 30, 50, 50, -1, 0, nullptr, false), -1);
}

// Command 14 (the aim queued when the tracker is not in GPU mode) turns the view of the
// record's slot (`extra`), not the one numbered as the window, and as on a wall when
// `channel` says so: only the side angle moves, not the pan. In mode 1, whose one view
// is slot 0, window 5's record still turns it.
TEST_F(WallMotionTest, QueuedMotionTrackCommandTurnsTheView)
{
    const struct {
        int window, mode, slot;
        bool wallMount;
    } rows[] = {{3, 8, 2, false}, {4, 8, 0, true}, {5, 1, 0, false}};
    for (const auto& row : rows) {
        ParametricManagerV2* wm = Window(row.window);
        GLES_V2_SwitchMode(wall_, row.mode, row.window, 0);
        std::vector<vec3> before;
        for (int view = 0; view < 5; ++view) {
            before.push_back(wm->GetRotate(false, view));
        }
        GlesCommand* record = NewGlesCommand(GLES_COMMAND_MOTIONTRACK, row.window);
        record->x = 153;
        record->y = 99;
        record->width = kSize;
        record->height = kSize;
        record->optionA = 1;
        record->optionB = 0;  // at once
        record->extra = row.slot;
        record->channel = row.wallMount ? 1 : 0;
        GLES_V2_AppendDrawCommand(wall_, record);
        GLES_V2_ProcessDrawQueue(wall_);
        for (int view = 0; view < 5; ++view) {
            const vec3 after = wm->GetRotate(false, view);
            const bool panTurned = std::fabs(AngleDelta(after.z, before[view].z)) > 1.0f;
            const bool sideTurned = std::fabs(AngleDelta(after.y, before[view].y)) > 1.0f;
            EXPECT_EQ(panTurned, view == row.slot && !row.wallMount) << row.window << " view " << view;
            EXPECT_EQ(sideTurned, view == row.slot && row.wallMount) << row.window << " view " << view;
            if (view == row.slot && !row.wallMount) {
                EXPECT_NEAR(AngleDelta(after.z, -90.0f), 0.0f, 10.0f) << row.window;
            }
        }
    }
}

// The aim point of a box in window pixels from the top-left: across, half the box's
// last column; down, its top row (rows count from the bottom). The first column and row
// do not move it.
TEST(MotionAimPoint, HalfTheLastColumnAndTheTopRow)
{
    const struct {
        float x0, y0, x1, y1, width, height, x, y;
    } rows[] = {
        {0, 0, 49, 49, 100, 100, 49, 2},      // the whole grid
        {20, 28, 30, 38, 300, 300, 90, 72},
        {2, 5, 30, 38, 300, 300, 90, 72},     // another first column and row
        {0, 0, 0, 0, 50, 50, 0, 50},          // the bottom-left cell
        {49, 49, 49, 49, 200, 100, 98, 2},    // the top-right cell
    };
    for (const auto& row : rows) {
        float x = 0, y = 0;
        GLES_V2_MotionAimPoint(row.x0, row.y0, row.x1, row.y1, row.width, row.height, &x, &y);
        EXPECT_NEAR(x, row.x, 1e-3f) << row.x1;
        EXPECT_NEAR(y, row.y, 1e-3f) << row.y1;
    }
}

// A tracked view turns as on a wall when the window's install mode is not 0; while the
// window's own is unknown, the install mode its drags were last given decides.
TEST(MotionWallMount, TheWindowsInstallModeOrElseTheOneItsDragsUsed)
{
    ParametricManagerV2 window(1.0f, nullptr, "", nullptr, nullptr, nullptr, ManagerTiming{nullptr, false});
    window.SetViewportSize(300, 300);
    auto dragWith = [&](int installMode) {
        window.MouseDown(100, 100);
        window.MouseMove(110, 100, installMode, 0);
        window.MouseUp(110, 100, installMode);
    };
    const struct {
        int windowInstallMode;
        int dragInstallMode;  // -1: no drag yet
        bool wallMount;
    } rows[] = {
        {0, 2, false}, {1, 0, true}, {2, 0, true}, {-1, -1, false}, {-1, 2, true}, {-1, 1, true}, {-1, 0, false},
    };
    for (const auto& row : rows) {
        if (row.dragInstallMode >= 0) {
            dragWith(row.dragInstallMode);
        }
        EXPECT_EQ(GLES_V2_MotionWallMount(row.windowInstallMode, &window), row.wallMount)
            << row.windowInstallMode << " after a drag with " << row.dragInstallMode;
    }
    EXPECT_FALSE(GLES_V2_MotionWallMount(-1, nullptr));
}

// The report turns the view as on a wall (its tilt kept, only the side angle moves) for
// a window of unknown install mode whose drags were given a wall mount, and as from the
// ceiling (the pan moves) for one whose drags were not.
TEST_F(WallMotionTest, UnknownInstallModeTurnsTheWayTheDragsDid)
{
    const struct {
        int window;
        int dragInstallMode;
        bool wallMount;
    } rows[] = {{6, 2, true}, {7, 0, false}};
    for (const auto& row : rows) {
        ParametricManagerV2* wm = Window(row.window);
        ASSERT_EQ(wall_->mInstallMode[row.window], -1);
        wm->MouseDown(100, 100);  // mode 0: the drag moves none of mode 8's views
        wm->MouseMove(120, 100, row.dragInstallMode, 0);
        wm->MouseUp(120, 100, row.dragInstallMode);
        GLES_V2_SwitchMode(wall_, 8, row.window, 0);
        const vec3 before = wm->GetRotate(false, 0);
        ASSERT_EQ(OnMotionTracking(35, 23, 45, 33, 50, 50, -1, row.window, wall_, false), 0);
        for (int i = 0; i < 60 && wm->AnimationCount() > 0; ++i) {
            wm->RunAnimationTick();
        }
        const vec3 after = wm->GetRotate(false, 0);
        const bool sideTurned = std::fabs(AngleDelta(after.y, before.y)) > 1.0f;
        const bool panTurned = std::fabs(AngleDelta(after.z, before.z)) > 1.0f;
        EXPECT_EQ(sideTurned, row.wallMount) << row.window;
        EXPECT_EQ(panTurned, !row.wallMount) << row.window;
    }
}

TEST_F(WallMotionTest, ParametersAndTrackingFlag)
{
    GLES_V2_SetMotionParameters(wall_, 4, 0);
    EXPECT_EQ(wall_->mTracker->MinimumBlobSize(), 4);
    EXPECT_EQ(wall_->mTracker->Lifetime(), 85);
    wall_->mPage = 2;
    EXPECT_EQ(GLES_V2_GetTrackingFlag(wall_), 2);
    GLES_V2_SetMotionParameters(nullptr, 1, 1);
    EXPECT_EQ(GLES_V2_GetTrackingFlag(nullptr), 0);
}
