#pragma once
// ByteFifo: a growable byte queue. The recorder feeds video bytes into it and the
// stream probe reads them back through its I/O callback.
//
// Storage is a whole number of blocks of kBlockBytes. A write that does not fit behind
// the last one compacts in place (unread bytes moved to the front), unless the unread
// bytes fill more than half the storage: then it grows, so that a reader that lags is
// not paid for with a move of most of the queue on every write. The queue sets no
// limit of its own: the recorder keeps only a bounded number of bytes for its probe
// (MediaRecorder's pending budget). All operations take the queue's own mutex; any
// thread.
#include <cstdint>
#include <mutex>
#include <vector>

class ByteFifo {
public:
    static constexpr int kBlockBytes = 20480;

    // One zeroed block.
    ByteFifo();
    ByteFifo(const ByteFifo&) = delete;
    ByteFifo& operator=(const ByteFifo&) = delete;

    // Appends length bytes; no-op for null data or length <= 0.
    void Write(const uint8_t* data, int length);
    // Copies min(n, unread) bytes to dst and consumes them; 0 for null dst or n <= 0.
    int Read(uint8_t* dst, int n);
    // Forgets every unread byte (the storage is kept).
    void Reset();
    int Available() const;
    // Current storage size (a multiple of kBlockBytes).
    int Capacity() const;

private:
    mutable std::mutex mMutex;
    std::vector<uint8_t> mData;  // capacity = mData.size()
    int mWrite = 0;
    int mRead = 0;
};
