#pragma once
// The bright area of a picture's rectangle: where a fisheye lens's circle lies on a dark
// sensor border. Nothing in the plug-in calls these. Any thread; no state.
#include <cstdint>

struct ImageRect {
    int x, y, width, height;
};

// Grey (0.299 R + 0.587 G + 0.114 B) of rectangle `in` of an RGBA picture (width x
// height, rows tightly packed), then GLES_V2_FindImageCircle2 on it. False for a null
// picture, an empty rectangle or one that is not inside the picture, or no bright pixel.
bool GLES_V2_FindImageCircle(const uint8_t* rgba, int width, int height, const ImageRect* in, ImageRect* out,
                             int threshold);

// The bounding box, in picture coordinates, of the pixels of a grey rectangle (in's
// width x height samples, rows tightly packed; in's x and y place it in the picture)
// brighter than threshold: the left and right edges from the rows of the middle third
// (the left edge searched from column 10 on), the top and bottom edges from the columns
// of the middle third. False (out untouched) when an edge finds no bright pixel.
bool GLES_V2_FindImageCircle2(const uint8_t* grey, const ImageRect* in, ImageRect* out, int threshold);
