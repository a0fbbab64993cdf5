#pragma once
// Parsers of the side data a device sends as frames of type 15.
//
// The payload is a little-endian record whose first 32-bit word is the sub-type. Each
// parser checks the length it needs before it reads a byte and refuses short records;
// after a parser accepted a record its fields can be trusted.
#include <cstdint>

enum SideDataSubtype : uint32_t {
    SIDE_DATA_FISHEYE_CIRCLE = 0,
    SIDE_DATA_LENS_PARAMETERS = 1,
};

constexpr uint32_t kSideDataViewMarker = 0x1000003;  // the view marker that sets the view state to 3

struct FisheyeCircleSideData {
    int32_t centerX;      // pixels
    int32_t centerY;
    int32_t radius;       // 0: no circle
    int32_t lensType;     // 0 makes the decoder's wall mode 1
    int32_t viewMarker;
    bool atOffset8;       // the fields started at offset 8 (the word there was non-zero)
};

struct LensParameterSideData {
    // Per lens: centre x, centre y, radius, rotation 1, rotation 2, rotation 3.
    float lens[2][6];
    const uint8_t* distortion;  // inside the payload; null when fewer than 8 bytes follow offset 68
    int distortionLength;
};

// False for a null payload or one shorter than 4 bytes.
bool ReadSideDataSubtype(const uint8_t* payload, int length, uint32_t* subtype);

// Sub-type 0. The fields lie at offset 8 when the word at offset 8 is non-zero, else at
// offset 0; 56 bytes from there must be present. False when they are not.
bool ParseFisheyeCircle(const uint8_t* payload, int length, FisheyeCircleSideData* out);

// Sub-type 1: two lenses of six floats from offset 8 (56 bytes needed), and the
// distortion block from offset 68 when it holds 8 bytes or more. False when short.
bool ParseLensParameters(const uint8_t* payload, int length, LensParameterSideData* out);
