#pragma once
// Writes a converted picture as a PNG file (RGB, 8 bits per channel).
#include "media/AvPtr.h"

#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
}

// What WritePictureAsPng prints on standard output: nothing, or a snapshot's lines (the
// encoder's diagnostics before it opens, "WritePNG:<name>" once the picture is encoded,
// and the reason when a step fails).
enum class PngLog { Quiet, Verbose };

// src: a tightly packed picture of srcWidth x srcHeight in srcFormat. It is scaled
// (bicubic) to width x height and written to fileName. 0 when the whole file was
// written, -1 on any failure (bad arguments, no PNG encoder, conversion or encoding
// failed, empty encoder output, file not creatable, short write or failed close).
// fileName follows OutputFile's rules: an existing regular file is replaced whole
// or not at all, a link or anything else is refused, and a file made before a
// failure is removed. Any thread; keeps no state.
int WritePictureAsPng(const uint8_t* src, int srcWidth, int srcHeight, AVPixelFormat srcFormat,
                      int width, int height, const char* fileName, PngLog log = PngLog::Quiet);

// The PNG encoder, open for RGB24 pictures of width x height: compression level 0 and
// a time base of 100/25. Verbose prints the encoder's name, id and media type, the
// pixel formats it takes and the size before it opens. Null when there is no PNG
// encoder or it does not open (the reason printed when verbose).
AvCodecContextPtr OpenPngEncoder(int width, int height, PngLog log);
