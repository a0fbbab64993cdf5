#pragma once
// The picture loader of the band loading surface: the picture that the file's first
// packet gives (any format FFmpeg reads) as an RGBA texture of the same size; a file
// whose first packet gives none (a decoder that holds its pictures back, a first packet
// of another stream) loads nothing. Render thread (it creates the texture). Nothing in
// the wall calls it today.
#include <GLES2/gl2.h>

// 0 on any failure (no file, no video stream, no decoder, no picture, a size that
// cannot be uploaded), with a diagnostic line for the failures after the open; every
// FFmpeg object is released on every path.
GLuint LoadPictureTexture(const char* path, int* width, int* height);
