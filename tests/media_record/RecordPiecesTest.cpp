// The recorder's small pieces: the byte queue, the ADTS reader, the input checks, the
// declared frame rate.
#include "media/AdtsHeader.h"
#include "media/ByteFifo.h"
#include "media/MediaRecorder.h"
#include "media/RecordFrameRate.h"
#include "media/RecordInput.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

std::vector<uint8_t> Sequence(int n, int start)
{
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<uint8_t>(start + i);
    return v;
}

// Bytes come out in order across growth and compaction, whatever the step sizes.
TEST(ByteFifo, KeepsOrderAcrossGrowthAndCompaction)
{
    ByteFifo fifo;
    std::vector<uint8_t> written, read;
    int next = 0;
    const int writes[] = {100, 30000, 5, 20480, 1, 50000, 7000};
    const int reads[] = {50, 10000, 30000, 1, 40000, 100000, 3};
    for (size_t i = 0; i < std::size(writes); ++i) {
        const std::vector<uint8_t> chunk = Sequence(writes[i], next);
        next += writes[i];
        fifo.Write(chunk.data(), writes[i]);
        written.insert(written.end(), chunk.begin(), chunk.end());
        std::vector<uint8_t> out(static_cast<size_t>(reads[i]));
        const int got = fifo.Read(out.data(), reads[i]);
        read.insert(read.end(), out.begin(), out.begin() + got);
        EXPECT_EQ(fifo.Capacity() % ByteFifo::kBlockBytes, 0);
    }
    std::vector<uint8_t> rest(static_cast<size_t>(fifo.Available()));
    fifo.Read(rest.data(), static_cast<int>(rest.size()));
    read.insert(read.end(), rest.begin(), rest.end());
    EXPECT_EQ(read, written);
}

// A queue drained as fast as it is filled compacts instead of growing.
TEST(ByteFifo, SteadyTrafficDoesNotGrow)
{
    ByteFifo fifo;
    const std::vector<uint8_t> chunk = Sequence(3000, 0);
    std::vector<uint8_t> out(3000);
    for (int i = 0; i < 100; ++i) {
        fifo.Write(chunk.data(), 3000);
        if (i % 2 == 1) {
            fifo.Read(out.data(), 3000);
            fifo.Read(out.data(), 3000);
        }
    }
    EXPECT_EQ(fifo.Capacity(), ByteFifo::kBlockBytes);
}

