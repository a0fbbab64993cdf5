// The record file's heads and tail: byte layout, and the checks that stand between
// the file and the player.
#include "media/MediaLimits.h"
#include "media/RecordFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

void Le32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

TEST(RecordFile, HeadFieldsSitAtTheirOffsets)
{
    uint8_t bytes[kRecordFrameHeadBytes] = {};
    Le32(bytes + 0, 97);
    Le32(bytes + 16, 0x55667788);
    Le32(bytes + 20, 0x00000011);  // high word of sysTime
    Le32(bytes + 24, 1234);
    Le32(bytes + 28, 1);
    Le32(bytes + 32, 30);
    Le32(bytes + 36, 1920);
    Le32(bytes + 40, 1080);
    const RecordFrameHead head = DecodeFrameHead(bytes);
    EXPECT_EQ(head.codecType, 97);
    EXPECT_EQ(head.sysTime, 0x1155667788LL);
    EXPECT_EQ(head.dataSize, 1234u);
    EXPECT_EQ(head.KeyFrame(), 1);
    EXPECT_EQ(head.Fps(), 30);
    EXPECT_EQ(head.Width(), 1920);
    EXPECT_EQ(head.Height(), 1080);
    EXPECT_TRUE(head.IsVideo());
}

TEST(RecordFile, TailFieldsSitAtTheirOffsets)
{
    uint8_t bytes[kRecordFileTailBytes] = {};
    std::memcpy(bytes, "normal", 6);
    Le32(bytes + 32, 77);
    Le32(bytes + 36, 2);
    Le32(bytes + 40, 0);
    Le32(bytes + 44, 5000);
    Le32(bytes + 1640, 100);
    Le32(bytes + 1644, 160);
    Le32(bytes + 1648, 99999);
    const RecordFileTail tail = DecodeRecordTail(bytes);
    EXPECT_EQ(tail.recordType, "normal");
    EXPECT_EQ(tail.frameCount, 77u);
    ASSERT_EQ(tail.iFramePos.size(), 2u);
    EXPECT_EQ(tail.iFramePos[1], 5000u);
    EXPECT_EQ(RecordDurationSeconds(tail), 60);
    EXPECT_EQ(tail.fileSize, 99999u);
}

TEST(RecordFile, UnterminatedRecordTypeStopsAt32Bytes)
{
    uint8_t bytes[kRecordFileTailBytes] = {};
    std::memset(bytes, 'x', 40);
    EXPECT_EQ(DecodeRecordTail(bytes).recordType.size(), 32u);
}

// A head is trusted only when its payload fits the frames and the decoder limits.
TEST(RecordFile, CheckFrameHead)
{
    struct Row {
        int codecType;
        uint32_t dataSize;
        int width, height;
        int64_t offset;
        bool ok;
    } rows[] = {
        {96, 100, 320, 240, 0, true},
        {96, 100, 320, 240, 852, true},   // ends exactly at the tail (1000)
        {96, 100, 320, 240, 853, false},  // one byte into the tail
        {96, 0, 320, 240, 0, false},
        {96, 0xFFFFFFFFu, 320, 240, 0, false},
        {96, uint32_t(kMaxEncodedFrameBytes) + 1, 320, 240, 0, false},
        {97, 100, 0, 240, 0, false},
        {97, 100, 320, -1, 0, false},
        {96, 100, kMaxPictureSide + 1, 240, 0, false},
        {8, 100, 0, 0, 0, true},  // audio: size fields mean other things
        {0, 100, 0, 0, 0, true},
        {96, 100, 320, 240, -1, false},
    };
    for (const Row& r : rows) {
        RecordFrameHead head;
        head.codecType = r.codecType;
        head.dataSize = r.dataSize;
        head.field36 = r.width;
        head.field40 = r.height;
        const int64_t frameAreaEnd = r.dataSize == uint32_t(kMaxEncodedFrameBytes) + 1 ? 1LL << 40 : 1000;
        EXPECT_EQ(CheckFrameHead(head, r.offset, frameAreaEnd) == nullptr, r.ok)
            << "type " << r.codecType << " size " << r.dataSize << " at " << r.offset;
    }
}

// The tail's key-frame table must be short, ascending and inside the frames.
TEST(RecordFile, CheckRecordTail)
{
    const int64_t fileBytes = 10000 + kRecordFileTailBytes;  // frames end at 10000
    struct Row {
        uint32_t count;
        std::vector<uint32_t> pos;
        int64_t fileBytes;
        bool ok;
    } rows[] = {
        {0, {}, fileBytes, true},
        {2, {0, 5000}, fileBytes, true},
        {1, {10000 - kRecordFrameHeadBytes}, fileBytes, true},
        {1, {10000 - kRecordFrameHeadBytes + 1}, fileBytes, false},
        {2, {5000, 5000}, fileBytes, false},
        {2, {5000, 0}, fileBytes, false},
        {401, std::vector<uint32_t>(400, 0), fileBytes, false},
        {0, {}, kRecordFileTailBytes - 1, false},
        {0, {}, kRecordFileTailBytes, true},
    };
    for (const Row& r : rows) {
        RecordFileTail tail;
        tail.iFrameCount = r.count;
        tail.iFramePos = r.pos;
        EXPECT_EQ(CheckRecordTail(tail, r.fileBytes) == nullptr, r.ok) << "count " << r.count;
    }
}

// The length is the tail's end less its start, as the 32-bit fields give it: an end
// before the start is a negative length, a difference beyond 32 bits wraps.
TEST(RecordFile, DurationIsEndMinusStart)
{
    struct Row {
        int32_t start, end, expected;
    } rows[] = {{100, 160, 60}, {160, 100, -60}, {0, 0, 0}, {INT32_MIN, INT32_MAX, -1}, {-5, 5, 10}};
    for (const Row& r : rows) {
        RecordFileTail tail;
        tail.startTime = r.start;
        tail.endTime = r.end;
        EXPECT_EQ(RecordDurationSeconds(tail), r.expected) << r.start << ".." << r.end;
    }
}

}  // namespace
