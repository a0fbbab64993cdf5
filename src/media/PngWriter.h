#pragma once
// Writes a converted picture as a PNG file (RGB, 8 bits per channel).
#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
}

// src: a tightly packed picture of srcWidth x srcHeight in srcFormat. It is scaled
// (bicubic) to width x height and written to fileName. 0 when the whole file was
// written, -1 on any failure (bad arguments, no PNG encoder, conversion or encoding
// failed, empty encoder output, file not creatable, short write or failed close).
// fileName follows OutputFile's rules: an existing regular file is replaced whole
// or not at all, a link or anything else is refused, and a file made before a
// failure is removed. Any thread; keeps no state.
int WritePictureAsPng(const uint8_t* src, int srcWidth, int srcHeight, AVPixelFormat srcFormat,
                      int width, int height, const char* fileName);
