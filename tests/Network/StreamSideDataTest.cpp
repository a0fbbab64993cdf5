/*
 * Checks the parsers of stream side data against records built byte by byte, with lengths on both
 * sides of each size limit. A record opens with a four-byte sub-type, and the circle and lens
 * parsers each read the layout of one sub-type. Each table row gives a record or its length and
 * the expected verdict, and parsed fields are compared only when the record is accepted.
 */
#include "Network/wire/StreamSideData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds a zero-filled record and copies each value to its byte offset in host byte order; a word
// that would run past the end is skipped.
std::vector<uint8_t> Record(size_t length, std::initializer_list<std::pair<size_t, uint32_t>> words)
{
    std::vector<uint8_t> bytes(length, 0);
    for (auto [offset, value] : words) {
        if (offset + 4 <= length) std::memcpy(&bytes[offset], &value, 4);
    }
    return bytes;
}

// Sub-type 0: the fields start at 8 when the word there is non-zero, else at 0; 56
// bytes from that start must be present.
TEST(StreamSideData, FisheyeCircleRecords)
{
    struct Row {
        const char* rule;
        std::vector<uint8_t> bytes;
        bool accepted;
        FisheyeCircleSideData expected;
    };
    // Lens type and view marker sit 48 and 52 bytes after the start, hence 56 and 60 in the first
    // row. Starting at 0, the radius is the zero word at 8 that chose this layout. Eleven bytes
    // cannot hold that word, which ends at 12.
    const Row rows[] = {
        {"fields at offset 8", Record(64, {{8, 960}, {12, 540}, {16, 500}, {56, 0}, {60, kSideDataViewMarker}}), true,
         {960, 540, 500, 0, int32_t(kSideDataViewMarker), true}},
        {"word 8 zero: fields at 0, radius 0", Record(56, {{4, 77}, {48, 2}, {52, 9}}), true, {0, 77, 0, 2, 9, false}},
        {"offset 8 needs 64 bytes", Record(63, {{8, 960}}), false, {}},
        {"offset 0 needs 56 bytes", Record(55, {}), false, {}},
        {"too short to tell", Record(11, {}), false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        FisheyeCircleSideData out{};
        ASSERT_EQ(ParseFisheyeCircle(row.bytes.data(), int(row.bytes.size()), &out), row.accepted);
        if (row.accepted) {
            EXPECT_EQ(out.centerX, row.expected.centerX);
            EXPECT_EQ(out.centerY, row.expected.centerY);
            EXPECT_EQ(out.radius, row.expected.radius);
            EXPECT_EQ(out.lensType, row.expected.lensType);
            EXPECT_EQ(out.viewMarker, row.expected.viewMarker);
            EXPECT_EQ(out.atOffset8, row.expected.atOffset8);
        }
    }
    FisheyeCircleSideData out{};
    EXPECT_FALSE(ParseFisheyeCircle(nullptr, 64, &out));
}

// Sub-type 1: twelve floats from offset 8 (56 bytes), distortion from 68 when 8 or more bytes.
TEST(StreamSideData, LensParameterRecords)
{
    struct Row {
        size_t length;
        bool accepted;
        int distortionLength;
    };
    // Distortion length is the record length minus 68: 75 leaves 7 bytes, too few, so none is
    // given; 76 leaves 8 and 200 leaves 132.
    const Row rows[] = {{55, false, 0}, {56, true, 0}, {75, true, 0}, {76, true, 8}, {200, true, 132}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        std::vector<uint8_t> bytes(row.length, 0);
        bytes[0] = 1;
        // The twelve floats end at 8 + 48 = 56, so copying them into the 55-byte record would
        // overrun it.
        if (row.length >= 56) {
            const float values[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
            std::memcpy(&bytes[8], values, sizeof(values));
        }
        LensParameterSideData out{};
        ASSERT_EQ(ParseLensParameters(bytes.data(), int(bytes.size()), &out), row.accepted);
        if (!row.accepted) continue;
        EXPECT_EQ(out.lens[0][0], 1.0f);
        EXPECT_EQ(out.lens[1][5], 12.0f);
        EXPECT_EQ(out.distortionLength, row.distortionLength);
        EXPECT_EQ(out.distortion != nullptr, row.distortionLength > 0);
        if (out.distortion) {
            // The distortion pointer points into the record itself, so it is valid only while
            // those bytes live.
            EXPECT_EQ(out.distortion, bytes.data() + 68);
        }
    }
}

TEST(StreamSideData, SubtypeNeedsFourBytes)
{
    const uint8_t bytes[4] = {1, 0, 0, 0};
    uint32_t subtype = 99;
    EXPECT_FALSE(ReadSideDataSubtype(bytes, 3, &subtype));
    EXPECT_FALSE(ReadSideDataSubtype(nullptr, 4, &subtype));
    ASSERT_TRUE(ReadSideDataSubtype(bytes, 4, &subtype));
    EXPECT_EQ(subtype, 1u);
}

}  // namespace
