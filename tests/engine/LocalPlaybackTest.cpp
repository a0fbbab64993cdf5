// The local-playback hooks: a shown picture reaches the draw queue as window 0's
// video frame, and the time callback then hears (position, duration, 0).
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_LocalPlayback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// A producer thread hands one picture to the local-frame hook while the test thread drains the
// draw queue, with no GL involved. Each drained record is copied into a vector, and the time
// callback leaves its arguments in atomics, which the checks read after the join. A second test
// covers failed opens and null handles.
struct Seen {
    int command, index, width, height;
};

void Collect(GLES_V2_Context*, GlesCommand* record, void* user)
{
    static_cast<std::vector<Seen>*>(user)->push_back({record->command, record->index, record->width, record->height});
}

std::atomic<int> g_timeCalls{0};
// They start at -1 so that a reported 0, as expected for the third argument, differs from no call.
std::atomic<int> g_position{-1}, g_duration{-1}, g_reserved{-1};

void OnPlaybackTime(int position, int duration, int reserved)
{
    g_position = position;
    g_duration = duration;
    g_reserved = reserved;
    ++g_timeCalls;
}

TEST(LocalPlayback, FrameGoesToWindowZeroThenTheTimeIsReported)
{
    GLES_V2_Context context;
    context.mLockReady = true;
    context.mWidth = 64;
    context.mHeight = 64;
    // The callback has three ints but the field holds another pointer type, so whoever calls it
    // must cast it back to the three-int signature first.
    context.mLocalTimeCallback = reinterpret_cast<void (*)(void*)>(reinterpret_cast<void (*)()>(&OnPlaybackTime));
    // 8 x 4 pixels of 4 bytes, 128 bytes in all.
    std::vector<uint8_t> rgba(8 * 4 * 4, 200);
    std::atomic<bool> returned{false};
    // The hook needs its own thread because it waits for the drain loop below to take the picture.
    std::thread video([&] {
        GLES_V2_OnLocalFrame(rgba.data(), 100, 8, 4, 60, 12, 1700000000000LL, &context);
        returned = true;
    });
    std::vector<Seen> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline ends only the draining; the join still waits for the hook to return.
    while (!returned && std::chrono::steady_clock::now() < deadline) {
        GLES_V2_ProcessDrawQueueWith(&context, &Collect, &seen);
        std::this_thread::yield();
    }
    video.join();
    GLES_V2_ClearDrawQueue(&context);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].command, GLES_COMMAND_VIDEOFRAME);
    EXPECT_EQ(seen[0].index, 0);
    EXPECT_EQ(seen[0].width, 8);
    EXPECT_EQ(seen[0].height, 4);
    EXPECT_EQ(g_timeCalls.load(), 1);
    EXPECT_EQ(g_position.load(), 12);
    EXPECT_EQ(g_duration.load(), 60);
    EXPECT_EQ(g_reserved.load(), 0);
}

TEST(LocalPlayback, UnplayableFileStoresNothing)
{
    GLES_V2_Context context;
    EXPECT_EQ(GLES_V2_OpenLocalPlayback(&context, "/nonexistent/rec.dat", &OnPlaybackTime), nullptr);
    // A failed open must leave no callback behind in the context.
    EXPECT_EQ(context.mLocalTimeCallback, nullptr);
    EXPECT_EQ(GLES_V2_OpenLocalPlayback(nullptr, "/nonexistent/rec.dat", &OnPlaybackTime), nullptr);
    EXPECT_EQ(GLES_V2_SeekLocalPlayback(nullptr, 1), -1);
    EXPECT_EQ(GLES_V2_GetLocalDuration(nullptr), -1);
    EXPECT_EQ(GLES_V2_StopLocalPlayback(&context, nullptr), -1);
}

}  // namespace
