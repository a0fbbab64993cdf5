// Picture sizes from sequence parameter sets: generated streams, hand-built fields,
// truncated and hostile input.
#include "support/MediaFixtures.h"
#include "SpsBuilder.h"

#include "media/AnnexB.h"
#include "media/BitReader.h"
#include "media/H264Sps.h"
#include "media/H265Sps.h"

#include <gtest/gtest.h>

namespace {

struct Size {
    int width;
    int height;
};

int ProbeSize(AVCodecID codec, const std::vector<uint8_t>& data, Size* size)
{
    size->width = size->height = -1;
    const int n = static_cast<int>(data.size());
    return codec == AV_CODEC_ID_HEVC ? H265_GetSizeFromHeader(data.data(), n, &size->width, &size->height)
                                     : H264_GetSizeFromHeader(data.data(), n, &size->width, &size->height);
}

}  // namespace

// The coded size: whole macroblocks for H.264, the encoder's padded luma size (a
// multiple of its minimum coding block, 16 at this preset) for H.265; cropping is
// left to the decoder.
TEST(SpsParser, GeneratedKeyFramesGiveTheCodedSize)
{
    struct Row {
        AVCodecID codec;
        int width, height;
        Size expected;
    } rows[] = {
        {AV_CODEC_ID_H264, 176, 144, {176, 144}},   {AV_CODEC_ID_H264, 854, 480, {864, 480}},
        {AV_CODEC_ID_H264, 1920, 1080, {1920, 1088}}, {AV_CODEC_ID_HEVC, 176, 144, {176, 144}},
        {AV_CODEC_ID_HEVC, 854, 480, {864, 480}},   {AV_CODEC_ID_HEVC, 1920, 1080, {1920, 1088}},
    };
    for (const Row& row : rows) {
        const auto clip = EncodeClip({row.codec, row.width, row.height, 1});
        ASSERT_FALSE(clip.empty());
        Size size;
        EXPECT_EQ(ProbeSize(row.codec, clip[0].bytes, &size), 0) << row.width << "x" << row.height;
        EXPECT_EQ(size.width, row.expected.width) << row.width << "x" << row.height;
        EXPECT_EQ(size.height, row.expected.height) << row.width << "x" << row.height;
    }
}

