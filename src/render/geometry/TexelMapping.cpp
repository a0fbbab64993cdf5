#include "render/geometry/TexelMapping.h"

#include <cmath>

namespace {

// m times the column vector v, with m column-major as GL reads it.
void Apply(const mat4& m, const float v[4], float out[4])
{
    for (int r = 0; r < 4; ++r) {
        out[r] = m.m[r] * v[0] + m.m[4 + r] * v[1] + m.m[8 + r] * v[2] + m.m[12 + r] * v[3];
    }
}

// The window position of model point (x, y, z) relative to the viewport's corner, in
// pixels; false when its w is not 1 (a perspective or degenerate transform).
bool WindowPoint(const mat4& projection, const mat4& modelView, float x, float y, float z, int w, int h,
                 double* px, double* py)
{
    const float model[4] = {x, y, z, 1.0f};
    float eye[4], clip[4];
    Apply(modelView, model, eye);
    Apply(projection, eye, clip);
    if (std::fabs(clip[3] - 1.0f) > 1e-6f) {
        return false;
    }
    *px = (static_cast<double>(clip[0]) + 1.0) * 0.5 * w;
    *py = (static_cast<double>(clip[1]) + 1.0) * 0.5 * h;
    return true;
}

}  // namespace

bool TexelsMeetPixels(const mat4& projection, const mat4& modelView, float xScale, float z, int viewportW,
                      int viewportH, int textureW, int textureH)
{
    if (viewportW <= 0 || viewportH <= 0 || textureW != viewportW || textureH != viewportH) {
        return false;
    }
    // Three corners fix an affine map: bottom left, bottom right and top left must land
    // on the viewport's corners.
    const float corners[3][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}};
    const double expected[3][2] = {{0.0, 0.0}, {double(viewportW), 0.0}, {0.0, double(viewportH)}};
    constexpr double kTolerancePixels = 1e-3;
    for (int i = 0; i < 3; ++i) {
        double x = 0, y = 0;
        if (!WindowPoint(projection, modelView, corners[i][0] * xScale, corners[i][1], z, viewportW, viewportH, &x,
                         &y) ||
            std::fabs(x - expected[i][0]) > kTolerancePixels || std::fabs(y - expected[i][1]) > kTolerancePixels) {
            return false;
        }
    }
    return true;
}
