#pragma once
// The double-click rule of the wall: a left press is the second of a double click when
// it comes less than kIntervalMs after the press before it and less than kDistance
// pixels from it in x and in y. Each press is compared with the one just before it, so
// three quick presses make two double clicks.
//
// The first press after a reset has no press before it and is never a double click.
// Comparing it with the zeroed record instead would make any press within 10 pixels of
// the top-left corner in the process clock's first half second a double click the user
// never made, and a page that answers double clicks with "switchbmax" would maximise a
// window on a single press.
//
// Thread: main thread only (the instance's input handling); no lock.
#include <cstdint>

class LastClick {
public:
    static constexpr int32_t kIntervalMs = 500;
    static constexpr int kDistance = 10;

    // Compares the press with the last one, then remembers it. now: milliseconds of a
    // clock that never steps back (differences across its 32-bit wrap are kept).
    bool Press(int x, int y, int32_t now);
    // Forgets the last press.
    void Reset() { *this = LastClick(); }

    bool has() const { return has_; }
    int x() const { return x_; }
    int y() const { return y_; }
    // 0 before the first press.
    int32_t time() const { return time_; }

private:
    bool has_ = false;
    int x_ = 0;
    int y_ = 0;
    int32_t time_ = 0;
};
