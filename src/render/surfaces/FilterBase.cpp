/*
 * Fills the base grid with a flat, aspect-scaled picture. Construction looks up two optional
 * uniforms, and each draw refreshes them before the base class draws.
 */
#include "render/surfaces/FilterBase.h"

#include <cmath>

FilterBase::FilterBase(const char* vertexSource, const char* fragmentSource, float aspect, int owner)
    : owner_(owner)
{
    aspect_ = aspect;
    SetGridRange(1.0f, 1.0f, 1.0f, 2.0f, 2.0f);
    LoadProgram(vertexSource, fragmentSource);
    ResetProjection();
    SetBuffer();
    cameraDistance_ = -2.74f;
}

void FilterBase::LoadProgram(const char* vertexSource, const char* fragmentSource)
{
    ParametricSurface::LoadProgram(vertexSource, fragmentSource);
    // Without a program, or when it does not use the name, the location is -1 and DrawSelf skips
    // the upload.
    texWidthLoc_ = program_ ? glGetUniformLocation(program_, "texwidth") : -1;
    lightPosLoc_ = program_ ? glGetUniformLocation(program_, "lightpos") : -1;
}

vec3 FilterBase::PositionAt(vec2 uv)
{
    // With aspect 2, uv (0.25, 0.5) lands at (-1, 0, 1).
    return vec3((2.0f * uv.x - 1.0f) * aspect_, 2.0f * uv.y - 1.0f, 1.0f);
}

vec2 FilterBase::TexCoordAt(vec2 uv)
{
    // Flips v, so the bottom edge samples t = 1.
    return vec2(uv.x, 1.0f - uv.y);
}

float FilterBase::LightPosition(float x)
{
    // The same as subtracting 5 times the integer quotient of the integer part, without
    // converting a huge or non-finite value to int.
    return std::fmod(x, 5.0f);
}

void FilterBase::DrawSelf(int scnindex)
{
    if (program_ == 0) {
        return;
    }
    // glUniform1f writes to the current program, so this must come first.
    glUseProgram(program_);
    if (texWidthLoc_ >= 0) {
        glUniform1f(texWidthLoc_, static_cast<float>(textureWidth_));
    }
    if (lightPosLoc_ >= 0) {
        glUniform1f(lightPosLoc_, LightPosition(translate2_.x));
    }
    ParametricSurface::DrawSelf(scnindex);
}
