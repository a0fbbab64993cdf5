// The decode pass's rules, one table each.
#include "Network/connection/VXConnect_decodestate.h"
#include "media/MediaLimits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// A clock that moves only when slept on.
class FakeClock : public DecodeClock {
public:
    int32_t NowMs() override { return now; }
    void SleepMs(int ms) override
    {
        ++sleeps;
        now += ms;
    }
    int32_t now = 5000;
    int sleeps = 0;
};

TEST(DecodeRules, HandOffPollsEvery10msForAtMost200ms)
{
    struct Row {
        int renderedAfterPolls;  // -1: never
        bool taken;
        int waitedMs;
    };
    const Row rows[] = {{0, true, 0}, {3, true, 30}, {20, true, 200}, {21, false, 200}, {-1, false, 200}};
    for (const Row& row : rows) {
        FakeClock clock;
        const bool taken = WaitPictureHandOff(
            [&] { return row.renderedAfterPolls >= 0 && clock.sleeps >= row.renderedAfterPolls; }, clock);
        EXPECT_EQ(taken, row.taken) << row.renderedAfterPolls;
        EXPECT_EQ(clock.now - 5000, row.waitedMs) << row.renderedAfterPolls;
    }
}

// A clock that can tell when the picture is taken ends the wait's step then, not at the
// end of its 10 ms.
TEST(DecodeRules, HandOffStepEndsWhenThePictureIsTaken)
{
    struct WakingClock : FakeClock {
        void WaitHandOffMs(int ms) override
        {
            now += ms < 3 ? ms : 3;
            taken = true;
        }
        bool taken = false;
    } clock;
    EXPECT_TRUE(WaitPictureHandOff([&] { return clock.taken; }, clock));
    EXPECT_EQ(clock.now - 5000, 3);
    EXPECT_EQ(clock.sleeps, 0);
}

// Pause from 40 buffered frames, continue below 40; every fifth pause or continue in a
// row bounces once; from 100 in the paused state one more pause (urgent).
TEST(DecodeRules, PlaybackFlowSequence)
{
    struct Row {
        int backlog;
        int stateIn;
        std::vector<int> commands;
        int stateOut;
        bool urgent;
    };
    const Row rows[] = {
        {10, 1, {}, 1, false},
        {40, 1, {FLOW_PAUSE}, 2, false},
        {45, 2, {}, 2, false},
        {39, 2, {FLOW_CONTINUE}, 1, false},
        {120, 1, {FLOW_PAUSE}, 2, true},
        {120, 2, {}, 2, true},
        {0, 0, {}, 0, false},
    };
    int pause = 0, resume = 0;
    for (const Row& row : rows) {
        FlowDecision d = PlaybackFlowStep(row.backlog, row.stateIn, &pause, &resume);
        EXPECT_EQ(std::vector<int>(d.commands, d.commands + d.count), row.commands) << row.backlog;
        EXPECT_EQ(d.playState, row.stateOut) << row.backlog;
        EXPECT_EQ(d.lowerReportedTime, row.urgent) << row.backlog;
    }
    // Four pauses in a row count up; the fifth pauses and continues at once.
    pause = 0;
    resume = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(PlaybackFlowStep(50, 1, &pause, &resume).playState, 2);
    }
    FlowDecision fifth = PlaybackFlowStep(50, 1, &pause, &resume);
    EXPECT_EQ(std::vector<int>(fifth.commands, fifth.commands + fifth.count),
              (std::vector<int>{FLOW_PAUSE, FLOW_CONTINUE}));
    EXPECT_EQ(fifth.playState, 1);
    EXPECT_EQ(pause, 0);
}

TEST(DecodeRules, FlowSlotsStayInBounds)
{
    const std::pair<int, int> rows[] = {{0, 0}, {3, 3}, {4, 4}, {31, 4}, {-1, 4}, {1 << 30, 4}};
    for (const auto& row : rows) {
        EXPECT_EQ(FlowSlot(row.first), row.second) << row.first;
    }
}

