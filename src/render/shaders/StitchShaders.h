#pragma once
// GLSL ES 1.00 programs of the two-lens path. The panorama stitch draws a mesh that
// covers its whole framebuffer and works from the fragment position alone: each
// fragment is a (longitude, latitude) of the equirectangular panorama, looked up in
// lens 0 (front) or lens 1 (back) of a picture that carries both circles side by side,
// blended across the two seams. The hemisphere blend draws a distortion-following
// hemisphere mesh once per lens and samples that lens's circle directly.
//
// Both fragment programs use highp only where GL_FRAGMENT_PRECISION_HIGH says it
// exists. Divisions by values that come from outside (picture size, blend width,
// rim height) are guarded in the programs too, so a zero never turns into inf/NaN.

extern const char* const kStitchVertexShader;
extern const char* const kStitchFragmentShader;
extern const char* const kHemisphereBlendVertexShader;
extern const char* const kHemisphereBlendFragmentShader;

// Number of distortion samples the stitch program declares (one per degree 0..114).
constexpr int kStitchDistortionSamples = 115;
