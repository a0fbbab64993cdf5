// Audio: G.711 against FFmpeg's own G.711 decoders, the AAC helpers, AAC to PCM.
#include "support/MediaFixtures.h"

#include "media/AacHelpers.h"
#include "media/AvPtr.h"
#include "media/G711.h"
#include "media/VXMedia.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace {

// All 256 codes of one law through FFmpeg's decoder for it.
std::vector<int16_t> FfmpegG711(AVCodecID codec)
{
    const AVCodec* decoder = avcodec_find_decoder(codec);
    AvCodecContextPtr ctx(avcodec_alloc_context3(decoder));
    // The G.711 bytes carry no header, so the channel count comes from the context. One channel
    // makes each code one sample, and the 256-byte packet decodes to 256 samples.
    ctx->sample_rate = 8000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    if (avcodec_open2(ctx.get(), decoder, nullptr) < 0)
        return {};
    AvPacketPtr packet(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    av_new_packet(packet.get(), 256);
    for (int i = 0; i < 256; ++i)
        packet->data[i] = static_cast<uint8_t>(i);
    // Count and format are checked before the cast below, since another layout would be misread as
    // int16_t. These failures return an empty vector, which the caller's size assertion catches
    // before it indexes an element.
    if (avcodec_send_packet(ctx.get(), packet.get()) < 0 || avcodec_receive_frame(ctx.get(), frame.get()) < 0 ||
        frame->nb_samples != 256 || frame->format != AV_SAMPLE_FMT_S16)
        return {};
    const int16_t* s = reinterpret_cast<const int16_t*>(frame->data[0]);
    return std::vector<int16_t>(s, s + 256);
}

// Each code sits at its own index, so element i of a decoded block is the level of code i.
std::vector<uint8_t> AllCodes()
{
    std::vector<uint8_t> codes(256);
    for (int i = 0; i < 256; ++i)
        codes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return codes;
}

}  // namespace

TEST(G711, AllCodesOfBothLawsMatchFfmpeg)
{
    const std::vector<int16_t> alaw = FfmpegG711(AV_CODEC_ID_PCM_ALAW);
    const std::vector<int16_t> ulaw = FfmpegG711(AV_CODEC_ID_PCM_MULAW);
    ASSERT_EQ(alaw.size(), 256u);
    ASSERT_EQ(ulaw.size(), 256u);
    const std::vector<uint8_t> codes = AllCodes();
    std::vector<int16_t> a(256), u(256);
    G711_DecodeAlaw(a.data(), codes.data(), 256);
    G711_DecodeUlaw(u.data(), codes.data(), 256);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(a[static_cast<size_t>(i)], alaw[static_cast<size_t>(i)]) << "A-law code " << i;
        EXPECT_EQ(u[static_cast<size_t>(i)], ulaw[static_cast<size_t>(i)]) << "mu-law code " << i;
        EXPECT_EQ(G711_AlawToLinear(static_cast<uint8_t>(i)), a[static_cast<size_t>(i)]);
        EXPECT_EQ(G711_UlawToLinear(static_cast<uint8_t>(i)), u[static_cast<size_t>(i)]);
    }
}

// The laws as G.711 states them: A-law 13-bit magnitude (2m + 1) or (2m + 33) << (e - 1),
// mu-law 14-bit ((2m + 33) << e) - 33, scaled to 16 bits; the sign bit set means positive.
TEST(G711, AllCodesMatchTheLawFormulas)
{
    for (int code = 0; code < 256; ++code) {
        // The XOR undoes A-law's inversion of the even bits and leaves bit 7 alone, so the sign
        // can be read from code itself. Code 0x2A becomes 0x7F: ae = 7, am = 15, (30 + 33) << 6 =
        // 4032, times 8 is 32256, and the clear sign bit makes it -32256.
        const int a = code ^ 0x55;
        const int ae = (a >> 4) & 7, am = a & 15;
        const int aMagnitude = (ae == 0 ? 2 * am + 1 : (2 * am + 33) << (ae - 1)) * 8;
        EXPECT_EQ(G711_AlawToLinear(static_cast<uint8_t>(code)), (code & 0x80) ? aMagnitude : -aMagnitude) << code;
        // All bits are inverted in mu-law, so the sign test on u is reversed. Code 0x80 gives u =
        // 127: ue = 7, um = 15, (63 << 7) - 33 = 8031, times 4 is 32124, positive.
        const int u = 255 - code;
        const int ue = (u >> 4) & 7, um = u & 15;
        const int uMagnitude = (((2 * um + 33) << ue) - 33) * 4;
        EXPECT_EQ(G711_UlawToLinear(static_cast<uint8_t>(code)), (u & 0x80) ? -uMagnitude : uMagnitude) << code;
    }
}

TEST(G711, EdgeCodes)
{
    struct Row {
        bool alaw;
        uint8_t code;
        int16_t linear;
    } rows[] = {
        {true, 0xD5, 8}, {true, 0x55, -8}, {true, 0xAA, 32256}, {true, 0x2A, -32256},
        {false, 0xFF, 0}, {false, 0x80, 32124}, {false, 0x00, -32124},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.alaw ? G711_AlawToLinear(row.code) : G711_UlawToLinear(row.code), row.linear) << int(row.code);
}

