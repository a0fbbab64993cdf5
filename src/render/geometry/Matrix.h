#pragma once
// The 4x4 float matrix of the renderer and the transforms that build model-view and
// projection matrices for the shaders.
//
// Storage is column-major, exactly as glUniformMatrix4fv(count 1, transpose GL_FALSE)
// takes it: row r, column c is m[4c + r]. Every operation post-multiplies like the
// fixed-function transforms (M := M * X in column-vector terms), except that
// MatrixRotate turns by minus the given angle: MatrixRotate(M, 90, 0, 0, 1) maps the
// direction (1, 0, 0) to (0, -1, 0). The surfaces' rotate triples rely on that sense.
//
// The output comes first; nothing allocates; any output may alias an input.

struct mat4 {
    float m[16];
};

// The float pi used by all angle conversions of the renderer.
constexpr float kRenderPi = 3.1415927f;

void MatrixLoadIdentity(mat4& m);
// r[4i + j] := sum_k a[4i + k] * b[4k + j]; in column-vector terms r = b * a.
void MatrixMultiply(mat4& r, const mat4& a, const mat4& b);
void MatrixScale(mat4& m, float sx, float sy, float sz);
void MatrixTranslate(mat4& m, float tx, float ty, float tz);
// A zero axis leaves m unchanged; the axis need not be normalised.
void MatrixRotate(mat4& m, float angleDegrees, float x, float y, float z);
// Refuses (leaves m unchanged) when near <= 0, far <= 0, or right <= left, top <= bottom,
// far <= near.
void MatrixFrustum(mat4& m, float left, float right, float bottom, float top, float nearZ, float farZ);
void MatrixPerspective(mat4& m, float fovyDegrees, float aspect, float nearZ, float farZ);
// Refuses only equal planes; negative near and far are accepted.
void MatrixOrtho(mat4& m, float left, float right, float bottom, float top, float nearZ, float farZ);
void MatrixLookAt(mat4& m, const float eye[3], const float centre[3], const float up[3]);
// Returns 1 with the inverse in out, or 0 with out untouched when m is singular.
int MatrixInvert(mat4& out, const mat4& m);
void MatrixTranspose(mat4& out, const mat4& m);
void MatrixCopy(mat4& out, const mat4& m);
// The upper-left 3x3, column by column.
void MatrixToMat3(float out[9], const mat4& m);
