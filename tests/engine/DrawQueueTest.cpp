#include "Utils/Atomic.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "render/window/ParametricManagerV2.h"
#include "render/window/VertexObjectImplV2.h"
#include "support/GlTestContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A wall context without GL: the queue needs only the lock and the list.
struct BareWall {
    BareWall()
    {
        context.mLockReady = true;
        context.mWidth = 64;
        context.mHeight = 64;
    }
    ~BareWall() { GLES_V2_ClearDrawQueue(&context); }
    GLES_V2_Context context;
};

struct Ran {
    int command;
    int index;
};

void Record(GLES_V2_Context*, GlesCommand* record, void* user)
{
    static_cast<std::vector<Ran>*>(user)->push_back({record->command, record->index});
}

int QueuedCount(GLES_V2_Context* context)
{
    return context->mDrawQueue.Count();
}

void Queue(GLES_V2_Context* context, int command, int index)
{
    GLES_V2_AppendDrawCommand(context, NewGlesCommand(command, index));
}

}  // namespace

// Five draw requests between two frames collapse to the newest, which keeps its place
// relative to the other commands.
TEST(DrawQueue, DrawRequestsCollapseToTheNewestInPlace)
{
    BareWall wall;
    Queue(&wall.context, GLES_COMMAND_DRAWREQUEST, 1);
    Queue(&wall.context, GLES_COMMAND_STARTLOADING, 5);
    Queue(&wall.context, GLES_COMMAND_DRAWREQUEST, 2);
    Queue(&wall.context, GLES_COMMAND_DRAWREQUEST, 3);
    Queue(&wall.context, GLES_COMMAND_STOPLOADING, 6);
    Queue(&wall.context, GLES_COMMAND_DRAWREQUEST, 4);
    Queue(&wall.context, GLES_COMMAND_STOPMOTIONTRACKING, 7);
    Queue(&wall.context, GLES_COMMAND_DRAWREQUEST, 9);
    std::vector<Ran> ran;
    GLES_V2_ProcessDrawQueueWith(&wall.context, &Record, &ran);
    ASSERT_EQ(ran.size(), 4u);
    EXPECT_EQ(ran[0].command, GLES_COMMAND_STARTLOADING);
    EXPECT_EQ(ran[1].command, GLES_COMMAND_STOPLOADING);
    EXPECT_EQ(ran[2].command, GLES_COMMAND_STOPMOTIONTRACKING);
    EXPECT_EQ(ran[3].command, GLES_COMMAND_DRAWREQUEST);
    EXPECT_EQ(ran[3].index, 9);
    EXPECT_EQ(wall.context.mDrawQueue.Count(), 0);
}

// Records for window 64 or -1 are dropped (and freed: ASan would report the leak).
TEST(DrawQueue, RecordsOutsideTheWallAreDroppedAndFreed)
{
    BareWall wall;
    Queue(&wall.context, GLES_COMMAND_STARTLOADING, 64);
    Queue(&wall.context, GLES_COMMAND_STARTLOADING, -1);
    Queue(&wall.context, GLES_COMMAND_STARTLOADING, 63);
    Queue(&wall.context, GLES_COMMAND_STARTLOADING, 0);
    std::vector<Ran> ran;
    GLES_V2_ProcessDrawQueueWith(&wall.context, &Record, &ran);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0].index, 63);
    EXPECT_EQ(ran[1].index, 0);
}

