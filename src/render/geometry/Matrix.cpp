/*
 * Builds and combines 4x4 float transforms held as 16 values in rows of four, with the translation
 * in elements 12 to 14. A point is a row multiplied from the left, so the left factor of
 * MatrixMultiply acts on it first. Scale, translate, rotate, frustum and ortho put their new
 * transform on the left of the matrix passed in, so the call made last acts first.
 * MatrixPerspective goes through MatrixFrustum, and the in-place products rely on MatrixMultiply
 * finishing its result before storing it.
 */
#include "render/geometry/Matrix.h"

#include "render/geometry/Vectors.h"

#include <cmath>

namespace {

float Radians(float degrees)
{
    return degrees * kRenderPi / 180.0f;
}

// These four work in double and round to float once, on return.
float Sin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float Cos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }
float Tan(float a) { return static_cast<float>(std::tan(static_cast<double>(a))); }
float Sqrt(float a) { return static_cast<float>(std::sqrt(static_cast<double>(a))); }

}  // namespace

void MatrixLoadIdentity(mat4& m)
{
    for (float& v : m.m) {
        v = 0.0f;
    }
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
}

void MatrixMultiply(mat4& r, const mat4& a, const mat4& b)
{
    // Callers pass the same matrix as r and as a factor; writing straight into r would change
    // elements that later sums still read.
    mat4 tmp;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a.m[4 * i + k] * b.m[4 * k + j];
            }
            tmp.m[4 * i + j] = sum;
        }
    }
    r = tmp;
}

void MatrixScale(mat4& m, float sx, float sy, float sz)
{
    // Equals a scale matrix multiplied on the left: each of the first three rows takes one factor,
    // and the translation row stays as it is.
    for (int j = 0; j < 4; ++j) {
        m.m[j] *= sx;
        m.m[4 + j] *= sy;
        m.m[8 + j] *= sz;
    }
}

void MatrixTranslate(mat4& m, float tx, float ty, float tz)
{
    // Only the last row changes, by the offset carried through the first three: after a scale by
    // 2, tx = 5 adds 10 to element 12.
    for (int j = 0; j < 4; ++j) {
        m.m[12 + j] += m.m[j] * tx + m.m[4 + j] * ty + m.m[8 + j] * tz;
    }
}

void MatrixRotate(mat4& m, float angleDegrees, float x, float y, float z)
{
    const float mag = Sqrt(x * x + y * y + z * z);
    const float s = Sin(Radians(angleDegrees));
    const float c = Cos(Radians(angleDegrees));
    // A zero-length axis leaves m as it was instead of dividing by zero. The negated form also
    // catches a NaN length, which mag <= 0 would let through.
    if (!(mag > 0.0f)) {
        return;
    }
    x /= mag;
    y /= mag;
    z /= mag;
    const float oc = 1.0f - c;
    mat4 r;
    // Axis-angle form, valid only for the unit axis made above. The signs of the sine terms fix
    // the turning sense: 90 degrees about z makes the first row (0, -1, 0), so +x goes to -y.
    r.m[0] = x * x * oc + c;
    r.m[1] = x * y * oc - z * s;
    r.m[2] = z * x * oc + y * s;
    r.m[3] = 0.0f;
    r.m[4] = x * y * oc + z * s;
    r.m[5] = y * y * oc + c;
    r.m[6] = y * z * oc - x * s;
    r.m[7] = 0.0f;
    r.m[8] = z * x * oc - y * s;
    r.m[9] = y * z * oc + x * s;
    r.m[10] = z * z * oc + c;
    r.m[11] = 0.0f;
    r.m[12] = r.m[13] = r.m[14] = 0.0f;
    r.m[15] = 1.0f;
    MatrixMultiply(m, r, m);
}

