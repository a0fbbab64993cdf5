// Local files played into the real wall: a recording through the local-playback hook
// and any FFmpeg-readable file through the AV player hook. Their pictures go through the
// synchronous producer and the wall's own drain into window 0, and are read back from
// the drawn wall and compared with an independent decode of the same frames.
#include "support/MediaFixtures.h"
#include "support/RecordFileWriter.h"
#include "engine/GLES_V2_AVPlayback.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Wall.h"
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
constexpr int kFileViewW = 192, kFileViewH = 96;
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
    int ViewWidth() const override { return 2 * kFileViewW; }
    int ViewHeight() const override { return 2 * kFileViewH; }
    static void SetUpTestSuite()
    {
        setenv("ALSOFT_DRIVERS", "null", 0);
        ClipSpec spec;
        spec.width = kFileViewW;
        spec.height = kFileViewH;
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
        wall_ = GLES_V2_CreateContext(2 * kFileViewW, 2 * kFileViewH, 0, 0, nullptr, nullptr);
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
        cell.width = kFileViewW;
        cell.height = kFileViewH;
        cell.rgba.resize(static_cast<size_t>(kFileViewW) * kFileViewH * 4);
        for (int y = 0; y < kFileViewH; ++y) {
            // GL rows count from the bottom: the cell's top row is the frame's last.
            const uint8_t* from = &frame[(static_cast<size_t>(2 * kFileViewH - 1 - y) * 2 * kFileViewW) * 4];
            std::copy(from, from + kFileViewW * 4, &cell.rgba[static_cast<size_t>(y) * kFileViewW * 4]);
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
    // The frame of the file the cell shows best, and how far it is from it.
    static int BestFrame(const Picture& cell, double* distance)
    {
        int best = -1;
        *distance = 1e9;
        for (int i = 0; i < kFrames; ++i) {
            const double d = MeanAbsoluteDifference(cell, Reference(i), kMargin).Largest();
            if (d < *distance) {
                *distance = d;
                best = i;
            }
        }
        return best;
    }
    // The cell shows a picture of the file: close to one frame, and not to another frame
    // or to a flat picture of its mean colour (a logo or an empty window).
    void ExpectShowsAFrame(const Picture& cell)
    {
        double distance = 0;
        const int frame = BestFrame(cell, &distance);
        ASSERT_GE(frame, 0);
        EXPECT_LT(distance, kTolerance) << "closest to frame " << frame;
        EXPECT_GT(MeanAbsoluteDifference(cell, Reference((frame + 2) % kFrames), kMargin).Largest(), 3 * kTolerance);
        const RgbMeans mean = MeanRgb(Reference(frame), kMargin);
        const Picture flat = FlatPicture(kFileViewW, kFileViewH, static_cast<uint8_t>(mean.r), static_cast<uint8_t>(mean.g),
                                         static_cast<uint8_t>(mean.b));
        EXPECT_GT(MeanAbsoluteDifference(cell, flat, kMargin).Largest(), 3 * kTolerance);
    }
    // Drains (the main thread's half of the hand-over, without the render pass, so that
    // a producer waits as little as it can) until done() or the deadline.
    template <typename Done>
    void DrainUntil(Done done)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!done() && Clock::now() < deadline) {
            GLES_V2_ProcessDrawQueue(wall_);
            std::this_thread::yield();
        }
    }

    static std::vector<EncodedFrame>* clip_;
    static std::vector<RgbaPicture>* decoded_;
    TempDir dir_;
    GLES_V2_Context* wall_ = nullptr;
};

std::vector<EncodedFrame>* LocalFileWallTest::clip_ = nullptr;
std::vector<RgbaPicture>* LocalFileWallTest::decoded_ = nullptr;

}  // namespace

// Every picture of the recording goes to window 0 and is then reported through the time
// callback; the drawn wall shows one of them. (A picture the main thread does not take
// within the producer's wait is dropped, so which one is not fixed on a busy machine.)
TEST_F(LocalFileWallTest, RecordingPicturesReachWindowZero)
{
    RecordFileWriter writer;
    for (int i = 0; i < kFrames; ++i) {
        const EncodedFrame& frame = (*clip_)[static_cast<size_t>(i)];
        writer.AddVideo(kRecordCodecH264, frame.bytes, frame.key, 100, kFileViewW, kFileViewH, 1700000000000LL + 1000LL * i);
    }
    writer.Tail().startTime = 100;
    writer.Tail().endTime = 100 + kFrames;
    const std::string path = dir_.File("rec.dat");
    ASSERT_TRUE(writer.WriteTo(path));

    FilePlayerHandle player = GLES_V2_OpenLocalPlayback(wall_, path.c_str(), &OnTime);
    ASSERT_NE(player, nullptr);
    DrainUntil([] { return g_shown.load() >= kFrames; });
    const Picture cell = Cell0();
    EXPECT_EQ(GLES_V2_StopLocalPlayback(wall_, player), 0);
    ASSERT_EQ(g_shown.load(), kFrames);
    EXPECT_EQ(g_lastPosition.load(), kFrames - 1);
    EXPECT_GE(wall_->mFrameCounters[0], 1) << "pictures uploaded into window 0";
    ExpectShowsAFrame(cell);
    int width = 0, height = 0;
    EXPECT_NE(GLES_V2_GetVideoTexture(wall_, &width, &height, 0), 0u);
    EXPECT_EQ(width, kFileViewW);
    EXPECT_EQ(height, kFileViewH);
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
    GLES_V2_AVPlayer* player = GLES_V2_OpenAVPlayback(wall_, path.c_str(), 0, false, 1700000000);
    ASSERT_NE(player, nullptr);
    // The last picture stays once the input has ended; on a busy machine one before it
    // may be the last one the wall took.
    DrainUntil([this] { return wall_->mFrameCounters[0] >= kFrames; });
    ExpectShowsAFrame(Cell0());
    EXPECT_GE(wall_->mFrameCounters[0], 1) << "pictures uploaded into window 0";
    EXPECT_GE(GLES_V2_GetAVPlaybackPosition(player), 0.0) << "a picture was shown";
    GLES_V2_SeekAVPlayback(player, 0);
    GLES_V2_CloseAVPlayback(player);
    int width = 0, height = 0;
    EXPECT_EQ(GLES_V2_GetVideoTexture(wall_, &width, &height, 0), 0u);
    double distance = 0;
    BestFrame(Cell0(), &distance);
    EXPECT_GT(distance, 3 * kTolerance) << "no picture of the file after the close";

    EXPECT_EQ(GLES_V2_OpenAVPlayback(wall_, dir_.File("missing.mp4").c_str(), 0, false, 0), nullptr);
    EXPECT_EQ(GLES_V2_OpenAVPlayback(wall_, path.c_str(), 64, false, 0), nullptr);
    GLES_V2_SeekAVPlayback(nullptr, 1);
    GLES_V2_CloseAVPlayback(nullptr);
    EXPECT_EQ(GLES_V2_GetAVPlaybackPosition(nullptr), -1.0);
}
