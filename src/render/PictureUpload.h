#pragma once
// The one check of a picture handed to a surface for upload, and the texture it makes.
// Render thread (the creation needs the GL context).
#include <GLES2/gl2.h>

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
