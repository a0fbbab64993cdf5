// The engine's picture sink on a window: which picture a switch between plain video and
// a fisheye view drops (the decoder's view state follows the window), and the lens
// circle a single-lens window gets from the decoder's circle. The connection decodes
// with VXMedia and never connects; the wall has no GL, and its window 4 has a manager
// that no thread ticks. A picture the window takes stops its loading picture, a dropped
// one leaves it. Also the frame-time sink, which comes with every picture.
#include "Network/tables/ConnectManager2.h"
#include "Network/connection/VXConnect.h"
#include "Network/connection/VXMediaConnectionMedia.h"
#include "engine/GLES_V2_ConnectionEvents.h"
#include "engine/GLES_V2_Connections.h"
#include "engine/GLES_V2_ConnectorManager.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_Windows.h"
#include "media/VXMedia.h"
#include "render/window/ParametricManagerV2.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <thread>

namespace {

constexpr int kWindow = 4;

class VideoFrameSinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousFactory_ = GetConnectionMediaFactory();
        InstallVXMediaConnectionMedia();
        VXConnect::InitP2PEvents("");
        std::memset(&callbacks_, 0, sizeof callbacks_);
        manager_ = GLES_V2_CreateConnectorManager(nullptr, &callbacks_);
        conn_ = GLES_V2_CreateConnector(manager_);
        ASSERT_NE(conn_, 0u);
        connection_ = manager_->mTable->GetConnect(conn_);
        handle_ = manager_->mTable->Find(conn_);
        ASSERT_NE(connection_->GetMedia(), nullptr);
        decoder_ = connection_->GetMedia()->GetVXMedia();
        ASSERT_NE(decoder_, nullptr);
        wall_.mLockReady = true;
        wall_.mWindows[kWindow] = window_.get();
        wall_.mInstallMode[kWindow] = 0;
        GLES_V2_RegisterContext(manager_, &wall_);
    }
    void TearDown() override
    {
        GLES_V2_DropFramesOf(&wall_, connection_);
        GLES_V2_DestroyConnectorManager(manager_);
        GLES_V2_ClearDrawQueue(&wall_);
        wall_.mWindows[kWindow] = nullptr;
        SetConnectionMediaFactory(previousFactory_);
    }
    // Hands one picture of the connection (reported with `handle`) to the window; true
    // when the window took it. The frame record is freed again for the next picture.
    bool Offer(int width, int height, ConnectionHandle* handle)
    {
        window_->StartLoadingAnimation(kWindow);
        GLES_V2_OnVideoFrame(width, height, connection_, width * height * 4, 1, 0, kWindow, handle, manager_);
        GLES_V2_DropFramesOf(&wall_, connection_);
        return !window_->LoadingSpinOn();
    }
    bool Offer(int width = 640, int height = 360) { return Offer(width, height, handle_); }
    bool ViewState() { return manager_->mTable->GetViewState(conn_); }

    ConnectionMediaFactory previousFactory_ = nullptr;
    GLES_V2_ConnectorCallbacks callbacks_;
    GLES_V2_ConnectorManager* manager_ = nullptr;
    uint32_t conn_ = 0;
    VXConnect* connection_ = nullptr;
    ConnectionHandle* handle_ = nullptr;
    VXMedia* decoder_ = nullptr;
    std::unique_ptr<ParametricManagerV2> window_{
        new ParametricManagerV2(1.0f, nullptr, "", nullptr, nullptr, nullptr, ManagerTiming{nullptr, false})};
    GLES_V2_Context wall_;
};

}  // namespace

// Rule: the picture on which a window changes between plain video (mode 0, or two
// lenses) and a single-lens fisheye view is dropped, and the decoder's view state
// follows the window; every other picture is shown.
TEST_F(VideoFrameSinkTest, ThePictureOfAViewSwitchIsDropped)
{
    EXPECT_TRUE(Offer()) << "plain video, view state clear";
    EXPECT_FALSE(ViewState());

    window_->SwitchMode(1, false);
    EXPECT_FALSE(Offer()) << "into a fisheye view";
    EXPECT_TRUE(ViewState());
    EXPECT_TRUE(Offer());
    EXPECT_TRUE(Offer());

    window_->SwitchMode(0, false);
    EXPECT_FALSE(Offer()) << "back to plain video";
    EXPECT_FALSE(ViewState());
    EXPECT_TRUE(Offer());

    window_->SwitchMode(1, false);
    EXPECT_FALSE(Offer());
    window_->SetDualLens(1);
    EXPECT_FALSE(Offer()) << "two lenses count as plain video";
    EXPECT_FALSE(ViewState());
    EXPECT_TRUE(Offer());

    window_->SetDualLens(0);
    EXPECT_TRUE(Offer(640, 360, nullptr)) << "a picture without a handle sets no view state";
    EXPECT_FALSE(ViewState());
}

