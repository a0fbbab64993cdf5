// Animations started through the engine: their handles, their end functions and the
// view transforms read and written by window.
#include "engine/GLES_V2_Animations.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Wall.h"
#include "engine/GLES_V2_Windows.h"
#include "render/window/Animation.h"
#include "render/window/ParametricManagerV2.h"
#include "support/GlTestContext.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

struct EndLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<void*, int>> ends;  // (wall, window)
    int chainLeft = 0;                        // further legs the chain still starts
};

void RecordEnd(void* wall, void* user, int window)
{
    auto* log = static_cast<EndLog*>(user);
    std::lock_guard<std::mutex> lock(log->mutex);
    log->ends.emplace_back(wall, window);
    log->changed.notify_all();
}

// Each end starts the next two-tick leg on the same window, as the cruise's swing does.
void ChainEnd(void* wall, void* user, int window)
{
    auto* log = static_cast<EndLog*>(user);
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->ends.emplace_back(wall, window);
        log->changed.notify_all();
        if (log->chainLeft-- <= 0) {
            return;
        }
    }
    GLES_V2_StartAnimation(static_cast<GLES_V2_Context*>(wall), 0, 0, 10, 2, 10, 0, VX_ANI_TYPE_ROTATE, 0, 0, 0,
                           &ChainEnd, user, window);
}

}  // namespace

class WallAnimationsTest : public GlTest {
protected:
    int ViewWidth() const override { return 320; }
    int ViewHeight() const override { return 180; }
    void SetUp() override
    {
        GlTest::SetUp();
        wall = GLES_V2_CreateContext(320, 180, 0, 0, nullptr, nullptr);
        ASSERT_NE(wall, nullptr);
    }
    void TearDown() override
    {
        GLES_V2_DestroyContext(wall);
        GlTest::TearDown();
    }
    GLES_V2_Context* wall = nullptr;
};

TEST_F(WallAnimationsTest, EndFunctionGetsTheWallTheUserAndTheWindow)
{
    EndLog log;
    const uint32_t handle =
        GLES_V2_StartAnimation(wall, 0, 0, 30, 2, 10, 0, VX_ANI_TYPE_ROTATE, 0, 0, 0, &RecordEnd, &log, 5);
    ASSERT_NE(handle, 0u);
    std::unique_lock<std::mutex> lock(log.mutex);
    ASSERT_TRUE(log.changed.wait_for(lock, std::chrono::seconds(10), [&] { return !log.ends.empty(); }));
    EXPECT_EQ(log.ends[0], std::make_pair(static_cast<void*>(wall), 5));
    float x = -1, y = -1, z = -1;
    GLES_V2_GetObjectPosition(wall, &x, &y, &z, VX_ANI_TYPE_ROTATE, 0, 5, 0);
    EXPECT_FLOAT_EQ(z, 30.0f);
}

// The page's "phandle" stops that animation and no other; a stopped animation never
// calls its end function (and its record is freed: the leak checker watches).
TEST_F(WallAnimationsTest, HandleStopsItsOwnAnimationOnly)
{
    EndLog log;
    const uint32_t first =
        GLES_V2_StartAnimation(wall, 0, 0, 1, 1, 10, 1, VX_ANI_TYPE_ROTATE, 0, 0, 0, &RecordEnd, &log, 2);
    const uint32_t second = GLES_V2_StartAnimation(wall, 0, 0.5f, 0, 1, 10, 1, VX_ANI_TYPE_ROTATE, 0, 0, 0,
                                                   nullptr, nullptr, 2);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, first);
    EXPECT_EQ(wall->mWindows[2]->AnimationCount(), 2);
    GLES_V2_StopAnimation(wall, first, 3);  // another window holds no such animation
    EXPECT_EQ(wall->mWindows[2]->AnimationCount(), 2);
    GLES_V2_StopAnimation(wall, first, 2);
    EXPECT_EQ(wall->mWindows[2]->AnimationCount(), 1);
    GLES_V2_StopAnimation(wall, first, 2);
    EXPECT_EQ(wall->mWindows[2]->AnimationCount(), 1);
    GLES_V2_StopAllAnimations(wall, 2);
    EXPECT_EQ(wall->mWindows[2]->AnimationCount(), 0);
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_TRUE(log.ends.empty());
}

TEST_F(WallAnimationsTest, WindowsOutsideTheWallAreRefused)
{
    EndLog log;
    for (int window : {-1, 64}) {
        EXPECT_EQ(GLES_V2_StartAnimation(wall, 0, 0, 1, 1, 10, 0, 2, 0, 0, 0, &RecordEnd, &log, window), 0u);
        float x = 7, y = 7, z = 7;
        GLES_V2_GetObjectPosition(wall, &x, &y, &z, VX_ANI_TYPE_SCALE, 0, window, 0);
        EXPECT_EQ(x + y + z, 0.0f);
    }
    EXPECT_EQ(GLES_V2_StartAnimation(nullptr, 0, 0, 1, 1, 10, 0, 2, 0, 0, 0, nullptr, nullptr, 0), 0u);
}

TEST_F(WallAnimationsTest, TransformsByKindAndSet)
{
    struct Row {
        int kind;
        int set;
    };
    const Row rows[] = {{VX_ANI_TYPE_POSITION, 0}, {VX_ANI_TYPE_POSITION, 1}, {VX_ANI_TYPE_SCALE, 0},
                        {VX_ANI_TYPE_SCALE, 1},    {VX_ANI_TYPE_ROTATE, 0},   {VX_ANI_TYPE_ROTATE, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind * 10 + row.set);
        GLES_V2_SetObjectPosition(wall, 1.5f + row.kind, 2.5f, 3.5f + row.set, row.kind, row.set, 0, 7);
        vec3 v;
        GLES_V2_GetTransform(wall, &v, row.kind, row.set, 0, 7);
        EXPECT_EQ(v, vec3(1.5f + row.kind, 2.5f, 3.5f + row.set));
    }
    // The other set and an unknown kind are untouched / read as zero.
    vec3 scale = wall->mWindows[7]->GetScale(false, 0);
    EXPECT_EQ(scale, vec3(2.5f, 2.5f, 3.5f));
    float x = 1, y = 1, z = 1;
    GLES_V2_SetObjectPosition(wall, 9, 9, 9, 3, 0, 0, 7);
    GLES_V2_GetObjectPosition(wall, &x, &y, &z, 3, 0, 7, 0);
    EXPECT_EQ(vec3(x, y, z), vec3(0, 0, 0));
}

// A chain whose end functions start the next leg keeps running until the wall goes:
// destroying it then neither deadlocks on the wall lock nor leaks the legs' records.
TEST_F(WallAnimationsTest, ChainedLegsEndWithTheWall)
{
    EndLog log;
    log.chainLeft = 1000000;
    ASSERT_NE(GLES_V2_StartAnimation(wall, 0, 0, 10, 2, 10, 0, VX_ANI_TYPE_ROTATE, 0, 0, 0, &ChainEnd, &log, 1),
              0u);
    {
        std::unique_lock<std::mutex> lock(log.mutex);
        ASSERT_TRUE(log.changed.wait_for(lock, std::chrono::seconds(10), [&] { return log.ends.size() >= 3; }));
    }
    GLES_V2_DestroyContext(wall);
    wall = nullptr;
}
