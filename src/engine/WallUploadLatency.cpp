/*
 * Sorts the send and upload times of pictures into up to three tallies, all fed through Add. A
 * window's first upload fixes when that window counts as settled and restarts the wait for the
 * steady phase of the whole wall. With both waits at 2000 ms and first uploads at 1000 and 5000,
 * the first window settles at 3000 and the steady counts restart at 7000.
 */
#include "engine/WallUploadLatency.h"

#include <cstddef>
#include <cstdlib>
#include <ctime>

namespace {

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

WallUploadLatency::WallUploadLatency()
{
    if (const char* text = std::getenv("VW_WALL_STEADY_MS")) {
        char* end = nullptr;
        const long ms = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && ms >= 0 && ms <= 600000) {
            steadyAfterMs_ = static_cast<int>(ms);
        }
    }
}

void WallUploadLatency::Add(int window, uint64_t sentMs, int64_t nowMs)
{
    all_.Add(sentMs, nowMs);
    // Zero marks a window without uploads in firstUploadMs_, so a time of 0 or less must not be
    // stored there.
    if (window < 0 || window >= kWindows || nowMs <= 0) {
        return;
    }
    int64_t& first = firstUploadMs_[static_cast<std::size_t>(window)];
    if (first == 0) {
        first = nowMs;
        lastFirstUploadMs_ = nowMs;
        // A window that opens late starts the steady phase again.
        steadyPictures_.fill(0);
        steadyFirstMs_ = steadyLastMs_ = 0;
    }
    if (nowMs - first >= kSettleMs) {
        settled_.Add(sentMs, nowMs);
    }
    if (nowMs - lastFirstUploadMs_ >= steadyAfterMs_) {
        steady_.Add(sentMs, nowMs);
        const double cpu = ProcessCpuSeconds();
        // The first steady picture sets the baseline for both span and CPU time, so one picture
        // alone gives zero for each.
        if (steadyFirstMs_ == 0) {
            steadyFirstMs_ = nowMs;
            steadyFirstCpu_ = cpu;
        }
        steadyLastMs_ = nowMs;
        steadyLastCpu_ = cpu;
        ++steadyPictures_[static_cast<std::size_t>(window)];
    }
}

int WallUploadLatency::SteadyPictures(int window) const
{
    return window >= 0 && window < kWindows ? steadyPictures_[static_cast<std::size_t>(window)] : 0;
}
