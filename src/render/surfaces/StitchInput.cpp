/*
 * Pure predicates over lens calibration values: they change and report nothing, and leave refusing
 * the input to their callers.
 */
#include "render/surfaces/StitchInput.h"

#include <cmath>

bool LensValuesUsable(float centreX, float centreY, float radius, float rx, float ry, float rz)
{
    const float all[] = {centreX, centreY, radius, rx, ry, rz};
    for (float v : all) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return radius > 0.0f;
}

bool DistortionTableUsable(const float* points, int count, float halfHeight)
{
    // count is bounded before the loop multiplies it, so at most 512 floats are read; a NaN
    // halfHeight fails isfinite.
    if (!points || count < 2 || count > kMaxDistortionPoints || !std::isfinite(halfHeight) || !(halfHeight > 0.0f)) {
        return false;
    }
    for (int i = 0; i < count * 2; ++i) {
        if (!std::isfinite(points[i])) {
            return false;
        }
    }
    return true;
}

bool AspectUsable(float aspect)
{
    return std::isfinite(aspect) && aspect > 0.0f;
}
