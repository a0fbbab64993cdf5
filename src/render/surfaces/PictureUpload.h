#pragma once
// The one check of a picture handed to a surface for upload, and the texture it makes.
// Render thread (the creation needs the GL context).
#include <GLES2/gl2.h>

#include <cstdint>

// Largest picture edge a surface accepts; larger ones are refused before any GL call.
constexpr int kMaxPictureEdge = 8192;

// True for a picture the surfaces can upload: both edges in 1..kMaxPictureEdge and the
// format GL_RGBA (8 bits a channel) or GL_RGB (5-6-5 packed).
bool IsUploadablePicture(int width, int height, int format);

// GL_UNSIGNED_BYTE for GL_RGBA, GL_UNSIGNED_SHORT_5_6_5 for GL_RGB.
GLenum PixelTypeFor(int format);

// A new texture holding the picture (pixels may be null for an empty one): linear
// filters, clamped edges, no mipmaps. 0 when the picture is refused.
GLuint CreatePictureTexture(int width, int height, int format, const void* pixels);
// Replaces the whole image of a texture made by CreatePictureTexture with the same size
// and format.
void ReplacePicture(GLuint texture, int width, int height, int format, const void* pixels);

// A new RGBA texture of width x height pixels all of one colour (the same filters and
// edges), filled from a strip of a few rows: a window wall makes 64 of these at start,
// and a whole picture in memory for each would cost far more than the upload.
GLuint CreateSolidPictureTexture(int width, int height, const uint8_t rgba[4]);
