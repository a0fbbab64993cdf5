#include "media/ByteFifo.h"

#include <cstring>

ByteFifo::ByteFifo() : mData(kBlockBytes, 0) {}

bool ByteFifo::Write(const uint8_t* data, int length)
{
    if (!data || length <= 0)
        return true;
    std::lock_guard<std::mutex> lock(mMutex);
    const int unread = mWrite - mRead;
    if (length > mMaxBytes - unread)
        return false;
    const int capacity = static_cast<int>(mData.size());
    if (unread + length > capacity) {
        // Grow to whole blocks around what stays plus what comes, unread bytes first.
        const int64_t need = static_cast<int64_t>(unread) + length;
        const int64_t blocks = (need + kBlockBytes - 1) / kBlockBytes;
        std::vector<uint8_t> grown(static_cast<size_t>(blocks * kBlockBytes), 0);
        memcpy(grown.data(), mData.data() + mRead, static_cast<size_t>(unread));
        mData.swap(grown);
        mWrite = unread;
        mRead = 0;
    } else if (mWrite + length > capacity) {
        memmove(mData.data(), mData.data() + mRead, static_cast<size_t>(unread));
        mWrite = unread;
        mRead = 0;
    }
    memcpy(mData.data() + mWrite, data, static_cast<size_t>(length));
    mWrite += length;
    return true;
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
    if (mRead == mWrite)
        mRead = mWrite = 0;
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

void ByteFifo::SetMaxBytes(int maxBytes)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mMaxBytes = maxBytes > 0 ? maxBytes : 0;
}
