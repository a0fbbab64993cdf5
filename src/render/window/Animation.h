#pragma once
// One running animation of a window: a timed change of one view's translate, scale or
// rotation, advanced one step per tick of the window manager's animation thread.
//
// Ownership: the manager's animation list owns the record from StartAnimation until its
// last step or a stop; the record is never handed out by address: the page and the
// engine know it by its 32-bit id (ParametricManagerV2::StartAnimation). The end
// callback receives the record while it is already out of the list and out of the id
// table, so no stop can free it under the callback; it is freed after the callback
// returns.
#include "render/geometry/Vectors.h"

#include <cstdint>

class ISurface;
class ParametricManagerV2;
struct Animation;

enum AnimationType {
    VX_ANI_TYPE_POSITION = 0,
    VX_ANI_TYPE_SCALE = 1,
    VX_ANI_TYPE_ROTATE = 2,
};

// Called on the animation thread with the manager lock released.
using AnimationEndCallback = void (*)(ParametricManagerV2* manager, Animation* animation);
// Frees the user value of an animation that is freed without its end callback (a stop,
// or the manager's destruction). Called with the manager lock held: it must not call the
// manager.
using AnimationUserRelease = void (*)(void* user);

struct Animation {
    ISurface* target = nullptr;  // not owned; the manager itself or a surface of the window
    vec3 start{0, 0, 0};
    vec3 current{0, 0, 0};
    vec3 delta{0, 0, 0};
    int steps = 0;
    int stepCount = 0;
    vec3 value{0, 0, 0};  // target value, or the per-step change of a loop
    int loop = 0;
    int secondSet = 0;
    int type = 0;
    int duration = 0;  // stored only: the pace is one step per tick
    int view = 0;
    bool inertia = false;  // quarter-sine easing
    AnimationEndCallback callback = nullptr;
    void* user = nullptr;
    int window = 0;
    uint32_t id = 0;  // what the page holds
};

// The value an animation applies at a tick, before the step count advances (so
// stepCount is the number of ticks already run). With inertia: start + sin(stepCount *
// 90 / steps degrees) * (value - start); without: current + delta. A step count of 0 or
// less never divides: the caller ends such an animation at its first tick.
vec3 AnimationStepValue(const Animation& a);
// The per-step change set at the start: the target value for a loop, else
// (value - start) / steps; zero when steps <= 0.
vec3 AnimationDelta(const Animation& a);
