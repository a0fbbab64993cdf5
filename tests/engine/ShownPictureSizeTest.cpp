// A window gets its pictures at the size it shows them: a small cell's texture is the
// cell's size, a maximised window's the picture's own. Snapshots and recordings are
// made from the stream as decoded, whatever size its window shows it at.
#include "Network/connection/ConnectionMedia.h"
#include "Network/connection/VXConnect.h"
#include "Network/connection/VXMediaConnectionMedia.h"
#include "engine/GLES_V2_ConnectionEvents.h"
#include "engine/GLES_V2_ConnectorManager.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_Render.h"
#include "engine/GLES_V2_Windows.h"
#include "engine/WallShownSizes.h"
#include "engine/GLES_V2_Wall.h"
#include "media/PictureScale.h"
#include "media/VXMedia.h"
#include "render/window/ParametricManagerV2.h"
#include "support/GlTestContext.h"
#include "support/MediaFixtures.h"
#include "support/RecordFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Rule: each edge is the smaller of the decoded and the shown one; an unknown shown size
// (an edge of 0 or less) keeps the decoded size.
TEST(ScaledPictureSize, TheSmallerEdgeOfPictureAndWindow)
{
    const struct {
        int width, height, shownWidth, shownHeight, wantWidth, wantHeight;
    } rows[] = {
        {1280, 720, 240, 135, 240, 135},   // a cell of a 64-window wall
        {1280, 720, 1920, 1080, 1280, 720},  // never made larger
        {1280, 720, 1920, 135, 1280, 135},   // each edge on its own
        {1280, 720, 0, 0, 1280, 720},        // nothing known yet
        {1280, 720, 240, 0, 1280, 720},
        {1280, 720, -5, 135, 1280, 720},
    };
    for (const auto& row : rows) {
        const PictureSize got = ScaledPictureSize(row.width, row.height, row.shownWidth, row.shownHeight);
        EXPECT_EQ(got.width, row.wantWidth) << row.shownWidth << "x" << row.shownHeight;
        EXPECT_EQ(got.height, row.wantHeight) << row.shownWidth << "x" << row.shownHeight;
    }
    const PictureSize packed = UnpackShownSize(PackShownSize(70000, -3));
    EXPECT_EQ(packed.width, 65535);
    EXPECT_EQ(packed.height, 0);
}

// Rule: a plain window in a cell needs the cell times its digital zoom; the maximised
// view, a fisheye view and two lenses need every pixel (0 x 0).
TEST(WindowShownSize, PlainCellsShrinkEverythingElseKeepsThePicture)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* rule;
        int split, mode;
        bool dual;
        float zoom;
        int wantWidth, wantHeight;
    } rows[] = {
        {"a plain cell", 12, 0, false, 1.0f, 240, 135},
        {"zoomed twice", 12, 0, false, 2.0f, 480, 270},
        {"zoom rounds up", 12, 0, false, 1.5f, 360, 203},
        {"no zoom below 1", 12, 0, false, 0.5f, 240, 135},
        {"a zoom that is no number", 12, 0, false, nan, 240, 135},
        {"the maximised view", 0, 0, false, 1.0f, 0, 0},
        {"a fisheye view", 12, 1, false, 1.0f, 0, 0},
        {"two lenses", 12, 0, true, 1.0f, 0, 0},
    };
    for (const auto& row : rows) {
        const PictureSize got = GLES_V2_WindowShownSize(row.split, 240, 135, row.mode, row.dual, row.zoom);
        EXPECT_EQ(got.width, row.wantWidth) << row.rule;
        EXPECT_EQ(got.height, row.wantHeight) << row.rule;
    }
}

// A 2 x 2 box average of a picture: the CPU reference of a picture shown at half size.
std::vector<uint8_t> HalfSize(const RgbaPicture& full)
{
    const int w = full.width / 2, h = full.height / 2;
    std::vector<uint8_t> half(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        sum += full.pixels[(static_cast<size_t>(2 * y + dy) * full.width + 2 * x + dx) * 4 + c];
                    }
                }
                half[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
            }
        }
    }
    return half;
}

constexpr int kDecodedW = 360, kDecodedH = 288;  // the stream, and the wall's view (grid units of 30 x 24)
constexpr int kCellW = kDecodedW / 2, kCellH = kDecodedH / 2;  // a cell of the four-window layout

