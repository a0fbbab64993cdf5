#include "Utils/Clock.h"

#include <ctime>
#include <mutex>

namespace {

// 1601-01-01 to 1970-01-01: 369 years, 89 of them leap years.
constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ULL;
constexpr uint64_t kFileTimeTicksPerSecond = 10000000ULL;

struct ClockState {
    uint64_t startMicroseconds = 0;
};

uint64_t RawMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000ULL + static_cast<uint64_t>(ts.tv_nsec) / 1000ULL;
}

const ClockState& State()
{
    // A function-local static is initialised once even when threads race to it.
    static const ClockState state{RawMicroseconds()};
    return state;
}

}  // namespace

int GetMonotonicTime(int /*clockId*/, MonotonicTime* out)
{
    // The start is fixed before the reading, so the first call never reads below it.
    const uint64_t start = State().startMicroseconds;
    const uint64_t elapsed = RawMicroseconds() - start;
    out->seconds = static_cast<int32_t>(elapsed / 1000000ULL);
    out->microseconds = static_cast<int32_t>(elapsed % 1000000ULL);
    return 0;
}

int32_t GetTickMs()
{
    MonotonicTime now{};
    GetMonotonicTime(0, &now);
    const int64_t ms = static_cast<int64_t>(now.seconds) * 1000 + now.microseconds / 1000;
    return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

uint64_t GetEpochFileTime()
{
    return kSecondsFrom1601To1970 * kFileTimeTicksPerSecond;
}

uint64_t GetEpochSeconds()
{
    return GetEpochFileTime() / kFileTimeTicksPerSecond;
}

EpochTime GetLocalEpochTime()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    time_t now = ts.tv_sec;
    localtime_r(&now, &local);
    // Seconds of the local calendar, as if the local time were UTC.
    const int64_t localSeconds = static_cast<int64_t>(timegm(&local));
    return EpochTime{static_cast<int32_t>(localSeconds), static_cast<int32_t>(ts.tv_nsec / 1000000)};
}

void EpochTimeToCalendar(const EpochTime& in, CalendarTime* out)
{
    time_t seconds = in.seconds;
    tm fields{};
    gmtime_r(&seconds, &fields);
    out->dayOfWeek = fields.tm_wday;
    out->dayOfMonth = fields.tm_mday;
    out->month = fields.tm_mon;
    out->year = fields.tm_year + 1900;
    out->second = fields.tm_sec;
    out->minute = fields.tm_min;
    out->hour = fields.tm_hour;
    out->milliseconds = in.milliseconds;
}
