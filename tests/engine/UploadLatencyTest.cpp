#include "engine/UploadLatency.h"
#include "engine/WallUploadLatency.h"

#include <gtest/gtest.h>

// Percentiles are the smallest time that the share of pictures did not exceed; times
// that are not a live send time (negative, a minute or more, no time) are not counted.
TEST(UploadLatency, PercentilesOfTheCountedPictures)
{
    UploadLatency latency;
    EXPECT_EQ(latency.Percentile(0.5), 0);
    const int64_t now = 1'700'000'000'000;
    for (int ms = 1; ms <= 100; ++ms) {
        latency.Add(static_cast<uint64_t>(now - ms), now);
    }
    latency.Add(static_cast<uint64_t>(now + 5), now);          // sent "after" the upload
    latency.Add(static_cast<uint64_t>(now - 60000), now);      // a recording's own time
    latency.Add(0, now);                                       // no time at all
    // Device times at the ends of the 64-bit range (no overflow, not counted).
    for (uint64_t hostile : {uint64_t(1) << 63, ~uint64_t(0), (uint64_t(1) << 63) - 1, uint64_t(1) << 63 | 5}) {
        latency.Add(hostile, now);
    }
    latency.Add(1, -1);                                        // a clock before the epoch
    EXPECT_EQ(latency.Count(), 100);
    const struct {
        double share;
        int ms;
    } rows[] = {{0.01, 1}, {0.5, 50}, {0.99, 99}, {1.0, 100}};
    for (const auto& row : rows) {
        EXPECT_EQ(latency.Percentile(row.share), row.ms) << row.share;
    }
}

// The settled times leave out each window's first two seconds of pictures, however late
// another window started; a window outside the wall counts among all pictures only.
TEST(WallUploadLatency, SettledTimesStartTwoSecondsAfterEachWindowsFirstPicture)
{
    WallUploadLatency latency;
    const int64_t start = 1'700'000'000'000;
    const int settle = WallUploadLatency::kSettleMs;
    // Window 0 from the start, window 5 a second later; each picture 40 ms after its send,
    // except window 5's first three (its catch-up), which are 900 ms late.
    for (int64_t t = 0; t <= 4000; t += 40) {
        latency.Add(0, static_cast<uint64_t>(start + t - 40), start + t);
        if (t >= 1000) {
            const int late = t < 1120 ? 900 : 40;
            latency.Add(5, static_cast<uint64_t>(start + t - late), start + t);
        }
    }
    latency.Add(64, static_cast<uint64_t>(start + 3950), start + 4000);
    latency.Add(-1, static_cast<uint64_t>(start + 3950), start + 4000);
    const int window0 = (4000 - settle) / 40 + 1, window5 = (4000 - 1000 - settle) / 40 + 1;
    EXPECT_EQ(latency.Settled().Count(), window0 + window5);
    EXPECT_EQ(latency.Settled().Percentile(1.0), 40);
    EXPECT_EQ(latency.All().Count(), 101 + 76 + 2);
    EXPECT_EQ(latency.All().Percentile(1.0), 900);
}

// The steady times start two seconds after the last window began, for every window:
// window 0's pictures before then are left out although it had settled long before.
TEST(WallUploadLatency, SteadyTimesStartTwoSecondsAfterTheLastWindowsFirstPicture)
{
    WallUploadLatency latency;
    latency.SetSteadyAfterMs(WallUploadLatency::kSettleMs);
    const int64_t start = 1'700'000'000'000;
    const int settle = WallUploadLatency::kSettleMs;
    for (int64_t t = 0; t <= 4000; t += 40) {
        // Window 0 is 300 ms late until window 5 opens at 1000 ms, then 40 ms late.
        latency.Add(0, static_cast<uint64_t>(start + t - (t < 1000 ? 300 : 40)), start + t);
        if (t >= 1000) {
            latency.Add(5, static_cast<uint64_t>(start + t - 40), start + t);
        }
    }
    const int each = (4000 - 1000 - settle) / 40 + 1;
    EXPECT_EQ(latency.Steady().Count(), 2 * each);
    EXPECT_EQ(latency.SteadyPictures(0), each);
    EXPECT_EQ(latency.SteadyPictures(5), each);
    EXPECT_EQ(latency.SteadyPictures(1), 0);
    EXPECT_EQ(latency.SteadySpanMs(), 4000 - 1000 - settle);
    EXPECT_EQ(latency.Steady().Percentile(1.0), 40);
    EXPECT_EQ(latency.Settled().Percentile(1.0), 40);
}