void MatrixFrustum(mat4& m, float left, float right, float bottom, float top, float nearZ, float farZ)
{
    const float dx = right - left;
    const float dy = top - bottom;
    const float dz = farZ - nearZ;
    // An impossible volume leaves m untouched and nothing is reported, so the caller carries on
    // with the matrix it had.
    if (nearZ <= 0.0f || farZ <= 0.0f || dx <= 0.0f || dy <= 0.0f || dz <= 0.0f) {
        return;
    }
    mat4 f;
    for (float& v : f.m) {
        v = 0.0f;
    }
    f.m[0] = 2.0f * nearZ / dx;
    f.m[5] = 2.0f * nearZ / dy;
    f.m[8] = (right + left) / dx;
    f.m[9] = (top + bottom) / dy;
    f.m[10] = -(nearZ + farZ) / dz;
    // Puts -z into w, so the later divide by w shrinks distant points. With near 1 and far 3,
    // elements 10 and 14 are -2 and -3: z = -1 lands at -1 / 1 = -1 and z = -3 at 3 / 3 = 1.
    f.m[11] = -1.0f;
    f.m[14] = -2.0f * nearZ * farZ / dz;
    MatrixMultiply(m, f, m);
}

void MatrixPerspective(mat4& m, float fovyDegrees, float aspect, float nearZ, float farZ)
{
    // Dividing by 360 rather than 180 takes half the angle: 90 degrees becomes pi / 4, whose
    // tangent is 1, so h equals nearZ.
    const float h = Tan(fovyDegrees / 360.0f * kRenderPi) * nearZ;
    const float w = h * aspect;
    MatrixFrustum(m, -w, w, -h, h, nearZ, farZ);
}

void MatrixOrtho(mat4& m, float left, float right, float bottom, float top, float nearZ, float farZ)
{
    const float dx = right - left;
    const float dy = top - bottom;
    const float dz = farZ - nearZ;
    // Only a zero extent is refused, as it would divide by zero; reversed bounds pass and mirror
    // their axis, unlike in MatrixFrustum.
    if (dx == 0.0f || dy == 0.0f || dz == 0.0f) {
        return;
    }
    mat4 o;
    MatrixLoadIdentity(o);
    o.m[0] = 2.0f / dx;
    o.m[12] = -(right + left) / dx;
    o.m[5] = 2.0f / dy;
    o.m[13] = -(top + bottom) / dy;
    o.m[10] = -2.0f / dz;
    o.m[14] = -(nearZ + farZ) / dz;
    MatrixMultiply(m, o, m);
}

void MatrixLookAt(mat4& m, const float eye[3], const float centre[3], const float up[3])
{
    float f[3];
    float s[3];
    float u[3];
    VectorSubtract(f, centre, eye);
    VectorNormalize(f);
    VectorCross(s, up, f);
    VectorNormalize(s);
    VectorCross(u, s, f);
    VectorNormalize(u);

    // Whatever m held before is dropped here, while the projection functions multiply onto it.
    MatrixLoadIdentity(m);
    for (int i = 0; i < 3; ++i) {
        m.m[i] = s[i];
        m.m[4 + i] = u[i];
        m.m[8 + i] = -f[i];
    }
    mat4 t;
    MatrixLoadIdentity(t);
    MatrixTranslate(t, -eye[0], -eye[1], -eye[2]);
    MatrixMultiply(m, m, t);
}

int MatrixInvert(mat4& out, const mat4& mat)
{
    const float* m = mat.m;
    // Kept apart from out so that out may be the same matrix as mat: the determinant below still
    // reads the original elements.
    double inv[16];
    // Each cofactor is a sum of three-element products taken in float, kept in double.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];

    // First row of the matrix times the matching cofactors. For a scale by 2 on three axes this is
    // 2 * 4 = 8, and element 0 of the inverse becomes 4 / 8 = 0.5.
    const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exact zero counts as singular. out is then not written, so the return value tells
    // whether it holds an inverse.
    if (det == 0.0) {
        return 0;
    }
    const double invDet = 1.0 / det;
    for (int i = 0; i < 16; ++i) {
        out.m[i] = static_cast<float>(inv[i] * invDet);
    }
    return 1;
}

void MatrixTranspose(mat4& out, const mat4& m)
{
    // The temporary lets out and m be the same matrix.
    mat4 tmp;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            tmp.m[4 * i + j] = m.m[4 * j + i];
        }
    }
    out = tmp;
}

void MatrixCopy(mat4& out, const mat4& m)
{
    out = m;
}

void MatrixToMat3(float out[9], const mat4& m)
{
    // The upper-left 3x3 block in the same row order; the translation and the fourth column are
    // dropped.
    const int src[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int i = 0; i < 9; ++i) {
        out[i] = m.m[src[i]];
    }
}
