#include "render/motion/GPUMotionDetection.h"

#include "render/shaders/FlatShaders.h"
#include "render/shaders/MotionShaders.h"
#include "render/surfaces/PictureUpload.h"

#include <utility>

GPUMotionDetection::GPUMotionDetection(float size, float aspect, int owner, ProgramCache* programs)
    : size_(size), owner_(owner)
{
    ShareProgramsFrom(programs);
    aspect_ = aspect;
    SetGridRange(1.0f, 1.0f, 1.0f, 2.0f, 2.0f);
    LoadProgram(kPlainVertexShader, kMotionDifferenceFragmentShader);
    ResetProjection();
    SetBuffer();
    cameraDistance_ = kCameraDistance;
    kind_ = kKind;
}

GPUMotionDetection::~GPUMotionDetection()
{
    if (current_) {
        glDeleteTextures(1, &current_);
    }
    if (previous_) {
        glDeleteTextures(1, &previous_);
    }
}

void GPUMotionDetection::LoadProgram(const char* vertexSource, const char* fragmentSource)
{
    ParametricSurface::LoadProgram(vertexSource, fragmentSource);
    textureLoc_ = program_ ? glGetUniformLocation(program_, "sTexture") : -1;
    prevTextureLoc_ = program_ ? glGetUniformLocation(program_, "sPrevTexture") : -1;
}

vec3 GPUMotionDetection::PositionAt(vec2 uv)
{
    return vec3((size_ * uv.x - size_ / 2.0f) * aspect_, size_ * uv.y - size_ / 2.0f, 1.0f);
}

vec2 GPUMotionDetection::TexCoordAt(vec2 uv)
{
    return vec2(uv.x, 1.0f - uv.y);
}

bool GPUMotionDetection::UpdateTexture(int width, int height, int format, const void* pixels, int)
{
    if (!IsUploadablePicture(width, height, format) || !pixels) {
        return false;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The picture before last is not needed any more: a texture of the same size and
    // format takes the new one in place, the same result as a new texture for it. A new
    // texture of a whole picture costs the GL a fresh allocation at every tracked
    // picture (17 ms for 1920 x 1080 on llvmpipe, against 0.4 ms for the copy).
    if (previous_ && previousSize_.width == width && previousSize_.height == height &&
        previousSize_.format == format) {
        glBindTexture(GL_TEXTURE_2D, previous_);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, static_cast<GLenum>(format), GL_UNSIGNED_BYTE,
                        pixels);
        glBindTexture(GL_TEXTURE_2D, 0);
        std::swap(previous_, current_);
        std::swap(previousSize_, currentSize_);
    } else {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        if (texture == 0) {
            return false;
        }
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, static_cast<GLenum>(format), GL_UNSIGNED_BYTE,
                     pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (previous_) {
            glDeleteTextures(1, &previous_);
            previous_ = 0;
        }
        previous_ = current_;
        previousSize_ = currentSize_;
        current_ = texture;
        currentSize_ = TextureSize{width, height, format};
    }
    textureWidth_ = width;
    textureHeight_ = height;
    dirty_ = true;
    return true;
}

void GPUMotionDetection::DrawSelf(int)
{
    dirty_ = false;
    if (!visible_ || program_ == 0 || positionLoc_ < 0) {
        return;
    }
    glUseProgram(program_);
    // The program may be another detector's too: this one's projection goes back in
    // first, as UpdateModelView keeps the one before for a zoom of 0 or below.
    UploadMatrix(projectionLoc_, projection_);
    UpdateModelView();
    EnableGeometry();
    if (yuvMode_) {
        BindPictureTextures();
    } else if (current_ && previous_) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, current_);
        glUniform1i(textureLoc_, 0);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, previous_);
        glUniform1i(prevTextureLoc_, 1);
    } else {
        DisableGeometry();
        return;
    }
    glDrawArrays(GL_TRIANGLES, 0, vertexCount_);

    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    DisableGeometry();
}
