/*
 * Splits a start-code-delimited stream into NAL units without copying, and strips
 * emulation-prevention bytes from a payload. The reader stays one step ahead: its constructor
 * finds the first payload, and each Next call looks up the following one to learn where its own
 * unit ends.
 */
#include "media/AnnexB.h"

#include <cstddef>

AnnexBReader::AnnexBReader(const uint8_t* data, int size)
    : mData(data), mSize(data && size > 0 ? size : 0)
{
    mPos = FindPayloadStart(0);
}

int FindStartCode(const uint8_t* data, int size, int from)
{
    if (!data || from < 0 || from > size)
        return -1;
    for (int i = from; i + 3 <= size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
            return i;
    }
    return -1;
}

bool AnnexBReader::Next(NalUnitRef* unit)
{
    while (mPos >= 0) {
        const int start = mPos;
        const int next = FindPayloadStart(start);
        // next - 3 is the following code's first zero. For 00 00 01 65 88 00 00 00 01 41, start is
        // 3 and next 9, so end is 6, trimmed to 5: two bytes. The last unit runs to mSize and
        // keeps its trailing zeros.
        int end = next < 0 ? mSize : next - 3;
        // A four-byte start code's leading zero belongs to the gap, not the unit.
        while (end > start && mData[end - 1] == 0 && next >= 0)
            --end;
        mPos = next;
        if (end > start) {
            unit->data = mData + start;
            unit->size = end - start;
            return true;
        }
    }
    return false;
}

std::vector<uint8_t> UnescapeRbsp(const uint8_t* data, int size)
{
    std::vector<uint8_t> out;
    if (!data || size <= 0)
        return out;
    out.reserve(static_cast<size_t>(size));
    int zeros = 0;
    for (int i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        if (zeros >= 2 && b == 3) {
            // The count restarts after a dropped 03, so 00 00 03 00 00 03 gives four zeros.
            zeros = 0;
            continue;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}
