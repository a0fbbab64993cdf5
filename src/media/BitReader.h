#pragma once
// Most-significant-bit-first reader over an RBSP (a NAL unit payload with its
// emulation-prevention bytes already removed). Every read is bounded by the size it
// was given: a read past the end fails and leaves the reader failed for good, so a
// parser can read a run of fields and check ok() once.
#include <cstdint>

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

private:
    const uint8_t* mData;
    int mSizeBits;
    int mPos = 0;
    bool mOk = true;
};
