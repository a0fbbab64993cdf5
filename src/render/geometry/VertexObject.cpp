/*
 * Gives a de-warped fisheye picture its geometry: for mesh parameters (u, v) in degrees it returns
 * a position that depends on the vertex type, and the matching point of the fisheye picture. The
 * lens circle is kept in picture pixels and turned into shader uniforms at upload, when the video
 * size is known. Until a positive radius is set, only the flat type is ready to draw.
 */
#include "render/geometry/VertexObject.h"

#include "render/geometry/DegreeTrig.h"

#include <cmath>

VertexObject::VertexObject(float meshRadius, float aspect, SurfaceOwner* manager, SurfaceCaches* caches)
    : DewarpSurface(meshRadius, aspect, manager, VERTEX_TYPE_PANORAMA, true, caches)
{
    // Called from this constructor because virtual calls made in a base constructor would not
    // reach this class's PositionAt and TexCoordAt.
    Build(kFisheyeVertexShader, kFisheyeFragmentShader);
}

void VertexObject::SetYUVMode(const char* vertexSource, const char* fragmentSource, bool yuv)
{
    yuvMode_ = yuv;
    ParametricSurface::LoadProgram(vertexSource, fragmentSource);
    // Uniform locations belong to one linked program, so they must be looked up again after the
    // swap.
    LookUpLocations(false);
}

vec3 VertexObject::PositionAt(vec2 uv)
{
    const float u = uv.x, v = uv.y;
    switch (vertexType_) {
    case VERTEX_TYPE_HEMISPHERE:
        return HemispherePosition(u, v);
    case VERTEX_TYPE_PANORAMA:
        // u from 0 to 360 runs x from 1 to -1. Height is 0 at v = 215 and reaches -35 / 180 * 6 =
        // -1.1667 at v = 250; lower rows are held there, so the strip ends without a jump.
        return vec3((180.0f - u) / 180.0f, v <= 250.0f ? (215.0f - v) / 180.0f * 6.0f : -1.1666666f, 1.0f);
    case VERTEX_TYPE_CYLINDER:
    case VERTEX_TYPE_CONE:
        return RawAnglePosition(u, v);
    case VERTEX_TYPE_EXPAND: {
        float d = 2.0f * SinDegrees(v - 180.0f);
        if (d == 0.0f) {
            d = 1e-7f;
        }
        const float x = static_cast<float>(std::atan(static_cast<double>(2.0f * CosDegrees(u) * CosDegrees(v) / d))) * 2.0f / kRenderPi;
        return vec3(x, -SinDegrees(u) * SinDegrees(270.0f - v), 1.265f);
    }
    case VERTEX_TYPE_NORMAL:
        return vec3((u - 180.0f) / 360.0f * 2.0f, (v - 225.0f) / 90.0f * 2.0f, 1.265f);
    case VERTEX_TYPE_SPHERE:
        return SpherePosition(u, v);
    default:
        return vec3(0, 0, 0);
    }
}

vec2 VertexObject::TexCoordAt(vec2 uv)
{
    if (vertexType_ == VERTEX_TYPE_NORMAL) {
        return vec2(uv.x / 360.0f, (270.0f - uv.y) / 90.0f);
    }
    return FisheyeTexCoord(uv.x, uv.y);
}

void VertexObject::SetLensCircle(float centreX, float centreY, float radius)
{
    lensX_ = centreX;
    lensY_ = centreY;
    lensRadius_ = radius;
    dirty_ = true;
}

void VertexObject::ClearPending(uint8_t flag)
{
    ClearPendingPicture();
    // Written last, so the caller's value stands whatever the call above leaves in the flag.
    pendingPicture_ = flag != 0;
}

void VertexObject::SetDistortionTable(const vec2* points, int count, float value)
{
    if (!points || count < 1) {
        return;
    }
    distortion_.points = points;
    distortion_.count = count;
    distortion_.value = value;
    distortion_.endFactor = -CosDegrees(points[count - 1].x);
    // Tables are told apart by address alone, so a repeated array becomes the current table
    // without a second record.
    for (auto* node = tables_.head; node; node = node->next) {
        if (node->value.points == points) {
            return;
        }
    }
    tables_.insert(-1, distortion_);
}

bool VertexObject::ReadyToDraw() const
{
    return lensRadius_ > 0.0f || vertexType_ == VERTEX_TYPE_NORMAL;
}

VertexObject::LensUniforms VertexObject::LensUniformsFor(int videoWidth, int videoHeight) const
{
    if (videoWidth <= 0 || videoHeight <= 0) {
        return LensUniforms{0.0f, 0.0f, 1.0f};
    }
    const float w = static_cast<float>(videoWidth);
    const float h = static_cast<float>(videoHeight);
    // For a 1920 x 1080 video, centre (960, 540) and radius 540 give (0, 0, 0.5625). The radius is
    // measured against half the width, not the height.
    return LensUniforms{lensX_ / w - 0.5f, lensY_ / h - 0.5f, lensRadius_ / (w / 2.0f)};
}

void VertexObject::UploadClassUniforms(int videoWidth, int videoHeight)
{
    const LensUniforms lens = LensUniformsFor(videoWidth, videoHeight);
    glUniform1f(loc_.centerX, lens.centerX);
    glUniform1f(loc_.centerY, lens.centerY);
    glUniform1f(loc_.radius, lens.radius);
}
