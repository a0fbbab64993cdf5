#pragma once
// The checks that lens calibration passes where it enters the two-lens path. Values
// come from a device's side data, so any of them may be NaN, infinite or zero; a value
// that fails is refused by the setter (the surface keeps what it had) rather than
// reaching a shader uniform or a vertex buffer.

// Upper bound of a distortion table's point count; a lens table has one point per few
// degrees of a field below 200 degrees, so anything longer is not a lens table.
constexpr int kMaxDistortionPoints = 256;

// Centre, radius and rotations of one lens: all finite and a radius above 0.
bool LensValuesUsable(float centreX, float centreY, float radius, float rx, float ry, float rz);

// (x, y) pairs: a pointer, 2..kMaxDistortionPoints points, all finite, and a finite
// half height above 0.
bool DistortionTableUsable(const float* points, int count, float halfHeight);

// A picture width / height: finite and above 0.
bool AspectUsable(float aspect);
