#pragma once
// The fisheye circle scan: finds the bright round image of a fisheye lens in a luma
// plane, and the crop-box rule the file players apply to the box it finds.
// No state; any thread.
#include <cstdint>

struct AVFrame;

// A luma plane as the decoder leaves it. Samples are 1 byte (bitDepth 8) or 2 bytes
// in machine order (bitDepth 9..16, compared after scaling to 8 bits).
struct LumaPlane {
    const uint8_t* data = nullptr;
    int stride = 0;  // bytes between rows
    int width = 0;
    int height = 0;
    int bitDepth = 8;
};

// The luma plane of a decoded picture in a planar YUV or grey format of 8 to 16 bits;
// false (plane untouched) for a null frame and for packed, RGB, palette or hardware
// formats, which have no luma plane to scan.
bool LumaPlaneOf(const AVFrame* frame, LumaPlane* plane);

struct CircleBox {
    int left;
    int right;
    int top;
    int bottom;
};

struct FisheyeCircle {
    int radius;
    int centerX;
    int centerY;
};

// Scans the top-left scanWidth x scanHeight of the plane (clamped to the plane) for
// samples strictly above threshold: left/right from the rows of the middle third,
// top/bottom from the columns between a third and a half of the width. With no
// bright sample in a band the box keeps its start values (left W - 1, right 0, top
// H, bottom 0).
CircleBox ScanCircleBox(const LumaPlane& plane, int scanWidth, int scanHeight, int threshold);

// The circle inside a scanned box; radius 0 (and centre 0, 0) when the rows held no
// bright sample, so no negative radius ever leaves here.
FisheyeCircle CircleFromBox(const CircleBox& box);

// Crop-box rule for a picture of height h and width w: a wide box is narrowed to the
// centred square band or stretched to the full height; a box smaller than 0.7 h on
// either side is replaced by a fixed frame.
void AdjustCropBox(int* left, int* right, int* top, int* bottom, int height, int width);
