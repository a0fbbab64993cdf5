// Picture sizes from sequence parameter sets: generated streams, hand-built fields,
// truncated and hostile input.
#include "support/MediaFixtures.h"
#include "SpsBuilder.h"

#include "media/AnnexB.h"
#include "media/BitReader.h"
#include "media/H264Sps.h"
#include "media/H265Sps.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// "0100 1..." to bytes, the last one padded with zeros; spaces are for the reader.
std::vector<uint8_t> BitString(const char* bits)
{
    // Characters other than 0 and 1 are skipped, so "0100 1" gives the single byte 0x48 and an
    // empty string gives no bytes.
    BitWriter w;
    for (const char* c = bits; *c; ++c) {
        if (*c == '0' || *c == '1')
            w.Bit(*c - '0');
    }
    return w.Bytes();
}

// A pair of -1 is the tables' mark for outputs the parser must leave alone.
struct Size {
    int width;
    int height;
};

// Returns the probe's own code, and the two codecs differ: H.265 gives 0 for success and -1 for
// failure, while H.264 gives -1 when it stopped behind a parsed SPS and 0 otherwise. Presetting
// the size to -1 lets a caller see whether it was written.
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
// left to the decoder. The H.264 probe stops at the PPS behind the SPS (-1).
TEST(SpsParser, GeneratedKeyFramesGiveTheCodedSize)
{
    // 854 needs 54 blocks of 16, hence 864, and 1080 needs 68, hence 1088. 176 and 144 are
    // multiples of 16 already and stay as they are.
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
        EXPECT_EQ(ProbeSize(row.codec, clip[0].bytes, &size), row.codec == AV_CODEC_ID_H264 ? -1 : 0)
            << row.width << "x" << row.height;
        EXPECT_EQ(size.width, row.expected.width) << row.width << "x" << row.height;
        EXPECT_EQ(size.height, row.expected.height) << row.width << "x" << row.height;
    }
}

// Each row changes a few fields of one valid SPS, so a refusal can be traced to the field named in
// the rule. The unchanged SPS has 10 + 1 by 8 + 1 macroblocks, which is 176x144.
TEST(SpsParser, H264FieldsTable)
{
    // Copies the defaults, lets the row's lambda change them and returns the copy, so rows cannot
    // influence each other.
    auto with = [](auto change) {
        H264SpsFields f;
        change(f);
        return f;
    };
    // Sizes are macroblock counts times 16, and an interlaced SPS doubles the height: 33 + 1 map
    // units give 34 * 2 * 16 = 1088 lines. The width row asks for 1056 macroblocks, one more than
    // the 1055 the fuzz target accepts, and 601 map units would make 19232 lines.
    struct Row {
        const char* rule;
        H264SpsFields fields;
        // 1 means parsed and 0 refused.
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
        // H264_ParseSps takes the NAL unit from its header byte on, still escaped and without a
        // start code.
        const std::vector<uint8_t> nal = BuildH264Sps(row.fields);
        Size size{-1, -1};
        EXPECT_EQ(H264_ParseSps(nal.data(), static_cast<int>(nal.size()), &size.width, &size.height), row.result)
            << row.rule;
        EXPECT_EQ(size.width, row.size.width) << row.rule;
        EXPECT_EQ(size.height, row.size.height) << row.rule;
    }
}

// Checks the builder and calls no parser. The last row of H264FieldsTable uses these same fields,
// and it only tests the removal if the unit really contains an escape.
TEST(SpsParser, H264EmulationPreventionIsRemoved)
{
    H264SpsFields f;
    f.profileIdc = 0;
    f.constraintByte = 0;
    f.levelIdc = 1;
    const std::vector<uint8_t> nal = BuildH264Sps(f);
    // 67 00 00 03 01 ...: the 03 is not part of the syntax.
    ASSERT_GE(nal.size(), 5u);
    // Index 0 is the header, 1 and 2 are the zero profile and constraint bytes. The level byte 1
    // would complete a start code, so the escape goes in front of it.
    EXPECT_EQ(nal[3], 3);
    EXPECT_EQ(nal[4], 1);
}