// A runner that queues more work: the new records wait for the next drain, so a
// producer that re-queues at once cannot keep the main thread in one drain.
TEST(DrawQueue, RecordsAppendedDuringADrainWaitForTheNext)
{
    BareWall wall;
    Queue(&wall.context, GLES_COMMAND_STARTLOADING, 1);
    Queue(&wall.context, GLES_COMMAND_STARTLOADING, 2);
    struct Requeue {
        std::vector<Ran> ran;
        static void Run(GLES_V2_Context* context, GlesCommand* record, void* user)
        {
            auto* self = static_cast<Requeue*>(user);
            self->ran.push_back({record->command, record->index});
            Queue(context, GLES_COMMAND_STARTLOADING, record->index + 10);
        }
    } requeue;
    GLES_V2_ProcessDrawQueueWith(&wall.context, &Requeue::Run, &requeue);
    EXPECT_EQ(requeue.ran.size(), 2u);
    EXPECT_EQ(wall.context.mDrawQueue.Count(), 2);
    GLES_V2_ProcessDrawQueueWith(&wall.context, &Requeue::Run, &requeue);
    ASSERT_EQ(requeue.ran.size(), 4u);
    EXPECT_EQ(requeue.ran[2].index, 11);
    EXPECT_EQ(requeue.ran[3].index, 12);
}

// The frame record of a window is reused: claimed for one picture at a time, run by
// the drain and then free for the next. A picture dropped while queued (a playback
// start) leaves the queue unrun; one still being filled is left to its producer.
TEST(DrawQueue, FrameSlotIsClaimedRunAndFreed)
{
    BareWall wall;
    DrawCommandQueue& queue = wall.context.mDrawQueue;
    std::vector<Ran> ran;
    GlesCommand* slot = queue.ClaimFrameSlot(5);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(queue.FrameSlotWindow(slot), 5);
    EXPECT_EQ(queue.ClaimFrameSlot(5), nullptr) << "one picture per window in flight";
    GLES_V2_AppendDrawCommand(&wall.context, slot);
    GLES_V2_ProcessDrawQueueWith(&wall.context, &Record, &ran);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].command, GLES_COMMAND_VIDEOFRAME);  // a frame record keeps its number
    EXPECT_EQ(ran[0].index, 5);
    EXPECT_EQ(queue.FrameSlotBusy(5), 0);

    ASSERT_EQ(queue.ClaimFrameSlot(5), slot);
    GLES_V2_AppendDrawCommand(&wall.context, slot);
    queue.ResetFrameSlot(5);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.FrameSlotBusy(5), 0);
    GLES_V2_ProcessDrawQueueWith(&wall.context, &Record, &ran);
    EXPECT_EQ(ran.size(), 1u) << "the dropped picture is not run";

    ASSERT_EQ(queue.ClaimFrameSlot(5), slot);
    queue.ResetFrameSlot(5);
    EXPECT_EQ(queue.FrameSlotBusy(5), 1) << "a record being filled stays its producer's";
    GLES_V2_AppendDrawCommand(&wall.context, slot);
    GLES_V2_ProcessDrawQueueWith(&wall.context, &Record, &ran);
    EXPECT_EQ(ran.size(), 2u);
    EXPECT_EQ(queue.FrameSlotBusy(5), 0);
    EXPECT_EQ(queue.ClaimFrameSlot(64), nullptr);
    EXPECT_EQ(queue.ClaimFrameSlot(-1), nullptr);
}

