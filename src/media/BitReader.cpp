/*
 * Reads bit fields and Exp-Golomb codes, with one sticky failure flag that turns every later read
 * into 0. The *At functions build a short-lived reader at the caller's bit position and store back
 * where it stopped.
 */
#include "media/BitReader.h"

#include <climits>

// A size whose bit count would overflow int is treated as empty, so the first read of a bit fails.
BitReader::BitReader(const uint8_t* data, int size)
    : mData(data), mSizeBits(data && size > 0 && size <= INT_MAX / 8 ? size * 8 : 0)
{
}

uint32_t BitReader::ReadBits(int n)
{
    // Comparing n with the bits left, rather than mPos + n with the size, cannot overflow.
    if (!mOk || n < 0 || n > 32 || n > mSizeBits - mPos) {
        mOk = false;
        return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < n; ++i, ++mPos) {
        const int bit = (mData[mPos >> 3] >> (7 - (mPos & 7))) & 1;
        value = (value << 1) | static_cast<uint32_t>(bit);
    }
    return value;
}

void BitReader::SkipBits(int n)
{
    if (!mOk || n < 0 || n > mSizeBits - mPos) {
        mOk = false;
        return;
    }
    mPos += n;
}

uint32_t BitReader::ReadUe()
{
    int zeros = 0;
    while (mOk && ReadBits(1) == 0) {
        // A failed read also returns 0, so without this check the end of the data would count as a
        // zero bit.
        if (!mOk)
            return 0;
        if (++zeros >= 32) {
            mOk = false;
            return 0;
        }
    }
    // The bits 00101 have two leading zeros: (1 << 2) - 1 + 1 gives 4.
    if (!mOk)
        return 0;
    // zeros <= 31: the value fits 32 bits.
    const uint64_t value = (uint64_t{1} << zeros) - 1 + ReadBits(zeros);
    return mOk ? static_cast<uint32_t>(value) : 0;
}

int32_t BitReader::ReadSe()
{
    const uint32_t k = ReadUe();
    if (!mOk)
        return 0;
    // k = 3 gives 2, and k = 4 gives -2.
    const int64_t magnitude = (static_cast<int64_t>(k) + 1) / 2;
    return static_cast<int32_t>((k & 1) ? magnitude : -magnitude);
}

uint32_t ReadBitsAt(const uint8_t* data, int size, int* bitPos, int bits)
{
    return ReadAtBitPos(data, size, bitPos, [bits](BitReader& br) { return br.ReadBits(bits); });
}

uint32_t ReadUeAt(const uint8_t* data, int size, int* bitPos)
{
    return ReadAtBitPos(data, size, bitPos, [](BitReader& br) { return br.ReadUe(); });
}

int32_t ReadSeAt(const uint8_t* data, int size, int* bitPos)
{
    return ReadAtBitPos(data, size, bitPos, [](BitReader& br) { return br.ReadSe(); });
}
