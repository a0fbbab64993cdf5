/*
 * Checks the matrix and vector helpers against values worked out by hand. Matrices are 16 floats
 * stored column by column, so element 4 * column + row, with the translation in elements 12 to 14.
 * Most tests load an identity, let a helper multiply onto it, then read single elements or send a
 * point through Apply. Where a helper must leave its output alone or copy exactly, a matrix filled
 * by Sample is compared element by element instead.
 */
#include "render/geometry/Matrix.h"
#include "render/geometry/Vectors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Column-vector application, as the shader does: out = M * (x, y, z, w).
void Apply(const mat4& m, const float in[4], float out[4])
{
    // in and out must be different arrays: out[r] is zeroed and summed while later rows still need
    // the whole of in.
    for (int r = 0; r < 4; ++r) {
        out[r] = 0.0f;
        for (int c = 0; c < 4; ++c) {
            out[r] += m.m[4 * c + r] * in[c];
        }
    }
}

mat4 Identity()
{
    mat4 m;
    MatrixLoadIdentity(m);
    return m;
}

// The entries follow a sine, so they are repeatable for a given seed, stay within -3 to 3 and
// differ from an identity; a stray write or a swapped element therefore shows up.
mat4 Sample(float seed)
{
    mat4 m;
    for (int i = 0; i < 16; ++i) {
        m.m[i] = std::sin(seed + 0.7f * i) * 3.0f;
    }
    return m;
}

// Compares without tolerance, so it suits only copies, untouched matrices and results that went
// through the same arithmetic.
void ExpectSame(const mat4& a, const mat4& b)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(a.m[i], b.m[i]) << "element " << i;
    }
}

}  // namespace

TEST(MatrixTest, MultiplyGivesTheSameResultWhenTheOutputAliasesAnOperand)
{
    const mat4 a = Sample(0.3f);
    const mat4 b = Sample(1.9f);
    mat4 separate;
    MatrixMultiply(separate, a, b);

    mat4 intoA = a;
    MatrixMultiply(intoA, intoA, b);
    ExpectSame(intoA, separate);

    mat4 intoB = b;
    MatrixMultiply(intoB, a, intoB);
    ExpectSame(intoB, separate);
}

