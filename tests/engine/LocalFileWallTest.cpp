// Local files played into the real wall: a recording through the local-playback hook
// and any FFmpeg-readable file through the AV player hook. Their pictures go through the
// synchronous producer and the wall's own drain into window 0, and are read back from
// the drawn wall and compared with an independent decode of the same frames.
#include "MediaFixtures.h"
#include "RecordFileWriter.h"
#include "engine/GLES_V2_AVPlayback.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_LocalPlayback.h"
#include "engine/GLES_V2_Render.h"
#include "engine/GLES_V2_WindowSetters.h"
#include "media/RecordFile.h"
#include "support/GlTestContext.h"
#include "support/ScreenPictures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Twice as wide as high: the file player shows such pictures uncropped. The wall is two
// cells wide and high, so window 0's cell is exactly the picture's size.
constexpr int kW = 192, kH = 96;
constexpr int kFrames = 4;
constexpr double kTolerance = 2.5;
constexpr int kMargin = 4;

std::atomic<int> g_shown{0};
std::atomic<int> g_lastPosition{-1};

void OnTime(int position, int, int)
{
    g_lastPosition = position;
    ++g_shown;
}

class LocalFileWallTest : public GlTest {
protected:
    int ViewWidth() const override { return 2 * kW; }
    int ViewHeight() const override { return 2 * kH; }
    static void SetUpTestSuite()
    {
        setenv("ALSOFT_DRIVERS", "null", 0);
        ClipSpec spec;
        spec.width = kW;
        spec.height = kH;
        spec.frames = kFrames;
        clip_ = new std::vector<EncodedFrame>(EncodeClip(spec));
        decoded_ = new std::vector<RgbaPicture>(ReferenceDecode(AV_CODEC_ID_H264, *clip_));
    }
    static void TearDownTestSuite()
    {
        delete clip_;
        delete decoded_;
    }
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_EQ(decoded_->size(), static_cast<size_t>(kFrames));
        testing::internal::CaptureStdout();
        wall_ = GLES_V2_CreateContext(2 * kW, 2 * kH, 0, 0, nullptr, nullptr);
        testing::internal::GetCapturedStdout();
        g_shown = 0;
        g_lastPosition = -1;
    }
    void TearDown() override
    {
        GLES_V2_DestroyContext(wall_);
        GlTest::TearDown();
    }
    // One turn of the render loop, as the instance runs it.
    void Turn()
    {
        GLES_V2_ProcessDrawQueue(wall_);
        GLES_V2_Render(wall_, 0);
    }
    // Window 0's cell (the top-left quarter) of the wall as drawn now.
    Picture Cell0()
    {
        Turn();
        const std::vector<uint8_t> frame = Read();
        Picture cell;
        cell.width = kW;
        cell.height = kH;
        cell.rgba.resize(static_cast<size_t>(kW) * kH * 4);
        for (int y = 0; y < kH; ++y) {
            // GL rows count from the bottom: the cell's top row is the frame's last.
            const uint8_t* from = &frame[(static_cast<size_t>(2 * kH - 1 - y) * 2 * kW) * 4];
            std::copy(from, from + kW * 4, &cell.rgba[static_cast<size_t>(y) * kW * 4]);
        }
        return cell;
    }
    static Picture Reference(int frame)
    {
        Picture p;
        p.width = (*decoded_)[frame].width;
        p.height = (*decoded_)[frame].height;
        p.rgba = (*decoded_)[frame].pixels;
        return p;
    }
    // The cell shows the frame: close to it, and not to another frame or to a flat
    // picture of its mean colour (a logo or an empty window).
    void ExpectShows(const Picture& cell, int frame)
    {
        const Picture reference = Reference(frame);
        EXPECT_LT(MeanAbsoluteDifference(cell, reference, kMargin).Largest(), kTolerance);
        EXPECT_GT(MeanAbsoluteDifference(cell, Reference((frame + 2) % kFrames), kMargin).Largest(), 3 * kTolerance);
        const RgbMeans mean = MeanColour(reference, kMargin);
        const Picture flat = FlatPicture(kW, kH, static_cast<uint8_t>(mean.r), static_cast<uint8_t>(mean.g),
                                         static_cast<uint8_t>(mean.b));
        EXPECT_GT(MeanAbsoluteDifference(cell, flat, kMargin).Largest(), 3 * kTolerance);
    }

    static std::vector<EncodedFrame>* clip_;
    static std::vector<RgbaPicture>* decoded_;
    TempDir dir_;
    GLES_V2_Context* wall_ = nullptr;
};

