/*
 * Lays one textured quad in front of the camera and keeps a zoom value stored as a reciprocal.
 * Build has to run after size, offsets and aspect are set, because SetBuffer computes the corners
 * from them through PositionAt. BeginDraw opens a draw by making the program current, and
 * SetAspect redoes projection and quad together.
 */
#include "render/surfaces/FlatPictureSurface.h"

FlatPictureSurface::FlatPictureSurface(float size, float aspect, float offsetX, float offsetY)
    : size_(size), offsetX_(offsetX), offsetY_(offsetY)
{
    aspect_ = aspect;
    kind_ = 258;
    // GenerateGrid takes corners at u and u - step, so this single cell starting at 1 covers uv 0
    // to 1.
    SetGridRange(1.0f, 1.0f, 1.0f, 2.0f, 2.0f);
}

void FlatPictureSurface::Build(const char* vertexSource, const char* fragmentSource)
{
    LoadProgram(vertexSource, fragmentSource);
    ResetProjection();
    SetBuffer();
    zoomValue_ = 1.0f;
    cameraDistance_ = kCameraDistance;
}

bool FlatPictureSurface::BeginDraw()
{
    if (!visible_ || program_ == 0) {
        dirty_ = false;
        return false;
    }
    glUseProgram(program_);
    return true;
}

void FlatPictureSurface::ResetTransform()
{
    ParametricSurface::ResetTransform();
    SetAnimating(0, false);
    zoomValue_ = 1.0f;
}

vec3 FlatPictureSurface::PositionAt(vec2 uv)
{
    return vec3((size_ * uv.x - size_ / 2 + offsetX_) * aspect_, size_ * uv.y - size_ / 2 + offsetY_, 1.0f);
}

vec2 FlatPictureSurface::TexCoordAt(vec2 uv)
{
    return vec2(uv.x, 1.0f - uv.y);
}

void FlatPictureSurface::SetZoom(float x)
{
    if (x > 0.0f) {
        zoomValue_ = 1.0f / x;
    }
}

void FlatPictureSurface::SetAspect(float aspect)
{
    if (!(aspect > 0.0f)) {
        return;
    }
    aspect_ = aspect;
    ResetProjection();
    SetBuffer();
    // ResetProjection has just put the distance at -3, so the flat one must be restored after it.
    cameraDistance_ = kCameraDistance;
}

void FlatPictureSurface::SetPosition(vec3 v, bool second, int view)
{
    if (!second) {
        BaseScreen::SetPosition(v, false, view);
    }
}

void FlatPictureSurface::SetScale(vec3 v, bool second, int view)
{
    if (!second) {
        ParametricSurface::SetScale(v, false, view);
    }
}