TEST(G711, EncodersInvertTheDecoders)
{
    // A-law has no zero level, so 0 takes the code of +8.
    EXPECT_EQ(G711_LinearToAlaw(0), 0xD5);
    EXPECT_EQ(G711_LinearToUlaw(0), 0xFF);
    for (int code = 0; code < 256; ++code) {
        const uint8_t c = static_cast<uint8_t>(code);
        EXPECT_EQ(G711_LinearToAlaw(G711_AlawToLinear(c)), c) << code;
        if (code != 0x7F) {  // mu-law's negative zero encodes as positive zero
            EXPECT_EQ(G711_LinearToUlaw(G711_UlawToLinear(c)), c) << code;
        }
    }
    // Full scale saturates instead of wrapping.
    EXPECT_EQ(G711_AlawToLinear(G711_LinearToAlaw(32767)), 32256);
    EXPECT_EQ(G711_AlawToLinear(G711_LinearToAlaw(-32768)), -32256);
    EXPECT_EQ(G711_UlawToLinear(G711_LinearToUlaw(32767)), 32124);
    EXPECT_EQ(G711_UlawToLinear(G711_LinearToUlaw(-32768)), -32124);
    const int16_t in[3] = {0, 1000, -1000};
    uint8_t out[3];
    G711_EncodeAlaw(out, in, 3);
    EXPECT_EQ(out[0], 0xD5);
    G711_EncodeUlaw(out, in, 3);
    EXPECT_EQ(out[0], 0xFF);
    // Exponent 3 and mantissa 1 give ((2 + 33) << 3) - 33 = 247, times 4 is 988; mantissa 2 would
    // give 1052, which is farther from 1000.
    EXPECT_EQ(G711_UlawToLinear(out[1]), 988);  // nearest level below 1000 in its segment
}

TEST(G711, LawConversionKeepsTheLevel)
{
    // Converting a code keeps its sign and lands within one quantisation step.
    for (int code = 0; code < 256; ++code) {
        const int a = G711_AlawToLinear(static_cast<uint8_t>(code));
        const int viaU = G711_UlawToLinear(G711_AlawToUlaw(static_cast<uint8_t>(code)));
        // The tolerance grows with the level, as the laws' steps do: at 32256 it is 2016, against
        // a top step of 1024. Below 256 the floor of 16 applies, the size of A-law's smallest
        // step.
        EXPECT_LE(std::abs(a - viaU), std::max(16, std::abs(a) / 16)) << code;
        const int u = G711_UlawToLinear(static_cast<uint8_t>(code));
        const int viaA = G711_AlawToLinear(G711_UlawToAlaw(static_cast<uint8_t>(code)));
        EXPECT_LE(std::abs(u - viaA), std::max(16, std::abs(u) / 16)) << code;
    }
}

TEST(G711, SearchSegment)
{
    // Entries are inclusive upper bounds: 10 belongs to segment 0 and 11 to segment 1. A value
    // above the last entry returns the table size, 4, which is no valid index.
    const int16_t table[4] = {10, 20, 30, 40};
    const std::pair<int, int> rows[] = {{-5, 0}, {10, 0}, {11, 1}, {40, 3}, {41, 4}};
    for (const auto& row : rows)
        EXPECT_EQ(G711_SearchSegment(row.first, table, 4), row.second) << row.first;
}

TEST(AacHelpers, HeaderSkip)
{
    // A skip of 7 needs 0xFF followed by a byte with high nibble 0xF, and those two bytes are
    // enough to decide. Input that is shorter or has no such sync gives 43, including a null
    // pointer with size 0.
    struct Row {
        std::vector<uint8_t> data;
        int skip;
    } rows[] = {
        {{0xFF, 0xF1, 0x50}, 7}, {{0xFF, 0xF9}, 7}, {{0xFF, 0xF0}, 7}, {{0xFF, 0xE0, 0x00}, 43},
        {{0xFE, 0xF1}, 43},      {{0xFF}, 43},      {{}, 43},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AAC_GetHeaderSkip(row.data.empty() ? nullptr : row.data.data(), static_cast<int>(row.data.size())),
                  row.skip);
}

TEST(AacHelpers, SampleRateIndexAndAudioSpecificConfig)
{
    // Unlisted rates such as 12345 and 0 fall back to index 0, so that result does not prove the
    // rate was 96000.
    const std::pair<int, int> rates[] = {{96000, 0}, {88200, 1}, {48000, 3}, {44100, 4}, {16000, 8},
                                         {8000, 11}, {7350, 12}, {12345, 0}, {0, 0}};
    for (const auto& r : rates)
        EXPECT_EQ(AAC_GetSampleRateIndex(r.first), r.second) << r.first;
    // Index 11 with one channel packs object type 2 first: (2 << 3) | (11 >> 1) = 0x15, then the
    // index's low bit and the channels: (1 << 7) | (1 << 3) = 0x88.
    struct Row {
        int index, channels;
        uint8_t b0, b1;
    } rows[] = {{11, 1, 0x15, 0x88}, {4, 2, 0x12, 0x10}, {8, 1, 0x14, 0x08}};
    for (const Row& row : rows) {
        uint8_t out[2] = {};
        AAC_MakeAudioSpecificConfig(row.index, row.channels, out);
        EXPECT_EQ(out[0], row.b0);
        EXPECT_EQ(out[1], row.b1);
    }
}