std::vector<EncodedFrame>* LocalFileWallTest::clip_ = nullptr;
std::vector<RgbaPicture>* LocalFileWallTest::decoded_ = nullptr;

}  // namespace

// Every picture of the recording is shown in window 0 and then reported through the
// time callback; the wall finally shows the last one.
TEST_F(LocalFileWallTest, RecordingPicturesReachWindowZero)
{
    RecordFileWriter writer;
    for (int i = 0; i < kFrames; ++i) {
        const EncodedFrame& frame = (*clip_)[static_cast<size_t>(i)];
        writer.AddVideo(kRecordCodecH264, frame.bytes, frame.key, 100, kW, kH, 1700000000000LL + 1000LL * i);
    }
    writer.Tail().startTime = 100;
    writer.Tail().endTime = 100 + kFrames;
    const std::string path = dir_.File("rec.dat");
    ASSERT_TRUE(writer.WriteTo(path));

    testing::internal::CaptureStdout();
    FilePlayerHandle player = GLES_V2_OpenLocalPlayback(wall_, path.c_str(), &OnTime);
    ASSERT_NE(player, nullptr);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (g_shown.load() < kFrames && Clock::now() < deadline) {
        Turn();
    }
    const Picture cell = Cell0();
    EXPECT_EQ(GLES_V2_StopLocalPlayback(wall_, player), 0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(g_shown.load(), kFrames);
    EXPECT_EQ(g_lastPosition.load(), kFrames - 1);
    ExpectShows(cell, kFrames - 1);
    int width = 0, height = 0;
    EXPECT_NE(GLES_V2_GetVideoTexture(wall_, &width, &height, 0), 0u);
    EXPECT_EQ(width, kW);
    EXPECT_EQ(height, kH);
}

// The AV player shows the file in its window; closing it drops the window's video, so
// the window goes back to its logo.
TEST_F(LocalFileWallTest, AVPlayerShowsTheFileUntilClosed)
{
    const std::string path = dir_.File("clip.h264");
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        for (const EncodedFrame& frame : *clip_) {
            std::fwrite(frame.bytes.data(), 1, frame.bytes.size(), file);
        }
        std::fclose(file);
    }
    testing::internal::CaptureStdout();
    GLES_V2_AVPlayer* player = GLES_V2_OpenAVPlayback(wall_, path.c_str(), 0, false, 1700000000);
    ASSERT_NE(player, nullptr);
    // The last picture stays once the input has ended.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    Picture cell;
    while (Clock::now() < deadline) {
        cell = Cell0();
        if (MeanAbsoluteDifference(cell, Reference(kFrames - 1), kMargin).Largest() < kTolerance) {
            break;
        }
    }
    ExpectShows(cell, kFrames - 1);
    EXPECT_GE(GLES_V2_GetAVPlaybackPosition(player), 0.0) << "a picture was shown";
    GLES_V2_SeekAVPlayback(player, 0);
    GLES_V2_CloseAVPlayback(player);
    testing::internal::GetCapturedStdout();
    int width = 0, height = 0;
    EXPECT_EQ(GLES_V2_GetVideoTexture(wall_, &width, &height, 0), 0u);
    const Picture closed = Cell0();
    EXPECT_GT(MeanAbsoluteDifference(closed, Reference(kFrames - 1), kMargin).Largest(), 3 * kTolerance);

    EXPECT_EQ(GLES_V2_OpenAVPlayback(wall_, dir_.File("missing.mp4").c_str(), 0, false, 0), nullptr);
    EXPECT_EQ(GLES_V2_OpenAVPlayback(wall_, path.c_str(), 64, false, 0), nullptr);
    GLES_V2_SeekAVPlayback(nullptr, 1);
    GLES_V2_CloseAVPlayback(nullptr);
    EXPECT_EQ(GLES_V2_GetAVPlaybackPosition(nullptr), -1.0);
}
