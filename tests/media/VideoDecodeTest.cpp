// Encoded frames decode into pictures of the stream's own size, equal to a plain
// FFmpeg decode converted the same way.
#include "support/MediaFixtures.h"

#include "media/VXMedia.h"

#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Runs a clip through a media object as the decode thread does; returns the RGBA of
// the first picture (empty when none came out).
std::vector<uint8_t> DecodeFirstPicture(VXMedia& media, AVCodecID codec, const std::vector<EncodedFrame>& clip,
                                        int* pictures)
{
    std::vector<uint8_t> first;
    *pictures = 0;
    for (const EncodedFrame& f : clip) {
        if (f.key)
            OpenWith(media, codec, f);
        if (Decode(media, f) != 0)
            continue;
        if ((*pictures)++ == 0) {
            const VXPicture p = media.AcquirePicture();
            first.assign(p.data.get(), p.data.get() + p.size);
        }
    }
    return first;
}

}  // namespace

TEST(VideoDecode, PicturesHaveTheStreamSizeAndMatchAReferenceDecode)
{
    struct Row {
        AVCodecID codec;
        int width, height, frames;
        AVPixelFormat format;
    } rows[] = {
        {AV_CODEC_ID_H264, 176, 144, 3, AV_PIX_FMT_YUV420P},
        {AV_CODEC_ID_H264, 854, 480, 3, AV_PIX_FMT_YUV420P},
        {AV_CODEC_ID_H264, 1920, 1080, 2, AV_PIX_FMT_YUV420P},  // SPS says 1088; cropping gives 1080
        {AV_CODEC_ID_H264, 2048, 1536, 2, AV_PIX_FMT_YUV420P},  // no rounding of the height
        {AV_CODEC_ID_H264, 176, 144, 2, AV_PIX_FMT_YUV422P},    // 4:2:2 High
        {AV_CODEC_ID_HEVC, 176, 144, 3, AV_PIX_FMT_YUV420P},
        {AV_CODEC_ID_HEVC, 854, 480, 2, AV_PIX_FMT_YUV420P},
        {AV_CODEC_ID_HEVC, 1920, 1080, 2, AV_PIX_FMT_YUV420P},
        {AV_CODEC_ID_HEVC, 2048, 1536, 2, AV_PIX_FMT_YUV420P},
        {AV_CODEC_ID_HEVC, 352, 288, 2, AV_PIX_FMT_YUV420P10LE},  // Main 10
        // Widths 8 more than a multiple of 16: RGBA rows the scaler cannot write whole
        // (libx265 makes nothing narrower than 16).
        {AV_CODEC_ID_H264, 8, 8, 2, AV_PIX_FMT_YUV420P},
        {AV_CODEC_ID_H264, 24, 16, 2, AV_PIX_FMT_YUV420P},
        {AV_CODEC_ID_H264, 360, 240, 2, AV_PIX_FMT_YUV420P},
        {AV_CODEC_ID_H264, 600, 400, 2, AV_PIX_FMT_YUV420P},
        {AV_CODEC_ID_H264, 856, 480, 2, AV_PIX_FMT_YUV420P},
        {AV_CODEC_ID_H264, 1080, 720, 2, AV_PIX_FMT_YUV420P},
        {AV_CODEC_ID_HEVC, 24, 24, 2, AV_PIX_FMT_YUV420P},
        {AV_CODEC_ID_HEVC, 360, 240, 2, AV_PIX_FMT_YUV420P},
        {AV_CODEC_ID_HEVC, 600, 400, 2, AV_PIX_FMT_YUV420P},
        {AV_CODEC_ID_HEVC, 856, 480, 2, AV_PIX_FMT_YUV420P},
        {AV_CODEC_ID_HEVC, 1080, 720, 2, AV_PIX_FMT_YUV420P},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << avcodec_get_name(row.codec) << " " << row.width << "x" << row.height
                                        << " " << av_get_pix_fmt_name(row.format));
        const auto clip = EncodeClip({row.codec, row.width, row.height, row.frames, 250, row.format});
        ASSERT_EQ(clip.size(), static_cast<size_t>(row.frames));
        ASSERT_TRUE(clip[0].key);

        VXMedia media;
        int pictures = 0;
        const std::vector<uint8_t> first = DecodeFirstPicture(media, row.codec, clip, &pictures);
        EXPECT_EQ(pictures, row.frames);
        EXPECT_EQ(media.GetVideoWidth(), row.width);
        EXPECT_EQ(media.GetVideoHeight(), row.height);
        EXPECT_EQ(media.GetPictureSize(), row.width * row.height * 4);
        const VXPicture picture = media.AcquirePicture();
        EXPECT_EQ(picture.width, row.width);
        EXPECT_EQ(picture.height, row.height);
        EXPECT_EQ(picture.format, AV_PIX_FMT_RGBA);

        const auto reference = ReferenceDecode(row.codec, clip);
        ASSERT_FALSE(reference.empty());
        ASSERT_EQ(first.size(), reference[0].pixels.size());
        size_t differing = 0;
        int maxDiff = 0;
        for (size_t i = 0; i < first.size(); ++i) {
            const int d = std::abs(int(first[i]) - int(reference[0].pixels[i]));
            differing += d != 0;
            maxDiff = std::max(maxDiff, d);
        }
        EXPECT_EQ(differing, 0u) << "max difference " << maxDiff;
        // Not a blank picture: the scene has a red gradient across.
        EXPECT_LT(first[4 * 2], first[4 * (row.width - 3)]);
    }
}

