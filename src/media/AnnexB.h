#pragma once
// Annex B byte streams: NAL units behind 00 00 01 (or 00 00 00 01) start codes.
#include <cstdint>
#include <vector>

// Offset of the first 00 00 01 that starts at or after from (the offset of its first
// zero); -1 when there is none, or for null data or a from outside 0..size.
int FindStartCode(const uint8_t* data, int size, int from);

struct NalUnitRef {
    const uint8_t* data;  // first byte of the NAL header (inside the caller's buffer)
    int size;             // bytes up to the next start code or the end of the data
};

// Walks the NAL units of a buffer in order. Bytes before the first start code are
// skipped; empty units (two start codes in a row) are not reported.
class AnnexBReader {
public:
    AnnexBReader(const uint8_t* data, int size);
    bool Next(NalUnitRef* unit);

private:
    // Offset of the first byte after the next start code at or after from; -1 if none.
    int FindPayloadStart(int from) const
    {
        const int code = FindStartCode(mData, mSize, from);
        return code < 0 ? -1 : code + 3;
    }

    const uint8_t* mData;
    int mSize;
    int mPos;  // payload start of the next unit, or -1 at the end
};

// A parameter set's fields up to the picture size fit well within this many bytes
// (H.264 with every scaling list explicit needs about 1.6 KB); parsers unescape no more.
constexpr int kMaxParameterSetBytes = 4096;

// The RBSP of a NAL unit (or of part of one): every 00 00 03 becomes 00 00.
std::vector<uint8_t> UnescapeRbsp(const uint8_t* data, int size);
