#pragma once
// The times from a live picture's send (the wall-clock time in its frame header) to its
// upload on the wall, kept as a histogram of whole milliseconds. Main thread only.
#include <cstdint>
#include <vector>

class UploadLatency {
public:
    // Times outside [0, kWindowMs) are not counted: recorded pictures carry their own
    // times, not their send time.
    static constexpr int kWindowMs = 60000;

    void Add(uint64_t sentMs, int64_t nowMs);
    int Count() const { return count_; }
    // The smallest time that at least share (0..1] of the counted pictures did not
    // exceed; 0 when nothing was counted.
    int Percentile(double share) const;

private:
    std::vector<uint32_t> histogram_;  // allocated at the first counted picture
    int count_ = 0;
};
