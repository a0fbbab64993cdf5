#pragma once
// The frame rate a recording declares: what its file's time base counts in (AVI) and
// what a player reads as the stream's rate. No state; any thread.
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

// Frames a second a declared rate may have; anything else is not taken as a rate.
constexpr int kLowestRecordFrameRate = 1;
constexpr int kHighestRecordFrameRate = 120;
// Frames a recording without a rate of its stream measures before it is declared.
constexpr int kMeasuredRateFrames = 8;

// True for a rate of 1..120 frames a second.
bool IsUsableFrameRate(AVRational rate);

// The rate of frames that came the given distances (ms) apart: their median distance
// as frames a second, taken as the whole rate it lies within 2 % of, else the half rate
// (cameras are set to such rates, and a clock in whole milliseconds puts 30 frames a
// second 33 ms apart). {0, 1} when there is no distance or the rate is not usable.
AVRational MeasuredFrameRate(std::vector<int> intervalsMs);

// The rate to declare, in order: the caller's whole rate (set: 1..120, else none); the
// rate the stream's parameter sets give (sps, as a decoder reports it: exact, 12.5 as
// 25/2, and known with the first picture); the measured rate of its frames. {0, 1}
// while none is known.
AVRational DeclaredFrameRate(int set, AVRational sps, const std::vector<int>& intervalsMs);
