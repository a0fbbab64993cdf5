#pragma once
// The engine's animation operations on a window's views: start and read or write a
// view's transforms. Main thread, except that an end function may call them from a
// window's animation thread (they take the wall lock themselves). A null context or a
// window outside 0..63 makes each return without effect (0 for a handle).
#include "render/geometry/Vectors.h"

#include <cstdint>

struct GLES_V2_Context;
struct Animation;
class ParametricManagerV2;

// Called on the window's animation thread, with no lock held, when an animation that
// was started with it reaches its end (a stopped animation calls nothing). unused is
// the wall context.
using GLES_V2_AnimationEnd = void (*)(void* unused, void* user, int window);

// The animation's id (what the page holds as "phandle"), or 0 when the window refuses
// it (a mode transition is running) or does not exist.
uint32_t GLES_V2_StartAnimation(GLES_V2_Context* context, float x, float y, float z, int steps, int duration,
                                int loop, int type, int secondSet, int view, int inertia, GLES_V2_AnimationEnd end,
                                void* endUser, int window);

// The end callback and the release the engine installs on every window manager: the
// first calls the animation's end function and frees its record; the second frees the
// record of an animation that ended without its callback.
void GLES_V2_OnAnimationEnd(ParametricManagerV2* manager, Animation* animation);
void GLES_V2_ReleaseAnimationEnd(void* endRecord);

// kind 0 translate, 1 scale, 2 rotation; any other kind reads (0, 0, 0) and writes
// nothing. targetSet selects the second transform set.
void GLES_V2_GetObjectPosition(GLES_V2_Context* context, float* x, float* y, float* z, int kind, int targetSet,
                               int window, int view);
void GLES_V2_GetTransform(GLES_V2_Context* context, vec3* out, int kind, int targetSet, int view, int window);
// Writes the value, then asks for the window's redraw.
void GLES_V2_SetObjectPosition(GLES_V2_Context* context, float x, float y, float z, int kind, int targetSet,
                               int view, int window);