// Rule: a single-lens window gets the decoder's circle as lens 0 with no rotation; with
// install mode 0 the radius is kept inside the picture (top first, then bottom), and
// when any value is then 0 the picture's centre and half its height are used instead.
// A two-lens window keeps its lenses.
TEST_F(VideoFrameSinkTest, TheWindowGetsTheDecodersCircleKeptInsideThePicture)
{
    const struct {
        const char* rule;
        int x, y, radius;  // the decoder's circle
        int installMode;
        int width, height;
        float wantX, wantY, wantRadius;
    } rows[] = {
        {"no circle: the picture's centre", 0, 0, 0, 0, 1920, 1080, 960, 540, 540},
        {"odd sizes are halved down", 0, 0, 0, 0, 1921, 1081, 960, 540, 540},
        {"over the top", 960, 500, 600, 0, 1920, 1080, 960, 500, 500},
        {"over the bottom", 960, 700, 500, 0, 1920, 1080, 960, 700, 380},
        {"inside", 960, 540, 500, 0, 1920, 1080, 960, 540, 500},
        {"a wall mount is not clamped", 960, 700, 500, 1, 1920, 1080, 960, 700, 500},
        {"an unknown install mode is not clamped", 960, 700, 500, -1, 1920, 1080, 960, 700, 500},
        {"a zero x falls back", 0, 500, 400, 0, 1920, 1080, 960, 540, 540},
        {"clamped to nothing falls back", 960, 1080, 300, 0, 1920, 1080, 960, 540, 540},
        {"a zero radius falls back, whatever the install mode", 900, 300, 0, 2, 1920, 1080, 960, 540, 540},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rule);
        window_->SetLensParameters(1, 2, 3, 10, 20, 30, 0);
        wall_.mInstallMode[kWindow] = row.installMode;
        decoder_->SetCircleParameter(1, static_cast<float>(row.x), static_cast<float>(row.y),
                                     static_cast<float>(row.radius), -1);
        ASSERT_TRUE(Offer(row.width, row.height));
        const LensParameters lens = window_->GetLensParameters(0);
        EXPECT_FLOAT_EQ(lens.centre.x, row.wantX);
        EXPECT_FLOAT_EQ(lens.centre.y, row.wantY);
        EXPECT_FLOAT_EQ(lens.radius, row.wantRadius);
        EXPECT_FLOAT_EQ(lens.rotation.x, 0);
        EXPECT_FLOAT_EQ(lens.rotation.y, 0);
        EXPECT_FLOAT_EQ(lens.rotation.z, 0);
    }

    window_->SetDualLens(1);
    window_->SetLensParameters(1, 2, 3, 10, 20, 30, 0);
    decoder_->SetCircleParameter(1, 960, 540, 500, -1);
    ASSERT_TRUE(Offer(1920, 1080));
    const LensParameters kept = window_->GetLensParameters(0);
    EXPECT_FLOAT_EQ(kept.centre.x, 1);
    EXPECT_FLOAT_EQ(kept.radius, 3);
    EXPECT_FLOAT_EQ(kept.rotation.z, 30);
}

// Rule: the page's per-picture hook gets the picture together with its own size: one
// converted down to its window's size comes with that size, not the stream's, so a
// reader of width x height RGBA pixels stays in the buffer.
TEST_F(VideoFrameSinkTest, ThePagesPictureHookGetsThePictureWithItsOwnSize)
{
    ClipSpec spec;  // 176 x 144
    spec.frames = 3;
    const std::vector<EncodedFrame> clip = EncodeClip(spec);
    ASSERT_EQ(clip.size(), 3u);
    ASSERT_EQ(OpenWith(*decoder_, AV_CODEC_ID_H264, clip[0]), 0);
    struct Heard {
        int size = -1, width = -1, height = -1;
        std::vector<uint8_t> read;  // what a reader of width x height RGBA pixels reads
    } heard;
    callbacks_.user = &heard;
    callbacks_.OnVideoFrame = [](uint32_t, const uint8_t* rgba, int size, int width, int height, uint32_t,
                                 void* user) {
        Heard* h = static_cast<Heard*>(user);
        h->size = size;
        h->width = width;
        h->height = height;
        h->read.assign(rgba, rgba + static_cast<size_t>(width) * height * 4);
    };
    const struct {
        const char* rule;
        int shownWidth, shownHeight, wantWidth, wantHeight;
    } rows[] = {
        {"a window that shows every pixel", 0, 0, 176, 144},
        {"a window half the stream's size", 88, 72, 88, 72},
        {"a window narrower only", 400, 100, 176, 100},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].rule);
        decoder_->SetShownSize(rows[i].shownWidth, rows[i].shownHeight);
        ASSERT_EQ(Decode(*decoder_, clip[i]), 0);
        heard = Heard{};
        // As the table's adaptor calls it: the connection's video size first.
        GLES_V2_OnVideoFrame(connection_->GetVideoWidth(), connection_->GetVideoHeight(), connection_,
                             decoder_->GetPictureSize(), 1, 0, kWindow, handle_, manager_);
        GLES_V2_DropFramesOf(&wall_, connection_);
        EXPECT_EQ(heard.width, rows[i].wantWidth);
        EXPECT_EQ(heard.height, rows[i].wantHeight);
        EXPECT_EQ(heard.size, rows[i].wantWidth * rows[i].wantHeight * 4);
        const VXPicture picture = decoder_->AcquirePicture();
        ASSERT_EQ(static_cast<int>(heard.read.size()), picture.size);
        EXPECT_TRUE(std::equal(heard.read.begin(), heard.read.end(), picture.data.get())) << "another picture";
    }
}