TEST(SpsParser, H264FieldsTable)
{
    auto with = [](auto change) {
        H264SpsFields f;
        change(f);
        return f;
    };
    struct Row {
        const char* rule;
        H264SpsFields fields;
        int result;
        Size size;
    } rows[] = {
        {"baseline", with([](H264SpsFields&) {}), 1, {176, 144}},
        {"1080p High, 68 map units", with([](H264SpsFields& f) { f.profileIdc = 100; f.widthMbsMinus1 = 119; f.heightMapUnitsMinus1 = 67; }), 1, {1920, 1088}},
        {"interlaced: map units are field pairs", with([](H264SpsFields& f) { f.frameMbsOnly = 0; f.heightMapUnitsMinus1 = 33; }), 1, {176, 1088}},
        {"scaling matrix is skipped", with([](H264SpsFields& f) { f.profileIdc = 100; f.scalingMatrix = true; }), 1, {176, 144}},
        {"4:4:4 scaling lists (12)", with([](H264SpsFields& f) { f.profileIdc = 244; f.chromaFormatIdc = 3; f.scalingMatrix = true; }), 1, {176, 144}},
        {"4:2:2 High 10", with([](H264SpsFields& f) { f.profileIdc = 122; f.chromaFormatIdc = 2; f.bitDepthLumaMinus8 = 2; f.bitDepthChromaMinus8 = 2; }), 1, {176, 144}},
        {"poc type 1 with a cycle", with([](H264SpsFields& f) { f.pocType = 1; f.pocCycle = 5; }), 1, {176, 144}},
        {"poc type 2", with([](H264SpsFields& f) { f.pocType = 2; }), 1, {176, 144}},
        {"separate colour planes refused", with([](H264SpsFields& f) { f.profileIdc = 244; f.chromaFormatIdc = 3; f.separateColourPlane = 1; }), 0, {-1, -1}},
        {"chroma format above 3", with([](H264SpsFields& f) { f.profileIdc = 100; f.chromaFormatIdc = 4; }), 0, {-1, -1}},
        {"unequal bit depths", with([](H264SpsFields& f) { f.profileIdc = 110; f.bitDepthLumaMinus8 = 2; }), 0, {-1, -1}},
        {"bit depth above 14", with([](H264SpsFields& f) { f.profileIdc = 110; f.bitDepthLumaMinus8 = 7; f.bitDepthChromaMinus8 = 7; }), 0, {-1, -1}},
        {"sps id above 31", with([](H264SpsFields& f) { f.spsId = 32; }), 0, {-1, -1}},
        {"poc type above 2", with([](H264SpsFields& f) { f.pocType = 3; }), 0, {-1, -1}},
        {"poc cycle above 255", with([](H264SpsFields& f) { f.pocType = 1; f.pocCycle = 256; }), 0, {-1, -1}},
        {"more than 16 reference frames", with([](H264SpsFields& f) { f.maxRefFrames = 17; }), 0, {-1, -1}},
        {"width beyond the largest level", with([](H264SpsFields& f) { f.widthMbsMinus1 = 1055; }), 0, {-1, -1}},
        {"interlaced height beyond the largest level", with([](H264SpsFields& f) { f.frameMbsOnly = 0; f.heightMapUnitsMinus1 = 600; }), 0, {-1, -1}},
        {"emulation prevention inside (profile 0, zero bytes)", with([](H264SpsFields& f) { f.profileIdc = 0; f.constraintByte = 0; f.levelIdc = 1; }), 1, {176, 144}},
    };
    for (const Row& row : rows) {
        const std::vector<uint8_t> nal = BuildH264Sps(row.fields);
        Size size{-1, -1};
        EXPECT_EQ(H264_ParseSps(nal.data(), static_cast<int>(nal.size()), &size.width, &size.height), row.result)
            << row.rule;
        EXPECT_EQ(size.width, row.size.width) << row.rule;
        EXPECT_EQ(size.height, row.size.height) << row.rule;
    }
}

TEST(SpsParser, H264EmulationPreventionIsRemoved)
{
    H264SpsFields f;
    f.profileIdc = 0;
    f.constraintByte = 0;
    f.levelIdc = 1;
    const std::vector<uint8_t> nal = BuildH264Sps(f);
    // 67 00 00 03 01 ...: the 03 is not part of the syntax.
    ASSERT_GE(nal.size(), 5u);
    EXPECT_EQ(nal[3], 3);
    EXPECT_EQ(nal[4], 1);
}

TEST(SpsParser, H264ProbeSkipsUnitsBeforeTheSps)
{
    const std::vector<uint8_t> aud = {0x09, 0xF0};
    const std::vector<uint8_t> sei = {0x06, 0x05, 0x02, 0xAB, 0xCD, 0x80};
    const std::vector<uint8_t> pps = {0x68, 0xCE, 0x3C, 0x80};
    const std::vector<uint8_t> sps = BuildH264Sps(H264SpsFields{});
    struct Row {
        const char* rule;
        std::vector<uint8_t> data;
        int result;
    } rows[] = {
        {"SPS, PPS", AnnexBOf({sps, pps}), 0},
        {"AUD, SEI, SPS, PPS", AnnexBOf({aud, sei, sps, pps}), 0},
        {"only an SPS", AnnexBOf({sps}), 0},
        {"no SPS", AnnexBOf({aud, sei, pps}), -1},
        {"empty", {}, -1},
        {"three-byte start code", [&] { std::vector<uint8_t> d = {0, 0, 1}; d.insert(d.end(), sps.begin(), sps.end()); return d; }(), 0},
    };
    for (const Row& row : rows) {
        Size size{-1, -1};
        EXPECT_EQ(H264_GetSizeFromHeader(row.data.data(), static_cast<int>(row.data.size()), &size.width, &size.height),
                  row.result)
            << row.rule;
        if (row.result == 0) {
            EXPECT_EQ(size.width, 176) << row.rule;
            EXPECT_EQ(size.height, 144) << row.rule;
        }
    }
}

