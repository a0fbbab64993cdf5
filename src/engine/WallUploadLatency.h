#pragma once
// The wall's send-to-upload times, twice: every live picture, and only the pictures a
// window uploads once it has shown its stream for kSettleMs. The second leaves out an
// opening's catch-up (what queued while the wall was still connecting the others), so
// it tells the delay of a wall that is streaming. Main thread only.
#include "engine/UploadLatency.h"

#include <array>
#include <cstdint>

class WallUploadLatency {
public:
    static constexpr int kWindows = 64;
    static constexpr int kSettleMs = 2000;

    // A window outside 0..kWindows-1 counts in All only.
    void Add(int window, uint64_t sentMs, int64_t nowMs);
    const UploadLatency& All() const { return all_; }
    const UploadLatency& Settled() const { return settled_; }

private:
    UploadLatency all_;
    UploadLatency settled_;
    std::array<int64_t, kWindows> firstUploadMs_{};  // 0: nothing uploaded yet
};