TEST(VideoDecode, KeyFrameBehindAccessUnitDelimiterAndSei)
{
    struct Row {
        AVCodecID codec;
        std::vector<std::vector<uint8_t>> prefix;
    } rows[] = {
        // AUD (primary_pic_type 7), SEI user data unregistered (16-byte id + 1 byte).
        {AV_CODEC_ID_H264,
         {{0x09, 0xF0},
          {0x06, 0x05, 0x11, 0xDC, 0x45, 0xE9, 0xBD, 0xE6, 0xD9, 0x48, 0xB7, 0x96, 0x2C, 0xD8, 0x20, 0xD9, 0x23,
           0xEE, 0xEF, 0x2A, 0x80}}},
        // AUD (type 35) and a prefix SEI (type 39) with user data unregistered.
        {AV_CODEC_ID_HEVC,
         {{0x46, 0x01, 0x50},
          {0x4E, 0x01, 0x05, 0x11, 0xDC, 0x45, 0xE9, 0xBD, 0xE6, 0xD9, 0x48, 0xB7, 0x96, 0x2C, 0xD8, 0x20, 0xD9,
           0x23, 0xEE, 0xEF, 0x2A, 0x80}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(avcodec_get_name(row.codec));
        const auto clip = EncodeClip({row.codec, 320, 240, 1});
        ASSERT_EQ(clip.size(), 1u);
        const std::vector<uint8_t> key = PrependNalUnits(row.prefix, clip[0].bytes);
        VXMedia media;
        EXPECT_EQ(media.InitVideoDecoder(row.codec, key.data(), static_cast<int>(key.size()), AV_PIX_FMT_RGBA), 0);
        EXPECT_EQ(media.DecodeVideo(key.data(), static_cast<int>(key.size()), 1), 0);
        EXPECT_EQ(media.GetVideoWidth(), 320);
        EXPECT_EQ(media.GetVideoHeight(), 240);
    }
}

// Until a picture comes, and after the decoder is released, the height is the probed
// one rounded down to a multiple of 10 rows (a 1080 camera codes 1088 rows), unless the
// circle test measured a picture whose width is no multiple of 10; a picture's own
// height, cropped by the decoder, is never rounded.
TEST(VideoDecode, ProbedHeightIsRoundedUntilAPictureComes)
{
    struct Row {
        int width, height;
        bool circleTest;  // the key frame comes as the stream's circle frame (type 15)
        int first, pictured, released;
    } rows[] = {
        {1920, 1080, false, 1080, 1080, 1080},  // coded 1088
        {720, 576, false, 570, 576, 570},
        {176, 144, false, 140, 144, 140},
        {176, 144, true, 140, 144, 144},  // reference width 176: no rounding after the release
        {320, 240, true, 240, 240, 240},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << (row.circleTest ? " circle" : ""));
        const auto clip = EncodeClip({AV_CODEC_ID_H264, row.width, row.height, 1});
        ASSERT_EQ(clip.size(), 1u);
        const int n = static_cast<int>(clip[0].bytes.size());
        VXMedia media;
        ASSERT_EQ(media.InitVideoDecoder(AV_CODEC_ID_H264, clip[0].bytes.data(), n, AV_PIX_FMT_RGBA), 0);
        EXPECT_EQ(media.GetVideoHeight(), row.first) << "before the first picture";
        ASSERT_EQ(media.DecodeVideo(clip[0].bytes.data(), n, row.circleTest ? 15 : 1), 0);
        EXPECT_EQ(media.GetVideoHeight(), row.pictured);
        media.ReleaseVideoDecoder();
        EXPECT_EQ(media.GetVideoHeight(), row.released) << "after the release";
        EXPECT_EQ(media.GetVideoWidth(), row.width);
    }
}

TEST(VideoDecode, YuvPicturePlanes)
{
    const auto clip = EncodeClip({AV_CODEC_ID_H264, 176, 144, 1});
    ASSERT_EQ(clip.size(), 1u);
    VXMedia media;
    ASSERT_EQ(OpenWith(media, AV_CODEC_ID_H264, clip[0], AV_PIX_FMT_YUV420P), 0);
    ASSERT_EQ(Decode(media, clip[0]), 0);
    const uint8_t* base = media.GetPictureBuffer();
    ASSERT_NE(base, nullptr);
    const int y = 176 * 144;
    struct Row {
        int plane;
        const uint8_t* start;
        int size;
    } rows[] = {
        {0, base, y}, {1, base + y, y / 4}, {2, base + y + y / 4, y / 4}, {3, nullptr, 0}, {-1, nullptr, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(media.GetPicturePlane(row.plane), row.start) << row.plane;
        EXPECT_EQ(media.GetPicturePlaneSize(row.plane), row.size) << row.plane;
    }
    EXPECT_EQ(media.GetPictureSize(), y * 3 / 2);
    EXPECT_EQ(media.GetYuvPlane(0), nullptr);
    EXPECT_EQ(media.GetYuvSize(), 0);
}

TEST(VideoDecode, CorruptAndOversizedFramesAreRefused)
{
    const auto clip = EncodeClip({AV_CODEC_ID_H264, 176, 144, 2});
    ASSERT_EQ(clip.size(), 2u);
    VXMedia media;
    ASSERT_EQ(OpenWith(media, AV_CODEC_ID_H264, clip[0]), 0);
    std::vector<uint8_t> garbage(4000, 0x5A);
    EXPECT_EQ(media.DecodeVideo(garbage.data(), static_cast<int>(garbage.size()), 2), -1);
    EXPECT_EQ(media.DecodeVideo(garbage.data(), 0, 2), -1);
    EXPECT_EQ(media.DecodeVideo(nullptr, 100, 2), -1);
    EXPECT_EQ(media.DecodeVideo(garbage.data(), -7, 2), -1);
    std::vector<uint8_t> huge(2048001, 0);
    EXPECT_EQ(media.DecodeVideo(huge.data(), static_cast<int>(huge.size()), 2), -1);
    EXPECT_EQ(media.InitVideoDecoder(AV_CODEC_ID_H264, huge.data(), static_cast<int>(huge.size()), AV_PIX_FMT_RGBA), -3);
    // The decoder still works after all that.
    EXPECT_EQ(Decode(media, clip[0]), 0);
}
