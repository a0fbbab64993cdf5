#pragma once
// Most-significant-bit-first reader over an RBSP (a NAL unit payload with its
// emulation-prevention bytes already removed). Every read is bounded by the size it
// was given: a read past the end fails and leaves the reader failed for good, so a
// parser can read a run of fields and check ok() once.
#include <cstdint>
#include <utility>

class BitReader {
public:
    BitReader(const uint8_t* data, int size);

    // n in 0..32; the value of the next n bits, 0 on failure.
    uint32_t ReadBits(int n);
    bool ReadFlag() { return ReadBits(1) != 0; }
    void SkipBits(int n);
    // Exp-Golomb ue(v). Fails on 32 or more leading zero bits (no valid syntax
    // element is that long) and at the end of the data.
    uint32_t ReadUe();
    // se(v): k maps to (k + 1) / 2 for odd k, -(k / 2) for even k.
    int32_t ReadSe();

    // Marks the data invalid (a value out of its range).
    void Fail() { mOk = false; }
    bool ok() const { return mOk; }
    int BitsLeft() const { return mOk ? mSizeBits - mPos : 0; }
    // The next bit's position from the start of the data (meaningful while ok()).
    int Position() const { return mPos; }

private:
    const uint8_t* mData;
    int mSizeBits;
    int mPos = 0;
    bool mOk = true;
};

// Reads for parsers that carry the bit position themselves (the H264_ and H265_ read
// functions). *bitPos is the next bit, 0..size x 8. A read that needs a bit beyond the
// end, starts outside the data, or asks for more than 32 bits returns 0 and sets
// *bitPos to kBitPosFailed; every read from there returns 0 and keeps it, so a run of
// reads is checked once at its end. A null bitPos reads nothing and gives 0.
constexpr int kBitPosFailed = -1;

uint32_t ReadBitsAt(const uint8_t* data, int size, int* bitPos, int bits);
uint32_t ReadUeAt(const uint8_t* data, int size, int* bitPos);
int32_t ReadSeAt(const uint8_t* data, int size, int* bitPos);

// Runs read(BitReader&) from *bitPos and writes back the position it ended at, or
// kBitPosFailed (then the result is value-initialised) when the reader failed.
template <class Read>
auto ReadAtBitPos(const uint8_t* data, int size, int* bitPos, Read read) -> decltype(read(std::declval<BitReader&>()))
{
    using Result = decltype(read(std::declval<BitReader&>()));
    if (!bitPos)
        return Result{};
    BitReader br(data, size);
    if (*bitPos < 0)
        br.Fail();
    else
        br.SkipBits(*bitPos);
    Result value = br.ok() ? read(br) : Result{};
    *bitPos = br.ok() ? br.Position() : kBitPosFailed;
    return br.ok() ? value : Result{};
}