TEST(SpsParser, H265FieldsTable)
{
    auto with = [](auto change) {
        H265SpsFields f;
        change(f);
        return f;
    };
    struct Row {
        const char* rule;
        H265SpsFields fields;
        bool ok;
        Size size;
    } rows[] = {
        {"one sub-layer", with([](H265SpsFields&) {}), true, {320, 240}},
        {"7 sub-layers, profiles and levels present", with([](H265SpsFields& f) { f.maxSubLayersMinus1 = 6; f.subLayerProfiles = true; f.width = 2048; f.height = 1536; }), true, {2048, 1536}},
        {"3 sub-layers, none present", with([](H265SpsFields& f) { f.maxSubLayersMinus1 = 2; }), true, {320, 240}},
        {"4:2:2 accepted", with([](H265SpsFields& f) { f.chromaFormatIdc = 2; }), true, {320, 240}},
        {"4:4:4 accepted", with([](H265SpsFields& f) { f.chromaFormatIdc = 3; }), true, {320, 240}},
        {"separate colour planes refused", with([](H265SpsFields& f) { f.chromaFormatIdc = 3; f.separateColourPlane = 1; }), false, {-1, -1}},
        {"chroma format above 3", with([](H265SpsFields& f) { f.chromaFormatIdc = 4; }), false, {-1, -1}},
        {"sps id above 15", with([](H265SpsFields& f) { f.spsId = 16; }), false, {-1, -1}},
        {"8 sub-layers", with([](H265SpsFields& f) { f.maxSubLayersMinus1 = 7; }), false, {-1, -1}},
        {"zero width", with([](H265SpsFields& f) { f.width = 0; }), false, {-1, -1}},
        {"width beyond the largest level", with([](H265SpsFields& f) { f.width = 16889; }), false, {-1, -1}},
    };
    for (const Row& row : rows) {
        const std::vector<uint8_t> data = AnnexBOf({BuildH265Sps(row.fields)});
        Size size{-1, -1};
        EXPECT_EQ(H265_GetSizeFromHeader(data.data(), static_cast<int>(data.size()), &size.width, &size.height),
                  row.ok ? 0 : -1)
            << row.rule;
        EXPECT_EQ(size.width, row.size.width) << row.rule;
        EXPECT_EQ(size.height, row.size.height) << row.rule;
    }
}

