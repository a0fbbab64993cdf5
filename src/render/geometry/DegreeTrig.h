#pragma once

#include "render/geometry/Matrix.h"

#include <cmath>

// Sine and cosine of angles in degrees, as the meshes' parameters give them: taken in
// double and rounded to float once, so a vertex is as near the true value as a float holds.
inline float DegreesToRadians(float degrees)
{
    return degrees * kRenderPi / 180.0f;
}

inline float SinDegrees(float degrees)
{
    return static_cast<float>(std::sin(static_cast<double>(DegreesToRadians(degrees))));
}

inline float CosDegrees(float degrees)
{
    return static_cast<float>(std::cos(static_cast<double>(DegreesToRadians(degrees))));
}
