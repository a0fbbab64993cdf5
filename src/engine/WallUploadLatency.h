#pragma once
// The wall's send-to-upload times, three times: every live picture; only the pictures a
// window uploads once it has shown its stream for kSettleMs; and only the pictures
// uploaded a settling time (SteadyAfterMs) after the last window so far began to show
// its stream (Steady). The second leaves out an opening's catch-up (what queued while
// the wall was still connecting the others), so it tells the delay of a wall that is
// streaming; the third also leaves out the other windows' pictures while any window was
// still opening, which is the steady state a benchmark measures once the whole wall
// streams. For that phase it also counts each window's pictures, its span and the
// process's CPU time over it. Main thread only.
#include "engine/UploadLatency.h"

#include <array>
#include <cstdint>

class WallUploadLatency {
public:
    static constexpr int kWindows = 64;
    static constexpr int kSettleMs = 2000;

    // The steady phase's settling time: kSettleMs, or the whole milliseconds in the
    // environment variable VW_WALL_STEADY_MS when it holds a number 0..600000 (a
    // benchmark lets a large wall drain its opening's queues for longer).
    WallUploadLatency();
    void SetSteadyAfterMs(int ms) { steadyAfterMs_ = ms; }
    int SteadyAfterMs() const { return steadyAfterMs_; }

    // A window outside 0..kWindows-1 counts in All only.
    void Add(int window, uint64_t sentMs, int64_t nowMs);
    const UploadLatency& All() const { return all_; }
    const UploadLatency& Settled() const { return settled_; }
    const UploadLatency& Steady() const { return steady_; }

    // The steady phase: pictures of a window in it, from its first picture to its last
    // (0 before it began), and the process's CPU seconds over that span.
    int SteadyPictures(int window) const;
    int64_t SteadySpanMs() const { return steadyLastMs_ - steadyFirstMs_; }
    double SteadyCpuSeconds() const { return steadyLastCpu_ - steadyFirstCpu_; }

private:
    UploadLatency all_;
    UploadLatency settled_;
    UploadLatency steady_;
    int steadyAfterMs_ = kSettleMs;
    int64_t lastFirstUploadMs_ = 0;  // the latest of firstUploadMs_
    std::array<int64_t, kWindows> firstUploadMs_{};  // 0: nothing uploaded yet
    std::array<int, kWindows> steadyPictures_{};
    int64_t steadyFirstMs_ = 0, steadyLastMs_ = 0;
    double steadyFirstCpu_ = 0, steadyLastCpu_ = 0;
};