// The storage rule: a write that does not fit behind the last one compacts the unread
// bytes to the front, or grows (to whole blocks around the write end it had) when it is
// longer than the storage, when the unread bytes and it do not fit, or when the unread
// bytes fill more than half the storage.
TEST(ByteFifo, GrowsOrCompactsByItsRule)
{
    struct Step {
        int write;     // bytes written, then
        int read;      // bytes read
        int capacity;  // storage after the step
    };
    const struct {
        const char* rule;
        std::vector<Step> steps;
    } rows[] = {
        {"fits behind the last write", {{15000, 4000, 20480}}},
        {"more than half unread: grows", {{15000, 4000, 20480}, {6000, 0, 40960}}},
        {"half or less unread: compacts", {{15000, 10000, 20480}, {6000, 0, 20480}}},
        {"longer than the storage", {{50000, 0, 61440}}},
        {"exactly the storage, then one more", {{20480, 0, 20480}, {1, 0, 40960}}},
        {"unread and the write do not fit: blocks around the old write end",
         {{30000, 29000, 40960}, {40000, 0, 81920}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rule);
        ByteFifo fifo;
        int next = 0, expected = 0;
        for (const Step& step : row.steps) {
            const std::vector<uint8_t> chunk = Sequence(step.write, next);
            next += step.write;
            fifo.Write(chunk.data(), step.write);
            std::vector<uint8_t> out(static_cast<size_t>(step.read) + 1);
            ASSERT_EQ(fifo.Read(out.data(), step.read), step.read);
            for (int i = 0; i < step.read; ++i, ++expected)
                ASSERT_EQ(out[static_cast<size_t>(i)], static_cast<uint8_t>(expected));
            EXPECT_EQ(fifo.Capacity(), step.capacity);
        }
        EXPECT_EQ(fifo.Available(), next - expected);
    }
}

TEST(ByteFifo, EdgeArguments)
{
    ByteFifo fifo;
    uint8_t b[4] = {1, 2, 3, 4};
    fifo.Write(nullptr, 4);
    fifo.Write(b, 0);
    fifo.Write(b, -1);
    EXPECT_EQ(fifo.Available(), 0);
    EXPECT_EQ(fifo.Read(b, 4), 0);
    fifo.Write(b, 4);
    EXPECT_EQ(fifo.Available(), 4);
    EXPECT_EQ(fifo.Read(nullptr, 4), 0);
    EXPECT_EQ(fifo.Read(b, -2), 0);
    fifo.Reset();
    EXPECT_EQ(fifo.Available(), 0);
}

struct AdtsRow {
    std::vector<uint8_t> bytes;
    bool ok;
    int headerBytes, objectType, rate, channels, frameBytes;
};

// A header parses only with its sync, layer 0, a real rate index, an explicit
// channel count and a frame length that covers the header.
TEST(AdtsHeader, ParsesTheFixedHeader)
{
    const AdtsRow rows[] = {
        {{0xFF, 0xF1, 0x6C, 0x40, 0x2F, 0xFF, 0xFC}, true, 7, 2, 8000, 1, 0x17F},   // LC 8 kHz mono
        {{0xFF, 0xF1, 0x50, 0x80, 0x10, 0x1F, 0xFC}, true, 7, 2, 44100, 2, 0x80},  // LC 44.1 kHz stereo
        {{0xFF, 0xF0, 0x6C, 0x40, 0x2F, 0xFF, 0xFC, 0, 0}, true, 9, 2, 8000, 1, 0x17F},  // with CRC
        {{0xFF, 0xF0, 0x6C, 0x40, 0x2F, 0xFF, 0xFC}, false, 0, 0, 0, 0, 0},  // CRC header cut short
        {{0xFF, 0xE1, 0x6C, 0x40, 0x2F, 0xFF, 0xFC}, false, 0, 0, 0, 0, 0},  // no sync
        {{0xFF, 0xF3, 0x6C, 0x40, 0x2F, 0xFF, 0xFC}, false, 0, 0, 0, 0, 0},  // layer 1
        {{0xFF, 0xF1, 0x74, 0x40, 0x2F, 0xFF, 0xFC}, false, 0, 0, 0, 0, 0},  // rate index 13
        {{0xFF, 0xF1, 0x6C, 0x00, 0x2F, 0xFF, 0xFC}, false, 0, 0, 0, 0, 0},  // channels in-band
        {{0xFF, 0xF1, 0x6C, 0x40, 0x00, 0x1F, 0xFC}, false, 0, 0, 0, 0, 0},  // length 0
        {{0xFF, 0xF1, 0x6C, 0x40, 0x2F, 0xFF}, false, 0, 0, 0, 0, 0},        // 6 bytes
    };
    for (const AdtsRow& row : rows) {
        AdtsHeader h;
        EXPECT_EQ(ParseAdtsHeader(row.bytes.data(), static_cast<int>(row.bytes.size()), &h), row.ok);
        if (!row.ok)
            continue;
        EXPECT_EQ(h.headerBytes, row.headerBytes);
        EXPECT_EQ(h.objectType, row.objectType);
        EXPECT_EQ(h.sampleRate, row.rate);
        EXPECT_EQ(h.channels, row.channels);
        EXPECT_EQ(h.frameBytes, row.frameBytes);
    }
    EXPECT_FALSE(ParseAdtsHeader(nullptr, 7, nullptr));
}

TEST(AdtsHeader, AudioSpecificConfigOfTheStream)
{
    AdtsHeader h;
    h.objectType = 2;
    h.samplingIndex = 11;
    h.channels = 1;
    uint8_t asc[2];
    AdtsToAudioSpecificConfig(h, asc);
    EXPECT_EQ(asc[0], 0x15);
    EXPECT_EQ(asc[1], 0x88);
    h.samplingIndex = 4;  // 44100 stereo
    h.channels = 2;
    AdtsToAudioSpecificConfig(h, asc);
    EXPECT_EQ(asc[0], 0x12);
    EXPECT_EQ(asc[1], 0x10);
}

TEST(RecordInput, Checks)
{
    EXPECT_TRUE(IsAcceptableRecordFileName("a.mov"));
    EXPECT_FALSE(IsAcceptableRecordFileName(nullptr));
    EXPECT_FALSE(IsAcceptableRecordFileName(""));
    EXPECT_TRUE(IsAcceptableRecordFileName(std::string(1023, 'a').c_str()));
    EXPECT_FALSE(IsAcceptableRecordFileName(std::string(1024, 'a').c_str()));

    const std::pair<int, int> audio[] = {{1, MediaRecorder::kAudioAac},  {2, MediaRecorder::kAudioAlaw},
                                         {3, MediaRecorder::kAudioUlaw}, {0, MediaRecorder::kAudioNone},
                                         {4, MediaRecorder::kAudioNone}, {-1, MediaRecorder::kAudioNone}};
    for (const auto& row : audio)
        EXPECT_EQ(RecorderAudioType(row.first), row.second) << row.first;

    const std::pair<int, bool> kinds[] = {{1, true}, {2, true}, {3, false}, {15, false}, {0, false}, {7, false}};
    for (const auto& row : kinds)
        EXPECT_EQ(IsRecordedVideoKind(row.first), row.second) << row.first;

    const std::pair<int, int> intervals[] = {{66, 66}, {1, 1},   {10000, 10000}, {60000, 60000},
                                             {0, 66},  {-5, 66}, {60001, 66}};
    for (const auto& row : intervals)
        EXPECT_EQ(RecordIntervalMs(row.first), row.second) << row.first;
}

bool SameRate(AVRational a, AVRational b) { return a.num == b.num && a.den == b.den; }

// The rate a file declares: the caller's, else the parameter sets', else the median
// distance of the frames, taken as the whole or half rate within 2 %.
TEST(RecordFrameRate, DeclaredRate)
{
    const AVRational none = {0, 1};
    const struct {
        int set;
        AVRational sps;
        std::vector<int> intervals;
        AVRational expected;
    } rows[] = {
        {15, {25, 1}, {40, 40}, {15, 1}},            // the caller's rate first
        {-1, {25, 2}, {40, 40}, {25, 2}},            // then the parameter sets', exactly
        {0, {50, 2}, {}, {25, 1}},                   // reduced
        {-1, {30000, 1001}, {}, {30000, 1001}},
        {121, {25, 1}, {}, {25, 1}},                 // not a rate: the next source
        {-1, {0, 1}, {80, 80, 81, 79, 80, 80, 80}, {25, 2}},
        {-1, {0, 0}, {33, 33, 34, 33, 33, 34, 33}, {30, 1}},  // whole milliseconds of 30 a second
        {-1, {1000, 1}, {40, 41, 39, 40, 1, 120, 40}, {25, 1}},  // a burst and a late frame
        {-1, none, {66, 67, 67, 66, 67}, {15, 1}},
        {-1, none, {45, 45, 45}, {22, 1}},           // 22.2: within 2 % of 22
        {-1, none, {300, 300}, {10, 3}},             // 3.33: no whole or half rate near
        {-1, none, {2000, 2000}, none},              // below 1 a second
        {-1, none, {0, -5}, none},
        {-1, none, {}, none},
    };
    for (const auto& row : rows) {
        const AVRational got = DeclaredFrameRate(row.set, row.sps, row.intervals);
        EXPECT_TRUE(SameRate(got, row.expected))
            << "set " << row.set << ", sps " << row.sps.num << "/" << row.sps.den << ": got " << got.num << "/"
            << got.den;
    }
}

// The container rule: only the exact extensions "avi" and "AVI" make an AVI file.
TEST(RecordInput, AviFileNames)
{
    const std::pair<const char*, bool> rows[] = {
        {"x.avi", true}, {"x.AVI", true},  {"x.Avi", false},   {"x.mov", false},  {"avi", true},
        {"x", false},    {"a.avi.mov", false}, {"dir.avi/x", false}, {"x.", false}, {nullptr, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(MediaRecorder::IsAviFileName(row.first), row.second) << (row.first ? row.first : "null");
}

}  // namespace
