// Picture uploads and texture bookkeeping of ParametricSurface.
#include "render/ParametricSurface.h"
#include "render/PictureUpload.h"

#include <cstdio>

void ParametricSurface::DeleteOwnedVideoTexture()
{
    if (videoTexture_ && videoTextureOwned_) {
        glDeleteTextures(1, &videoTexture_);
    }
    videoTexture_ = 0;
    videoTextureOwned_ = false;
}

bool ParametricSurface::UpdateTexture(int width, int height, int format, const void* pixels, int tag)
{
    if (!IsUploadablePicture(width, height, format) || pixels == nullptr) {
        return false;
    }
    tag_ = tag;
    // Reuse needs size and format to match: a format change at the same size would
    // otherwise upload with the wrong pixel type. A texture handed in by someone else is
    // never written into; it is let go and a texture of our own is made.
    if (videoTexture_ && (!videoTextureOwned_ || width != textureWidth_ || height != textureHeight_ ||
                          static_cast<GLenum>(format) != textureFormat_)) {
        DeleteOwnedVideoTexture();
    }
    if (videoTexture_) {
        ReplacePicture(videoTexture_, textureWidth_, textureHeight_, format, pixels);
    } else {
        videoTexture_ = CreatePictureTexture(width, height, format, pixels);
        videoTextureOwned_ = videoTexture_ != 0;
        textureWidth_ = width;
        textureHeight_ = height;
        textureFormat_ = static_cast<GLenum>(format);
    }
    dirty_ = true;
    return videoTexture_ != 0;
}

void ParametricSurface::SetTexture(GLuint texture, int view)
{
    // The surface's own texture handed back stays its own: giving it up here would leave
    // it deleted by no one.
    if (texture != videoTexture_) {
        DeleteOwnedVideoTexture();
        videoTexture_ = texture;
        videoTextureOwned_ = false;
    }
    dirty_ = true;
}

void ParametricSurface::MakeEmptyVideoTexture(int width, int height)
{
    if (videoTexture_) {
        return;
    }
    videoTexture_ = CreatePictureTexture(width, height, GL_RGBA, nullptr);
    if (!videoTexture_) {
        return;
    }
    videoTextureOwned_ = true;
    textureWidth_ = width;
    textureHeight_ = height;
    textureFormat_ = GL_RGBA;
}

bool ParametricSurface::UpdateYUVTexture(int width, int height, const uint8_t* y, const uint8_t* cbcr, int tag)
{
    if (width < 2 || height < 2 || width > kMaxPictureEdge || height > kMaxPictureEdge || !y || !cbcr) {
        return false;
    }
    DeleteOwnedPlaneTextures();
    glGenTextures(2, planeTextures_);
    planeOwned_[0] = planeOwned_[1] = true;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const struct {
        GLenum format;
        int w, h;
        const uint8_t* data;
    } planes[2] = {{GL_LUMINANCE, width, height, y}, {GL_LUMINANCE_ALPHA, width / 2, height / 2, cbcr}};
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_2D, planeTextures_[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, planes[i].format, planes[i].w, planes[i].h, 0, planes[i].format,
                     GL_UNSIGNED_BYTE, planes[i].data);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        std::printf(i == 0 ? "glgeterror1------%d\n" : "glgeterror2------%d\n", glGetError());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    dirty_ = true;
    return true;
}

void ParametricSurface::DeleteOwnedPlaneTextures()
{
    for (int i = 0; i < 2; ++i) {
        if (planeOwned_[i] && planeTextures_[i]) {
            glDeleteTextures(1, &planeTextures_[i]);
        }
        planeTextures_[i] = 0;
        planeOwned_[i] = false;
    }
}

void ParametricSurface::SetYUVTextures(GLuint y, GLuint cbcr, int tag)
{
    // A plane of our own that comes back (in either slot) stays ours, once; the others
    // we made are deleted now, since the caller's names replace them.
    const GLuint given[2] = {y, cbcr};
    bool owned[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        if (!planeOwned_[i] || !planeTextures_[i]) {
            continue;
        }
        bool kept = false;
        for (int k = 0; k < 2 && !kept; ++k) {
            if (given[k] == planeTextures_[i] && !owned[k]) {
                owned[k] = kept = true;
            }
        }
        if (!kept) {
            glDeleteTextures(1, &planeTextures_[i]);
        }
    }
    for (int i = 0; i < 2; ++i) {
        planeTextures_[i] = given[i];
        planeOwned_[i] = owned[i];
    }
}

GLuint ParametricSurface::GetPlaneTexture(int view, int index)
{
    return index >= 0 && index < 3 ? planeTextures_[index] : 0;
}

void ParametricSurface::SetPlaneTextures(GLuint a, GLuint b, GLuint c)
{
    externalPlaneTextures_[0] = a;
    externalPlaneTextures_[1] = b;
    externalPlaneTextures_[2] = c;
}