class ShownPictureSizeTest : public GlTest {
protected:
    int ViewWidth() const override { return kDecodedW; }
    int ViewHeight() const override { return kDecodedH; }
    static void SetUpTestSuite()
    {
        ClipSpec spec;
        spec.width = kDecodedW;
        spec.height = kDecodedH;
        spec.frames = 5;
        clip_ = new std::vector<EncodedFrame>(EncodeClip(spec));
        reference_ = new std::vector<RgbaPicture>(ReferenceDecode(AV_CODEC_ID_H264, *clip_));
        previousFactory_ = GetConnectionMediaFactory();
        InstallVXMediaConnectionMedia();
    }
    static void TearDownTestSuite()
    {
        delete clip_;
        delete reference_;
        SetConnectionMediaFactory(previousFactory_);
    }
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_EQ(clip_->size(), 5u);
        ASSERT_EQ(reference_->size(), 5u);
        conn_ = std::make_unique<VXConnect>(nullptr);
        media_ = conn_->GetMedia() ? conn_->GetMedia()->GetVXMedia() : nullptr;
        ASSERT_NE(media_, nullptr);
        ASSERT_EQ(OpenWith(*media_, AV_CODEC_ID_H264, (*clip_)[0]), 0);
        manager_ = GLES_V2_CreateConnectorManager(nullptr, &callbacks_);
        wall_ = GLES_V2_CreateContext(kDecodedW, kDecodedH, 0, 0, manager_, nullptr);
        wall_->mHasVideo[0] = 1;
    }
    void TearDown() override
    {
        if (manager_) {
            GLES_V2_DropFramesOf(wall_, conn_.get());
            GLES_V2_DestroyConnectorManager(manager_);
            GLES_V2_DestroyContext(wall_);
        }
        conn_.reset();
        GlTest::TearDown();
    }
    // Frame i decoded on this thread (as the connection's decode thread would), handed
    // to window 0's sink and uploaded by the drain.
    void Show(size_t i)
    {
        ASSERT_EQ(Decode(*media_, (*clip_)[i]), 0) << "frame " << i;
        GLES_V2_OnVideoFrame(media_->GetVideoWidth(), media_->GetVideoHeight(), conn_.get(),
                             media_->GetPictureSize(), 1, 0, 0, nullptr, manager_);
        GLES_V2_ProcessDrawQueue(wall_);
    }
    PictureSize TextureSize()
    {
        PictureSize size;
        wall_->mWindows[0]->GetVideoTextureSize(&size.width, &size.height);
        return size;
    }

    static std::vector<EncodedFrame>* clip_;
    static std::vector<RgbaPicture>* reference_;
    static ConnectionMediaFactory previousFactory_;
    std::unique_ptr<VXConnect> conn_;
    VXMedia* media_ = nullptr;
    GLES_V2_ConnectorCallbacks callbacks_{};
    GLES_V2_ConnectorManager* manager_ = nullptr;
    GLES_V2_Context* wall_ = nullptr;
};

std::vector<EncodedFrame>* ShownPictureSizeTest::clip_ = nullptr;
std::vector<RgbaPicture>* ShownPictureSizeTest::reference_ = nullptr;
ConnectionMediaFactory ShownPictureSizeTest::previousFactory_ = nullptr;

// A window in a quarter of the wall gets its pictures converted to the quarter's size
// from the first picture after it was drawn there; maximised, from the next picture on,
// at the stream's own size. Its video size stays the stream's all along.
TEST_F(ShownPictureSizeTest, ASmallCellsTextureIsTheCellAndAMaximisedOneThePicture)
{
    GLES_V2_Render(wall_, 0);  // the four-window layout: window 0 in a quarter
    const PictureSize shown = wall_->mShownSizes.Get(0);
    ASSERT_EQ(shown.width, kCellW);
    ASSERT_EQ(shown.height, kCellH);

    Show(0);  // converted before the decoder learnt the cell
    EXPECT_EQ(TextureSize().width, kDecodedW);
    Show(1);
    ASSERT_EQ(TextureSize().width, kCellW);
    ASSERT_EQ(TextureSize().height, kCellH);
    EXPECT_EQ(wall_->mWindows[0]->GetVideoWidth(), kDecodedW) << "the video size is the stream's";
    EXPECT_EQ(wall_->mWindows[0]->GetVideoHeight(), kDecodedH);
    // Tolerance: the scaler's area reduction against a 2 x 2 box average of another
    // decoder's conversion differs by their rounding.
    const std::vector<uint8_t> small = ReadTexture(wall_->mWindows[0]->GetTexture(0), kCellW, kCellH);
    EXPECT_LT(MeanByteDifference(small, HalfSize((*reference_)[1])), 4.0);

    GLES_V2_SetSplitMode(wall_, 0, 0);
    GLES_V2_Render(wall_, 0);  // applies the maximised layout
    GLES_V2_Render(wall_, 0);  // draws it
    EXPECT_EQ(wall_->mShownSizes.Get(0).width, 0) << "maximised: every pixel";
    Show(2);  // converted at the quarter's size, before the decoder learnt the change
    Show(3);
    ASSERT_EQ(TextureSize().width, kDecodedW);
    ASSERT_EQ(TextureSize().height, kDecodedH);
    const std::vector<uint8_t> full = ReadTexture(wall_->mWindows[0]->GetTexture(0), kDecodedW, kDecodedH);
    // Tolerance: our decoder's bicubic conversion against the reference decode's.
    EXPECT_LT(MeanByteDifference(full, (*reference_)[3].pixels), 2.0);
}