// Each wall has its own frame records: a picture in flight on one wall's window never
// keeps another wall's window from taking its own.
TEST(DrawQueue, WallsDoNotShareFrameRecords)
{
    BareWall first, second;
    GlesCommand* a = first.context.mDrawQueue.ClaimFrameSlot(0);
    GlesCommand* b = second.context.mDrawQueue.ClaimFrameSlot(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_FALSE(first.context.mDrawQueue.IsFrameSlot(b));
    first.context.mDrawQueue.ReleaseFrameSlot(a);
    second.context.mDrawQueue.ReleaseFrameSlot(b);
}

// Two decode threads bound to one window offer a picture at the same moment, round
// after round, and the main thread drains between rounds: each round exactly one of them
// takes the window's record, which then holds that producer's picture whole (its
// connection and its size together) and is queued once (run under TSan and ASan).
TEST(DrawQueue, TwoProducersOnOneWindowNeverShareItsRecord)
{
    BareWall wall;
    DrawCommandQueue& queue = wall.context.mDrawQueue;
    constexpr int kRounds = 2000;
    int connections[2] = {};  // the two producers' connection objects
    std::atomic<int> go{0};
    std::atomic<int> done[2] = {};
    std::atomic<int> accepted{0};
    const auto produce = [&](int p) {
        for (int round = 1; round <= kRounds; ++round) {
            while (go.load() < round) {
                std::this_thread::yield();
            }
            if (GlesCommand* slot = queue.ClaimFrameSlot(0)) {
                slot->data = &connections[p];
                slot->width = 100 + p;
                slot->height = 200 + p;
                GLES_V2_AppendDrawCommand(&wall.context, slot);
                accepted.fetch_add(1);
            }
            done[p].store(round);
        }
    };
    struct Check {
        DrawCommandQueue* queue;
        int* connections;
        int runs = 0;
        static void Run(GLES_V2_Context*, GlesCommand* record, void* user)
        {
            auto* self = static_cast<Check*>(user);
            ++self->runs;
            ASSERT_EQ(AtomicLoad(&record->channel), 1);
            const int p = record->width - 100;
            ASSERT_TRUE(p == 0 || p == 1) << record->width;
            EXPECT_EQ(record->data, &self->connections[p]);
            EXPECT_EQ(record->height, 200 + p);
            EXPECT_FALSE(self->queue->Remove(record)) << "queued twice";
        }
    } check{&queue, connections};
    std::thread first(produce, 0), second(produce, 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int round = 1; round <= kRounds && std::chrono::steady_clock::now() < deadline; ++round) {
        go.store(round);
        while ((done[0].load() < round || done[1].load() < round) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        GLES_V2_ProcessDrawQueueWith(&wall.context, &Check::Run, &check);
        if (check.runs != round) {
            ADD_FAILURE() << "round " << round << ": " << check.runs << " pictures run, one a round";
            break;
        }
    }
    go.store(kRounds);
    first.join();
    second.join();
    EXPECT_EQ(accepted.load(), kRounds);
    EXPECT_EQ(queue.FrameSlotBusy(0), 0);
    EXPECT_EQ(queue.Count(), 0);
}

// A sink-like producer: a newer picture is dropped while the window's record is queued.
TEST(DrawQueue, NewerPictureIsDroppedWhileOneIsQueued)
{
    BareWall wall;
    auto offer = [&]() {
        GlesCommand* slot = wall.context.mDrawQueue.ClaimFrameSlot(7);
        if (!slot) {
            return false;
        }
        GLES_V2_AppendDrawCommand(&wall.context, slot);
        return true;
    };
    EXPECT_TRUE(offer());
    EXPECT_FALSE(offer());
    EXPECT_FALSE(offer());
    EXPECT_EQ(wall.context.mDrawQueue.Count(), 1);
    GLES_V2_ProcessDrawQueue(&wall.context);
    EXPECT_TRUE(offer());
    GLES_V2_ProcessDrawQueue(&wall.context);
    EXPECT_EQ(wall.context.mDrawQueue.FrameSlotBusy(7), 0);
}

TEST(DrawQueue, NullContextAndClearAreSafe)
{
    GLES_V2_ProcessDrawQueue(nullptr);
    GLES_V2_RequestDraw(nullptr, 0);
    GLES_V2_PostText(nullptr, "x", 0);
    BareWall wall;
    GLES_V2_PostText(&wall.context, std::string(300, 'a').c_str(), 2);
    GLES_V2_StopMotionTracking(&wall.context, 3);
    ASSERT_EQ(wall.context.mDrawQueue.Count(), 2);
    EXPECT_EQ(std::string(wall.context.mDrawQueue.Peek(0)->ConnStr).size(), 127u);
    GLES_V2_ClearDrawQueue(&wall.context);
    EXPECT_EQ(wall.context.mDrawQueue.Count(), 0);
}

// A producer thread appends while the main thread drains: every record is run once, in
// order, and none is lost or freed twice (run under TSan and ASan).
TEST(DrawQueue, ProducerThreadWhileDraining)
{
    BareWall wall;
    constexpr int kRecords = 5000;
    std::atomic<bool> done{false};
    std::thread producer([&]() {
        for (int i = 0; i < kRecords; ++i) {
            Queue(&wall.context, GLES_COMMAND_STARTLOADING, i % 64);
        }
        done = true;
    });
    std::vector<Ran> ran;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((!done || QueuedCount(&wall.context) > 0) && std::chrono::steady_clock::now() < deadline) {
        GLES_V2_ProcessDrawQueueWith(&wall.context, &Record, &ran);
    }
    producer.join();
    GLES_V2_ProcessDrawQueueWith(&wall.context, &Record, &ran);
    ASSERT_EQ(ran.size(), static_cast<size_t>(kRecords));
    for (int i = 0; i < kRecords; ++i) {
        ASSERT_EQ(ran[i].index, i % 64) << i;
    }
}

// The synchronous read-back refuses what it cannot serve.
TEST(DrawQueue, ReadPixelsRefusesBadRegions)
{
    BareWall wall;
    uint8_t buffer[16];
    EXPECT_EQ(GLES_V2_ReadPixels(&wall.context, buffer, sizeof buffer, 64, 0, 1, 1), -1);
    EXPECT_EQ(GLES_V2_ReadPixels(&wall.context, buffer, sizeof buffer, -1, 0, 1, 1), -1);
    EXPECT_EQ(GLES_V2_ReadPixels(&wall.context, buffer, sizeof buffer, 0, 0, 3, 2), -1);  // 24 bytes > 16
    EXPECT_EQ(GLES_V2_ReadPixels(nullptr, buffer, sizeof buffer, 0, 0, 1, 1), -1);
    EXPECT_EQ(wall.context.mDrawQueue.Count(), 0);
}

// A waiting producer is released as soon as the drain has run its record.
TEST(DrawQueue, SyncProducerIsReleasedByTheDrain)
{
    BareWall wall;
    std::atomic<bool> returned{false};
    std::thread producer([&]() {
        GLES_V2_DrawSync(&wall.context, 70);  // out of range: never run, still released
        returned = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!returned && std::chrono::steady_clock::now() < deadline) {
        GLES_V2_ProcessDrawQueueWith(&wall.context, &Record, nullptr);
        std::this_thread::yield();
    }
    producer.join();
    EXPECT_TRUE(returned);
}

// A connection that goes takes its queued pictures with it: its frame records leave the
// queue and their slots are free; another connection's record stays.
TEST(DrawQueue, DroppingAConnectionsFramesFreesItsSlots)
{
    BareWall wall;
    DrawCommandQueue& queue = wall.context.mDrawQueue;
    int gone = 0, stays = 0;
    GlesCommand* a = queue.ClaimFrameSlot(10);
    GlesCommand* b = queue.ClaimFrameSlot(11);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->data = &gone;
    b->data = &stays;
    wall.context.mHasVideo[10] = 1;
    wall.context.mHasVideo[11] = 1;
    GLES_V2_AppendDrawCommand(&wall.context, a);
    GLES_V2_AppendDrawCommand(&wall.context, b);
    GLES_V2_DropFramesOf(&wall.context, &gone);
    EXPECT_EQ(QueuedCount(&wall.context), 1);
    EXPECT_EQ(queue.FrameSlotBusy(10), 0);
    EXPECT_EQ(wall.context.mHasVideo[10], 0);
    EXPECT_EQ(queue.FrameSlotBusy(11), 1);
    EXPECT_EQ(wall.context.mHasVideo[11], 1);
}

namespace {

// A window manager (no GL, no thread) that records the view-angle requests it gets.
class AimRecorder : public ParametricManagerV2 {
public:
    AimRecorder() : ParametricManagerV2(1.0f, nullptr, "", nullptr, nullptr, nullptr, ManagerTiming{nullptr, false})
    {
    }
    void RequestViewAngle(float x, float width, float y, float height, int view, bool aim, bool animate) override
    {
        requests.push_back({x, width, y, height, view, aim, animate});
    }
    std::vector<ViewAngleRequest> requests;
};

GlesCommand* AimRecord(int window, int x, int width, int y, int height, uint8_t optionA, uint8_t optionB)
{
    GlesCommand* record = NewGlesCommand(GLES_COMMAND_VIEWANGLE, window);
    record->x = x;
    record->width = width;
    record->y = y;
    record->height = height;
    record->optionA = optionA;
    record->optionB = optionB;
    return record;
}

}  // namespace

// Rule: a view-angle record hands its window the aim (x, width, y, height as floats), its
// own index as the view and its two options as the aim and animate flags.
TEST(DrawQueue, ViewAngleRecordAimsItsWindow)
{
    BareWall wall;
    AimRecorder window;
    wall.context.mWindows[7] = &window;
    GLES_V2_AppendDrawCommand(&wall.context, AimRecord(7, 10, 320, 20, 240, 1, 0));
    GLES_V2_AppendDrawCommand(&wall.context, AimRecord(7, -5, 64, 300, 48, 0, 2));
    GLES_V2_AppendDrawCommand(&wall.context, AimRecord(8, 1, 1, 1, 1, 1, 1));  // no manager there
    testing::internal::CaptureStdout();
    GLES_V2_ProcessDrawQueue(&wall.context);
    testing::internal::GetCapturedStdout();
    wall.context.mWindows[7] = nullptr;
    ASSERT_EQ(window.requests.size(), 2u);
    const ViewAngleRequest want[] = {{10, 320, 20, 240, 7, true, false}, {-5, 64, 300, 48, 7, false, true}};
    for (size_t i = 0; i < 2; ++i) {
        const ViewAngleRequest& got = window.requests[i];
        EXPECT_EQ((std::vector<float>{got.x, got.width, got.y, got.height}),
                  (std::vector<float>{want[i].x, want[i].width, want[i].y, want[i].height}))
            << i;
        EXPECT_EQ(got.view, want[i].view) << i;
        EXPECT_EQ(got.aim, want[i].aim) << i;
        EXPECT_EQ(got.animate, want[i].animate) << i;
    }
    EXPECT_EQ(wall.context.mDrawQueue.Count(), 0);
}

// A frame-time record for window 3, as a producer waiting on it makes one.
GlesCommand FrameTimeRecord()
{
    GlesCommand record{};
    record.command = GLES_COMMAND_FRAMETIME;
    record.index = 3;
    SetGlesCommandText(&record, "2024-05-06 07:08:09");
    return record;
}

// Rule: a frame-time record draws nothing (the wall has no text renderer) and clears its
// done word, which releases a producer waiting on it.
TEST(DrawQueue, FrameTimeRecordClearsItsDoneWordOnly)
{
    BareWall wall;
    AimRecorder window;
    wall.context.mWindows[3] = &window;
    GlesCommand record = FrameTimeRecord();
    GLES_V2_RunDrawCommand(&wall.context, &record, nullptr);
    EXPECT_EQ(AtomicLoad(&record.command), 0);
    EXPECT_EQ(window.GetTextTexture(), 0u);
    EXPECT_TRUE(window.requests.empty());
    wall.context.mWindows[3] = nullptr;
}

// A record that released its producer as it ran is the producer's from then on: the
// drain does not write to it again (a freed record may already be the producer's next
// request, whose done word the drain would clear before it ran).
TEST(DrawQueue, ARecordReleasedByItsRunIsNotTouchedAgain)
{
    BareWall wall;
    AimRecorder window;
    wall.context.mWindows[3] = &window;
    GlesCommand record = FrameTimeRecord();
    GLES_V2_AppendDrawCommand(&wall.context, &record);
    GLES_V2_ProcessDrawQueueWith(
        &wall.context,
        [](GLES_V2_Context* context, GlesCommand* ran, void*) {
            GLES_V2_RunDrawCommand(context, ran, nullptr);
            ASSERT_EQ(AtomicLoad(&ran->command), 0) << "released as it ran";
            AtomicExchange(&ran->command, GLES_COMMAND_READPIXELS);  // the producer's next request
        },
        nullptr);
    EXPECT_EQ(AtomicLoad(&record.command), GLES_COMMAND_READPIXELS);
    wall.context.mWindows[3] = nullptr;
}

namespace {

// A wall on the test's GL context with one window manager drawing through its own
// renderer, in window 2; the wall shows page 1 of the four-window layout (windows 4 to
// 7), so the render pass leaves window 2 alone.
class WindowCommandTest : public GlTest {
protected:
    int ViewWidth() const override { return 320; }
    int ViewHeight() const override { return 180; }
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        testing::internal::CaptureStdout();
        renderer_ = std::make_unique<VertexObjectImplV2>(1.0f, nullptr);
        window_ = std::make_unique<ParametricManagerV2>(1.0f, nullptr, "", renderer_.get(), nullptr, nullptr,
                                                        ManagerTiming{nullptr, false});
        testing::internal::GetCapturedStdout();
        wall_.context.mWidth = 320;
        wall_.context.mHeight = 180;
        wall_.context.mSplit = 1;
        wall_.context.mPage = 1;
        wall_.context.mWindows[2] = window_.get();
    }
    void TearDown() override
    {
        wall_.context.mWindows[2] = nullptr;
        window_.reset();
        renderer_.reset();
        GlTest::TearDown();
    }
    void Drain()
    {
        testing::internal::CaptureStdout();
        GLES_V2_ProcessDrawQueue(&wall_.context);
        testing::internal::GetCapturedStdout();
    }

    BareWall wall_;
    std::unique_ptr<VertexObjectImplV2> renderer_;
    std::unique_ptr<ParametricManagerV2> window_;
};

}  // namespace

// Rule: a switch-mode record switches its window, with animation, to the mode its index
// names: between two layouts of one view count that is the 60-tick transition.
TEST_F(WindowCommandTest, SwitchModeRecordSwitchesWithAnimationToItsIndex)
{
    window_->SwitchMode(1, false);
    GLES_V2_AppendDrawCommand(&wall_.context, NewGlesCommand(GLES_COMMAND_SWITCHMODE, 2));
    Drain();
    EXPECT_TRUE(window_->TransitionActive()) << "animated";
    EXPECT_EQ(window_->GetMode(), 1) << "the old mode stays current meanwhile";
    for (int i = 0; i < ParametricManagerV2::kTransitionTicks; ++i) {
        window_->RunAnimationTick();
    }
    EXPECT_EQ(window_->GetMode(), 2);
}

// Rule: a resize record gives its window the view's own aspect (width / height as
// floats, not the render pass's whole-number quotient of a cell), then renders the wall.
TEST_F(WindowCommandTest, ResizeRecordSetsTheViewsAspectAndRenders)
{
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    GLES_V2_AppendDrawCommand(&wall_.context, NewGlesCommand(GLES_COMMAND_RESIZE, 2));
    Drain();
    EXPECT_FLOAT_EQ(renderer_->aspect(), 320.0f / 180.0f);
    const std::vector<uint8_t> frame = Read();
    for (const auto& at : {std::make_pair(5, 5), std::make_pair(300, 170)}) {
        const Rgba p = Pixel(frame, at.first, at.second);
        EXPECT_EQ((std::vector<int>{p.r, p.g, p.b, p.a}), (std::vector<int>{0, 0, 0, 255}))
            << "the render cleared the red frame at " << at.first << "," << at.second;
    }
}
