// The wall thread body on a thread of its own with its own GL context: it sets the wall
// up, reports the end of the set-up, runs what other threads queue, and when the wall
// stops running frees the window managers and ends.
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Wall.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_Thread.h"
#include "support/GlTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct Heard {
    std::mutex mutex;
    std::condition_variable changed;
    GLES_V2_Context* initialised = nullptr;
    int readBacks = 0;
    bool windowsGone = false;
    bool ended = false;
    std::string glError;
};

void OnInit(GLES_V2_Context* context, void* user)
{
    auto* heard = static_cast<Heard*>(user);
    std::lock_guard<std::mutex> lock(heard->mutex);
    heard->initialised = context;
    heard->changed.notify_all();
}

void OnReadPixels(uint8_t*, int, int, int, int, void* user)
{
    auto* heard = static_cast<Heard*>(user);
    std::lock_guard<std::mutex> lock(heard->mutex);
    ++heard->readBacks;
}

}  // namespace

TEST(WallThread, SetsUpRunsQueuedWorkAndEndsWhenTheWallStops)
{
    Heard heard;
    GLES_V2_InitParams params{};
    params.user = &heard;
    params.onInitCompleted = &OnInit;
    params.onReadPixels = &OnReadPixels;
    auto* wall = new GLES_V2_Context();
    wall->mLockReady = true;
    wall->mWidth = 64;
    wall->mHeight = 32;
    wall->mInitialising = 1;
    wall->mInitParams = &params;
    wall->mRunning.store(1);

    std::thread glThread([&] {
        GlTestContext gl(64, 32);
        if (!gl.ok()) {
            std::lock_guard<std::mutex> lock(heard.mutex);
            heard.glError = gl.error();
            heard.ended = true;
            heard.changed.notify_all();
            return;
        }
        GLES_V2_ThreadMain(wall);
        bool gone = true;
        for (ParametricManagerV2* window : wall->mWindows) {
            gone = gone && window == nullptr;
        }
        GLES_V2_DestroyContext(wall);  // the shared surfaces, on the context they were made on
        std::lock_guard<std::mutex> lock(heard.mutex);
        heard.windowsGone = gone;
        heard.ended = true;
        heard.changed.notify_all();
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    {
        std::unique_lock<std::mutex> lock(heard.mutex);
        heard.changed.wait_until(lock, deadline, [&] { return heard.initialised || heard.ended; });
    }
    if (!heard.glError.empty()) {
        glThread.join();
        GTEST_SKIP() << heard.glError;
    }
    ASSERT_EQ(heard.initialised, wall);
    EXPECT_EQ(wall->mInitialising, 0);
    EXPECT_NE(wall->mWindows[63], nullptr);

    // Queued from this thread, run by the wall's: the pixels come from its context. A
    // request the wall thread did not reach within the producer's wait is withdrawn
    // unrun, so ask again until one has run.
    std::vector<uint8_t> pixels(8 * 8 * 4, 0x55);
    const auto readBacks = [&heard] {
        std::lock_guard<std::mutex> lock(heard.mutex);
        return heard.readBacks;
    };
    // The 8 x 8 corner lies in the strip below the grid (32 / 12 leaves 8 rows), which
    // the wall clears to transparent.
    const auto drawn = [&pixels] {
        return std::all_of(pixels.begin(), pixels.begin() + 4, [](uint8_t b) { return b == 0; });
    };
    while ((readBacks() == 0 || !drawn()) && std::chrono::steady_clock::now() < deadline) {
        GLES_V2_DrawSync(wall, 0);  // the wall drawn first
        EXPECT_EQ(GLES_V2_ReadPixels(wall, pixels.data(), static_cast<int>(pixels.size()), 0, 0, 8, 8), 0);
    }
    EXPECT_GE(readBacks(), 1);
    EXPECT_TRUE(drawn()) << "a pixel of the drawn wall, not the 0x55 filler";

    wall->mRunning.store(0);
    {
        std::unique_lock<std::mutex> lock(heard.mutex);
        EXPECT_TRUE(heard.changed.wait_until(lock, deadline, [&] { return heard.ended; }));
    }
    glThread.join();
    EXPECT_TRUE(heard.windowsGone);
}
