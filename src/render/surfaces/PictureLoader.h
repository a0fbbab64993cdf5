#pragma once
// The picture loader of the band loading surface: the first picture of a file (any
// format FFmpeg reads) as an RGBA texture of the same size. Render thread (it creates
// the texture). Nothing in the wall calls it today.
#include <GLES2/gl2.h>

// 0 on any failure (no file, no video stream, no decoder, no picture, a size that
// cannot be uploaded), with a diagnostic line for the failures after the open; every
// FFmpeg object is released on every path.
GLuint LoadPictureTexture(const char* path, int* width, int* height);
