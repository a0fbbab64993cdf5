// Pictures reach a window through its own wall's frame record: the video-frame sink,
// called on decode threads, claims the record and queues it; the drain uploads the
// connection's decoded picture. With two decode threads bound to one window, and with
// two walls in one process (two plug-in instances), every wall shows its own pictures.
// A tracker out of GPU mode takes its pictures from the sink.
#include "Network/connection/ConnectionMedia.h"
#include "Network/connection/VXConnect.h"
#include "Network/connection/VXMediaConnectionMedia.h"
#include "engine/GLES_V2_ConnectionEvents.h"
#include "engine/GLES_V2_ConnectorManager.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Wall.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_IdleFrame.h"
#include "engine/GLES_V2_Render.h"
#include "engine/GLES_V2_Windows.h"
#include "media/VXMedia.h"
#include "render/motion/GPUMotionTracking.h"
#include "support/GlTestContext.h"
#include "support/MediaFixtures.h"
#include "support/WallPictures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kSlotsViewW = 128, kSlotsViewH = 96;

// A connection whose decoder holds one decoded picture of a scene. Nothing writes its
// ring buffer, so its own decode thread stays idle and never touches the decoder.
struct DecodedConnection {
    explicit DecodedConnection(Scene scene)
    {
        ClipSpec spec;
        spec.scene = scene;
        spec.frames = 1;
        const std::vector<EncodedFrame> frames = EncodeClip(spec);
        conn = std::make_unique<VXConnect>(nullptr);
        VXMedia* media = conn->GetMedia() ? conn->GetMedia()->GetVXMedia() : nullptr;
        if (media && !frames.empty() && OpenWith(*media, AV_CODEC_ID_H264, frames[0]) == 0 &&
            Decode(*media, frames[0]) == 0) {
            picture = media->AcquirePicture();
            colour = PictureColour(picture.data.get(), picture.width, picture.height);
            size = media->GetPictureSize();
        }
    }
    // The sink's call for this connection's picture, as its decode thread makes it.
    void Deliver(GLES_V2_ConnectorManager* manager, int window) const
    {
        GLES_V2_OnVideoFrame(picture.width, picture.height, conn.get(), size, 1, 0, window, nullptr, manager);
    }
    std::unique_ptr<VXConnect> conn;
    VXPicture picture;
    MeanColour colour;
    int size = 0;
};

// One plug-in instance's engine on the test's GL context: its connector manager and
// its wall, with window 0 opened for video.
struct Engine {
    Engine()
    {
        manager = GLES_V2_CreateConnectorManager(nullptr, &callbacks);
        wall = GLES_V2_CreateContext(kSlotsViewW, kSlotsViewH, 0, 0, manager, nullptr);
        wall->mHasVideo[0] = 1;
    }
    ~Engine()
    {
        GLES_V2_DestroyConnectorManager(manager);
        GLES_V2_DestroyContext(wall);
    }
    GLES_V2_ConnectorCallbacks callbacks{};
    GLES_V2_ConnectorManager* manager = nullptr;
    GLES_V2_Context* wall = nullptr;
};

class WallFrameSlotsTest : public GlTest {
protected:
    int ViewWidth() const override { return kSlotsViewW; }
    int ViewHeight() const override { return kSlotsViewH; }
    static void SetUpTestSuite()
    {
        previousFactory_ = GetConnectionMediaFactory();
        InstallVXMediaConnectionMedia();
        dark_ = new DecodedConnection(Scene::Dark);
        pattern_ = new DecodedConnection(Scene::Pattern);
    }
    static void TearDownTestSuite()
    {
        delete dark_;
        delete pattern_;
        SetConnectionMediaFactory(previousFactory_);
    }
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(dark_->picture && pattern_->picture) << "the test pictures did not decode";
        ASSERT_GT(ColourDistance(dark_->colour, pattern_->colour), 40) << "the two pictures must tell apart";
    }
    // The colour window 0 shows after a full frame of the wall.
    MeanColour WindowColour(GLES_V2_Context* wall)
    {
        GLES_V2_Render(wall, 0);
        return CellColour(wall, Read(), 0, 6);
    }
    // Feeds the picture of each (connection, engine) pair from a thread of its own, as
    // decode threads do, while this (GL) thread drains and draws every engine's wall,
    // until each wall has uploaded kUploads more pictures.
    void Stream(const std::vector<std::pair<const DecodedConnection*, Engine*>>& feeds, std::vector<Engine*> walls)
    {
        constexpr int kUploads = 15;
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (const auto& feed : feeds) {
            threads.emplace_back([&stop, feed] {
                while (!stop.load()) {
                    feed.first->Deliver(feed.second->manager, 0);
                    std::this_thread::yield();
                }
            });
        }
        std::vector<int> before;
        for (Engine* engine : walls) {
            before.push_back(engine->wall->mFrameCounters[0]);
        }
        const auto uploaded = [&] {
            for (size_t i = 0; i < walls.size(); ++i) {
                if (walls[i]->wall->mFrameCounters[0] < before[i] + kUploads) {
                    return false;
                }
            }
            return true;
        };
        int32_t now = 1000;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!uploaded() && std::chrono::steady_clock::now() < deadline) {
            for (Engine* engine : walls) {
                GLES_V2_ProcessDrawQueue(engine->wall);
                GLES_V2_DrawFrame(engine->wall, now += 16);
            }
        }
        stop.store(true);
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_TRUE(uploaded()) << "every wall kept taking pictures";
        for (Engine* engine : walls) {
            GLES_V2_ProcessDrawQueue(engine->wall);
            EXPECT_EQ(engine->wall->mDrawQueue.FrameSlotBusy(0), 0) << "the window's record is free again";
            EXPECT_EQ(engine->wall->mDrawQueue.Count(), 0);
        }
    }

    static ConnectionMediaFactory previousFactory_;
    static DecodedConnection* dark_;
    static DecodedConnection* pattern_;
};