TEST(SpsParser, H265SpsNeedsEmulationPreventionRemoved)
{
    const std::vector<uint8_t> nal = BuildH265Sps(H265SpsFields{});
    int escapes = 0;
    for (size_t i = 2; i + 2 < nal.size(); ++i)
        escapes += nal[i] == 0 && nal[i + 1] == 0 && nal[i + 2] == 3;
    EXPECT_GE(escapes, 2);  // else the fixture does not test the removal
    const std::vector<uint8_t> rbsp = UnescapeRbsp(nal.data() + 2, static_cast<int>(nal.size()) - 2);
    int w = 0, h = 0;
    EXPECT_TRUE(H265_ParseSps(rbsp.data(), static_cast<int>(rbsp.size()), &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
}

// Every prefix of an SPS either fails or gives the full SPS's size, never anything
// else, and reads stay inside the prefix (the sanitizers check that).
TEST(SpsParser, TruncatedSpsNeverGivesAWrongSize)
{
    H264SpsFields f264;
    f264.profileIdc = 100;
    f264.scalingMatrix = true;
    f264.pocType = 1;
    f264.pocCycle = 9;
    const std::vector<uint8_t> sps264 = BuildH264Sps(f264);
    int failures = 0;
    for (size_t n = 0; n <= sps264.size(); ++n) {
        std::vector<uint8_t> prefix(sps264.begin(), sps264.begin() + static_cast<long>(n));
        int w = -1, h = -1;
        if (H264_ParseSps(prefix.data(), static_cast<int>(n), &w, &h)) {
            EXPECT_EQ(w, 176) << n;
            EXPECT_EQ(h, 144) << n;
        } else {
            ++failures;
            EXPECT_EQ(w, -1) << n;
        }
    }
    EXPECT_GT(failures, static_cast<int>(sps264.size()) / 2);

    H265SpsFields f265;
    f265.maxSubLayersMinus1 = 3;
    f265.subLayerProfiles = true;
    const std::vector<uint8_t> sps265 = AnnexBOf({BuildH265Sps(f265)});
    for (size_t n = 0; n <= sps265.size(); ++n) {
        std::vector<uint8_t> prefix(sps265.begin(), sps265.begin() + static_cast<long>(n));
        int w = -1, h = -1;
        if (H265_GetSizeFromHeader(prefix.data(), static_cast<int>(n), &w, &h) == 0) {
            EXPECT_EQ(w, 320) << n;
            EXPECT_EQ(h, 240) << n;
        }
    }
    int w = -1, h = -1;
    EXPECT_EQ(H265_GetSizeFromHeader(sps265.data(), static_cast<int>(sps265.size()), &w, &h), 0);
}

TEST(SpsParser, ExpGolombRejectsThirtyTwoLeadingZeros)
{
    struct Row {
        std::vector<uint8_t> bits;
        bool ok;
        uint32_t value;
    } rows[] = {
        {{0x80}, true, 0},
        {{0x40}, true, 1},  // 010
        {{0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFE}, true, 0xFFFFFFFEu},  // 31 zeros, 1, 31 ones
        {{0x00, 0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0}, false, 0},                    // 32 zeros
        {{0x00}, false, 0},                                                           // runs off the end
        {{0x01}, false, 0},                                                           // 7 zeros, 1, then nothing
    };
    for (const Row& row : rows) {
        BitReader br(row.bits.data(), static_cast<int>(row.bits.size()));
        const uint32_t v = br.ReadUe();
        EXPECT_EQ(br.ok(), row.ok);
        EXPECT_EQ(v, row.value);
    }
}

TEST(SpsParser, HostileSpsHeaders)
{
    // sps_id with 32 leading zeros.
    const std::vector<uint8_t> zeros = {0x67, 0x42, 0xC0, 0x1E, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x80};
    int w = -1, h = -1;
    EXPECT_EQ(H264_ParseSps(zeros.data(), static_cast<int>(zeros.size()), &w, &h), 0);
    // Not an SPS / forbidden bit set.
    const std::vector<uint8_t> pps = {0x68, 0xCE};
    EXPECT_EQ(H264_ParseSps(pps.data(), 2, &w, &h), 0);
    std::vector<uint8_t> forbidden = BuildH264Sps(H264SpsFields{});
    forbidden[0] |= 0x80;
    EXPECT_EQ(H264_ParseSps(forbidden.data(), static_cast<int>(forbidden.size()), &w, &h), 0);
    // Null and negative sizes.
    EXPECT_EQ(H264_ParseSps(nullptr, 10, &w, &h), 0);
    EXPECT_EQ(H264_GetSizeFromHeader(zeros.data(), -5, &w, &h), -1);
    EXPECT_EQ(H265_GetSizeFromHeader(nullptr, 100, &w, &h), -1);
    EXPECT_FALSE(H265_ParseSps(zeros.data(), 0, &w, &h));
    // An H.265 SPS header with nothing behind it.
    const std::vector<uint8_t> bare = {0, 0, 1, 0x42, 0x01};
    EXPECT_EQ(H265_GetSizeFromHeader(bare.data(), static_cast<int>(bare.size()), &w, &h), -1);
    EXPECT_EQ(w, -1);
}
