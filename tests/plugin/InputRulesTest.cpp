// The instance's input rules that do not need a host: the double click and the wheel
// step.
#include "plugin/LastClick.h"
#include "plugin/WheelDelta.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// One press and the answer expected for it; a row's first press expects false, as nothing precedes
// it.
struct Click {
    int x, y;
    // Milliseconds on a signed clock that may wrap: from INT32_MAX - 100 to INT32_MIN + 100 is 201
    // ms, so that pair still counts.
    int32_t at;
    bool doubleClick;
};

struct ClickRow {
    const char* rule;
    std::vector<Click> presses;
};

// Less than 500 ms after the press before, less than 10 pixels from it in x and in y.
const ClickRow kClicks[] = {
    {"two presses 300 ms apart and a few pixels off", {{100, 100, 1000, false}, {105, 95, 1300, true}}},
    {"10 pixels apart in x is not less than 10", {{100, 100, 1000, false}, {110, 100, 1300, false}}},
    {"10 pixels apart in y is not less than 10", {{100, 100, 1000, false}, {100, 90, 1300, false}}},
    {"9 pixels apart in both", {{100, 100, 1000, false}, {91, 109, 1300, true}}},
    {"499 ms", {{5, 5, 1000, false}, {5, 5, 1499, true}}},
    {"500 ms", {{5, 5, 1000, false}, {5, 5, 1500, false}}},
    {"three quick presses: each is compared with the one before",
     {{50, 50, 1000, false}, {50, 50, 1100, true}, {50, 50, 1200, true}}},
    {"a far press in between breaks the pair", {{50, 50, 1000, false}, {300, 50, 1100, false}, {50, 50, 1200, false}}},
    {"the first press, near (0, 0) at the clock's start, has no press before it", {{3, 3, 100, false}}},
    {"the first press at (0, 0) at time 0", {{0, 0, 0, false}, {0, 0, 10, true}}},
    {"across the wrap of the 32-bit clock", {{7, 7, INT32_MAX - 100, false}, {7, 7, INT32_MIN + 100, true}}},
    {"far-apart points do not overflow", {{INT_MIN, 0, 1000, false}, {INT_MAX, 0, 1100, false}}},
};

TEST(LastClickTest, DoubleClickRule)
{
    for (const ClickRow& row : kClicks) {
        // A fresh object for each row, or the last press of one row could pair with the first of
        // the next.
        LastClick last;
        for (size_t i = 0; i < row.presses.size(); ++i) {
            const Click& c = row.presses[i];
            EXPECT_EQ(last.Press(c.x, c.y, c.at), c.doubleClick) << row.rule << ", press " << i;
            // The time is kept after a double click too, which is why a third press at 1200 is
            // measured from 1100, not 1000.
            EXPECT_EQ(last.time(), c.at);
        }
    }
}

TEST(LastClickTest, ResetForgetsThePress)
{
    LastClick last;
    // Time 0 is also a valid press time, so has() is what tells whether there was a press.
    EXPECT_EQ(last.time(), 0);
    last.Press(20, 20, 1000);
    last.Reset();
    EXPECT_FALSE(last.has());
    // Same point, 100 ms later: this would be a double click had the press been kept.
    EXPECT_FALSE(last.Press(20, 20, 1100));
}

// Converting NaN or an out-of-range float to int is undefined in C++, so these inputs need fixed
// results: 1e20 gives INT_MAX, NaN gives 0.
TEST(WheelDeltaTest, TruncatesTowardZeroAndStaysInRange)
{
    const struct {
        float in;
        int out;
    } rows[] = {
        {-2.7f, -2}, {0.9f, 0}, {-0.9f, 0}, {40.0f, 40}, {120.5f, 120}, {0.0f, 0},
        {1e20f, INT_MAX}, {-1e20f, INT_MIN}, {INFINITY, INT_MAX}, {-INFINITY, INT_MIN}, {NAN, 0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(WheelDeltaToInt(r.in), r.out) << r.in;
    }
}

}  // namespace