// The probe passes over the units before the SPS and stops at the first unit behind it
// that is not a parsable SPS (-1, the size of the last SPS); data that ends first, or
// holds no SPS, or whose first SPS does not parse, gives 0, the media object's failure.
TEST(SpsParser, H264ProbeStopsBehindTheSps)
{
    // The low five bits of the first byte are the unit type: 9 for the delimiter, 6 for SEI, 8 for
    // the PPS and 5 for the IDR slice. An SPS has type 7.
    const std::vector<uint8_t> aud = {0x09, 0xF0};
    const std::vector<uint8_t> sei = {0x06, 0x05, 0x02, 0xAB, 0xCD, 0x80};
    const std::vector<uint8_t> pps = {0x68, 0xCE, 0x3C, 0x80};
    const std::vector<uint8_t> idr = {0x65, 0x88, 0x84, 0x00};
    const std::vector<uint8_t> sps = BuildH264Sps(H264SpsFields{});
    // 119 + 1 and 67 + 1 macroblocks make 1920x1088, different from the default 176x144, so the
    // row with two SPS shows which one set the size.
    H264SpsFields large;
    large.profileIdc = 100;
    large.widthMbsMinus1 = 119;
    large.heightMapUnitsMinus1 = 67;
    const std::vector<uint8_t> sps1080 = BuildH264Sps(large);
    // The header and the leading fields stay valid. Parsing fails only at the POC type, which may
    // be at most 2.
    H264SpsFields broken;
    broken.pocType = 3;
    const std::vector<uint8_t> badSps = BuildH264Sps(broken);
    // A result of 0 comes both with a size, when the data ends behind a good SPS, and without one,
    // when nothing was parsed. The result alone does not tell these apart, so each row checks the
    // outputs too.
    struct Row {
        const char* rule;
        std::vector<uint8_t> data;
        int result;
        Size size;
    } rows[] = {
        {"SPS, PPS, IDR: stopped at the PPS", AnnexBOf({sps, pps, idr}), -1, {176, 144}},
        {"AUD, SEI, SPS, PPS", AnnexBOf({aud, sei, sps, pps}), -1, {176, 144}},
        {"two SPS: the last one's size", AnnexBOf({sps, sps1080, pps}), -1, {1920, 1088}},
        {"an SPS behind it that does not parse: stopped there", AnnexBOf({sps, badSps, pps}), -1, {176, 144}},
        {"only an SPS: the size is read, the result is 0", AnnexBOf({sps}), 0, {176, 144}},
        {"three-byte start code, only an SPS", [&] { std::vector<uint8_t> d = {0, 0, 1}; d.insert(d.end(), sps.begin(), sps.end()); return d; }(), 0, {176, 144}},
        {"the first SPS does not parse", AnnexBOf({badSps, sps, pps}), 0, {-1, -1}},
        {"no SPS", AnnexBOf({aud, sei, pps}), 0, {-1, -1}},
        {"empty", {}, 0, {-1, -1}},
    };
    for (const Row& row : rows) {
        Size size{-1, -1};
        EXPECT_EQ(H264_GetSizeFromHeader(row.data.data(), static_cast<int>(row.data.size()), &size.width, &size.height),
                  row.result)
            << row.rule;
        EXPECT_EQ(size.width, row.size.width) << row.rule;
        EXPECT_EQ(size.height, row.size.height) << row.rule;
    }
}