// The page may set a window's install mode while its connection's pictures arrive on
// the decode thread, which reads it for the circle (under TSan, a race fails the test).
// The writes are counted without ordering, so the reads overlap them unsynchronised.
TEST_F(VideoFrameSinkTest, TheInstallModeMayChangeWhilePicturesArrive)
{
    decoder_->SetCircleParameter(1, 960, 700, 500, -1);
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    std::thread page([&] {
        for (int mode = 0; !stop.load(std::memory_order_relaxed); mode = (mode + 1) % 3) {
            GLES_V2_SetInstallMode(&wall_, mode, kWindow);
            writes.fetch_add(1, std::memory_order_relaxed);
        }
    });
    int offered = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((offered < 20 || writes.load(std::memory_order_relaxed) < 100) && std::chrono::steady_clock::now() < deadline) {
        EXPECT_TRUE(Offer(1920, 1080));
        const float radius = window_->GetLensParameters(0).radius;
        EXPECT_TRUE(radius == 380 || radius == 500) << radius;
        ++offered;
    }
    stop = true;
    page.join();
    EXPECT_GE(writes.load(), 100);
}

// Rule: the frame-time sink queues its text as a frame-time record for a window whose
// mode shows one (not 0 or 14); a null text (a picture without a date), a window outside
// the wall or without a manager, and a manager without a wall queue nothing. The drain
// then runs and frees the record.
TEST_F(VideoFrameSinkTest, FrameTimeSinkQueuesTheTextForAWindowThatShowsIt)
{
    const char* kText = "2024-05-06 07:08:09";
    const struct {
        const char* what;
        int mode;
        const char* text;
        int window;
        bool queued;
    } rows[] = {
        {"a fisheye mode", 5, kText, kWindow, true},
        {"mode 1", 1, kText, kWindow, true},
        {"plain video (mode 0)", 0, kText, kWindow, false},
        {"mode 14", 14, kText, kWindow, false},
        {"no text", 5, nullptr, kWindow, false},
        {"a window without a manager", 5, kText, kWindow + 1, false},
        {"a window outside the wall", 5, kText, 64, false},
        {"a negative window", 5, kText, -1, false},
    };
    DrawCommandQueue& queue = wall_.mDrawQueue;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        window_->SwitchMode(row.mode, false);
        GLES_V2_OnFrameTime(connection_, row.text, 20, row.window, manager_);
        ASSERT_EQ(queue.Count(), row.queued ? 1 : 0);
        if (row.queued) {
            const GlesCommand* record = queue.Peek(0);
            EXPECT_EQ(record->command, GLES_COMMAND_FRAMETIME);
            EXPECT_EQ(record->index, kWindow);
            EXPECT_EQ(record->autoDelete, 1);
            EXPECT_STREQ(record->ConnStr, kText);
            GLES_V2_ProcessDrawQueue(&wall_);
            EXPECT_EQ(queue.Count(), 0);
        }
    }
    window_->SwitchMode(5, false);
    GLES_V2_UnregisterContext(manager_, &wall_);
    GLES_V2_OnFrameTime(connection_, kText, 20, kWindow, manager_);
    GLES_V2_OnFrameTime(connection_, kText, 20, kWindow, nullptr);
    GLES_V2_RegisterContext(manager_, &wall_);
    EXPECT_EQ(queue.Count(), 0) << "without a wall";
}
