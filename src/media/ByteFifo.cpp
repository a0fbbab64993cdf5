/*
 * Queues bytes in one linear buffer: unread data lies between mRead and mWrite, and both offsets
 * return to the front when a write compacts or reallocates. Each method holds the mutex
 * throughout, so a reader never sees the storage half moved.
 */
#include "media/ByteFifo.h"

#include <cstring>

ByteFifo::ByteFifo() : mData(kBlockBytes, 0) {}

void ByteFifo::Write(const uint8_t* data, int length)
{
    if (!data || length <= 0)
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    // The sums are done in 64 bits, as length plus the offsets could overflow int.
    const int64_t capacity = static_cast<int64_t>(mData.size());
    const int64_t unread = mWrite - mRead;
    const int64_t end = static_cast<int64_t>(length) + mWrite;
    if (length > capacity || unread + length > capacity || (unread * 2 > capacity && end >= capacity)) {
        // Sized from end, which still counts the consumed prefix, so room is left behind the
        // unread bytes once they move to the front.
        int64_t blocks = capacity / kBlockBytes;
        while (blocks * kBlockBytes < end)
            ++blocks;
        std::vector<uint8_t> grown(static_cast<size_t>(blocks * kBlockBytes), 0);
        memcpy(grown.data(), mData.data() + mRead, static_cast<size_t>(unread));
        mData.swap(grown);
        mWrite = static_cast<int>(unread);
        mRead = 0;
    } else if (end >= capacity) {
        // The ranges may overlap, hence memmove. With 20480 bytes of storage, mRead 15000 and
        // mWrite 20000, writing 1000 bytes moves 5000 to the front and leaves mWrite at 6000.
        memmove(mData.data(), mData.data() + mRead, static_cast<size_t>(unread));
        mWrite = static_cast<int>(unread);
        mRead = 0;
    }
    memcpy(mData.data() + mWrite, data, static_cast<size_t>(length));
    mWrite += length;
}

int ByteFifo::Read(uint8_t* dst, int n)
{
    if (!dst || n <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(mMutex);
    const int unread = mWrite - mRead;
    const int copy = n < unread ? n : unread;
    memcpy(dst, mData.data() + mRead, static_cast<size_t>(copy));
    mRead += copy;
    return copy;
}

void ByteFifo::Reset()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRead = mWrite = 0;
}

int ByteFifo::Available() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mWrite - mRead;
}

int ByteFifo::Capacity() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<int>(mData.size());
}
