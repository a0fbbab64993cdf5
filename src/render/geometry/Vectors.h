#pragma once
// Small float vectors of the renderer. Plain values: no allocation, no locking; the
// surfaces use them on the render thread.
//
// The free Vector* functions work on arrays of three floats (the layout of vec3).

struct vec2 {
    float x, y;

    vec2() = default;  // leaves x and y unset: every caller assigns both before reading
    vec2(float ax, float ay) : x(ax), y(ay) {}

    float length() const;
    vec2 scaled(float k) const { return vec2(k * x, k * y); }
    // Divides by the length; a zero vector gives non-finite components (callers never
    // normalise one).
    void normalize();
};

struct vec3 {
    float x, y, z;

    vec3() = default;  // leaves the components unset, as vec2
    vec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    // Exact comparison: a NaN component makes the vectors unequal.
    bool operator==(const vec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const vec3& o) const { return !(*this == o); }
    vec3 operator+(const vec3& o) const { return vec3(x + o.x, y + o.y, z + o.z); }
    vec3 operator-(const vec3& o) const { return vec3(x - o.x, y - o.y, z - o.z); }
    // No zero-length test: (0, 0, 0) yields non-finite components.
    void normalize();
};

void VectorSubtract(float out[3], const float a[3], const float b[3]);
void VectorCross(float out[3], const float a[3], const float b[3]);
float VectorLength(const float a[3]);
// Leaves a zero vector unchanged.
void VectorNormalize(float a[3]);

// Smallest power of two >= n in 32-bit arithmetic; 0 gives 0.
unsigned NextPowerOfTwo(unsigned n);
