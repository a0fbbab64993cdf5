/*
 * Picks the frame rate for a recording from a caller's setting, the stream's own rate or measured
 * frame distances, in that order. Each candidate must pass the same range test, and {0, 1} stands
 * for no rate.
 */
#include "media/RecordFrameRate.h"

#include <algorithm>
#include <cmath>

namespace {
// Relative to the measured rate: 33 ms gives 30.30, which may be off by 0.61, so it becomes 30.
constexpr double kSnapTolerance = 0.02;
}

bool IsUsableFrameRate(AVRational rate)
{
    if (rate.num <= 0 || rate.den <= 0)
        return false;
    const double fps = av_q2d(rate);
    return fps >= kLowestRecordFrameRate && fps <= kHighestRecordFrameRate;
}

AVRational MeasuredFrameRate(std::vector<int> intervalsMs)
{
    intervalsMs.erase(std::remove_if(intervalsMs.begin(), intervalsMs.end(), [](int ms) { return ms <= 0; }),
                      intervalsMs.end());
    if (intervalsMs.empty())
        return AVRational{0, 1};
    const size_t middle = intervalsMs.size() / 2;
    // Only the middle element needs its sorted place. An even count takes the upper of the two:
    // 40, 40, 66, 500 gives 66.
    std::nth_element(intervalsMs.begin(), intervalsMs.begin() + static_cast<std::ptrdiff_t>(middle),
                     intervalsMs.end());
    const double fps = 1000.0 / intervalsMs[middle];
    const double whole = std::round(fps);
    const double halves = std::round(fps * 2);
    AVRational rate = {1000, intervalsMs[middle]};
    // Whole rates are tried first. 80 ms gives 12.5, too far from 13, so the half rate 25/2 is
    // taken; 300 ms fits neither and stays 1000/300, reduced to 10/3.
    if (std::fabs(whole - fps) <= fps * kSnapTolerance)
        rate = AVRational{static_cast<int>(whole), 1};
    else if (std::fabs(halves / 2 - fps) <= fps * kSnapTolerance)
        rate = AVRational{static_cast<int>(halves), 2};
    av_reduce(&rate.num, &rate.den, rate.num, rate.den, 1 << 30);
    return IsUsableFrameRate(rate) ? rate : AVRational{0, 1};
}

AVRational DeclaredFrameRate(int set, AVRational sps, const std::vector<int>& intervalsMs)
{
    if (set >= kLowestRecordFrameRate && set <= kHighestRecordFrameRate)
        return AVRational{set, 1};
    if (IsUsableFrameRate(sps)) {
        AVRational rate = sps;
        av_reduce(&rate.num, &rate.den, rate.num, rate.den, 1 << 30);
        return rate;
    }
    return MeasuredFrameRate(intervalsMs);
}
