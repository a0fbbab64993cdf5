/*
 * Reads little-endian side data of a stream into structs, checking the length before each group of
 * fields. Distortion data is not copied: the result points into the payload, which must outlive
 * it.
 */
#include "Network/wire/StreamSideData.h"

#include <cstring>

namespace {

constexpr int kCircleFields = 56;        // through the view marker at +52
constexpr int kLensFieldsEnd = 56;       // two lenses of 24 bytes from offset 8
constexpr int kDistortionOffset = 68;
constexpr int kDistortionMinimum = 8;

// Put together from single bytes, so neither alignment nor the host's byte order matters.
int32_t LittleEndianWord(const uint8_t* p)
{
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return int32_t(v);
}

float Float(const uint8_t* p)
{
    uint32_t bits = uint32_t(LittleEndianWord(p));
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

}  // namespace

bool ReadSideDataSubtype(const uint8_t* payload, int length, uint32_t* subtype)
{
    if (!payload || length < 4) {
        return false;
    }
    *subtype = uint32_t(LittleEndianWord(payload));
    return true;
}

bool ParseFisheyeCircle(const uint8_t* payload, int length, FisheyeCircleSideData* out)
{
    // 12 bytes are needed just to read the word at offset 8, which decides where the fields begin.
    if (!payload || length < 12) {
        return false;
    }
    const bool atOffset8 = LittleEndianWord(payload + 8) != 0;
    const int base = atOffset8 ? 8 : 0;
    // The full check has to wait for the base: 56 bytes are enough at offset 0, 64 are needed at
    // offset 8.
    if (length < base + kCircleFields) {
        return false;
    }
    const uint8_t* p = payload + base;
    out->centerX = LittleEndianWord(p);
    out->centerY = LittleEndianWord(p + 4);
    out->radius = LittleEndianWord(p + 8);
    out->lensType = LittleEndianWord(p + 48);
    out->viewMarker = LittleEndianWord(p + 52);
    out->atOffset8 = atOffset8;
    return true;
}

bool ParseLensParameters(const uint8_t* payload, int length, LensParameterSideData* out)
{
    if (!payload || length < kLensFieldsEnd) {
        return false;
    }
    for (int lens = 0; lens < 2; ++lens) {
        for (int i = 0; i < 6; ++i) {
            // Value 2 of lens 1 lies at 8 + 24 + 8 = 40; the last value ends at 56, the length
            // checked above.
            out->lens[lens][i] = Float(payload + 8 + lens * 24 + i * 4);
        }
    }
    // Signed on purpose of the test below: 56 bytes give -12 and 75 give 7, both without
    // distortion data, while 76 give the minimum of 8.
    const int rest = length - kDistortionOffset;
    if (rest >= kDistortionMinimum) {
        out->distortion = payload + kDistortionOffset;
        out->distortionLength = rest;
    } else {
        out->distortion = nullptr;
        out->distortionLength = 0;
    }
    return true;
}
