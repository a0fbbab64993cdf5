#pragma once
// Payloads of the side-data frames (frame type 15) that fisheye devices send after each
// key frame. Little-endian records, first word the sub-type:
//  - sub-type 0, fisheye circle (64 bytes): word 1 = 0, then from offset 8 centre x,
//    centre y, radius (int32), 36 zero bytes, lens type at 56, view marker at 60
//    (readers take the fields from offset 8 because the word there is non-zero);
//  - sub-type 1, two-lens parameters (84 bytes): word 1 = 0, lens 0 and lens 1 as six
//    floats each (centre x, centre y, radius, three rotations) at 8 and 32, 12 zero
//    bytes, then a 16-byte distortion block from offset 68.
#include "devicesim/DeviceConfig.h"

#include <cstdint>
#include <vector>

namespace devicesim {

std::vector<uint8_t> circleSideData(const Circle& c);
// Lens 1 sits beside lens 0: centre x + 2 radius, same y and radius, rotated 180 degrees.
std::vector<uint8_t> twoLensSideData(const Circle& c);

}  // namespace devicesim
