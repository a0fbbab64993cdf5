#pragma once
// GLSL ES 1.00 source of the motion-detection difference pass. It pairs with the plain
// vertex program (FlatShaders.h), whose names ParametricSurface::LoadProgram looks up.

// Per 0.02 x 0.02 block of the picture, sampled at the block's corner: white when the
// BT.601 luma of "sTexture" differs from that of "sPrevTexture" by more than 0.07,
// else black. "blocksize" is declared and not read.
extern const char* const kMotionDifferenceFragmentShader;
