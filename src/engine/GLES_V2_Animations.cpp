/*
 * Starts animations on a window's views and reads or writes the views' transforms, taking the wall
 * lock around each window call. A started animation carries a heap record with the caller's end
 * function, which is freed exactly once: here when the start is refused, by the end callback, or
 * by the release function.
 */
#include "engine/GLES_V2_Animations.h"

#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "render/window/Animation.h"
#include "render/window/ParametricManagerV2.h"

#include <cstdio>

namespace {

struct AnimationEndRecord {
    GLES_V2_AnimationEnd end;
    void* user;
    GLES_V2_Context* context;
};

// Call with the wall lock held; it takes none itself.
vec3 ReadTransform(ParametricManagerV2* wm, int kind, bool second, int view)
{
    switch (kind) {
    case VX_ANI_TYPE_POSITION: return wm->GetPosition(second, view);
    case VX_ANI_TYPE_SCALE: return wm->GetScale(second, view);
    case VX_ANI_TYPE_ROTATE: return wm->GetRotate(second, view);
    default: return vec3(0, 0, 0);
    }
}

}  // namespace

uint32_t GLES_V2_StartAnimation(GLES_V2_Context* context, float x, float y, float z, int steps, int duration,
                                int loop, int type, int secondSet, int view, int inertia, GLES_V2_AnimationEnd end,
                                void* endUser, int window)
{
    ParametricManagerV2* wm = GLES_V2_WindowOf(context, window);
    if (!wm) {
        return 0;
    }
    // Declared outside the block so that the lock is released before the print.
    uint32_t handle;
    {
        WallLock lock(context);
        auto* record = new AnimationEndRecord{end, endUser, context};
        handle = wm->StartAnimation(wm, x, y, z, steps, duration, loop, type, secondSet != 0, view, inertia != 0,
                                    &GLES_V2_OnAnimationEnd, record);
        // With a nonzero handle the record is no longer touched here, as the animation's end may
        // already have freed it.
        if (handle == 0) {
            delete record;  // refused: the manager never took it
        }
    }
    std::printf("GLES_V2_StartAnimation: %x scrnindex:%d index:%d\n", handle, window, view);
    return handle;
}

void GLES_V2_OnAnimationEnd(ParametricManagerV2* manager, Animation* animation)
{
    auto* record = static_cast<AnimationEndRecord*>(animation->user);
    // Detached before the end function runs, so a later release of this animation cannot free the
    // record again.
    animation->user = nullptr;
    if (!record) {
        return;
    }
    // The end function is optional; the record is freed either way.
    if (record->end) {
        record->end(record->context, record->user, manager ? manager->GetIndex() : animation->window);
    }
    delete record;
}

void GLES_V2_ReleaseAnimationEnd(void* endRecord)
{
    delete static_cast<AnimationEndRecord*>(endRecord);
}

void GLES_V2_GetObjectPosition(GLES_V2_Context* context, float* x, float* y, float* z, int kind, int targetSet,
                               int window, int view)
{
    std::printf("GLES_V2_GetObjectPosition index=%d;scrnindex=%d", window, view);
    vec3 v(0, 0, 0);
    // View comes before window here, the reverse of this function's own order; both are ints, so
    // the compiler would not notice a swap.
    GLES_V2_GetTransform(context, &v, kind, targetSet, view, window);
    *x = v.x;
    *y = v.y;
    *z = v.z;
}

void GLES_V2_GetTransform(GLES_V2_Context* context, vec3* out, int kind, int targetSet, int view, int window)
{
    *out = vec3(0, 0, 0);
    // Without a window the zeroes written above remain as the result.
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, window)) {
        WallLock lock(context);
        *out = ReadTransform(wm, kind, targetSet != 0, view);
    }
}

void GLES_V2_SetObjectPosition(GLES_V2_Context* context, float x, float y, float z, int kind, int targetSet,
                               int view, int window)
{
    ParametricManagerV2* wm = GLES_V2_WindowOf(context, window);
    if (!wm) {
        return;
    }
    {
        WallLock lock(context);
        const vec3 v(x, y, z);
        switch (kind) {
        case VX_ANI_TYPE_POSITION: wm->SetPosition(v, targetSet != 0, view); break;
        case VX_ANI_TYPE_SCALE: wm->SetScale(v, targetSet != 0, view); break;
        case VX_ANI_TYPE_ROTATE: wm->SetRotate(v, targetSet != 0, view); break;
        // Leaves the whole function, not just the switch: the lock is released and no redraw is
        // requested, since nothing changed.
        default: return;
        }
    }
    GLES_V2_RequestDraw(context, window);
}
