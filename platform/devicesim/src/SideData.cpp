/*
 * Builds the two side-data records for a fisheye circle, each in a zero-filled buffer of fixed
 * size into which putInt() and putFloat() write at byte offsets. Bytes not written stay zero.
 */
#include "SideData.h"

#include <cstring>

namespace devicesim {

namespace {
void putInt(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    const uint32_t u = uint32_t(v);
    // Lowest byte first whatever the host's byte order: -2 is stored as FE FF FF FF.
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(u >> (8 * i));
}
void putFloat(std::vector<uint8_t>& b, size_t at, float f)
{
    uint32_t u;
    // Copies the bit pattern, where a cast would convert the value; 180 becomes 0x43340000.
    std::memcpy(&u, &f, 4);
    putInt(b, at, int32_t(u));
}
}  // namespace

std::vector<uint8_t> circleSideData(const Circle& c)
{
    std::vector<uint8_t> b(64, 0);
    putInt(b, 0, 0);
    putInt(b, 8, c.x);
    putInt(b, 12, c.y);
    putInt(b, 16, c.radius);
    putInt(b, 56, c.lensType);
    putInt(b, 60, c.viewMarker);
    return b;
}

std::vector<uint8_t> twoLensSideData(const Circle& c)
{
    std::vector<uint8_t> b(84, 0);
    putInt(b, 0, 1);
    const float lens[2][6] = {
        {float(c.x), float(c.y), float(c.radius), 0.f, 0.f, 0.f},
        {float(c.x + 2 * c.radius), float(c.y), float(c.radius), 180.f, 0.f, 0.f}};
    // Six floats fill 24 bytes, so the second lens's rotation of 180 lands at 8 + 24 + 12 = 44.
    for (int l = 0; l < 2; ++l)
        for (int i = 0; i < 6; ++i)
            putFloat(b, 8 + 24 * l + 4 * i, lens[l][i]);
    const float distortion[4] = {1.0f, 0.5f, 0.25f, 0.125f};
    for (int i = 0; i < 4; ++i)
        putFloat(b, 68 + 4 * i, distortion[i]);
    return b;
}

}  // namespace devicesim
