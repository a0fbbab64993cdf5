#pragma once
// GLSL ES 1.00 sources of the flat picture, page-turn, ripple and outline surfaces.
// Every vertex program takes "vPosition" and "aTexCoor" and the "projection" and
// "modelView" matrices, so ParametricSurface::LoadProgram finds its names in all of them.

// projection * modelView * vPosition, aTexCoor passed through as vTextureCoord.
extern const char* const kPlainVertexShader;
// The picture at vTextureCoord from "sTexture".
extern const char* const kPlainFragmentShader;
// Digital zoom and pan: t -> (t - 0.5) * aZoom + 0.5 + (aLeftOffset, aTopOffset).
extern const char* const kNormalPlayVertexShader;
// Page turn about the vertical axis by vYAngle (and the horizontal by vXAngle), degrees;
// vDirect 1 turns the other way.
extern const char* const kRotatePageVertexShader;
// Ripple over the picture, driven by u_time and resolution.
extern const char* const kWaterDropFragmentShader;
// Outline colours: the uniform vColor, or a fixed colour.
extern const char* const kUniformColourFragmentShader;
extern const char* const kSelectionColourFragmentShader;
extern const char* const kRedFragmentShader;