TEST(DecodeRules, DownloadFlow)
{
    const struct {
        int backlog, state, command;
    } rows[] = {{501, 1, FLOW_PAUSE}, {500, 1, 0}, {249, 2, FLOW_CONTINUE}, {250, 2, 0}, {600, 2, 0}, {0, 1, 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(DownloadFlowCommand(row.backlog, row.state), row.command) << row.backlog << " " << row.state;
    }
}

// A live reader skips once it lags by more than half the stream's group of pictures, at
// least 10 frames, or 50 frames while the group is not known yet.
TEST(DecodeRules, LiveBacklogLimit)
{
    const struct {
        int unread, gop;
        bool skip;
    } rows[] = {{12, 25, false}, {13, 25, true}, {10, 1, false}, {11, 1, true},  {11, 8, true},
                {50, 0, false},  {51, 0, true},  {51, -3, true}, {0, 0, false},  {125, 250, false},
                {126, 250, true}};
    for (const auto& row : rows) {
        EXPECT_EQ(LiveBacklogTooLong(row.unread, row.gop), row.skip) << row.unread << " of gop " << row.gop;
    }
}

TEST(DecodeRules, Intervals)
{
    // Recording: a frame's real distance from the one before at any frame rate and
    // across a gap of up to a minute (a link that dropped, a stall); a distance no gap
    // can have (not above 0, above a minute) or no frame before takes the stream's
    // interval.
    constexpr int kStream = 33;
    const struct {
        uint64_t ts, prev;
        int expected;
    } record[] = {
        {1080, 1000, 80},      // 12.5 frames a second
        {1066, 1000, 66},      // 15
        {1040, 1000, 40},      // 25
        {1033, 1000, 33},      // 30
        {1001, 1000, 1},       // a burst after a late frame
        {1499, 1000, 499},
        {1390, 1000, 390},      // a link down for 0.35 s at 25 frames a second
        {1500, 1000, 500},
        {61000, 1000, 60000},   // a minute's outage
        {61001, 1000, kStream},
        {1000, 1000, kStream},  // the same time twice
        {900, 1000, kStream},   // backwards
        {5000, 0, kStream},     // no frame before
        {0, 5000, kStream},
        {UINT64_MAX, 0, kStream},
    };
    for (const auto& row : record) {
        EXPECT_EQ(RecordInterval(row.ts, row.prev, kStream), row.expected) << row.ts << " after " << row.prev;
    }
    // The stream's own interval: from its timestamps' rate, else its arrival rate, else 40.
    const struct {
        int stampRate, arrivalRate;
        int expected;
    } stream[] = {{25, 200, 40}, {12, 0, 83}, {0, 30, 33}, {-1, 15, 66}, {0, 0, 40}, {500, 0, 40}, {0, -1, 40}};
    for (const auto& row : stream) {
        EXPECT_EQ(StreamFrameIntervalMs(row.stampRate, row.arrivalRate), row.expected)
            << row.stampRate << ", " << row.arrivalRate;
    }
    // Playback pacing: 20 when above 5000 ms or negative.
    const struct {
        uint64_t ts, last;
        int expected;
    } playback[] = {{1040, 1000, 40}, {6000, 1000, 5000}, {6001, 1000, 20}, {999, 1000, 20}, {1000, 1000, 0}};
    for (const auto& row : playback) {
        EXPECT_EQ(PlaybackInterval(row.ts, row.last), row.expected) << row.ts;
    }
}

TEST(DecodeRules, PacingSleep)
{
    const struct {
        uint64_t ts, last;
        int interval;
        bool playback;
        int elapsed, expected;
    } rows[] = {
        {1040, 1000, 40, true, 0, 30},   // 40 - 10, limited to 30
        {1030, 1000, 40, true, 5, 15},   // step 30 - 5 - 10
        {1100, 1000, 40, false, 0, 30},  // step above the interval takes the interval
        {900, 1000, 40, true, 0, 30},    // backwards: the interval
        {1000, 0, 25, true, 0, 15},      // no last frame: the interval
        {1040, 1000, 40, true, 50, 0},   // a slow pass does not sleep
        {1010, 1000, 40, true, 0, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PacingSleepMs(row.ts, row.last, row.interval, row.playback, row.elapsed), row.expected)
            << row.ts << " " << row.last;
    }
}

// A playback time is reported when it moves forward; a zero or negative device time
// reports the frame's own timestamp.
TEST(DecodeRules, PlaybackTimeReports)
{
    const struct {
        int extra;
        uint64_t ts;
        int lastIn;
        bool report;
        uint64_t v64;
        int value, lastOut;
    } rows[] = {
        {100, 5000, 0, true, 0, 100, 100},        {100, 5040, 100, false, 0, 0, 100},
        {99, 5040, 100, false, 0, 0, 100},        {101, 5040, 100, true, 0, 101, 101},
        {0, 7000, 101, true, 7000, 0, 7000},      {-5, 0x100000010ull, 3, true, 0x100000010ull, 0, 0x10},
    };
    for (const auto& row : rows) {
        PlaybackTimeReport r = DecidePlaybackTime(row.extra, row.ts, row.lastIn);
        EXPECT_EQ(r.report, row.report) << row.extra;
        EXPECT_EQ(r.lastReported, row.lastOut) << row.extra;
        if (row.report) {
            EXPECT_EQ(r.value64, row.v64) << row.extra;
            EXPECT_EQ(r.value, row.value) << row.extra;
        }
    }
}

TEST(DecodeRules, FrameTimeText)
{
    const char* oldTz = std::getenv("TZ");
    const std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    char text[20];
    FormatFrameTime(946684800, text, sizeof(text));
    EXPECT_STREQ(text, "2000-01-01 00:00:00");
    FormatFrameTime(1700000000, text, sizeof(text));
    EXPECT_STREQ(text, "2023-11-14 22:13:20");
    if (oldTz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
}

TEST(DecodeRules, PacerWaitsForTheFramesDueTime)
{
    FakeClock clock;
    PlaybackPacer pacer;
    pacer.Wait(10000, 30, clock);
    EXPECT_EQ(clock.now, 6000) << "first frame: one second of pre-roll";
    clock.now = 5000;  // as if the pre-roll had been instant
    pacer.Wait(10040, 30, clock);
    EXPECT_EQ(clock.now, 5040) << "due 40 ms after the first";
    pacer.Wait(10040, 30, clock);
    EXPECT_EQ(clock.now, 5070) << "due already: the pass's own sleep";
    pacer.Wait(11000, 30, clock);
    EXPECT_EQ(clock.now, 5100) << "due more than half a second ahead: not waited for";
    pacer.Reset();
    pacer.Wait(50000, 30, clock);
    EXPECT_EQ(clock.now, 6100) << "after a reset the pre-roll again";
}

// The urgent pause lowers the last reported time by one; a device's lowest value stays.
TEST(DecodeRules, LoweredReportedTimeSaturates)
{
    const struct {
        int in, out;
    } rows[] = {{100, 99}, {0, -1}, {INT32_MIN + 1, INT32_MIN}, {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX - 1}};
    for (const auto& r : rows) {
        EXPECT_EQ(LoweredReportedTime(r.in), r.out) << r.in;
    }
}

// Device times anywhere in the 64-bit range, also jumping back and forth across it: the
// pacer neither overflows nor waits long (a step is clamped, a far target not waited for).
TEST(DecodeRules, PacerTakesAnyDeviceTime)
{
    FakeClock clock;
    PlaybackPacer pacer;
    const uint64_t top = uint64_t(1) << 63;
    const uint64_t times[] = {top, ~uint64_t(0), 0, top, 40, top + 40, ~uint64_t(0) - 1, UINT64_MAX / 1000 + 1};
    bool first = true;
    for (uint64_t t : times) {
        const int32_t before = clock.now;
        pacer.Wait(t, 30, clock);
        EXPECT_LE(clock.now - before, first ? 1000 : 500) << t;
        first = false;
    }
}

TEST(DecodeRules, AudioKinds)
{
    const uint8_t adts8k[] = {0xFF, 0xF1, 0x6C, 0x40};   // rate index 11
    const uint8_t adts16k[] = {0xFF, 0xF1, 0x60, 0x40};  // rate index 8
    const uint8_t adts44k[] = {0xFF, 0xF1, 0x50, 0x80};  // rate index 4
    const struct {
        const char* codec;
        const uint8_t* data;
        int length;
        bool aac;
        int type;  // recorder audio type, from 0
    } rows[] = {
        {"AAC", nullptr, 0, true, 1},      {"aac1", nullptr, 0, true, 1},  {"G711A", adts8k, 4, true, 1},
        {"G711A", adts44k, 4, false, 2},   {"g711u", adts16k, 2, false, 3}, {"XYZ", adts16k, 4, true, 1},
        {nullptr, nullptr, 0, false, 0},   {"G711U", nullptr, 0, false, 3},
    };
    for (const auto& row : rows) {
        const bool aac = IsAacAudio(row.codec, row.data, row.length);
        EXPECT_EQ(aac, row.aac) << (row.codec ? row.codec : "null");
        EXPECT_EQ(RecorderAudioType(row.codec, aac, 0), row.type) << (row.codec ? row.codec : "null");
    }
    EXPECT_EQ(RecordKind(1, true), 1);
    EXPECT_EQ(RecordKind(2, false), 2);
    EXPECT_EQ(RecordKind(0, true), -1);
    EXPECT_EQ(RecordKind(0, false), 0);
}

// The pre-buffer starts at the newest key frame and stays bounded: a group of pictures
// that outgrows it is dropped until the next key frame.
TEST(DecodeRules, PreBufferStartsAtKeyFrameAndIsBounded)
{
    RecordPreBuffer buffer;
    std::vector<uint8_t> small(100, 1);
    EXPECT_FALSE(buffer.Offer(small.data(), 100, MEDIA_FRAME_VIDEO, "H264", 1)) << "nothing before a key frame";
    EXPECT_FALSE(buffer.Offer(small.data(), 100, MEDIA_FRAME_AUDIO, "G711A", 2));
    EXPECT_TRUE(buffer.Offer(small.data(), 100, MEDIA_FRAME_KEY, "H264", 3));
    EXPECT_TRUE(buffer.Offer(small.data(), 100, MEDIA_FRAME_AUDIO, "G711A", 4));
    EXPECT_TRUE(buffer.Offer(small.data(), 100, MEDIA_FRAME_KEY, "H264", 5));
    EXPECT_EQ(buffer.Count(), 1) << "a key frame starts over";
    EXPECT_EQ(buffer.Frames().front().timestamp, 5u);
    // The copies go to FFmpeg's parsers, which read past the end: zeroed padding after each.
    const RecordFrame& kept = buffer.Frames().front();
    EXPECT_EQ(kept.length, 100);
    ASSERT_EQ(kept.payload.size(), 100u + kEncodedFramePadding);
    EXPECT_EQ(std::count(kept.payload.begin() + 100, kept.payload.end(), 0), kEncodedFramePadding);

    for (int i = 1; i < kPreBufferMaxFrames; ++i) {
        ASSERT_TRUE(buffer.Offer(small.data(), 100, MEDIA_FRAME_VIDEO, "H264", 5 + i));
    }
    EXPECT_EQ(buffer.Count(), kPreBufferMaxFrames);
    EXPECT_FALSE(buffer.Offer(small.data(), 100, MEDIA_FRAME_VIDEO, "H264", 9999));
    EXPECT_EQ(buffer.Count(), 0);
    EXPECT_FALSE(buffer.Offer(small.data(), 100, MEDIA_FRAME_VIDEO, "H264", 10000)) << "waits for a key frame";

    std::vector<uint8_t> big(kPreBufferMaxBytes / 2 + 1, 2);
    EXPECT_TRUE(buffer.Offer(big.data(), int(big.size()), MEDIA_FRAME_KEY, "H264", 20000));
    EXPECT_FALSE(buffer.Offer(big.data(), int(big.size()), MEDIA_FRAME_VIDEO, "H264", 20040)) << "byte bound";
    EXPECT_EQ(buffer.Count(), 0);
    EXPECT_EQ(buffer.Bytes(), 0u);
    EXPECT_FALSE(buffer.Offer(nullptr, 10, MEDIA_FRAME_KEY, "H264", 1)) << "no payload";
}

TEST(DecodeRules, PreBufferIntervals)
{
    RecordPreBuffer buffer;
    uint8_t byte = 0;
    // Video frames keep their distance from the previous video frame (audio between
    // them does not count), by the rule of RecordInterval; audio gets 0.
    constexpr int kStream = 40;
    const struct {
        int type;
        uint64_t ts;
        int interval;
    } rows[] = {{MEDIA_FRAME_KEY, 1000, kStream}, {MEDIA_FRAME_VIDEO, 1040, 40}, {MEDIA_FRAME_AUDIO, 1050, 0},
                {MEDIA_FRAME_VIDEO, 1080, 40},    {MEDIA_FRAME_AUDIO, 1090, 0},  {MEDIA_FRAME_VIDEO, 1113, 33},
                {MEDIA_FRAME_VIDEO, 1700, 587},   {MEDIA_FRAME_VIDEO, 1600, kStream},
                {MEDIA_FRAME_VIDEO, 2099, 499},   {MEDIA_FRAME_VIDEO, 70000, kStream}};
    for (const auto& row : rows) {
        ASSERT_TRUE(buffer.Offer(&byte, 1, row.type, "H264", row.ts));
    }
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(PreBufferInterval(buffer.Frames(), i, kStream), rows[i].interval) << i;
    }
}

}  // namespace
