// Snapshots: the next decoded picture as a PNG file, with the result reported.
#include "support/MediaFixtures.h"
#include "support/ScreenPictures.h"

#include "media/PngWriter.h"
#include "media/VXMedia.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

// Drives VXMedia's picture captures on short generated H.264 clips and checks the files, the
// reported results and the pending count. Most tests arm a request, decode a frame, then compare
// the PNG with the picture AcquirePicture returns. The log's address goes in as a request's user
// value and comes back in the static Record, which appends to that log, so a log has to outlive
// the media object reporting to it. The last tests call the PNG writer and encoder directly and
// measure on-demand thumbnails against a scaled reference.
struct CaptureLog {
    std::vector<std::pair<int, std::string>> results;
    static void Record(int ok, const char* fileName, void* user)
    {
        if (user)
            static_cast<CaptureLog*>(user)->results.emplace_back(ok, fileName);
    }
};

class Snapshot : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so bodies can index clip[0] to
    // clip[2]. The decoder is open afterwards but no picture has been decoded yet.
    void SetUp() override
    {
        clip = EncodeClip({AV_CODEC_ID_H264, 176, 144, 3});
        ASSERT_EQ(clip.size(), 3u);
        ASSERT_FALSE(dir.path().empty());
        media.SetCaptureCallback(&CaptureLog::Record);
        ASSERT_EQ(OpenWith(media, AV_CODEC_ID_H264, clip[0]), 0);
    }
    // The leading :: is needed: inside the class the plain name finds this one-argument member and
    // lookup stops there.
    int Decode(size_t i) { return ::Decode(media, clip[i]); }

    // Members are destroyed in reverse order, so media goes first, while the log it may report to
    // and the directory it writes into still exist. Keep media last.
    std::vector<EncodedFrame> clip;
    TempDir dir;
    CaptureLog log;
    VXMedia media;
};

// The PNG holds exactly the RGB of the picture it was taken from.
void ExpectPngEqualsPicture(const std::string& file, const VXPicture& picture)
{
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadPngRgb(file, &w, &h, &rgb)) << file;
    // Both sizes must match before the loop, since its indexes into the picture are computed from
    // the file's width and height.
    ASSERT_EQ(w, picture.width);
    ASSERT_EQ(h, picture.height);
    for (int i = 0; i < w * h; ++i) {
        // The file has 3 bytes a pixel and the picture 4, so green of pixel 5 is byte 16 in one
        // and byte 21 in the other. The picture's fourth byte is not compared.
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(rgb[static_cast<size_t>(i) * 3 + c], picture.data.get()[static_cast<size_t>(i) * 4 + c])
                << "pixel " << i << " channel " << c;
    }
}

}  // namespace

TEST_F(Snapshot, NextPictureIsWrittenAtFullSize)
{
    const std::string file = dir.File("snap.png");
    ASSERT_EQ(Decode(0), 0);
    EXPECT_TRUE(log.results.empty()) << "nothing is written without a request";
    // The second argument picks the kind of snapshot: 1 writes the picture's own size, 0 the fixed
    // thumbnail.
    ASSERT_TRUE(media.CaptureImage(file.c_str(), 1, &log));
    EXPECT_EQ(media.GetPendingCaptures(), 1);
    EXPECT_FALSE(std::filesystem::exists(file)) << "written with the next picture, not at the request";
    ASSERT_EQ(Decode(1), 0);
    ASSERT_EQ(log.results.size(), 1u);
    EXPECT_EQ(log.results[0].first, 1);
    EXPECT_EQ(log.results[0].second, file);
    EXPECT_EQ(media.GetPendingCaptures(), 0);
    // The comparison has to come before the next decode, while the current picture is still the
    // one the file was made from.
    ExpectPngEqualsPicture(file, media.AcquirePicture());
    ASSERT_EQ(Decode(2), 0);
    EXPECT_EQ(log.results.size(), 1u) << "one request, one picture";
}

TEST_F(Snapshot, ThumbnailIs100By100)
{
    const std::string file = dir.File("thumb.png");
    ASSERT_TRUE(media.CaptureImage(file.c_str(), 0, &log));
    ASSERT_EQ(Decode(0), 0);
    ASSERT_EQ(log.results.size(), 1u);
    EXPECT_EQ(log.results[0].first, 1);
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadPngRgb(file, &w, &h, &rgb));
    // A 176x144 picture becomes a square, so this thumbnail does not keep the aspect ratio, unlike
    // the halving one of CaptureCurThumbnail.
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);
}

