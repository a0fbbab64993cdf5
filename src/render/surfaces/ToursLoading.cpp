/*
 * Shapes a flat ring whose grey level runs once from white to black around the circle. PositionAt
 * bends a grid of angle and radius into the ring, TexCoordAt supplies the shade the fragment
 * shader paints, and TurnZ and TurnX rotate the model matrix.
 */
#include "render/surfaces/ToursLoading.h"

#include "render/shaders/FlatShaders.h"

#include <cmath>

namespace {

const char* const kGradientFragmentShader = R"(
precision mediump float;
varying vec2 vTextureCoord;
void main()
{
    float s = vTextureCoord.x;
    gl_FragColor = vec4(s, s, s, 1.0);
}
)";

}  // namespace

ToursLoading::ToursLoading(float outerRadius, float innerRadius, float aspect)
    : outer_(outerRadius), inner_(innerRadius)
{
    aspect_ = aspect;
    // u: 120 cells over 0..360 degrees, v: 9 cells over 0..27.
    SetGridRange(3.0f, 3.0f, 3.0f, 363.0f, 30.0f);
    LoadProgram(kPlainVertexShader, kGradientFragmentShader);
    ResetProjection();
    SetBuffer();
    cameraDistance_ = kCameraDistance;
    kind_ = 1;
}

void ToursLoading::ResetTransform()
{
    ParametricSurface::ResetTransform();
    cameraDistance_ = kCameraDistance;
}

vec3 ToursLoading::PositionAt(vec2 uv)
{
    // v = 0 lies on the inner radius and v = 30 on the outer: with radii 0.5 and 1, v = 15 gives
    // 0.75.
    const float r = uv.y / 30.0f * (outer_ - inner_) + inner_;
    const float a = uv.x * kRenderPi / 180.0f;
    return vec3(r * std::cos(a), r * std::sin(a), 1.0f);
}

vec2 ToursLoading::TexCoordAt(vec2 uv)
{
    return vec2((360.0f - uv.x) / 360.0f, 0.0f);
}

void ToursLoading::SetAspect(float aspect)
{
    aspect_ = aspect;
    ResetProjection();
    cameraDistance_ = kCameraDistance;
}

void ToursLoading::TurnZ(float quarterTurns)
{
    MatrixRotate(model_, quarterTurns * 90.0f, 0.0f, 0.0f, 1.0f);
}

void ToursLoading::TurnX(float quarterTurns)
{
    MatrixRotate(model_, quarterTurns * 90.0f, 1.0f, 0.0f, 0.0f);
    // Counted in quarter turns, not degrees, and only for turns about x.
    turnTotal_ += quarterTurns;
}
