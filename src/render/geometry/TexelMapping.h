#pragma once
// Whether a flat picture lands one texel on one pixel, so that sampling it without
// filtering gives the very pixels that bilinear filtering gives, for less work.
// Pure function of its arguments; any thread.
#include "render/geometry/Matrix.h"

// The quad is the flat mesh: model positions (x * xScale, y, z) for x, y in -1..1, with
// texture coordinate s rising with x and t falling with y, drawn by projection x
// modelView (as the shaders apply them) into a viewport of viewportW x viewportH pixels.
// True when that quad is orthographic (w stays 1), axis-aligned and covers the viewport
// edge to edge within a thousandth of a pixel, and the texture has the viewport's size:
// then every pixel centre falls on a texel centre. False for any other case, including
// an empty viewport or texture size.
bool TexelsMeetPixels(const mat4& projection, const mat4& modelView, float xScale, float z, int viewportW,
                      int viewportH, int textureW, int textureH);