// Works like the H.264 table, but goes through the probe with a start code in front, where success
// is 0 and failure -1. Width and height are written directly in luma samples, with no macroblock
// arithmetic.
TEST(SpsParser, H265FieldsTable)
{
    auto with = [](auto change) {
        H265SpsFields f;
        change(f);
        return f;
    };
    // The limits are tested close to the edge: id 31 passes and 32 fails, 7 sub-layers pass and 8
    // fail, and width 16889 is one above the 16888 that the fuzz target accepts.
    struct Row {
        const char* rule;
        H265SpsFields fields;
        bool ok;
        Size size;
    } rows[] = {
        {"one sub-layer", with([](H265SpsFields&) {}), true, {320, 240}},
        {"7 sub-layers, profiles and levels present", with([](H265SpsFields& f) { f.maxSubLayersMinus1 = 6; f.subLayerProfiles = true; f.width = 2048; f.height = 1536; }), true, {2048, 1536}},
        {"3 sub-layers, none present", with([](H265SpsFields& f) { f.maxSubLayersMinus1 = 2; }), true, {320, 240}},
        {"4:0:0 refused: 4:2:0 only", with([](H265SpsFields& f) { f.chromaFormatIdc = 0; }), false, {-1, -1}},
        {"4:2:2 refused", with([](H265SpsFields& f) { f.chromaFormatIdc = 2; }), false, {-1, -1}},
        {"4:4:4 refused", with([](H265SpsFields& f) { f.chromaFormatIdc = 3; }), false, {-1, -1}},
        {"separate colour planes refused", with([](H265SpsFields& f) { f.chromaFormatIdc = 3; f.separateColourPlane = 1; }), false, {-1, -1}},
        {"chroma format above 3", with([](H265SpsFields& f) { f.chromaFormatIdc = 4; }), false, {-1, -1}},
        {"sps id 31", with([](H265SpsFields& f) { f.spsId = 31; }), true, {320, 240}},
        {"sps id 32 refused", with([](H265SpsFields& f) { f.spsId = 32; }), false, {-1, -1}},
        {"8 sub-layers", with([](H265SpsFields& f) { f.maxSubLayersMinus1 = 7; }), false, {-1, -1}},
        {"zero width", with([](H265SpsFields& f) { f.width = 0; }), false, {-1, -1}},
        {"width beyond the largest level", with([](H265SpsFields& f) { f.width = 16889; }), false, {-1, -1}},
    };
    for (const Row& row : rows) {
        const std::vector<uint8_t> data = AnnexBOf({BuildH265Sps(row.fields)});
        // Set again for each row, so a refused row cannot show a size left by the one before.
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
    // Counts 00 00 03 sequences behind the two header bytes. The all-zero general profile fields
    // of the builder produce them.
    int escapes = 0;
    for (size_t i = 2; i + 2 < nal.size(); ++i)
        escapes += nal[i] == 0 && nal[i + 1] == 0 && nal[i + 2] == 3;
    EXPECT_GE(escapes, 2);  // else the fixture does not test the removal
    // H265_ParseSps wants the payload without its header and already unescaped, whereas
    // H264_ParseSps takes the raw unit. Passing the whole unit here would shift each field by two
    // bytes.
    const std::vector<uint8_t> rbsp = UnescapeRbsp(nal.data() + 2, static_cast<int>(nal.size()) - 2);
    int w = 0, h = 0;
    EXPECT_TRUE(H265_ParseSps(rbsp.data(), static_cast<int>(rbsp.size()), &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    // The probe reads the unit's first 256 bytes: a long SPS (its extensions behind the
    // size) parses from them alike.
    std::vector<uint8_t> longNal = nal;
    // The filler has no zero byte, so it cannot form a start code that would end the unit early.
    longNal.resize(600, 0xA5);
    const std::vector<uint8_t> data = AnnexBOf({longNal});
    // Cleared so that the sizes of the parse above cannot satisfy the checks below.
    w = h = 0;
    EXPECT_EQ(H265_GetSizeFromHeader(data.data(), static_cast<int>(data.size()), &w, &h), 0);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
}

// Every prefix of an SPS either fails or gives the full SPS's size, never anything
// else, and reads stay inside the prefix (the sanitizers check that).
TEST(SpsParser, TruncatedSpsNeverGivesAWrongSize)
{
    // The scaling lists and the POC cycle stand in front of the size fields, which pushes the
    // width and height towards the end of the SPS and makes most prefixes too short to reach them.
    H264SpsFields f264;
    f264.profileIdc = 100;
    f264.scalingMatrix = true;
    f264.pocType = 1;
    f264.pocCycle = 9;
    const std::vector<uint8_t> sps264 = BuildH264Sps(f264);
    int failures = 0;
    // Runs from the empty prefix up to and including the whole SPS.
    for (size_t n = 0; n <= sps264.size(); ++n) {
        // Each prefix gets a buffer of its own. Passing a shorter length into the full SPS would
        // let a read past the prefix land on valid memory and go unnoticed.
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
    // Guards the loop itself: with too few failures the truncation would hardly be tested.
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
    // The H.265 loop ignores failures and would pass if each prefix failed, so the complete unit
    // has to succeed here.
    int w = -1, h = -1;
    EXPECT_EQ(H265_GetSizeFromHeader(sps265.data(), static_cast<int>(sps265.size()), &w, &h), 0);
}

// A code of n zeros, a one and n suffix bits has the value 2^n - 1 plus the suffix. With 31 zeros
// and 31 ones that is 2147483647 + 2147483647 = 0xFFFFFFFE, which still fits 32 bits. One more
// leading zero is refused.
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
        // A failed read returns 0, the same as the valid code 1, so only ok() tells them apart. It
        // has to be asked after the read.
        EXPECT_EQ(br.ok(), row.ok);
        EXPECT_EQ(v, row.value);
    }
}

TEST(SpsParser, HostileSpsHeaders)
{
    // sps_id with 32 leading zeros.
    const std::vector<uint8_t> zeros = {0x67, 0x42, 0xC0, 0x1E, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x80};
    // These two variables are shared by the calls below and are not reset, so the final check on w
    // also shows that none of the refused calls before it wrote a width.
    int w = -1, h = -1;
    EXPECT_EQ(H264_ParseSps(zeros.data(), static_cast<int>(zeros.size()), &w, &h), 0);
    // Not an SPS / forbidden bit set.
    const std::vector<uint8_t> pps = {0x68, 0xCE};
    // Type 8 in the low five bits is a PPS, so the parser must refuse it by its header.
    EXPECT_EQ(H264_ParseSps(pps.data(), 2, &w, &h), 0);
    std::vector<uint8_t> forbidden = BuildH264Sps(H264SpsFields{});
    // Sets only the top bit. The type still reads as 7, and the rest of the unit is a valid SPS.
    forbidden[0] |= 0x80;
    EXPECT_EQ(H264_ParseSps(forbidden.data(), static_cast<int>(forbidden.size()), &w, &h), 0);
    // Null and negative sizes.
    EXPECT_EQ(H264_ParseSps(nullptr, 10, &w, &h), 0);
    // The failure codes differ by codec: 0 from the H.264 functions, -1 from the H.265 probe and
    // false from H265_ParseSps.
    EXPECT_EQ(H264_GetSizeFromHeader(zeros.data(), -5, &w, &h), 0);
    EXPECT_EQ(H265_GetSizeFromHeader(nullptr, 100, &w, &h), -1);
    EXPECT_FALSE(H265_ParseSps(zeros.data(), 0, &w, &h));
    // An H.265 SPS header with nothing behind it.
    const std::vector<uint8_t> bare = {0, 0, 1, 0x42, 0x01};
    // The start code and the two-byte header are complete, so the probe finds an SPS and then has
    // no payload to read.
    EXPECT_EQ(H265_GetSizeFromHeader(bare.data(), static_cast<int>(bare.size()), &w, &h), -1);
    EXPECT_EQ(w, -1);
}

// Position-carrying reads: the value and the position after it; a read past the end
// (or from a failed position) gives 0 and position -1, and reads nothing beyond size
// (the data is sized exactly, so the sanitizers see an overread).
TEST(SpsBitReads, FixedWidthAndExpGolombTable)
{
    // Selects the reader a row is tried with: a fixed number of bits, an unsigned or a signed
    // Exp-Golomb code.
    enum class Op { Bits, Ue, Se };
    // The code across bytes has 7 zeros, a one and the suffix 0000001, so it is 127 + 1 = 128 and
    // takes 15 bits. Signed codes turn an odd k into (k + 1) / 2 and an even k into -k / 2, so 3
    // gives 2 and 4 gives -2.
    struct Row {
        const char* rule;
        const char* bits;
        int pos;
        Op op;
        // Used by the Bits rows only; the Exp-Golomb codes carry their own length.
        int n;
        // 64 bits wide because the column holds 0xFFFFFFFE as well as negative values.
        int64_t value;
        int posAfter;
    } rows[] = {
        {"4 bits", "1011 0000", 0, Op::Bits, 4, 0xB, 4},
        {"8 bits across bytes", "1011 0000 1111 0000", 4, Op::Bits, 8, 0x0F, 12},
        {"0 bits", "1011 0000", 3, Op::Bits, 0, 0, 3},
        {"32 bits", "1101 1110 1010 1101 1011 1110 1110 1111", 0, Op::Bits, 32, 0xDEADBEEF, 32},
        {"0 bits at the end", "1011 0000", 8, Op::Bits, 0, 0, 8},
        {"last bit", "1011 0001", 7, Op::Bits, 1, 1, 8},
        {"past the end", "1011 1111", 4, Op::Bits, 5, 0, -1},
        {"starts beyond the end", "1011 0000", 9, Op::Bits, 0, 0, -1},
        {"from a failed position", "1011 0000", -1, Op::Bits, 1, 0, -1},
        {"more than 32 bits", "1111 1111 1111 1111 1111 1111 1111 1111 1111 1111", 0, Op::Bits, 33, 0, -1},
        {"no data", "", 0, Op::Bits, 1, 0, -1},
        {"ue 1 = 0", "1000 0000", 0, Op::Ue, 0, 0, 1},
        {"ue 010 = 1", "0100 0000", 0, Op::Ue, 0, 1, 3},
        {"ue 011 = 2", "0110 0000", 0, Op::Ue, 0, 2, 3},
        {"ue 00111 = 6", "0011 1000", 0, Op::Ue, 0, 6, 5},
        {"ue from bit 1", "1001 0000", 1, Op::Ue, 0, 3, 6},
        {"ue across bytes", "0000 0001 0000 0010", 0, Op::Ue, 0, 128, 15},
        {"ue 31 zeros", "0000 0000 0000 0000 0000 0000 0000 0001 1111 1111 1111 1111 1111 1111 1111 1110", 0, Op::Ue,
         0, 0xFFFFFFFE, 63},
        {"ue 32 zeros", "0000 0000 0000 0000 0000 0000 0000 0000 1000 0000 0000 0000 0000 0000 0000 0000 0000 0000",
         0, Op::Ue, 0, 0, -1},
        {"ue zeros to the end", "0000 0000", 0, Op::Ue, 0, 0, -1},
        {"ue suffix missing", "0000 0001", 0, Op::Ue, 0, 0, -1},
        {"se 1 = 0", "1000 0000", 0, Op::Se, 0, 0, 1},
        {"se 010 = 1", "0100 0000", 0, Op::Se, 0, 1, 3},
        {"se 011 = -1", "0110 0000", 0, Op::Se, 0, -1, 3},
        {"se 00100 = 2", "0010 0000", 0, Op::Se, 0, 2, 5},
        {"se 00101 = -2", "0010 1000", 0, Op::Se, 0, -2, 5},
        {"se of the largest even code", "0000 0000 0000 0000 0000 0000 0000 0001 1111 1111 1111 1111 1111 1111 1111 1110",
         0, Op::Se, 0, -2147483647, 63},
        {"se past the end", "0000 0000", 0, Op::Se, 0, 0, -1},
    };
    for (const Row& row : rows) {
        const std::vector<uint8_t> data = BitString(row.bits);
        const int size = static_cast<int>(data.size());
        // Exactly sized on the heap, so a read of the byte after it is an overread.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[data.empty() ? 1 : data.size()]);
        std::copy(data.begin(), data.end(), bytes.get());
        // The row without data passes a null pointer with size 0, so the readers must check the
        // size before they touch the data.
        const uint8_t* p = data.empty() ? nullptr : bytes.get();
        // The two readers advance separate positions, so the second starts where the first did and
        // both end positions can be compared.
        int pos264 = row.pos;
        int pos265 = row.pos;
        switch (row.op) {
        case Op::Bits:
            EXPECT_EQ(H264_ReadBits(p, size, &pos264, row.n), row.value) << row.rule;
            EXPECT_EQ(H265_ReadBits(p, size, &pos265, row.n), row.value) << row.rule;
            break;
        case Op::Ue:
            EXPECT_EQ(H264_ReadUe(p, size, &pos264), row.value) << row.rule;
            EXPECT_EQ(H265_ReadUe(p, size, &pos265), row.value) << row.rule;
            break;
        case Op::Se:
            EXPECT_EQ(H264_ReadSe(p, size, &pos264), row.value) << row.rule;
            // Only the H.264 reader is called for signed codes. Setting the other position to the
            // expected one lets the shared check below pass.
            pos265 = row.posAfter;
            break;
        }
        EXPECT_EQ(pos264, row.posAfter) << row.rule;
        EXPECT_EQ(pos265, row.posAfter) << row.rule;
    }
    // A failed read stays failed.
    const std::vector<uint8_t> data = BitString("1111 1111");
    // Four bits from position 6 would end at 10, past the 8 available. The single bit asked for
    // next would have fitted at 6, so its 0 shows that the failure is kept in the position.
    int pos = 6;
    EXPECT_EQ(H264_ReadBits(data.data(), 1, &pos, 4), 0u);
    EXPECT_EQ(H264_ReadBits(data.data(), 1, &pos, 1), 0u);
    EXPECT_EQ(pos, -1);
    // A null position pointer is a failed read too and gives 0.
    EXPECT_EQ(H264_ReadUe(data.data(), 1, nullptr), 0u);
}

namespace {

// The list in zig-zag order of a square matrix given row by row.
std::vector<int> ZigZag(const std::vector<int>& raster)
{
    // 16 entries mean a 4x4 matrix; any other count is taken as 8x8.
    const int n = raster.size() == 16 ? 4 : 8;
    std::vector<int> out;
    // d is row plus column, so the diagonals run from 0 to 6 for a 4x4 matrix. The first entries
    // come from raster indexes 0, 1, 4, 8, 5 and 2.
    for (int d = 0; d <= 2 * (n - 1); ++d) {
        // Odd diagonals run down-left, even ones up-right.
        for (int k = 0; k <= d; ++k) {
            const int row = d % 2 ? k : d - k;
            const int col = d - row;
            // Long diagonals leave the square at both ends. For d = 4 in a 4x4 matrix row 4 and
            // column 4 are skipped and three entries remain.
            if (row < n && col < n)
                out.push_back(raster[row * n + col]);
        }
    }
    return out;
}

// Adds no stop bit. A list that ends too early is followed by zero padding at most, which is never
// a complete code, so reading on fails.
std::vector<uint8_t> SeBits(const std::vector<int>& deltas)
{
    BitWriter w;
    for (int d : deltas)
        w.Se(d);
    return w.Bytes();
}

}  // namespace

// scaling_list(): deltas accumulate modulo 256, a scale of 0 repeats the last one to
// the end, a first scale of 0 means the default table of the list's kind.
TEST(SpsBitReads, ScalingListTable)
{
    // Tables 7-3 and 7-4 of ITU-T H.264, as matrices.
    const std::vector<int> intra4 = ZigZag({6, 13, 20, 28, 13, 20, 28, 32, 20, 28, 32, 37, 28, 32, 37, 42});
    // The functions return scales in coded order, so the matrices are reordered once here and
    // compared entry by entry below.
    const std::vector<int> inter4 = ZigZag({10, 14, 20, 24, 14, 20, 24, 27, 20, 24, 27, 30, 24, 27, 30, 34});
    const std::vector<int> intra8 = ZigZag({6,  10, 13, 16, 18, 23, 25, 27, 10, 11, 16, 18, 23, 25, 27, 29,
                                            13, 16, 18, 23, 25, 27, 29, 31, 16, 18, 23, 25, 27, 29, 31, 33,
                                            18, 23, 25, 27, 29, 31, 33, 36, 23, 25, 27, 29, 31, 33, 36, 38,
                                            25, 27, 29, 31, 33, 36, 38, 40, 27, 29, 31, 33, 36, 38, 40, 42});
    const std::vector<int> inter8 = ZigZag({9,  13, 15, 17, 19, 21, 22, 24, 13, 13, 17, 19, 21, 22, 24, 25,
                                            15, 17, 19, 21, 22, 24, 25, 27, 17, 19, 21, 22, 24, 25, 27, 28,
                                            19, 21, 22, 24, 25, 27, 28, 30, 21, 22, 24, 25, 27, 28, 30, 32,
                                            22, 24, 25, 27, 28, 30, 32, 33, 24, 25, 27, 28, 30, 32, 33, 35});
    auto repeat = [](int v, int n) { return std::vector<int>(static_cast<size_t>(n), v); };
    // Takes the first list by value, so it can be extended and returned without changing the
    // caller's.
    auto concat = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Scales start from 8. Deltas 2, 3 and -13 give 10, 13 and then 0, so 13 fills the remaining
    // 14 entries; the codes take 5 + 5 + 9 = 19 bits. Two deltas of 127 give 135 and 262, which
    // wraps to 6. A first delta of -8 makes the first scale 0 and selects the default table.
    struct Row {
        const char* rule;
        // Indexes 0 to 5 are 4x4 lists of 16 entries, 6 to 11 are 8x8 lists of 64.
        int listIndex;
        std::vector<int> deltas;
        // 0 for a list read from the data, 1 for the default table and -1 for refused input.
        int result;
        std::vector<int> list;  // empty: out stays untouched
        int posAfter;
    } rows[] = {
        {"all deltas 0: flat 8", 0, repeat(0, 16), 0, repeat(8, 16), 16},
        {"default 4x4 intra", 1, {-8}, 1, intra4, 9},
        {"default 4x4 inter", 4, {-8}, 1, inter4, 9},
        {"default 8x8 intra Y", 6, {-8}, 1, intra8, 9},
        {"default 8x8 inter Y", 7, {-8}, 1, inter8, 9},
        {"default 8x8 intra Cr", 10, {-8}, 1, intra8, 9},
        {"default 8x8 inter Cb", 9, {-8}, 1, inter8, 9},
        {"scale 0 later repeats the last", 0, {2, 3, -13}, 0, concat({10, 13}, repeat(13, 14)), 19},
        {"modulo 256", 3, concat({127, 127}, repeat(0, 14)), 0, concat({135, 6}, repeat(6, 14)), 15 + 15 + 14},
        {"8x8 of explicit scales", 11, concat({1}, repeat(0, 63)), 0, repeat(9, 64), 3 + 63},
        {"delta 128 refused", 0, {128}, -1, {}, -1},
        {"delta -129 refused", 0, {-129}, -1, {}, -1},
        {"ends inside the list", 2, repeat(0, 8), -1, {}, -1},
        {"list index 12 refused", 12, {-8}, -1, {}, -1},
        {"list index -1 refused", -1, {-8}, -1, {}, -1},
    };
    for (const Row& row : rows) {
        const std::vector<uint8_t> data = SeBits(row.deltas);
        // The fill value exposes stray writes: a 4x4 list must leave the last 48 bytes alone, and
        // a refused one all 64, even when the data ends halfway through the list.
        std::vector<uint8_t> out(64, 0xEE);
        int pos = 0;
        EXPECT_EQ(H264_ScalingList(data.data(), static_cast<int>(data.size()), &pos, row.listIndex, out.data()),
                  row.result)
            << row.rule;
        EXPECT_EQ(pos, row.posAfter) << row.rule;
        const std::vector<int> expected = row.list.empty() ? std::vector<int>() : row.list;
        for (size_t j = 0; j < 64; ++j) {
            const int want = j < expected.size() ? expected[j] : 0xEE;
            EXPECT_EQ(out[j], want) << row.rule << " entry " << j;
        }
        // The same read without a list to keep.
        pos = 0;
        // A null output only skips storing; the result must be the same as with a buffer.
        EXPECT_EQ(H264_ScalingList(data.data(), static_cast<int>(data.size()), &pos, row.listIndex, nullptr), row.result)
            << row.rule;
    }
}

// The offset is that of the first byte of the code, and a zero in front of 00 00 01 counts as part
// of it. In AA 00 00 00 01 that is offset 1 with size 4, but a search from index 1 of 00 00 00 01
// cannot look back and reports size 3.
TEST(SpsBitReads, H265StartCodeTable)
{
    struct Row {
        const char* rule;
        std::vector<uint8_t> data;
        int from;
        int offset;
        // 0 goes with an offset of -1, when no start code was found.
        int codeSize;
    } rows[] = {
        {"three bytes", {0, 0, 1, 0x42}, 0, 0, 3},
        {"four bytes", {0, 0, 0, 1, 0x42}, 0, 0, 4},
        {"after a byte", {0xAA, 0, 0, 1}, 0, 1, 3},
        {"four bytes after a byte", {0xAA, 0, 0, 0, 1}, 0, 1, 4},
        {"the zero before from is not counted", {0, 0, 0, 1, 0x42}, 1, 1, 3},
        {"the second unit", {0, 0, 0, 1, 0x42, 0x01, 0, 0, 1, 0x40}, 4, 6, 3},
        {"at the very end", {0x42, 0, 0, 1}, 0, 1, 3},
        {"none", {0, 0, 2, 0, 0}, 0, -1, 0},
        {"too short", {0, 0}, 0, -1, 0},
        {"from past the last", {0, 0, 1}, 1, -1, 0},
        {"from beyond the size", {0, 0, 1}, 4, -1, 0},
        {"negative from", {0, 0, 1}, -1, -1, 0},
        {"empty", {}, 0, -1, 0},
    };
    for (const Row& row : rows) {
        int codeSize = 0;
        const uint8_t* p = row.data.empty() ? nullptr : row.data.data();
        EXPECT_EQ(H265_FindStartCode(p, static_cast<int>(row.data.size()), row.from, &codeSize), row.offset)
            << row.rule;
        EXPECT_EQ(codeSize, row.codeSize) << row.rule;
    }
    const std::vector<uint8_t> code = {0, 0, 1};
    // The size output is optional; a null pointer still gets the offset.
    EXPECT_EQ(H265_FindStartCode(code.data(), 3, 0, nullptr), 0);
}

// profile_tier_level() is skipped exactly: a marker right behind it reads back.
TEST(SpsBitReads, H265ProfileTierLevelTable)
{
    // The general part is 8 + 32 + 48 + 8 = 96 bits. With more than one layer come 16 bits of
    // flags and padding, then 88 bits for each profile and 8 for each level present. The mixed row
    // has two of each, so it ends at 3 + 96 + 16 + 176 + 16 = 307.
    struct Row {
        const char* rule;
        int lead;                // bits in front of it
        int maxSubLayersMinus1;  // as written
        int profileMask, levelMask;
        // Kept apart from the written count so that 7 and -1 can be passed in while the data
        // itself stays valid.
        int skipWith;            // the argument given
        int cutBytes;            // bytes cut off the end
        bool ok;
        int posAfter;
    } rows[] = {
        {"one layer", 0, 0, 0, 0, 0, 0, true, 96},
        {"two layers, none present", 8, 1, 0, 0, 1, 0, true, 8 + 96 + 2 + 14},
        {"two layers, both present", 8, 1, 1, 1, 1, 0, true, 8 + 96 + 2 + 14 + 96},
        {"five layers, mixed", 3, 4, 0x5, 0xA, 4, 0, true, 3 + 96 + 8 + 8 + 2 * 88 + 2 * 8},
        {"seven layers, all present", 8, 6, 0x3F, 0x3F, 6, 0, true, 8 + 96 + 12 + 4 + 6 * 96},
        {"more than 7 layers", 8, 6, 0, 0, 7, 0, false, -1},
        {"negative layer count", 8, 6, 0, 0, -1, 0, false, -1},
        {"data ends inside", 8, 6, 0x3F, 0x3F, 6, 40, false, -1},
    };
    for (const Row& row : rows) {
        BitWriter w;
        // The leading bits move the structure off position 0, and with 3 of them off a byte
        // boundary, so the skip must work from any bit.
        w.Bits(0x5, row.lead);
        WriteProfileTierLevel(w, row.maxSubLayersMinus1, row.profileMask, row.levelMask);
        w.Ue(5);
        std::vector<uint8_t> data = w.Bytes();
        // Only the last row cuts anything: its 88 bytes shrink to 48, which ends among the
        // sub-layer entries. The other rows cut 0 bytes.
        data.resize(data.size() - static_cast<size_t>(row.cutBytes));
        int pos = row.lead;
        const int size = static_cast<int>(data.size());
        EXPECT_EQ(H265_SkipProfileTierLevel(data.data(), size, &pos, row.skipWith), row.ok) << row.rule;
        EXPECT_EQ(pos, row.posAfter) << row.rule;
        if (row.ok) {
            // Reads the marker only after a successful skip, since a failed one leaves the
            // position at -1. A skip that is off by a bit would not read back 5.
            EXPECT_EQ(H265_ReadUe(data.data(), size, &pos), 5u) << row.rule;
        }
    }
}