TEST(AacDecode, OpensOnceAndRefusesWhenClosed)
{
    VXMedia media;
    uint8_t pcm[64];
    // Starting at -1 shows that a refused decode still writes size 0.
    int size = -1;
    EXPECT_EQ(media.DecodeAudio(pcm, 10, pcm, sizeof pcm, &size), -1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(media.InitAudioDecoder(AV_CODEC_ID_AAC, 8000, 1, 16, 16000), 0);
    // While a decoder is open, a further init returns 1 even for another codec and rate; the
    // release below is what lets the last init be judged on its own arguments.
    EXPECT_EQ(media.InitAudioDecoder(AV_CODEC_ID_MP3, 44100, 2, 16, 1024), 1);
    EXPECT_EQ(media.InitAudioDecoder(AV_CODEC_ID_AAC, 8000, 1, 16, 16000), 1);
    const uint8_t junk[40] = {0xFF, 0xF1, 0x13};
    EXPECT_EQ(media.DecodeAudio(junk, sizeof junk, pcm, sizeof pcm, &size), -1);
    EXPECT_EQ(size, 0);
    media.ReleaseAudioDecoder();
    EXPECT_EQ(media.InitAudioDecoder(AV_CODEC_ID_NONE, 8000, 1, 16, 16000), -1);
}

// A 1024-sample frame of 8000 Hz mono is 2048 bytes of PCM; other rates and channel
// counts come out as 8000 Hz mono and report the converted size.
TEST(AacDecode, PcmIsMono8000Hz)
{
    // Frame sizes follow from 1024 samples: at 16000 Hz they become 512 samples, or 1024 bytes; at
    // 48000 Hz about 170.7 samples, or 341 bytes.
    struct Row {
        int rate, channels;
        int bytesPerFrame;
    } rows[] = {{8000, 1, 2048}, {16000, 2, 1024}, {48000, 1, 341}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.rate << " Hz x" << row.channels);
        const auto frames = EncodeAdtsTone(row.rate, row.channels, 12);
        ASSERT_GE(frames.size(), 10u);
        VXMedia media;
        // The init arguments are the same in each row, so the stream's real rate and channel count
        // can reach the decoder only through the frame bytes.
        ASSERT_EQ(media.InitAudioDecoder(AV_CODEC_ID_AAC, 8000, 1, 16, 16000), 0);
        std::vector<uint8_t> pcm(16000);
        int total = 0;
        double energy = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            int size = -1;
            ASSERT_EQ(media.DecodeAudio(frames[i].data(), static_cast<int>(frames[i].size()), pcm.data(),
                                        static_cast<int>(pcm.size()), &size),
                      0);
            if (i > 0) {  // the first frame also fills the resampler's delay
                EXPECT_NEAR(size, row.bytesPerFrame, 8);
            }
            EXPECT_EQ(size % 2, 0);
            total += size;
            if (i >= 4) {
                for (int s = 0; s < size / 2; ++s) {
                    int16_t v;
                    memcpy(&v, pcm.data() + 2 * s, 2);
                    energy += static_cast<double>(v) * v;
                }
            }
        }
        // Tighter than the per-frame tolerance added up (12 frames times 8 bytes is 96), so a
        // small error repeated in every frame still fails.
        EXPECT_NEAR(total, row.bytesPerFrame * static_cast<int>(frames.size()), 64);
        EXPECT_GT(energy, 0) << "the tone is there";
    }
}

TEST(AacDecode, WritesNoMoreThanTheCallersCapacity)
{
    const auto frames = EncodeAdtsTone(8000, 1, 6);
    ASSERT_GE(frames.size(), 4u);
    VXMedia media;
    ASSERT_EQ(media.InitAudioDecoder(AV_CODEC_ID_AAC, 8000, 1, 16, 16000), 0);
    const int capacities[] = {1000, 1, 2048};
    // One decoder serves all three calls: a cut-off frame, a buffer too small for one sample, then
    // a full frame. The last call succeeding shows that the refusal before it left the decoder
    // usable.
    for (int capacity : capacities) {
        // Sixteen guard bytes follow the announced capacity, and the loop below finds any write
        // into them.
        std::vector<uint8_t> pcm(static_cast<size_t>(capacity) + 16, 0xEE);
        int size = -1;
        const int result = media.DecodeAudio(frames[3].data(), static_cast<int>(frames[3].size()), pcm.data(),
                                             capacity, &size);
        if (capacity < 2) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(size, 0);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(size, capacity & ~1);
        }
        for (size_t i = static_cast<size_t>(capacity); i < pcm.size(); ++i)
            ASSERT_EQ(pcm[i], 0xEE) << "capacity " << capacity << " byte " << i;
    }
}