// Snapshots of a stream shown small are the snapshots of the same frames shown at full
// size: the same size, the same pixels; a direct snapshot of a small picture still has
// the stream's size.
TEST(ShownSizeSnapshot, SnapshotsKeepTheStreamsSizeAndPixels)
{
    const std::vector<EncodedFrame> clip = EncodeClip({AV_CODEC_ID_H264, 176, 144, 3});
    ASSERT_EQ(clip.size(), 3u);
    TempDir dir;
    for (const int fullSize : {1, 0}) {
        std::vector<uint8_t> written[2];
        int widths[2] = {}, heights[2] = {};
        for (int shownSmall = 0; shownSmall < 2; ++shownSmall) {
            VXMedia media;
            ASSERT_EQ(OpenWith(media, AV_CODEC_ID_H264, clip[0]), 0);
            if (shownSmall) {
                media.SetShownSize(44, 36);
            }
            ASSERT_EQ(Decode(media, clip[0]), 0);
            EXPECT_EQ(media.AcquirePicture().width, shownSmall ? 44 : 176);
            const std::string file = dir.File("snap" + std::to_string(shownSmall) + ".png");
            ASSERT_TRUE(media.CaptureImage(file.c_str(), fullSize, nullptr));
            ASSERT_EQ(Decode(media, clip[1]), 0);
            EXPECT_FALSE(media.AcquirePicture().IsScaled()) << "the snapshot's picture is the stream's";
            ASSERT_TRUE(ReadPngRgb(file, &widths[shownSmall], &heights[shownSmall], &written[shownSmall]));
            ASSERT_EQ(Decode(media, clip[2]), 0);
            const VXPicture after = media.AcquirePicture();
            EXPECT_EQ(after.width, shownSmall ? 44 : 176) << "small again after the snapshot";
            EXPECT_EQ(after.sourceWidth, 176);
            EXPECT_EQ(media.GetVideoWidth(), 176);
            if (shownSmall && fullSize) {
                const std::string now = dir.File("now.png");
                ASSERT_EQ(media.CaptureCurImage(now.c_str()), 0);
                int w = 0, h = 0;
                std::vector<uint8_t> rgb;
                ASSERT_TRUE(ReadPngRgb(now, &w, &h, &rgb));
                EXPECT_EQ(w, 176);
                EXPECT_EQ(h, 144);
            }
        }
        EXPECT_EQ(widths[1], widths[0]) << "full size " << fullSize;
        EXPECT_EQ(heights[1], heights[0]) << "full size " << fullSize;
        EXPECT_EQ(written[1], written[0]) << "full size " << fullSize;
    }
}

std::vector<char> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A recording of a stream shown small is the recording of the stream shown at full
// size, byte for byte: it is written from the stream's frames, not from its pictures.
TEST(ShownSizeRecording, RecordingsAreTheStreamsWhateverItsWindowShows)
{
    const std::vector<EncodedFrame> clip = EncodeClip({AV_CODEC_ID_H264, 176, 144, 6, 3});
    ASSERT_EQ(clip.size(), 6u);
    TempDir dir;
    std::string files[2];
    for (int shownSmall = 0; shownSmall < 2; ++shownSmall) {
        VXMedia media;
        ASSERT_EQ(OpenWith(media, AV_CODEC_ID_H264, clip[0]), 0);
        if (shownSmall) {
            media.SetShownSize(44, 36);
        }
        files[shownSmall] = dir.File("rec" + std::to_string(shownSmall) + ".mov");
        ASSERT_EQ(media.StartRecord(files[shownSmall].c_str(), 0, 25, 0, 0, nullptr), 1);
        for (const EncodedFrame& frame : clip) {
            ASSERT_EQ(media.WriteRecordFrame(frame.bytes.data(), static_cast<int>(frame.bytes.size()),
                                             frame.key ? 1 : 2, 40, 0),
                      0);
            ASSERT_EQ(Decode(media, frame), 0);
        }
        EXPECT_EQ(media.AcquirePicture().width, shownSmall ? 44 : 176);
        ASSERT_EQ(media.StopRecord(), RECORD_STOP_KEPT);
    }
    const FileReport report = ReadRecording(files[1]);
    EXPECT_EQ(report.video.packets, 6);
    EXPECT_EQ(report.video.keyPackets, 2);
    const std::vector<char> plain = FileBytes(files[0]);
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(FileBytes(files[1]), plain);
}

}  // namespace
