#pragma once
// ByteFifo: a growable byte queue. The recorder feeds video bytes into it and the
// stream probe reads them back through its I/O callback.
//
// Storage grows in blocks of kBlockBytes and compacts in place (unread bytes moved to
// the front) before it grows, so a queue that is read as fast as it is written stays
// at its size. All operations take the queue's own mutex; any thread.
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

    // Appends length bytes; no-op for null data or length <= 0. Returns false (and
    // appends nothing) when the queue would hold more than maxBytes unread bytes.
    bool Write(const uint8_t* data, int length);
    // Copies min(n, unread) bytes to dst and consumes them; 0 for null dst or n <= 0.
    int Read(uint8_t* dst, int n);
    // Forgets every unread byte (the storage is kept).
    void Reset();
    int Available() const;
    // Current storage size (a multiple of kBlockBytes).
    int Capacity() const;

    // Unread bytes the queue refuses to go beyond.
    void SetMaxBytes(int maxBytes);

private:
    mutable std::mutex mMutex;
    std::vector<uint8_t> mData;  // capacity = mData.size()
    int mWrite = 0;
    int mRead = 0;
    int mMaxBytes = 64 * 1024 * 1024;
};
