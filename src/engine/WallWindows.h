#pragma once
// The number of windows of a wall and the one range check of a window index.

constexpr int kWallWindowCount = 64;

// A window index of the wall (0..63).
constexpr bool IsWallWindow(int window)
{
    return window >= 0 && window < kWallWindowCount;
}
