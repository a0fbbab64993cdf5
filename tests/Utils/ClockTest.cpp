#include "Utils/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(Clock, CountsMillisecondsMonotonically)
{
    const int32_t before = GetTickMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const int32_t after = GetTickMs();
    EXPECT_GE(after - before, 29);  // both readings are truncated to whole ms
    // A loose upper bound: the sleep may overrun on a loaded machine, but not by seconds.
    EXPECT_LT(after - before, 5000);
}

TEST(Clock, MicrosecondsStayInRange)
{
    for (int i = 0; i < 100; ++i) {
        MonotonicTime t{};
        EXPECT_EQ(GetMonotonicTime(0, &t), 0);
        EXPECT_GE(t.microseconds, 0);
        EXPECT_LT(t.microseconds, 1000000);
        EXPECT_GE(t.seconds, 0);
    }
}

TEST(Clock, EpochConstants)
{
    EXPECT_EQ(GetEpochSeconds(), 11644473600ULL);
    EXPECT_EQ(GetEpochFileTime(), 116444736000000000ULL);
}

TEST(Clock, CalendarRoundTrip)
{
    // 2021-03-04 05:06:07 (a Thursday) as local-calendar seconds.
    const EpochTime pair{1614834367, 250};
    CalendarTime cal{};
    EpochTimeToCalendar(pair, &cal);
    EXPECT_EQ(cal.year, 2021);
    EXPECT_EQ(cal.month, 2);
    EXPECT_EQ(cal.dayOfMonth, 4);
    EXPECT_EQ(cal.hour, 5);
    EXPECT_EQ(cal.minute, 6);
    EXPECT_EQ(cal.second, 7);
    EXPECT_EQ(cal.dayOfWeek, 4);
    EXPECT_EQ(cal.milliseconds, 250);
    const EpochTime now = GetLocalEpochTime();
    EXPECT_GT(now.seconds, 1600000000);
}
