/*
 * Works out an animation's per-step change and its value at one tick, leaving the record itself
 * unchanged.
 */
#include "render/window/Animation.h"

#include "render/geometry/Matrix.h"

#include <cmath>

vec3 AnimationDelta(const Animation& a)
{
    if (a.loop) {
        return a.value;
    }
    if (a.steps <= 0) {
        return vec3(0, 0, 0);
    }
    const float n = static_cast<float>(a.steps);
    const vec3 span = a.value - a.start;
    return vec3(span.x / n, span.y / n, span.z / n);
}

vec3 AnimationStepValue(const Animation& a)
{
    if (!a.inertia || a.steps <= 0) {
        return a.current + a.delta;
    }
    // Recomputed from start each tick, so rounding does not add up: with steps = 10, stepCount = 5
    // gives sin 45 degrees, about 0.71 of the span.
    const float s = std::sin(static_cast<float>(a.stepCount) * (kRenderPi / 180.0f) *
                             (90.0f / static_cast<float>(a.steps)));
    const vec3 span = a.value - a.start;
    return vec3(a.start.x + s * span.x, a.start.y + s * span.y, a.start.z + s * span.z);
}
