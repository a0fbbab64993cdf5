#pragma once
// The plug-in's one millisecond clock, and the calendar helpers beside it.
//
// GetTickMs counts from the first call of GetMonotonicTime (monotonic, never steps
// back). The value is truncated to 32 bits: only differences of readings taken well
// under 24 days apart mean anything. Thread-safe: the first-call set-up runs once.
#include <cstdint>

struct MonotonicTime {
    int32_t seconds;
    int32_t microseconds;  // 0..999999
};

// Calendar record: day of week, day of month, month 0..11, full year, second, minute,
// hour, milliseconds (in this order).
struct CalendarTime {
    int32_t dayOfWeek;
    int32_t dayOfMonth;
    int32_t month;
    int32_t year;
    int32_t second;
    int32_t minute;
    int32_t hour;
    int32_t milliseconds;
};

struct EpochTime {
    int32_t seconds;       // since 1970-01-01 00:00 local time
    int32_t milliseconds;
};

int32_t GetTickMs();
int GetMonotonicTime(int clockId, MonotonicTime* out);

// File-time (100 ns units since 1601-01-01) of 1970-01-01 00:00.
uint64_t GetEpochFileTime();
// Seconds from 1601-01-01 to 1970-01-01.
uint64_t GetEpochSeconds();
// Local time now as seconds since 1970 (of the local calendar) and milliseconds.
EpochTime GetLocalEpochTime();
// Back from such a pair to the local calendar fields.
void EpochTimeToCalendar(const EpochTime& in, CalendarTime* out);
