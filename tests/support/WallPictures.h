#pragma once
// Pictures on an in-process wall: solid pictures handed to a window the way the drain
// takes decoded ones, and the colour a cell of the wall's layout shows in a frame read
// back from the GL context. Main (GL) thread.
#include "support/GlTestContext.h"

#include <cstdint>
#include <vector>

struct GLES_V2_Context;

// A solid 16 x 16 picture of (r, g, b) for the window, queued as a picture command and
// drained; rgba keeps the pixels (the caller holds it while the wall may read it).
void ShowPicture(GLES_V2_Context* wall, int window, uint8_t r, uint8_t g, uint8_t b, std::vector<uint8_t>* rgba);
// A width x height RGBA picture (rows tightly packed, top row first; the caller keeps it
// while the wall may read it) for the window, queued as a picture command and drained.
void ShowRgbaPicture(GLES_V2_Context* wall, int window, int width, int height, const uint8_t* rgba);

struct MeanColour {
    double r = 0, g = 0, b = 0;
};
// Mean colour of the layout's cell at position k (of the wall's current split), at
// least `margin` pixels in from its edges, in a frame read back bottom row first.
MeanColour CellColour(const GLES_V2_Context* wall, const std::vector<uint8_t>& frame, int k, int margin);
// Mean colour of tightly packed RGBA pixels.
MeanColour PictureColour(const uint8_t* rgba, int width, int height);
// The largest per-channel difference of two mean colours.
double ColourDistance(const MeanColour& a, const MeanColour& b);
