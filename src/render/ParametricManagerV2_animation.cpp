// Animations of a window: start, the per-tick step, the stops.
#include "render/ParametricManagerV2.h"

#include <cstdio>

namespace {

// An unknown type reads as zero here and is ignored by ApplyValue, so such an animation runs its
// steps without moving anything.
vec3 ReadValue(ISurface* target, int type, bool second, int view)
{
    switch (type) {
    case VX_ANI_TYPE_POSITION:
        return target->GetPosition(second, view);
    case VX_ANI_TYPE_SCALE:
        return target->GetScale(second, view);
    case VX_ANI_TYPE_ROTATE:
        return target->GetRotate(second, view);
    default:
        return vec3(0, 0, 0);
    }
}

void ApplyValue(const Animation& a, const vec3& v)
{
    switch (a.type) {
    case VX_ANI_TYPE_POSITION:
        a.target->SetPosition(v, a.secondSet != 0, a.view);
        break;
    case VX_ANI_TYPE_SCALE:
        a.target->SetScale(v, a.secondSet != 0, a.view);
        break;
    case VX_ANI_TYPE_ROTATE:
        a.target->SetRotate(v, a.secondSet != 0, a.view);
        break;
    default:
        break;
    }
}

}  // namespace

// Returns the id for StopAnimation, or 0 when refused; after a refusal the callback does not run
// and user is not released. The record keeps a bare pointer to target, which must live until the
// animation ends or is stopped.
uint32_t ParametricManagerV2::StartAnimation(ISurface* target, float x, float y, float z, int steps, int duration,
                                             int loop, int type, bool second, int view, bool inertia,
                                             AnimationEndCallback callback, void* user)
{
    if (!target || closing_.load()) {
        return 0;
    }
    // Refused while this window's own mode transition runs. The shared renderer's morph
    // flag holds whichever window was drawn last, so asking it would refuse this
    // window's animations during another window's transition and let them through
    // during its own.
    if (TransitionActive()) {
        std::printf("ParametricManagerV2::StartAnimation  ce\n");
        return 0;
    }
    std::printf("ParametricManagerV2::StartAnimation  _current_mode=%d\n", _current_mode.load());
    // Set before the record enters the list; otherwise the ticking thread could finish it and
    // clear the flag before it was set.
    target->SetAnimating(view, true);
    auto* a = new Animation;
    if (type == VX_ANI_TYPE_ROTATE) {
        std::printf("ParametricManagerV2::StartAnimation  VX_ANI_TYPE_ROTATE scrIndex=%d\n", view);
    }
    a->start = a->current = ReadValue(target, type, second, view);
    a->value = vec3(x, y, z);
    a->loop = loop;
    a->secondSet = second ? 1 : 0;
    a->target = target;
    a->type = type;
    a->steps = steps;
    a->stepCount = 0;
    a->duration = duration;
    a->view = view;
    a->callback = callback;
    a->inertia = inertia;
    a->user = user;
    a->window = index_.load();
    // Computed last, since it is derived from the fields filled in above.
    a->delta = AnimationDelta(*a);
    // From the insert on, another thread may step or delete the record. The id is therefore set
    // first and read for the return while the lock is still held.
    std::lock_guard<std::mutex> lock(mutex_);
    a->id = animationIds_.Add(a);
    animations_.insert(-1, a);
    wake_.notify_all();
    return a->id;
}

uint32_t ParametricManagerV2::StartSurfaceAnimation(ISurface* target, vec3 value, int steps, int duration, bool loop,
                                                    int type, bool second, int view, bool inertia)
{
    return StartAnimation(target, value.x, value.y, value.z, steps, duration, loop ? 1 : 0, type, second, view,
                          inertia, nullptr, nullptr);
}

// Expects the lock held and returns with it held, but gives it up while callbacks run, so the list
// may have changed by then.
void ParametricManagerV2::StepAnimations(std::unique_lock<std::mutex>& lock)
{
    // Finished records leave the list and the id table here, under the lock, so that no
    // stop from another thread can reach them while their callbacks run unlocked.
    std::vector<Animation*> finished;
    const int n = animations_.count();
    // Runs backward so that removing an entry does not shift those still to be visited.
    for (int i = n - 1; i >= 0; --i) {
        auto* node = animations_.at(i);
        Animation* a = node->value;
        if (!a) {
            continue;
        }
        a->current = AnimationStepValue(*a);
        ApplyValue(*a, a->current);
        ++a->stepCount;
        // With 33 steps, the 33rd tick writes the exact end value over the computed one, so no
        // rounding error stays. A looping record does not end here; it needs a stop.
        if (!a->loop && a->stepCount >= a->steps) {
            a->current = a->value;
            ApplyValue(*a, a->value);
            animations_.removeAt(i);
            animationIds_.Remove(a->id);
            finished.push_back(a);
        }
    }
    if (finished.empty()) {
        return;
    }
    // Callbacks may start or stop animations, and those calls take this same mutex.
    lock.unlock();
    for (Animation* a : finished) {
        if (a->callback) {
            // Runs before the delete because the callback is given the record, and user with it.
            a->callback(this, a);
        }
        a->target->SetAnimating(a->view, false);
        delete a;
    }
    lock.lock();
}

// The caller holds mutex_. The predicate and userRelease_ run under it, so neither may call back
// into methods that lock it. Surfaces keep the value of their last tick.
void ParametricManagerV2::RemoveAnimationsLocked(const std::function<bool(const Animation*)>& pred)
{
    for (int i = animations_.count() - 1; i >= 0; --i) {
        Animation* a = animations_.at(i)->value;
        if (!a || !pred(a)) {
            continue;
        }
        a->target->SetAnimating(a->view, false);
        animations_.removeAt(i);
        FreeStoppedAnimation(a);
    }
}

// A stopped animation does not run its callback, so user is released here instead.
void ParametricManagerV2::FreeStoppedAnimation(Animation* a)
{
    animationIds_.Remove(a->id);
    if (userRelease_ && a->user) {
        userRelease_(a->user);
    }
    delete a;
}

void ParametricManagerV2::StopAnimation(uint32_t id)
{
    // 0 is what a refused start returns; an id that has already ended simply matches nothing.
    if (id == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    RemoveAnimationsLocked([id](const Animation* a) { return a->id == id; });
}

void ParametricManagerV2::StopAllAnimations()
{
    std::lock_guard<std::mutex> lock(mutex_);
    RemoveAnimationsLocked([](const Animation*) { return true; });
}

// Compares the view number alone, so animations of different targets stop together if they share
// it.
void ParametricManagerV2::StopViewAnimations(int view)
{
    std::lock_guard<std::mutex> lock(mutex_);
    RemoveAnimationsLocked([view](const Animation* a) { return a->view == view; });
}

int ParametricManagerV2::AnimationCount()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return animations_.count();
}
