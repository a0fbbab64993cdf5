#pragma once
// Pictures and a CPU camera for the render tests. Pictures are RGBA, row 0 at the top
// (the order the surfaces upload them in).
#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

// R = x * 255 / (width - 1), G = y * 255 / (height - 1) (y from the top), B = 0, A = 255.
std::vector<uint8_t> RampPicture(int width, int height);
// Every pixel the same.
std::vector<uint8_t> SolidPicture(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
// Left half (x < width / 2) one colour, right half another.
std::vector<uint8_t> TwoColourPicture(int width, int height, const uint8_t left[4], const uint8_t right[4]);
// A texture of its own (linear, clamped), owned by the caller.
GLuint MakeTexture(int width, int height, const std::vector<uint8_t>& rgba);

// The renderer's camera, computed independently in double precision: a 60 degree
// vertical field of view, the given aspect, the eye at the origin looking down -z after
// the model is moved by (0, 0, cameraDistance) + translate. Maps a model point to window
// pixels (GL orientation, y up) of a viewport of width x height.
struct CpuCamera {
    double aspect;
    double cameraDistance;
    double tx = 0, ty = 0, tz = 0;
    double sx = 1, sy = 1, sz = 1;
    int width;
    int height;

    // False when the point is behind the eye.
    bool Project(double x, double y, double z, double& px, double& py) const;
};