TEST(MatrixTest, MultiplyIsBTimesAInColumnVectorTerms)
{
    mat4 a = Identity();
    MatrixTranslate(a, 1.0f, 0.0f, 0.0f);
    mat4 b = Identity();
    MatrixScale(b, 2.0f, 2.0f, 2.0f);
    mat4 r;
    MatrixMultiply(r, a, b);
    // b * a: translate first, then scale.
    const float p[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    float q[4];
    Apply(r, p, q);
    // (1 + 1) * 2 = 4; the opposite order would give 1 * 2 + 1 = 3.
    EXPECT_FLOAT_EQ(q[0], 4.0f);
}

TEST(MatrixTest, TranslateAndScalePostMultiply)
{
    // M := M * S * T: the translation is scaled, the point is translated then scaled.
    mat4 m = Identity();
    MatrixScale(m, 2.0f, 3.0f, 4.0f);
    MatrixTranslate(m, 1.0f, 1.0f, 1.0f);
    // The origin picks out the translation column alone, and the three different factors would
    // reveal mixed-up axes.
    const float p[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float q[4];
    Apply(m, p, q);
    EXPECT_FLOAT_EQ(q[0], 2.0f);
    EXPECT_FLOAT_EQ(q[1], 3.0f);
    EXPECT_FLOAT_EQ(q[2], 4.0f);
    EXPECT_FLOAT_EQ(m.m[12], 2.0f);
}

TEST(MatrixTest, RotateTurnsByMinusTheAngle)
{
    mat4 m = Identity();
    MatrixRotate(m, 90.0f, 0.0f, 0.0f, 1.0f);
    // Element 1 is row 1, column 0, which holds -sin(90) here; a counter-clockwise turn would have
    // +1.
    EXPECT_FLOAT_EQ(m.m[1], -1.0f);
    EXPECT_FLOAT_EQ(m.m[4], 1.0f);
    EXPECT_NEAR(m.m[0], 0.0f, 1e-6);
    // With w = 0 this is a direction, which a translation cannot move.
    const float x[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float q[4];
    Apply(m, x, q);
    EXPECT_NEAR(q[0], 0.0f, 1e-6);
    EXPECT_NEAR(q[1], -1.0f, 1e-6);
}

TEST(MatrixTest, RotateAxisCases)
{
    // A zero axis changes nothing; the axis length does not matter.
    const mat4 start = Sample(0.5f);
    mat4 zero = start;
    MatrixRotate(zero, 33.0f, 0.0f, 0.0f, 0.0f);
    ExpectSame(zero, start);

    mat4 unit = start;
    MatrixRotate(unit, 33.0f, 0.0f, 0.0f, 1.0f);
    mat4 longer = start;
    MatrixRotate(longer, 33.0f, 0.0f, 0.0f, 2.0f);
    // Exact equality is possible because scaling an axis of length 2 to length 1 involves no
    // rounding.
    ExpectSame(longer, unit);
}

TEST(MatrixTest, PerspectiveValues)
{
    mat4 m = Identity();
    MatrixPerspective(m, 60.0f, 1.0f, 0.0001f, 1200.0f);
    // 1 / tan(60 / 2) = 1.7320508; the aspect of 1 makes the horizontal factor the same.
    EXPECT_NEAR(m.m[5], 1.7320508f, 2e-5);
    EXPECT_NEAR(m.m[0], 1.7320508f, 2e-5);
    // Elements 11 and 15 make the clip w equal to -z, which gives the perspective divide.
    EXPECT_FLOAT_EQ(m.m[11], -1.0f);
    EXPECT_FLOAT_EQ(m.m[15], 0.0f);
    EXPECT_NEAR(m.m[10], -(1200.0001) / (1200.0 - 0.0001), 1e-6);
}

TEST(MatrixTest, FrustumAndOrthoRefusals)
{
    // A frustum needs near and far above zero and strictly increasing bounds, whereas ortho
    // refuses only bounds that coincide, where its divisors r - l, t - b or f - n would be zero.
    struct Row {
        const char* rule;
        bool ortho;
        float l, r, b, t, n, f;
        bool changes;
    };
    const Row rows[] = {
        {"frustum near 0", false, -1, 1, -1, 1, 0, 10, false},
        {"frustum far 0", false, -1, 1, -1, 1, 1, 0, false},
        {"frustum left = right", false, 1, 1, -1, 1, 1, 10, false},
        {"frustum right < left", false, 1, -1, -1, 1, 1, 10, false},
        {"frustum bottom = top", false, -1, 1, 1, 1, 1, 10, false},
        {"frustum far = near", false, -1, 1, -1, 1, 2, 2, false},
        {"frustum valid", false, -1, 1, -1, 1, 1, 10, true},
        {"ortho left = right", true, 1, 1, -1, 1, 1, 10, false},
        {"ortho bottom = top", true, -1, 1, 2, 2, 1, 10, false},
        {"ortho near = far", true, -1, 1, -1, 1, 3, 3, false},
        {"ortho negative near and far", true, -1, 1, -1, 1, -10, -1, true},
        {"ortho reversed left and right", true, 1, -1, -1, 1, 1, 10, true},
    };
    for (const Row& row : rows) {
        // A start other than the identity makes even a partial write by a refused call visible.
        const mat4 start = Sample(0.1f);
        mat4 m = start;
        if (row.ortho) {
            MatrixOrtho(m, row.l, row.r, row.b, row.t, row.n, row.f);
        } else {
            MatrixFrustum(m, row.l, row.r, row.b, row.t, row.n, row.f);
        }
        bool changed = false;
        for (int i = 0; i < 16; ++i) {
            changed = changed || m.m[i] != start.m[i];
        }
        EXPECT_EQ(changed, row.changes) << row.rule;
    }
}

TEST(MatrixTest, OrthoMapsTheBoxOntoClipSpace)
{
    mat4 m = Identity();
    MatrixOrtho(m, -2.0f, 2.0f, -1.0f, 1.0f, 0.0001f, 1200.0f);
    // The right, bottom, near corner: the view looks along -z, so the near plane lies at z =
    // -0.0001 and maps to -1.
    const float corner[4] = {2.0f, -1.0f, -0.0001f, 1.0f};
    float q[4];
    Apply(m, corner, q);
    EXPECT_NEAR(q[0], 1.0f, 1e-6);
    EXPECT_NEAR(q[1], -1.0f, 1e-6);
    EXPECT_NEAR(q[2], -1.0f, 1e-5);
}

TEST(MatrixTest, InvertOfASingularMatrixLeavesTheOutputUntouched)
{
    mat4 singular = Identity();
    // Clears the only non-zero entry of row 1, which makes the determinant 0.
    singular.m[5] = 0.0f;
    mat4 out = Sample(2.0f);
    const mat4 before = out;
    EXPECT_EQ(MatrixInvert(out, singular), 0);
    ExpectSame(out, before);
}

TEST(MatrixTest, InvertTimesTheMatrixIsTheIdentity)
{
    mat4 m = Identity();
    MatrixTranslate(m, 1.0f, -2.0f, 3.0f);
    MatrixRotate(m, 30.0f, 1.0f, 1.0f, 0.0f);
    MatrixScale(m, 2.0f, 0.5f, 4.0f);
    mat4 inv;
    // Stops here on failure, since a refused inversion leaves inv unwritten and the product would
    // mean nothing.
    ASSERT_EQ(MatrixInvert(inv, m), 1);
    mat4 product;
    MatrixMultiply(product, m, inv);
    const mat4 id = Identity();
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(product.m[i], id.m[i], 1e-5) << i;
    }
}

TEST(MatrixTest, TransposeCopyAndMat3)
{
    const mat4 m = Sample(0.9f);
    mat4 t = m;
    // Transposes in place, so each pair has to be swapped without losing either value; m keeps the
    // original for comparison.
    MatrixTranspose(t, t);
    EXPECT_EQ(t.m[1], m.m[4]);
    EXPECT_EQ(t.m[14], m.m[11]);
    mat4 c;
    MatrixCopy(c, m);
    ExpectSame(c, m);
    float m3[9];
    MatrixToMat3(m3, m);
    // The upper-left 3 x 3 part: elements 3, 7 and 11 of the fourth row and the whole fourth
    // column are left out.
    const int from[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(m3[i], m.m[from[i]]);
    }
}

TEST(MatrixTest, LookAtMovesTheEyeToTheOrigin)
{
    const float eye[3] = {0.0f, 0.0f, 5.0f};
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    mat4 m;
    // No identity is loaded beforehand, unlike for the projections: the view matrix is written
    // outright, not multiplied on.
    MatrixLookAt(m, eye, centre, up);
    const float p[4] = {0.0f, 0.0f, 5.0f, 1.0f};
    float q[4];
    Apply(m, p, q);
    EXPECT_NEAR(q[0], 0.0f, 1e-6);
    EXPECT_NEAR(q[1], 0.0f, 1e-6);
    EXPECT_NEAR(q[2], 0.0f, 1e-6);
    // The forward direction goes to -z.
    EXPECT_FLOAT_EQ(m.m[10], 1.0f);
}

TEST(VectorTest, NormalizeOfZero)
{
    float zero[3] = {0.0f, 0.0f, 0.0f};
    VectorNormalize(zero);
    EXPECT_EQ(zero[0], 0.0f);
    EXPECT_EQ(zero[1], 0.0f);
    EXPECT_EQ(zero[2], 0.0f);

    // The method does not share the array function's handling of zero: x ends up not finite, so a
    // caller that may hold a zero vector has to check its length first.
    vec3 v(0.0f, 0.0f, 0.0f);
    v.normalize();
    EXPECT_FALSE(std::isfinite(v.x));

    float a[3] = {3.0f, 0.0f, 4.0f};
    EXPECT_FLOAT_EQ(VectorLength(a), 5.0f);
    VectorNormalize(a);
    EXPECT_FLOAT_EQ(a[2], 0.8f);
}

TEST(VectorTest, CrossSubtractAndVec)
{
    const float x[3] = {1, 0, 0};
    const float y[3] = {0, 1, 0};
    float z[3];
    // The output comes first; x cross y is +z, and swapped operands would give -1.
    VectorCross(z, x, y);
    EXPECT_EQ(z[2], 1.0f);
    float d[3];
    VectorSubtract(d, x, y);
    EXPECT_EQ(d[1], -1.0f);

    EXPECT_TRUE(vec3(1, 2, 3) == vec3(1, 2, 3));
    EXPECT_FALSE(vec3(1, 2, 3) == vec3(1, 2, 4));
    // NaN is unequal even to itself, so a vector holding one never equals its own copy.
    EXPECT_FALSE(vec3(NAN, 0, 0) == vec3(NAN, 0, 0));
    EXPECT_TRUE(vec3(1, 2, 3) + vec3(1, 1, 1) == vec3(2, 3, 4));
    EXPECT_TRUE(vec3(1, 2, 3) - vec3(1, 1, 1) == vec3(0, 1, 2));
    vec2 p(3, 4);
    EXPECT_FLOAT_EQ(p.length(), 5.0f);
    EXPECT_FLOAT_EQ(p.scaled(2).y, 8.0f);
    p.normalize();
    EXPECT_FLOAT_EQ(p.x, 0.6f);
}

TEST(VectorTest, NextPowerOfTwo)
{
    // Each row is input and expected result: powers of two stay as they are, others round up, and
    // 0 stays 0. The last row is the largest power of two that 32 bits can hold.
    const unsigned rows[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {1000, 1024}, {1025, 2048}, {0x80000000u, 0x80000000u}};
    for (const auto& row : rows) {
        EXPECT_EQ(NextPowerOfTwo(row[0]), row[1]) << row[0];
    }
}
