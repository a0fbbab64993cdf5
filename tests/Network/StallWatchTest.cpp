// The rule that turns a live stream without video into one lost-link report.
#include "Network/connection/StallWatch.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Look {
    bool watching;
    uint32_t generation;
    int32_t frames;
    int32_t nowMs;
    bool reported;
};

// Each table is one stream's looks in order.
void Replay(const char* name, std::initializer_list<Look> looks)
{
    // Each table gets a fresh watch, so no wait or earlier report carries over from the stream
    // before it.
    StallWatch watch;
    int i = 0;
    for (const Look& l : looks) {
        // The answer depends on the looks already stepped, so after one mismatch the later ones in
        // that table may only be its consequence.
        EXPECT_EQ(watch.Step(l.watching, l.generation, l.frames, l.nowMs), l.reported) << name << " look " << i;
        ++i;
    }
}

TEST(StallWatch, ReportsOnceAfterTheLimitWithoutFrames)
{
    const int32_t t = 1000;
    const int32_t limit = kStallLimitMs;
    Replay("quiet stream", {{true, 0, 5, t, false},
                         {true, 0, 5, t + limit - 1, false},
                         {true, 0, 5, t + limit, true},
                         {true, 0, 5, t + 3 * limit, false}});  // once per stall
    // The sixth frame at t + limit - 1 restarts the wait, which moves the report to t + 2 * limit
    // - 1.
    Replay("frames keep it alive", {{true, 0, 5, t, false},
                                 {true, 0, 6, t + limit - 1, false},
                                 {true, 0, 6, t + 2 * limit - 2, false},
                                 {true, 0, 6, t + 2 * limit - 1, true}});
    Replay("frames after a report re-arm it", {{true, 0, 5, t, false},
                                            {true, 0, 5, t + limit, true},
                                            {true, 0, 9, t + limit + 1, false},
                                            {true, 0, 9, t + 2 * limit + 1, true}});
    // The unwatched look falls exactly when a report would be due. The wait then counts from the
    // next watched look, t + limit + 1, so t + 2 * limit is still 1 ms short.
    Replay("not watching: no report, and the wait starts again", {{true, 0, 5, t, false},
                                                               {false, 0, 5, t + limit, false},
                                                               {true, 0, 5, t + limit + 1, false},
                                                               {true, 0, 5, t + 2 * limit, false},
                                                               {true, 0, 5, t + 2 * limit + 1, true}});
    // The frame count stays 0, so only the new generation can restart the wait here.
    Replay("a reopened channel starts afresh", {{true, 0, 0, t, false},
                                             {true, 1, 0, t + limit, false},
                                             {true, 1, 0, t + 2 * limit, true}});
    // From INT32_MAX - 10 to INT32_MIN is 11 ticks, so INT32_MIN + limit - 12 is limit - 1 ms
    // after the start and INT32_MIN + limit - 11 is exactly limit.
    Replay("the tick count wraps", {{true, 0, 1, INT32_MAX - 10, false},
                                 {true, 0, 1, INT32_MIN + limit - 12, false},
                                 {true, 0, 1, INT32_MIN + limit - 11, true}});
}

}  // namespace
