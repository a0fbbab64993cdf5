/*
 * Draws a flat picture whose zoom and pan go to the shader as uniforms. SetScale and SetPosition
 * on the second set keep the pan within the limit for the current zoom, and DrawSelf passes both
 * on before the base class draws. MoveHorizontal, MoveVertical and SetZoom keep a second,
 * independent zoom and pan under the same kind of limit.
 */
#include "render/surfaces/NormalPlay.h"

#include "render/shaders/FlatShaders.h"

#include <algorithm>

namespace {

// Half the pan range at a zoom: the shown 1/zoom part stays inside the picture.
float PanLimit(float zoom)
{
    // Zoom 1 gives 0, zoom 2 gives 0.25 and zoom 4 gives 0.375. Below 1 the result is negative,
    // which callers must not pass to std::clamp as the upper bound.
    return (1.0f - 1.0f / zoom) / 2.0f;
}

}  // namespace

NormalPlay::NormalPlay(float size, float aspect, float offsetX, float offsetY, SurfaceOwner* owner)
    : FlatPictureSurface(size, aspect, offsetX, offsetY)
{
    manager_ = owner;
    Build(kNormalPlayVertexShader, kPlainFragmentShader);
}

std::unique_ptr<NormalPlay> NormalPlay::MakeTopOverlay(float aspect, SurfaceOwner* owner)
{
    std::unique_ptr<NormalPlay> overlay(new NormalPlay(0.1f, aspect, 0, 0, owner));
    // The edge of 0.1 stretched by 12 makes a strip 1.2 times the aspect wide and 0.1 high.
    overlay->SetScale(vec3(12, 1, 1), false, 0);
    const vec3 at = overlay->GetPosition(false, 0);
    overlay->SetPosition(vec3(-0.4f / aspect, 0.95f, at.z), false, 0);
    return overlay;
}

void NormalPlay::LookUpUniforms()
{
    zoomLoc_ = leftOffsetLoc_ = topOffsetLoc_ = -1;
    if (program_) {
        zoomLoc_ = glGetUniformLocation(program_, "aZoom");
        leftOffsetLoc_ = glGetUniformLocation(program_, "aLeftOffset");
        topOffsetLoc_ = glGetUniformLocation(program_, "aTopOffset");
    }
}

void NormalPlay::LoadProgram(const char* vertexSource, const char* fragmentSource)
{
    ParametricSurface::LoadProgram(vertexSource, fragmentSource);
    // Locations belong to one program, so they are fetched again after each load.
    LookUpUniforms();
}

void NormalPlay::DrawSelf(int scnindex)
{
    if (!BeginDraw()) {
        return;
    }
    glUniform1f(zoomLoc_, 1.0f / scale2_.x);
    glUniform1f(leftOffsetLoc_, translate2_.x);
    glUniform1f(topOffsetLoc_, translate2_.y);
    BaseScreen::DrawSelf(scnindex);
}

void NormalPlay::ResetTransform()
{
    FlatPictureSurface::ResetTransform();
    panX_ = panY_ = 0.0f;
}

void NormalPlay::SetPosition(vec3 v, bool second, int view)
{
    if (!second) {
        BaseScreen::SetPosition(v, false, view);
        return;
    }
    // The limit follows the zoom already stored, so set the zoom first: at zoom 1 a pan collapses
    // to 0.
    const float g = PanLimit(scale2_.x);
    v.y = std::clamp(v.y, -g, g);
    v.x = std::clamp(v.x, -g, g);
    BaseScreen::SetPosition(v, true, view);
}

void NormalPlay::SetScale(vec3 v, bool second, int view)
{
    if (!second) {
        ParametricSurface::SetScale(v, false, view);
        return;
    }
    if (!(v.x >= 1.0f)) {
        return;  // no zooming out beyond the whole picture; NaN is refused as well
    }
    const float g = PanLimit(v.x);
    vec3 pan = translate2_;
    pan.x = std::clamp(pan.x, -g, g);
    pan.y = std::clamp(pan.y, -g, g);
    // Goes to the base class because this class's SetPosition would clamp with the old zoom still
    // in scale2_. Going from zoom 4 to 2 pulls a pan of 0.3 back to 0.25.
    BaseScreen::SetPosition(pan, true, view);
    ParametricSurface::SetScale(v, true, view);
}

void NormalPlay::MoveHorizontal(float dx, float)
{
    const float limit = (1.0f - zoomValue_) / 2.0f;
    // zoomValue_ is a reciprocal, so below 1 means zoomed in. A step past the limit is dropped
    // whole, not trimmed: at 0.5 the limit is 0.25, and a pan of 0.2 moved by 0.1 stays at 0.2.
    if (zoomValue_ < 1.0f && std::abs(panX_ + dx) <= limit) {
        panX_ += dx;
    }
}

void NormalPlay::MoveVertical(float dy, float)
{
    const float limit = (1.0f - zoomValue_) / 2.0f;
    if (zoomValue_ < 1.0f && std::abs(panY_ + dy) <= limit) {
        panY_ += dy;
    }
}

void NormalPlay::SetZoom(float x)
{
    if (!(x > 0.0f)) {
        return;
    }
    zoomValue_ = 1.0f / x;
    // A zoom below 1 is allowed here, so abs keeps the clamp bounds in order: 0.5 gives a limit of
    // 0.5.
    const float g = std::abs(PanLimit(x));
    panX_ = std::clamp(panX_, -g, g);
    panY_ = std::clamp(panY_, -g, g);
}