// A full-size snapshot prints the encoder it writes with (name, id, media type, the pixel
// formats it takes, the size) before "WritePNG:<name>"; a thumbnail prints nothing.
TEST_F(Snapshot, FullSizeSnapshotPrintsTheEncoderAndAThumbnailNothing)
{
    const std::string file = dir.File("snap.png");
    ASSERT_TRUE(media.CaptureImage(file.c_str(), 1, &log));
    testing::internal::CaptureStdout();
    ASSERT_EQ(Decode(0), 0);
    const std::string full = testing::internal::GetCapturedStdout();
    const std::string encoder = "encoder name:png, id:" + std::to_string(int(AV_CODEC_ID_PNG)) +
                                ", type:" + std::to_string(int(AVMEDIA_TYPE_VIDEO)) + "\n";
    // Each search below starts where the previous one matched, so the order of the printed lines
    // is checked as well as their text.
    const size_t at = full.find(encoder);
    ASSERT_NE(at, std::string::npos) << full;
    const size_t formats = full.find("encoder pix_fmts:", at);
    ASSERT_NE(formats, std::string::npos) << full;
    // Cutting the text at the line's end keeps a match in a later line from counting. The space in
    // front of rgb24 stops a longer name that merely ends in it from matching.
    EXPECT_NE(full.substr(formats, full.find('\n', formats) - formats).find(" rgb24"), std::string::npos) << full;
    const size_t size = full.find("encoder size:176x144\n", formats);
    EXPECT_NE(size, std::string::npos) << full;
    EXPECT_NE(full.find("WritePNG:" + file + "\n", size), std::string::npos) << full;

    ASSERT_TRUE(media.CaptureImage(dir.File("thumb.png").c_str(), 0, &log));
    testing::internal::CaptureStdout();
    ASSERT_EQ(Decode(1), 0);
    const std::string thumb = testing::internal::GetCapturedStdout();
    EXPECT_EQ(thumb.find("encoder"), std::string::npos) << thumb;
    EXPECT_EQ(thumb.find("WritePNG"), std::string::npos) << thumb;
    ASSERT_EQ(log.results.size(), 2u);
    // A thumbnail that failed early would print nothing too, so the silence only counts together
    // with a reported success.
    EXPECT_EQ(log.results[1].first, 1) << "the thumbnail was written";
}

// Requests add to a count but share one name: the second call replaces the first's name, and each
// of the next two pictures is written to second.png. The file left at the end therefore holds the
// picture of Decode(1).
TEST_F(Snapshot, TwoRequestsTakeTwoPicturesUnderTheLastName)
{
    const std::string first = dir.File("first.png");
    const std::string second = dir.File("second.png");
    ASSERT_TRUE(media.CaptureImage(first.c_str(), 1, &log));
    ASSERT_TRUE(media.CaptureImage(second.c_str(), 1, &log));
    ASSERT_EQ(Decode(0), 0);
    ASSERT_EQ(Decode(1), 0);
    const VXPicture written = media.AcquirePicture();  // held: the next decode goes elsewhere
    ASSERT_EQ(Decode(2), 0);
    // Still two results after three decodes, so the third picture was not captured.
    ASSERT_EQ(log.results.size(), 2u);
    for (const auto& r : log.results) {
        EXPECT_EQ(r.first, 1);
        EXPECT_EQ(r.second, second);
    }
    EXPECT_FALSE(std::filesystem::exists(first));
    ExpectPngEqualsPicture(second, written);
}

TEST_F(Snapshot, UnwritablePathsReportFailure)
{
    struct stat st;
    std::vector<std::string> paths = {dir.File("missing-dir/snap.png"), dir.path()};
    // /dev/full exists only on some systems, so its case runs only where it is present as a
    // character device.
    const bool haveDevFull = stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode);
    if (haveDevFull)
        paths.push_back("/dev/full");  // creatable, every write fails
    for (const std::string& path : paths) {
        log.results.clear();
        // Arming succeeds even for a path that cannot be written, and the decode below returns 0
        // as well. The failure shows up only in the callback's result.
        ASSERT_TRUE(media.CaptureImage(path.c_str(), 1, &log));
        ASSERT_EQ(Decode(0), 0);
        ASSERT_EQ(log.results.size(), 1u) << path;
        EXPECT_EQ(log.results[0].first, 0) << path;
        EXPECT_EQ(media.GetPendingCaptures(), 0) << "the request is consumed: " << path;
        // Each pass decodes clip[0] again, so the decoder is closed and reopened to start the
        // stream anew.
        media.ReleaseVideoDecoder();
        ASSERT_EQ(OpenWith(media, AV_CODEC_ID_H264, clip[0]), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing-dir")));
    if (haveDevFull) {
        EXPECT_TRUE(stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode)) << "a device is never removed";
    }
}

