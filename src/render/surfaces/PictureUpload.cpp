/*
 * Checks pictures and moves their pixels into GL textures. CreatePictureTexture does the checking
 * and allocates the storage; ReplacePicture and CreateSolidPictureTexture then write into such
 * storage without reallocating it. The functions that upload leave texture 0 bound and the unpack
 * alignment at 1.
 */
#include "render/surfaces/PictureUpload.h"

#include <algorithm>
#include <vector>

bool IsUploadablePicture(int width, int height, int format)
{
    return width >= 1 && height >= 1 && width <= kMaxPictureEdge && height <= kMaxPictureEdge &&
           (format == GL_RGBA || format == GL_RGB);
}

GLenum PixelTypeFor(int format)
{
    // Every format but GL_RGBA falls to 5-6-5, so the format should have passed
    // IsUploadablePicture first.
    return format == GL_RGBA ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT_5_6_5;
}

GLuint CreatePictureTexture(int width, int height, int format, const void* pixels)
{
    if (!IsUploadablePicture(width, height, format)) {
        return 0;
    }
    GLuint texture = 0;
    // Rows are tightly packed. A 5-6-5 row 3 pixels wide is 6 bytes; at GL's default alignment of
    // 4 it would be read as 8 and the picture would skew.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // OpenGL ES 2.0 requires the internal format to equal the pixel format, hence format twice.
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

void ReplacePicture(GLuint texture, int width, int height, int format, const void* pixels)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, static_cast<GLenum>(format), PixelTypeFor(format), pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
}

GLuint CreateSolidPictureTexture(int width, int height, const uint8_t rgba[4])
{
    const GLuint texture = CreatePictureTexture(width, height, GL_RGBA, nullptr);
    if (texture == 0) {
        return 0;
    }
    constexpr int kStripRows = 16;
    // At least 1 once the size has been accepted, so the upload loop below advances.
    const int stripRows = std::min(height, kStripRows);
    std::vector<uint8_t> strip(static_cast<size_t>(width) * stripRows * 4);
    for (size_t i = 0; i < strip.size(); i += 4) {
        std::copy(rgba, rgba + 4, strip.begin() + static_cast<std::ptrdiff_t>(i));
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The last strip is cut to what remains: a height of 40 uploads 16, 16 and 8 rows at y = 0, 16
    // and 32.
    for (int y = 0; y < height; y += stripRows) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, std::min(stripRows, height - y), GL_RGBA, GL_UNSIGNED_BYTE,
                        strip.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}
