/*
 * Checks a picture's size and format and turns an accepted one into a GL texture; the creation
 * runs the check itself, so a refused picture leaves GL state untouched.
 */
#include "render/PictureUpload.h"

bool IsUploadablePicture(int width, int height, int format)
{
    return width >= 1 && height >= 1 && width <= kMaxPictureEdge && height <= kMaxPictureEdge &&
           (format == GL_RGBA || format == GL_RGB);
}

GLenum PixelTypeFor(int format)
{
    // Whatever is not GL_RGBA gets the 5-6-5 type, so the format has to have passed
    // IsUploadablePicture first.
    return format == GL_RGBA ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT_5_6_5;
}

GLuint CreatePictureTexture(int width, int height, int format, const void* pixels)
{
    if (!IsUploadablePicture(width, height, format)) {
        return 0;
    }
    GLuint texture = 0;
    // Rows lie back to back: a 5-6-5 row 3 pixels wide takes 6 bytes, which the default alignment
    // of 4 would step over as 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, static_cast<GLenum>(format), PixelTypeFor(format), pixels);
    // Linear filtering without mipmaps: mipmaps of a non-power-of-two texture are an
    // error in strict ES 2.0, and the pictures are shown near 1:1.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}