TEST_F(Snapshot, BadNamesArmNothing)
{
    const std::string tooLong(1024, 'a');
    // With a directory path of 15 characters this adds a slash and 1007 letters, 1023 in all. The
    // path must be shorter than 1023 or the unsigned subtraction wraps.
    const std::string longest = dir.path() + "/" + std::string(1023 - dir.path().size() - 1, 'b');
    EXPECT_FALSE(media.CaptureImage(nullptr, 1, &log));
    EXPECT_FALSE(media.CaptureImage("", 1, &log));
    EXPECT_FALSE(media.CaptureImage(tooLong.c_str(), 1, &log));
    EXPECT_EQ(media.GetPendingCaptures(), 0);
    ASSERT_EQ(longest.size(), 1023u);
    EXPECT_TRUE(media.CaptureImage(longest.c_str(), 1, &log));  // fits with its terminator
    ASSERT_EQ(Decode(0), 0);
    ASSERT_EQ(log.results.size(), 1u);
    // Only the reported name is checked, not the result, because a file system may refuse so long
    // a last component.
    EXPECT_EQ(log.results[0].second, longest);
}

// CaptureCurImage takes no user value, so its reports reach the log only through the value left by
// an earlier CaptureImage. Its return codes also differ from the callback's: 0 and -1 here go with
// 1 and 0 there.
TEST_F(Snapshot, CurrentPictureOnDemand)
{
    const std::string file = dir.File("now.png");
    ASSERT_TRUE(media.CaptureImage(dir.File("armed.png").c_str(), 1, &log));  // sets the owner value
    EXPECT_EQ(media.CaptureCurImage(file.c_str()), -1) << "no picture yet";
    ASSERT_EQ(log.results.size(), 1u);
    EXPECT_EQ(log.results[0].first, 0);
    ASSERT_EQ(Decode(0), 0);
    EXPECT_EQ(media.CaptureCurImage(file.c_str()), 0);
    ASSERT_EQ(log.results.size(), 3u);  // the armed one with the picture, then this
    EXPECT_EQ(log.results[2], std::make_pair(1, file));
    ExpectPngEqualsPicture(file, media.AcquirePicture());
}

// 1080 is not a multiple of 16, so H.264 codes 1088 lines and the decoder crops the rest. The file
// is compared with the cropped picture.
TEST(SnapshotSize, FullHdPictureIsWrittenAt1080Lines)
{
    const auto clip = EncodeClip({AV_CODEC_ID_H264, 1920, 1080, 1});
    ASSERT_EQ(clip.size(), 1u);
    TempDir dir;
    VXMedia media;
    const std::string file = dir.File("hd.png");
    ASSERT_EQ(OpenWith(media, AV_CODEC_ID_H264, clip[0]), 0);
    ASSERT_TRUE(media.CaptureImage(file.c_str(), 1, nullptr));
    ASSERT_EQ(Decode(media, clip[0]), 0);
    ExpectPngEqualsPicture(file, media.AcquirePicture());
}

// Each refused call spoils one argument of the valid call at the end, whose success shows that the
// other arguments were not the reason.
TEST(PngWriter, RefusesBadArguments)
{
    const std::vector<uint8_t> rgba(16 * 16 * 4, 100);
    TempDir dir;
    const std::string file = dir.File("x.png");
    EXPECT_EQ(WritePictureAsPng(nullptr, 16, 16, AV_PIX_FMT_RGBA, 16, 16, file.c_str()), -1);
    EXPECT_EQ(WritePictureAsPng(rgba.data(), 0, 16, AV_PIX_FMT_RGBA, 16, 16, file.c_str()), -1);
    EXPECT_EQ(WritePictureAsPng(rgba.data(), 16, 16, AV_PIX_FMT_RGBA, 16, -1, file.c_str()), -1);
    EXPECT_EQ(WritePictureAsPng(rgba.data(), 16, 16, AV_PIX_FMT_RGBA, 16, 16, nullptr), -1);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(WritePictureAsPng(rgba.data(), 16, 16, AV_PIX_FMT_RGBA, 16, 16, file.c_str()), 0);
    EXPECT_GT(std::filesystem::file_size(file), 0u);
}

// The encoder every snapshot opens: RGB24, compression level 0, time base 100/25.
TEST(PngWriter, EncoderOpensWithItsTimeBase)
{
    // Width and height differ so that swapping them would be noticed.
    AvCodecContextPtr ctx = OpenPngEncoder(16, 8, PngLog::Quiet);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->time_base.num, 100);
    EXPECT_EQ(ctx->time_base.den, 25);
    EXPECT_EQ(ctx->compression_level, 0);
    EXPECT_EQ(ctx->pix_fmt, AV_PIX_FMT_RGB24);
    EXPECT_EQ(ctx->width, 16);
    EXPECT_EQ(ctx->height, 8);
}