ConnectionMediaFactory WallFrameSlotsTest::previousFactory_ = nullptr;
DecodedConnection* WallFrameSlotsTest::dark_ = nullptr;
DecodedConnection* WallFrameSlotsTest::pattern_ = nullptr;

}  // namespace

// Two connections bound to window 0 stream at once; afterwards the window takes each
// one's next picture and shows it.
TEST_F(WallFrameSlotsTest, TwoDecodeThreadsOnOneWindow)
{
    Engine engine;
    Stream({{dark_, &engine}, {pattern_, &engine}}, {&engine});
    for (const DecodedConnection* source : {dark_, pattern_, dark_}) {
        source->Deliver(engine.manager, 0);
        GLES_V2_ProcessDrawQueue(engine.wall);
        EXPECT_LT(ColourDistance(WindowColour(engine.wall), source->colour), 12)
            << (source == dark_ ? "the dark picture" : "the pattern");
    }
}

// Two instances' walls, each with one connection in window 0: a picture in flight on one
// wall's window never keeps the other's from showing, and each shows its own.
TEST_F(WallFrameSlotsTest, TwoInstancesShowTheirOwnPictures)
{
    Engine first, second;
    dark_->Deliver(first.manager, 0);  // queued on the first wall, not yet drained
    pattern_->Deliver(second.manager, 0);
    GLES_V2_ProcessDrawQueue(second.wall);
    GLES_V2_ProcessDrawQueue(first.wall);
    EXPECT_LT(ColourDistance(WindowColour(first.wall), dark_->colour), 12) << "the first wall";
    EXPECT_LT(ColourDistance(WindowColour(second.wall), pattern_->colour), 12) << "the second wall";

    Stream({{dark_, &first}, {pattern_, &second}}, {&first, &second});
    EXPECT_LT(ColourDistance(WindowColour(first.wall), dark_->colour), 12) << "the first wall after streaming";
    EXPECT_LT(ColourDistance(WindowColour(second.wall), pattern_->colour), 12) << "the second wall after streaming";
}

// A tracker that is not in GPU mode takes its pictures from the picture sink: with
// tracking on for the window, the sink hands the decoded picture over (the worker has
// tracked it when the sink returns) and counts it; with tracking off, or with the
// wall's own tracker in GPU mode, whose pictures the drain hands over, the sink hands
// over and counts nothing.
TEST_F(WallFrameSlotsTest, ATrackerOutOfGPUModeTakesItsPicturesFromTheSink)
{
    ASSERT_EQ(pattern_->picture.format, AV_PIX_FMT_RGBA);
    {
        Engine engine;
        GLES_V2_StartMotionTracking(engine.wall, 0);
        pattern_->Deliver(engine.manager, 0);
        EXPECT_EQ(engine.wall->mTracker->Width(0), 0) << "the GPU-mode tracker is fed by the drain";
        EXPECT_EQ(engine.wall->mFrameCounters[0].load(), 0);
        GLES_V2_ProcessDrawQueue(engine.wall);
    }
    Engine engine;
    delete engine.wall->mTracker;
    auto* tracker = new GPUMotionTracking(false);
    engine.wall->mTracker = tracker;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!tracker->IsWorkerReady() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(tracker->IsWorkerReady());

    pattern_->Deliver(engine.manager, 0);
    EXPECT_EQ(tracker->Width(0), 0) << "tracking is off";
    EXPECT_EQ(engine.wall->mFrameCounters[0].load(), 0);
    GLES_V2_ProcessDrawQueue(engine.wall);
    const int afterDrain = engine.wall->mFrameCounters[0].load();

    GLES_V2_StartMotionTracking(engine.wall, 0);
    std::thread decodeThread([&] { pattern_->Deliver(engine.manager, 0); });
    decodeThread.join();
    EXPECT_EQ(tracker->Width(0), pattern_->picture.width) << "handed over and tracked";
    EXPECT_EQ(tracker->Height(0), pattern_->picture.height);
    EXPECT_EQ(engine.wall->mFrameCounters[0].load(), afterDrain + 1) << "and counted";
    GLES_V2_ProcessDrawQueue(engine.wall);
}
