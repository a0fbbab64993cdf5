// A conversion into a packed picture writes the picture and not one byte around it,
// wherever the picture lies, and gives what FFmpeg gives in a frame of its own.
// The scaler's SIMD writers are invisible to the sanitizers, so the bytes around the
// picture are checked here directly.
#include "media/PackedPicture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr int kGuardBytes = 4096;

// A decoded-looking source picture: every plane filled with a pattern that varies
// across rows and columns.
AvFramePtr PatternFrame(AVPixelFormat format, int width, int height)
{
    AvFramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
        const int rows = plane == 0 || plane == 3 ? height : AV_CEIL_RSHIFT(height, desc->log2_chroma_h);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < frame->linesize[plane]; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] = static_cast<uint8_t>(x * 7 + y * 13 + plane * 50);
    }
    return frame;
}

// The same conversion into a frame of FFmpeg's own, packed afterwards.
std::vector<uint8_t> Reference(const AVFrame* src, AVPixelFormat format, int width, int height)
{
    AvFramePtr out(av_frame_alloc());
    out->format = format;
    out->width = width;
    out->height = height;
    std::vector<uint8_t> packed;
    if (av_frame_get_buffer(out.get(), 0) < 0)
        return packed;
    SwsContextPtr scaler(sws_getContext(src->width, src->height, static_cast<AVPixelFormat>(src->format), width,
                                        height, format, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler || sws_scale(scaler.get(), src->data, src->linesize, 0, src->height, out->data, out->linesize) != height)
        return packed;
    packed.resize(static_cast<size_t>(av_image_get_buffer_size(format, width, height, 1)));
    av_image_copy_to_buffer(packed.data(), static_cast<int>(packed.size()), out->data, out->linesize, format, width,
                            height, 1);
    return packed;
}

struct Case {
    int width, height;
    AVPixelFormat source;
    AVPixelFormat target;
};

// Every case at every offset of the picture from an aligned address: 0 takes the
// direct path where the rows allow it, the others the staging frame.
void CheckCase(const Case& c, PackedPictureConverter& converter)
{
    const AvFramePtr src = PatternFrame(c.source, c.width, c.height);
    ASSERT_TRUE(src);
    const int size = PackedPictureSize(c.target, c.width, c.height);
    ASSERT_GT(size, 0);
    const std::vector<uint8_t> expected = Reference(src.get(), c.target, c.width, c.height);
    ASSERT_EQ(expected.size(), static_cast<size_t>(size));
    for (const int offset : {0, 4, 16, 32}) {
        SCOPED_TRACE(testing::Message() << "offset " << offset);
        const size_t total = static_cast<size_t>(kGuardBytes) + size + kGuardBytes;
        std::unique_ptr<uint8_t[], AvFreeDeleter> block(static_cast<uint8_t*>(av_malloc(total)));
        ASSERT_TRUE(block);
        memset(block.get(), kGuard, total);
        uint8_t* dst = block.get() + kGuardBytes + offset;
        ASSERT_TRUE(converter.Convert(src.get(), dst, c.target, c.width, c.height));
        size_t before = 0, after = 0;
        for (uint8_t* p = block.get(); p < dst; ++p)
            before += *p != kGuard;
        for (uint8_t* p = dst + size; p < block.get() + total; ++p)
            after += *p != kGuard;
        EXPECT_EQ(before, 0u) << "bytes written before the picture";
        EXPECT_EQ(after, 0u) << "bytes written after the picture";
        EXPECT_EQ(memcmp(dst, expected.data(), expected.size()), 0) << "picture differs from FFmpeg's own";
    }
}

}  // namespace

TEST(PackedPicture, ConversionWritesThePictureAndNothingAroundIt)
{
    std::vector<Case> cases;
    // RGBA rows of 8 more than a multiple of 16 pixels made the scaler write a block
    // past the end; the others check both paths around them, odd sizes included
    // (an odd height leaves the scaler's fast path).
    for (const int width : {8, 24, 360, 600, 856, 1080, 1, 2, 3, 15, 16, 17, 31, 33, 63, 64, 65, 320, 1920}) {
        for (const int height : {8, 9, 240}) {
            cases.push_back({width, height, AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGBA});
            cases.push_back({width, height, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P});
        }
    }
    // Other decoder outputs.
    for (const AVPixelFormat source : {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV420P10LE}) {
        cases.push_back({360, 240, source, AV_PIX_FMT_RGBA});
        cases.push_back({1080, 720, source, AV_PIX_FMT_RGBA});
    }
    // One converter for all of them: it must follow every change of size and format.
    PackedPictureConverter converter;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << av_get_pix_fmt_name(c.source) << " -> "
                                        << av_get_pix_fmt_name(c.target));
        CheckCase(c, converter);
    }
}

// Scaling (the thumbnail, a cropped view) goes through the same rule.
TEST(PackedPicture, ScaledConversionStaysInsideThePicture)
{
    PackedPictureConverter converter;
    for (const Case c : {Case{100, 100, AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGBA},
                         Case{24, 16, AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGBA}}) {
        const AvFramePtr src = PatternFrame(AV_PIX_FMT_YUV420P, 856, 480);
        const int size = PackedPictureSize(c.target, c.width, c.height);
        std::vector<uint8_t> block(static_cast<size_t>(size) + 2 * kGuardBytes, kGuard);
        uint8_t* dst = block.data() + kGuardBytes;
        ASSERT_TRUE(converter.Convert(src.get(), dst, c.target, c.width, c.height));
        EXPECT_EQ(memcmp(dst, Reference(src.get(), c.target, c.width, c.height).data(), static_cast<size_t>(size)), 0);
        for (size_t i = 0; i < block.size(); ++i) {
            if (block.data() + i < dst || block.data() + i >= dst + size) {
                ASSERT_EQ(block[i], kGuard) << "byte " << i;
            }
        }
    }
}

TEST(PackedPicture, SizesAndBuffers)
{
    struct Row {
        AVPixelFormat format;
        int width, height, size;
    } rows[] = {
        {AV_PIX_FMT_RGBA, 360, 240, 360 * 240 * 4},
        {AV_PIX_FMT_RGBA, 1, 1, 4},
        {AV_PIX_FMT_YUV420P, 176, 144, 176 * 144 * 3 / 2},
        {AV_PIX_FMT_YUV420P, 3, 3, 9 + 2 * 4},  // chroma of an odd side rounds up
        {AV_PIX_FMT_RGBA, 0, 240, 0},
        {AV_PIX_FMT_RGBA, 9000, 10, 0},         // beyond the largest side the decoders take
        {AV_PIX_FMT_NONE, 16, 16, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height);
        EXPECT_EQ(PackedPictureSize(row.format, row.width, row.height), row.size);
    }
    const AvBytesPtr bytes = AllocPackedPicture(1000);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes.get()) % 32, 0u);
    for (int i = 0; i < kPictureTailPadding; ++i)
        ASSERT_EQ(bytes[1000 + i], 0) << "padding byte " << i;
    EXPECT_FALSE(AllocPackedPicture(0));
    EXPECT_FALSE(AllocPackedPicture(-5));
}
