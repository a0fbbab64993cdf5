#include "engine/UploadLatency.h"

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
