/*
 * Plain float arithmetic for two- and three-component vectors, plus a round-up to a power of two.
 * Squares are summed as floats and only the root is taken in double. The array functions take the
 * output first, and that output may be one of the inputs.
 */
#include "render/geometry/Vectors.h"

#include <cmath>

float vec2::length() const
{
    return static_cast<float>(std::sqrt(static_cast<double>(x * x + y * y)));
}

void vec2::normalize()
{
    const float inv = 1.0f / length();
    x *= inv;
    y *= inv;
}

void vec3::normalize()
{
    const float inv = 1.0f / static_cast<float>(std::sqrt(static_cast<double>(x * x + y * y + z * z)));
    x *= inv;
    y *= inv;
    z *= inv;
}

void VectorSubtract(float out[3], const float a[3], const float b[3])
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

void VectorCross(float out[3], const float a[3], const float b[3])
{
    // Computed into locals so that out may be a or b.
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

float VectorLength(const float a[3])
{
    return static_cast<float>(std::sqrt(static_cast<double>(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])));
}

void VectorNormalize(float a[3])
{
    const float len = VectorLength(a);
    // Guards the division below; only an exact zero length is caught.
    if (len == 0.0f) {
        return;
    }
    const float inv = 1.0f / len;
    a[0] *= inv;
    a[1] *= inv;
    a[2] *= inv;
}

unsigned NextPowerOfTwo(unsigned n)
{
    // Starting from n - 1 keeps an exact power as it is: 8 becomes 7 and returns 8, while 5
    // becomes 4, the shifts fill it to 7, and it also returns 8. Above 2^31 the final addition
    // wraps to 0.
    unsigned v = n - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1u;
}
