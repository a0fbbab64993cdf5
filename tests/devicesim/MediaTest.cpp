// The encoded media: one packet per picture, a key frame first, the counter readable
// after decoding; side-data records in the byte layout the connection parses.
#include "CounterDecoder.h"
#include "MediaCache.h"
#include "SideData.h"
#include "SimDevice.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace devicesim;

namespace {

// Copies four bytes out instead of casting the pointer, because a record's bytes need not be
// aligned for an int32_t. There is no bounds check, so a test must assert the record's size before
// it reads any field.
int32_t word(const std::vector<uint8_t>& d, size_t at)
{
    int32_t v;
    std::memcpy(&v, d.data() + at, 4);  // little-endian host
    return v;
}
float real(const std::vector<uint8_t>& d, size_t at)
{
    float v;
    std::memcpy(&v, d.data() + at, 4);
    return v;
}

// A camera's rate need not be whole: the encoder takes it exactly, and frames go out
// at their own pace without drifting by the milliseconds lost to rounding.
TEST(Media, FramesKeepAFractionalRate)
{
    // The rows tell an offset worked out from the exact rate from one summed out of rounded
    // periods. At 30 fps the period rounds to 33333 us, and 300 of those make 9999.9 ms, which
    // truncates to 9999; the expected value is 10000. At 29.97 fps, 300 / 29.97 s gives 10010 ms.
    const struct {
        double fps;
        int num, den;
        uint64_t periodUs, offsetOf3Ms, offsetOf300Ms;
    } rows[] = {{12.5, 25, 2, 80000, 240, 24000},
                {30, 30, 1, 33333, 100, 10000},
                {29.97, 2997, 100, 33367, 100, 10010},
                {25, 25, 1, 40000, 120, 12000}};
    for (const auto& row : rows) {
        const AVRational rate = frameRateOf(row.fps);
        EXPECT_EQ(rate.num, row.num) << row.fps;
        EXPECT_EQ(rate.den, row.den) << row.fps;
        EncodedVideo video;
        video.fps = row.fps;
        EXPECT_EQ(video.framePeriodUs(), row.periodUs) << row.fps;
        EXPECT_EQ(video.frameOffsetMs(3), row.offsetOf3Ms) << row.fps;
        EXPECT_EQ(video.frameOffsetMs(300), row.offsetOf300Ms) << row.fps;
    }
}

TEST(Media, EncodedGroupDecodesToTheCounter)
{
    // The last row has a group of one, so the key frame is followed directly by itself and the
    // counter stays at 0.
    const struct {
        VideoCodec codec;
        Scene scene;
        int width, height, gop;
    } rows[] = {{VideoCodec::H264, Scene::Pattern, 320, 240, 10},
                {VideoCodec::H265, Scene::Fisheye, 256, 144, 6},
                {VideoCodec::H264, Scene::Pattern, 640, 360, 1}};
    for (const auto& row : rows) {
        StreamConfig s;
        s.codec = row.codec;
        s.scene = row.scene;
        s.width = row.width;
        s.height = row.height;
        s.gop = row.gop;
        std::string error;
        auto video = encodeVideo(s, Circle{128, 72, 60}, &error);
        ASSERT_NE(video, nullptr) << error;
        ASSERT_EQ(video->frames.size(), size_t(row.gop));
        EXPECT_TRUE(video->frames[0].key);
        // One decoder serves both passes without a reset, so the second pass shows that the key
        // frame can follow the group's last packet directly.
        devicesim_test::CounterDecoder decoder(row.codec == VideoCodec::H265);
        std::vector<int> counters;
        for (int loop = 0; loop < 2; ++loop)  // the group loops seamlessly
            for (const auto& f : video->frames)
                ASSERT_TRUE(decoder.decode(f.data.data(), f.data.size(), &counters));
        // Checked before the values, so that a picture dropped or held back by the decoder shows
        // up as a wrong count. In a group of 10, picture 12 must then read 2.
        ASSERT_EQ(counters.size(), size_t(2 * row.gop));
        for (size_t i = 0; i < counters.size(); ++i)
            EXPECT_EQ(counters[i], int(i % row.gop));
        EXPECT_EQ(decoder.width(), row.width);
        EXPECT_EQ(decoder.height(), row.height);
    }
}

// The loop played three times over decodes to the tone throughout: after the decoder's
// own first frame, no 10 ms without it (the tone's level is 0.3 / sqrt 2).
void ExpectAacLoopsWithoutGap(const EncodedAudio& audio, size_t headerSkip)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    ASSERT_NE(codec, nullptr);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ASSERT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<float> pcm;
    for (int loop = 0; loop < 3; ++loop) {
        for (const auto& f : audio.frames) {
            // Each frame is copied into a packet of its own because av_new_packet adds the zeroed
            // padding that libavcodec may read past the end of the data. Only headerSkip bytes are
            // dropped: the ADTS header stays, and the decoder learns the stream's parameters from
            // it, as the context is given none.
            ASSERT_EQ(av_new_packet(packet, int(f.data.size() - headerSkip)), 0);
            std::memcpy(packet->data, f.data.data() + headerSkip, f.data.size() - headerSkip);
            ASSERT_EQ(avcodec_send_packet(ctx, packet), 0);
            av_packet_unref(packet);
            // Takes out everything that is ready before the next send, since avcodec_send_packet
            // refuses input while output is waiting.
            while (avcodec_receive_frame(ctx, frame) == 0) {
                // Guards the cast below: the format is planar float, so data[0] holds the first
                // channel's samples alone.
                ASSERT_EQ(frame->format, AV_SAMPLE_FMT_FLTP);
                const float* samples = reinterpret_cast<const float*>(frame->data[0]);
                pcm.insert(pcm.end(), samples, samples + frame->nb_samples);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    // An AAC frame decodes to 1024 samples, so a shorter result means that a packet gave no sound.
    ASSERT_GE(pcm.size(), 3 * audio.frames.size() * 1024);
    // Starts above the tone's RMS of about 0.212, so the first window measured replaces it.
    double quietest = 1;
    // Steps through windows of 80 samples from the second decoded frame on and keeps the lowest
    // RMS; a tail shorter than a window is left out. The bound below is half the tone's level,
    // about 0.106, so a silent window fails while small coding differences pass.
    for (size_t at = 1024; at + 80 <= pcm.size(); at += 80) {
        double sum = 0;
        for (size_t i = at; i < at + 80; ++i)
            sum += double(pcm[i]) * pcm[i];
        quietest = std::min(quietest, std::sqrt(sum / 80));
    }
    EXPECT_GT(quietest, 0.5 * 0.3 / std::sqrt(2.0)) << "a gap where the loop turns";
}

TEST(Media, AudioLoops)
{
    // headerSkip is the number of bytes ahead of the ADTS header: 36 in an AAC frame, none in an
    // AAC1 frame. The G.711 rows don't use it.
    const struct {
        AudioCodec codec;
        const char* name;
        size_t headerSkip;
    } rows[] = {{AudioCodec::G711A, "G711A", 0}, {AudioCodec::G711U, "G711U", 0},
                {AudioCodec::AAC, "AAC", 36}, {AudioCodec::AAC1, "AAC1", 0}};
    for (const auto& row : rows) {
        std::string error;
        auto audio = encodeAudio(row.codec, &error);
        ASSERT_NE(audio, nullptr) << error;
        EXPECT_EQ(audio->codecName, row.name);
        ASSERT_FALSE(audio->frames.empty());
        for (const auto& f : audio->frames) {
            if (row.codec == AudioCodec::G711A || row.codec == AudioCodec::G711U) {
                // G.711 takes one byte per sample, so 160 bytes are 20 ms at 8 kHz.
                EXPECT_EQ(f.data.size(), 160u);
                continue;
            }
            // An ADTS header is at least 7 bytes long. This makes the reads of bytes 3 to 5 valid
            // and requires some payload after the header.
            ASSERT_GT(f.data.size(), row.headerSkip + 7);
            const uint8_t* adts = f.data.data() + row.headerSkip;
            // The length is a 13-bit field that counts the header too: the low two bits of byte 3,
            // all of byte 4 and the top three bits of byte 5. For instance 0, 0x20 and 0x60 give
            // 256 + 3 = 259.
            const size_t frameLength = size_t(adts[3] & 3) << 11 | size_t(adts[4]) << 3 | adts[5] >> 5;
            EXPECT_EQ(frameLength, f.data.size() - row.headerSkip) << "ADTS length matches";
        }
        if (row.codec == AudioCodec::AAC || row.codec == AudioCodec::AAC1)
            ExpectAacLoopsWithoutGap(*audio, row.headerSkip);
    }
}

TEST(SideData, CircleRecordLayout)
{
    // The first three values and the last all differ, so fields written in the wrong order can't
    // pass.
    const auto b = circleSideData(Circle{321, 222, 111, 0, 0x1000003});
    ASSERT_EQ(b.size(), 64u);
    EXPECT_EQ(word(b, 0), 0);
    EXPECT_EQ(word(b, 8), 321);   // non-zero: readers take the fields from offset 8
    EXPECT_EQ(word(b, 12), 222);
    EXPECT_EQ(word(b, 16), 111);
    EXPECT_EQ(word(b, 56), 0);
    EXPECT_EQ(word(b, 60), 0x1000003);
}

TEST(SideData, TwoLensRecordLayout)
{
    const auto b = twoLensSideData(Circle{100, 90, 80, 0, 0});
    // Must stop the test on a short record, as the reads below go up to offset 68 unchecked.
    ASSERT_EQ(b.size(), 84u);
    EXPECT_EQ(word(b, 0), 1);
    EXPECT_FLOAT_EQ(real(b, 8), 100.f);
    EXPECT_FLOAT_EQ(real(b, 12), 90.f);
    EXPECT_FLOAT_EQ(real(b, 16), 80.f);
    EXPECT_FLOAT_EQ(real(b, 32), 260.f);  // lens 1 beside lens 0
    EXPECT_FLOAT_EQ(real(b, 44), 180.f);
    EXPECT_FLOAT_EQ(real(b, 68), 1.0f);   // distortion block from offset 68
    EXPECT_EQ(b.size() - 68, 16u);
}

// Each stream's side data gives the circle in that stream's own pixels, and a camera
// with a wrongly measured lens reports its reported circle, not the drawn one.
TEST(SideData, EachStreamReportsItsOwnCircle)
{
    // The circle is set in main-stream pixels and scales by 256 / 320 for the sub stream: 150
    // becomes 120, and the misreported 100 becomes 80.
    const struct {
        bool misreported;
        int radius[2];  // in the 320 x 320 main stream, then the 256 x 256 sub stream
    } rows[] = {{false, {150, 120}}, {true, {100, 80}}};
    for (const auto& row : rows) {
        DeviceConfig d;
        d.id = "FISHSIDE";
        StreamConfig main, sub;
        main.width = main.height = 320;
        sub.width = sub.height = 256;
        main.scene = sub.scene = Scene::Fisheye;
        // One picture per stream is enough, since only the side data is looked at.
        main.gop = sub.gop = 1;
        d.channels[0].streams = {main, sub};
        d.channels[0].sideData = SideData::Circle;
        d.channels[0].circle = {160, 160, 150, 0, 0};
        if (row.misreported)
            d.channels[0].reportedCircle = Circle{160, 160, 100, 0, 0};
        MediaCache cache;
        std::string error;
        const auto dev = makeDevice(d, cache, &error);
        ASSERT_NE(dev, nullptr) << error;
        // One record per stream, in the order of the streams; the loop below indexes by that
        // order.
        ASSERT_EQ(dev->channels[0].sideData.size(), 2u);
        for (int s = 0; s < 2; ++s) {
            // Offset 8 holds the centre's x and offset 16 the radius. Both circles are centred on
            // 160, so x is 160 or 128 in either row, and only the radius tells the reported circle
            // from the drawn one.
            EXPECT_EQ(word(dev->channels[0].sideData[size_t(s)], 8), s == 0 ? 160 : 128) << s;
            EXPECT_EQ(word(dev->channels[0].sideData[size_t(s)], 16), row.radius[s]) << s;
        }
    }
}

}  // namespace