namespace {

// Bicubic scaling beside the area average of the reference, per channel on average.
constexpr double kThumbnailTolerance = 6;

// Widens packed RGB to RGBA. The resize fills every byte with 255 and the copy replaces three of
// each four, so pixel 2 takes bytes 6 to 8 into 8 to 10 and byte 11 stays opaque. rgb must hold
// width * height * 3 bytes.
Picture RgbPicture(int width, int height, const std::vector<uint8_t>& rgb)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(static_cast<size_t>(width) * height * 4, 255);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
        std::copy_n(&rgb[i * 3], 3, &picture.rgba[i * 4]);
    return picture;
}

// Copies the pixels, so the result does not depend on the decoded buffer afterwards. Rows are
// taken as packed, width * 4 bytes each.
Picture PictureOf(const VXPicture& decoded)
{
    Picture picture;
    picture.width = decoded.width;
    picture.height = decoded.height;
    picture.rgba.assign(decoded.data.get(), decoded.data.get() + static_cast<size_t>(decoded.width) * decoded.height * 4);
    return picture;
}

}  // namespace

// Rule: the on-demand thumbnail halves width and height together until the width is at
// most 200, unless both keep flags are set; without a picture nothing is written.
TEST(SnapshotThumbnail, HalvesUntilTheWidthIsAtMost200)
{
    struct Row {
        int width, height, keepWidth, keepHeight;
        int expectWidth, expectHeight;
    };
    // 416 halves to 208, still above 200, and then to 104, while 240 goes to 120 and 60. A width
    // that needs two steps tells repeated halving from a single one.
    const Row rows[] = {
        {416, 240, 0, 0, 104, 60},   // halved twice
        {416, 240, 1, 0, 104, 60},   // one flag is not enough to keep the size
        {416, 240, 0, 1, 104, 60},
        {416, 240, 1, 1, 416, 240},  // both flags: the picture's own size
        {176, 144, 0, 0, 176, 144},  // already narrow enough
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height) + " keep " +
                     std::to_string(row.keepWidth) + std::to_string(row.keepHeight));
        const auto clip = EncodeClip({AV_CODEC_ID_H264, row.width, row.height, 1});
        ASSERT_EQ(clip.size(), 1u);
        TempDir dir;
        CaptureLog log;
        VXMedia media;
        media.SetCaptureCallback(&CaptureLog::Record);
        ASSERT_TRUE(media.CaptureImage(dir.File("armed.png").c_str(), 1, &log));  // sets the owner value
        const std::string file = dir.File("thumb.png");
        EXPECT_EQ(media.CaptureCurThumbnail(file.c_str(), 0, row.keepWidth, row.keepHeight), -1) << "no picture";
        EXPECT_FALSE(std::filesystem::exists(file));
        ASSERT_EQ(OpenWith(media, AV_CODEC_ID_H264, clip[0]), 0);
        ASSERT_EQ(Decode(media, clip[0]), 0);  // also writes the armed one
        ASSERT_EQ(media.CaptureCurThumbnail(file.c_str(), 0, row.keepWidth, row.keepHeight), 0);
        // The two entries are the armed snapshot and this thumbnail. The earlier call without a
        // picture returned -1 but reported nothing, unlike CaptureCurImage.
        ASSERT_EQ(log.results.size(), 2u);
        EXPECT_EQ(log.results[1], std::make_pair(1, file));
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(ReadPngRgb(file, &w, &h, &rgb));
        EXPECT_EQ(w, row.expectWidth);
        EXPECT_EQ(h, row.expectHeight);
        // The whole picture made smaller, not its top-left corner at the smaller size.
        const Picture thumbnail = RgbPicture(w, h, rgb);
        const Picture source = PictureOf(media.AcquirePicture());
        const double scaled = MeanAbsoluteDifference(thumbnail, ScaleArea(source, w, h), 2).Largest();
        EXPECT_LT(scaled, kThumbnailTolerance);
        const double corner = MeanAbsoluteDifference(thumbnail, CropPicture(source, 0, 0, w, h), 2).Largest();
        // At the picture's own size the corner crop is the whole picture, so the two references
        // only differ when the thumbnail is smaller.
        if (w < row.width) {
            EXPECT_GT(corner, 4 * kThumbnailTolerance) << "the test tells the corner from the picture";
        }
    }
}
