#pragma once
// The size a decoded picture is converted to for the window that shows it, and the
// packed form in which a window's shown size travels between threads. No state.
#include <cstdint>

struct PictureSize {
    int width = 0;
    int height = 0;
};

// A window that shows a width x height picture in shownWidth x shownHeight pixels gets
// it at the smaller of the two on each edge: converting and uploading more pixels than
// the window draws only costs, and a picture is never made larger than it was decoded.
// A shown size with an edge of 0 or less means "unknown or needs every pixel": the
// picture keeps its own size.
PictureSize ScaledPictureSize(int width, int height, int shownWidth, int shownHeight);

// One 32-bit word for a shown size (each edge clamped to 0..65535), so that a reader
// on another thread never pairs one size's width with another's height.
uint32_t PackShownSize(int width, int height);
PictureSize UnpackShownSize(uint32_t packed);
