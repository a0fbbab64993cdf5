/*
 * Maps grid angles to mesh points and to places in an unrolled or fisheye picture, with the vertex
 * type choosing the formulas.
 */
#include "render/surfaces/sphere.h"

sphere::sphere(float meshRadius, float aspect, SurfaceOwner* manager, SurfaceCaches* caches)
    : DewarpSurface(meshRadius, aspect, manager, VERTEX_TYPE_CYLINDER, false, caches)
{
    Build(kSphereVertexShader, kSphereFragmentShader);
}

vec3 sphere::PositionAt(vec2 uv)
{
    const float u = uv.x, v = uv.y;
    switch (vertexType_) {
    case VERTEX_TYPE_HEMISPHERE:
        return HemispherePosition(u, v);
    case VERTEX_TYPE_PANORAMA:
    case VERTEX_TYPE_EXPAND:
        // u 0..360 spans x -1..1 and v 180..270 spans y -1..1; u = 180, v = 225 lands in the
        // middle.
        return vec3((u - 180.0f) / 360.0f * 2.0f, (v - 225.0f) / 90.0f * 2.0f, 1.265f);
    case VERTEX_TYPE_CYLINDER:
    case VERTEX_TYPE_CONE:
        return RawAnglePosition(u, v);
    case VERTEX_TYPE_SPHERE:
        return SpherePosition(u, v);
    default:
        return vec3(0, 0, 0);  // type 4 has no visible mesh
    }
}

vec2 sphere::TexCoordAt(vec2 uv)
{
    // A range test on the enum order: type 2, between the flat types 1 and 3, takes the unrolled
    // lookup too.
    if (vertexType_ >= VERTEX_TYPE_PANORAMA && vertexType_ <= VERTEX_TYPE_EXPAND) {
        return vec2(uv.x / 360.0f, (270.0f - uv.y) / 90.0f);
    }
    return FisheyeTexCoord(uv.x, uv.y);
}
