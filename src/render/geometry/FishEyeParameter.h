#pragma once
// The two-lens parameter record a device's side data becomes in the connection layer
// and the engine's lens sink reads: per lens the circle's centre and radius and three
// rotations (degrees), then the install mode. Values are taken as the device sends
// them. 52 bytes, little-endian, no padding; copy it out of a received buffer with
// memcpy (the buffer need not be aligned).
#include <cstdint>

struct FishEyeParameter {
    struct Lens {
        float centreX, centreY, radius;
        float rotationX, rotationY, rotationZ;
    };
    Lens lenses[2];
    int32_t installMode;
};
static_assert(sizeof(FishEyeParameter) == 52, "the record is 52 bytes");
