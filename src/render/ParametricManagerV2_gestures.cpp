// Mouse gestures of a window: the press picks a view, a drag turns, pans or zooms it,
// the release flings it on as an eased animation, the wheel zooms.
#include "render/DragSampler.h"
#include "render/ParametricManagerV2.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The hit tests divide by w / 2 and w / 3 in whole numbers. At 3 pixels both are 1; at 2 pixels w
// / 3 would be 0.
constexpr int kMinViewportPixels = 3;

// Release animations: steps (40 ms ticks) and the nominal duration handed along.
constexpr int kFlingSteps = 100, kFlingDuration = 500;
constexpr int kSpinSteps = 75, kSpinDuration = 150;
constexpr int kSnapSteps = 33, kSnapDuration = 100;

// The lower bound is tested last, so it wins when the bounds cross: with a range of 0 to -5, the
// result is 0.
float Clamp(float v, float lo, float hi)
{
    if (v > hi) {
        v = hi;
    }
    if (v < lo) {
        v = lo;
    }
    return v;
}

int ClampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Modes whose views are picked and turned one by one. SCRN_UPDOWN is handled apart because its
// views scroll, and SCRN_DUAL because its two views turn together.
bool IsMultiView(int mode)
{
    return mode == SCRN_QUAD || mode == SCRN_PANORAMA_DUAL || mode == SCRN_ONE_FIVE || mode == SCRN_PANORAMA_THREE;
}

vec3 Uniform(float v)
{
    return vec3(v, v, v);
}

}  // namespace

int32_t ParametricManagerV2::NowMs()
{
    return clock_ ? clock_->TickMs() : GetTickMs();
}

bool ParametricManagerV2::ViewportTooSmall() const
{
    return viewportWidth_.load() < kMinViewportPixels || viewportHeight_.load() < kMinViewportPixels;
}

// Starts a one-shot animation on the window itself with the inertia flag set. The returned id is
// dropped, so a start refused during a mode transition passes silently and the view stays where
// the drag left it.
void ParametricManagerV2::Ease(int type, bool second, int view, const vec3& to, int steps, int duration)
{
    StartAnimation(this, to.x, to.y, to.z, steps, duration, 0, type, second, view, true, nullptr, nullptr);
}

// Maps a window point, y downward, to the view under it. Modes without separately picked views
// give 0. -1 means that no view was hit: the overview area, a dividing line in the split layouts,
// or a viewport too small to divide.
int ParametricManagerV2::GetViewIndexAt(int x, int y, int mode)
{
    if (mode != SCRN_UPDOWN && !IsMultiView(mode)) {
        return 0;
    }
    if (ViewportTooSmall()) {
        return -1;
    }
    const int w = viewportWidth_.load();
    const int h = viewportHeight_.load();
    switch (mode) {
    case SCRN_UPDOWN:
        return y > h / 2 ? 1 : 0;
    case SCRN_QUAD: {
        // Columns and rows of half the window; on an odd size the last pixel column or
        // row would count as a third one.
        const int column = ClampInt(x / (w / 2), 0, 1);
        const int row = ClampInt(y / (h / 2), 0, 1);
        // Views count from the bottom row up. In an 800 by 600 window the point (500, 100) is in
        // column 1, row 0, giving 1 + 1 * 2 = 3, while the bottom left is view 0.
        return column + (1 - row) * 2;
    }
    case SCRN_PANORAMA_DUAL:
        // The two views fill the upper two thirds, and the strip below is the overview. The
        // comparisons are strict, so x equal to w / 2 belongs to neither view.
        if (y > 0 && y < 2 * h / 3) {
            if (x > 0 && x < w / 2) {
                return 0;
            }
            if (x > w / 2 && x < w) {
                return 1;
            }
        }
        return -1;
    case SCRN_ONE_FIVE:
        // Views 0 and 1 are stacked at the right, and views 2 to 4 fill the bottom third. In a 900
        // by 600 window (700, 100) gives 0, and (450, 500) gives 450 / 300 + 2 = 3. The large
        // upper left area is the overview.
        if (x > 2 * w / 3 && x < w && y > 0 && y < h / 3) {
            return 0;
        }
        if (x > 2 * w / 3 && x < w && y > h / 3 && y < 2 * h / 3) {
            return 1;
        }
        if (y > 2 * h / 3) {
            return ClampInt(x / (w / 3), 0, 2) + 2;
        }
        return -1;
    case SCRN_PANORAMA_THREE:
        // Here the whole bottom third is one view, the panorama strip, numbered 2.
        if (x > (w / 3) * 2 && y < h / 3) {
            return 0;
        }
        if (x > (w / 3) * 2 && y > h / 3 && y < (h / 3) * 2) {
            return 1;
        }
        if (y > (h / 3) * 2) {
            return 2;
        }
        return -1;
    default:
        return 0;
    }
}

// The caller holds mutex_, which guards the circles, and has checked that the viewport is not too
// small. Where circles overlap, the lower index wins.
int ParametricManagerV2::PickCircleLocked(int x, int y) const
{
    const float halfW = viewportWidth_.load() * 0.5f;
    const float halfH = viewportHeight_.load() * 0.5f;
    // The centres are kept as the outlines are drawn, y upward from the window's middle,
    // so the pointer is measured the same way.
    const float px = (x - halfW) / halfH;
    // Both axes are divided by half the height, so a circle stays round in a wide window. At 800
    // by 600 the point (700, 300) becomes (1, 0).
    const float py = (halfH - y) / halfH;
    for (int c = 0; c < circleCount_ && c < 2; ++c) {
        const float dx = px - circleCentre_[c].x;
        const float dy = py - circleCentre_[c].y;
        if (std::sqrt(dx * dx + dy * dy) < circleRadius_[c]) {
            return c;
        }
    }
    return -1;
}

// Refills dragLimits_ from the current scale, so it must run after a scale change and before the
// limits are read. The A pair bounds the x shift or the y rotation, the B pair the y shift or the
// x rotation. Modes and cases not handled here leave the previous limits standing.
void ParametricManagerV2::UpdateDragLimits(int mode, int installMode, int view)
{
    const bool dual = IsDualLens();
    const float fov = fieldOfView_.load();
    float* lim = dragLimits_;
    if (mode == SCRN_NORMAL) {
        const vec3 s = GetScale(false, view);
        // At scale 1 there is no room to pan; at scale 3 the picture may shift by 2 either way.
        lim[kAPlus] = s.x - 1.0f;
        lim[kAMinus] = -lim[kAPlus];
        lim[kBPlus] = s.y - 1.0f;
        lim[kBMinus] = -lim[kBPlus];
        return;
    }
    // With two lenses the views turn without limits, so there is nothing to compute.
    if (dual) {
        return;
    }
    if (mode == SCRN_HEMISPHERE || mode == SCRN_SINGLE) {
        const vec3 s = GetScale(false, 0);
        // Both are divisors below.
        if (s.x <= 0.0f || s.y <= 0.0f) {
            return;
        }
        if (installMode == 0) {
            // A closer zoom sees a narrower angle and may tilt further: with a field of view of
            // 180, scale 1 gives 90 - 90 = 0 and scale 2 gives 90 - 45 = 45 degrees.
            lim[kBPlus] = 90.0f - (fov / s.y) / 2.0f;
            lim[kBMinus] = 0.0f;
        } else if (installMode == 1 || installMode == 2) {
            // Scale 1 allows 60 - 30 = 30 degrees sideways and 30 - 30 = 0 up or down; scale 2
            // allows 45 and 15.
            lim[kAPlus] = 60.0f - (60.0f / s.y) / 2.0f;
            lim[kAMinus] = -lim[kAPlus];
            lim[kBPlus] = 30.0f - (60.0f / s.x) / 2.0f;
            lim[kBMinus] = -lim[kBPlus];
        }
    } else if (IsMultiView(mode)) {
        const vec3 s = GetScale(false, view);
        // Each 0.01 of scale takes 8 degrees off the angle and so adds 4 to the limit. With a
        // field of view of 180, scale 1.02 gives 90 - 164 / 2 = 8 degrees.
        lim[kBPlus] = 90.0f - (fov - (s.y - 1.0f) * 100.0f * 8.0f) / 2.0f;
        lim[kBMinus] = 0.0f;
    } else if (mode == SCRN_DUAL) {
        const vec3 s = GetScale(false, 0);
        if (s.y <= 0.0f) {
            return;
        }
        lim[kBPlus] = 90.0f - (fov / s.y) / 2.0f;
        lim[kBMinus] = 0.0f;
    }
}

// Records where and when the press began and halts animations that would work against the drag.
// pressX_ and pressY_ stay fixed until the release, while lastX_ and lastY_ follow the pointer.
void ParametricManagerV2::MouseDown(int x, int y)
{
    pressView_ = -1;
    if (ViewportTooSmall()) {
        // A negative pressX_ means no press, so the moves and the release that follow are ignored.
        lastX_ = lastY_ = pressX_ = pressY_ = -1;
        pressTime_ = 0;
        return;
    }
    bool calibrating;
    {
        // The lock ends with this block because the stop methods called further down take the same
        // mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        calibrating = circleCount_ > 0;
        if (calibrating) {
            pickedCircle_ = PickCircleLocked(x, y);
        }
    }
    const int mode = currentMode_.load();
    const bool dual = IsDualLens();
    const int w = viewportWidth_.load();
    const int h = viewportHeight_.load();
    if (calibrating) {
        // The press only picks a circle.
    } else if (mode == SCRN_UPDOWN) {
        pressView_ = GetViewIndexAt(x, y, mode);
        std::printf("SCRN_UPDOWN==mIndex=%d", pressView_);
        StopViewAnimations(pressView_);
        SetSelected(true, pressView_);
    } else if (IsMultiView(mode)) {
        pressView_ = GetViewIndexAt(x, y, mode);
        if (pressView_ < 0) {
            // A press on the overview: this window's own focused view turns toward the
            // point (the shared renderer's choice belongs to whichever window drew last).
            const int focused = GetSelectedView(0);
            if (focused >= 0) {
                StopViewAnimations(focused);
            }
            if (!dual && (mode != SCRN_PANORAMA_THREE || focused == 0)) {
                RequestViewAngle(static_cast<float>(x), static_cast<float>(w), static_cast<float>(y),
                                 static_cast<float>(h), -1, true, false);
            }
        } else {
            // The old fling must end first, or its next tick would overwrite what the drag sets.
            // Selecting the view also decides, in SCRN_PANORAMA_THREE, whether the drag scrolls
            // the strip or turns a view.
            StopViewAnimations(pressView_);
            SetSelected(true, pressView_);
            if (!dual && (mode != SCRN_PANORAMA_THREE || pressView_ == 0 || pressView_ == 1)) {
                RequestViewAngle(0, 0, 0, 0, pressView_, false, false);
            }
        }
    } else {
        // The remaining modes have no view to pick, so the press halts whatever is running in the
        // window.
        StopAllAnimations();
    }
    lastX_ = pressX_ = x;
    lastY_ = pressY_ = y;
    pressTime_ = NowMs();
    // Starts a fresh speed measurement, so the last drag's speed does not carry over into this
    // one.
    DragSampler::Shared().Reset(x, pressTime_);
}

// Works in small steps: each call reads the current value, adds the movement since the last call
// and writes it back. Nothing is eased here; MouseUp does that.
void ParametricManagerV2::MouseMove(int x, int y, int installMode, int view)
{
    if (pressX_ < 0 || ViewportTooSmall()) {
        return;
    }
    // Kept for MouseUp, which turns the last speed into a spin.
    dragSpeed_ = DragSampler::Shared().Move(x, NowMs());
    const float w = static_cast<float>(viewportWidth_.load());
    const float h = static_cast<float>(viewportHeight_.load());
    const float dx = static_cast<float>(x - lastX_);
    const float dy = static_cast<float>(y - lastY_);
    const int mode = currentMode_.load();
    const bool dual = IsDualLens();
    // Points into the member array, so the values read below are those that UpdateDragLimits has
    // just written.
    float* lim = dragLimits_;

    bool calibrating;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calibrating = circleCount_ > 0;
        if (calibrating && pickedCircle_ >= 0 && pickedCircle_ < 2) {
            // Pixels become half heights, the unit of the centres: 30 pixels in a 600 pixel high
            // window move a circle by 0.1. The y sign flips because centres count upward.
            circleCentre_[pickedCircle_].x += dx / (h / 2.0f);
            circleCentre_[pickedCircle_].y -= dy / (h / 2.0f);
        }
    }
    if (calibrating) {
        lastX_ = x;
        lastY_ = y;
        return;
    }

    switch (mode) {
    case SCRN_NORMAL: {
        const vec3 s = GetScale(false, view);
        // At scale 1 there is nothing to pan; the small margin absorbs rounding from repeated zoom
        // steps.
        if (s.x > 1.00001f) {
            UpdateDragLimits(mode, installMode, view);
            vec3 t = GetPosition(false, view);
            // The step shrinks with the zoom and is cut to whole pixels: 10 pixels at scale 4 give
            // trunc(2.5) = 2, then 2 / w.
            t.x += std::trunc(dx / s.x) / w;
            t.y -= std::trunc(dy / s.x) / h;
            t.x = Clamp(t.x, lim[kAMinus], lim[kAPlus]);
            t.y = Clamp(t.y, lim[kBMinus], lim[kBPlus]);
            SetPosition(t, false, view);
        }
        break;
    }
    case SCRN_HEMISPHERE:
    case SCRN_SINGLE: {
        vec3 r = GetRotate(false, 0);
        if (dual) {
            // Dragging across the whole window turns by 90 degrees, so 60 of 600 pixels make 9
            // degrees.
            r.x += (dy / h) * 90.0f;
            r.y += (dx / w) * 90.0f;
        } else if (installMode == 0) {
            UpdateDragLimits(mode, installMode, 0);
            r.x += (dy / h) * 90.0f;
            r.z += (dx / w) * 90.0f;
            if (mode == SCRN_HEMISPHERE) {
                r.x = Clamp(r.x, lim[kBMinus] - 10.0f, lim[kBPlus] + 10.0f);
            }
        } else if (installMode == 1 || installMode == 2) {
            UpdateDragLimits(mode, installMode, 0);
            r.x += (dy / h) * 90.0f;
            r.y += (dx / w) * 90.0f;
            // The drag may pass the limits by 20 degrees sideways and 10 up or down; for these
            // install modes the release eases the view back inside.
            r.y = Clamp(r.y, lim[kAMinus] - 20.0f, lim[kAPlus] + 20.0f);
            r.x = Clamp(r.x, lim[kBMinus] - 10.0f, lim[kBPlus] + 10.0f);
        } else {
            break;
        }
        SetRotate(r, false, 0);
        break;
    }
    case SCRN_CYLINDER:
    case SCRN_CONE: {
        // Sideways travel is measured since the last move but vertical travel since the press, so
        // a zoom begins only after 20 pixels up or down, and a quick sideways move suspends it.
        if (std::abs(x - lastX_) < 20 && std::abs(y - pressY_) > 20) {
            // A vertical drag zooms between the wide view and the close one.
            vec3 s2 = GetScale(true, 0);
            s2.x = Clamp(s2.x + (static_cast<float>(lastY_ - y) * 10.0f) / h, 1.0f, 6.0f);
            vec3 r = GetRotate(false, 0);
            // Tilt and base scale follow the zoom value. At 1 they are 30 degrees and 1.0, at 3
            // they are 18 and 1.2, at 6 they are 0 and 1.5. Two lenses tilt from -30 instead.
            // MouseUp snaps to these same end points, so the two must change together.
            r.x = dual ? (s2.x - 1.0f) * 6.0f - 30.0f : 30.0f - (s2.x - 1.0f) * 6.0f;
            const float k = (s2.x - 1.0f) * 0.1f + 1.0f;
            SetScale(s2, true, 0);
            SetRotate(r, false, 0);
            SetScale(Uniform(k), false, 0);
        }
        vec3 t2 = GetPosition(true, 0);
        // Two-lens pictures scroll the opposite way; MouseUp flips its fling to match.
        t2.x += dual ? -dx / w : dx / w;
        SetPosition(t2, true, 0);
        break;
    }
    case SCRN_UPDOWN: {
        vec3 t2 = GetPosition(true, pressView_);
        t2.x -= (dx * 2.0f) / w;
        SetPosition(t2, true, pressView_);
        break;
    }
    case SCRN_QUAD:
    case SCRN_PANORAMA_DUAL:
    case SCRN_ONE_FIVE:
    case SCRN_PANORAMA_THREE:
        DragMultiView(mode, dx, dy, x, y);
        break;
    case SCRN_DUAL: {
        vec3 r = GetRotate(false, 0);
        if (dual) {
            r.x += (dy / h) * 90.0f;
            r.y += (dx / w) * 90.0f;
        } else {
            UpdateDragLimits(mode, installMode, 0);
            r.x += (dy / h) * 90.0f;
            r.z += (dx / w) * 90.0f;
            r.x = Clamp(r.x, lim[kBMinus] - 10.0f, lim[kBPlus] + 10.0f);
        }
        // Both views get view 0's rotation, which keeps the two halves in step.
        SetRotate(r, false, 0);
        SetRotate(r, false, 1);
        break;
    }
    case SCRN_PANORAMA: {
        vec3 t2 = GetPosition(true, 0);
        t2.x -= dx / w;
        SetPosition(t2, true, 0);
        break;
    }
    case SCRN_NOVIEW:
    case SCRN_SPHERE_STITCH: {
        vec3 r = GetRotate(false, 0);
        r.x += (dy / h) * 90.0f;
        r.y += (dx / w) * 90.0f;
        SetRotate(r, false, 0);
        break;
    }
    default:
        break;
    }
    // Reached from all modes, including those that changed nothing, so the next call measures only
    // its own movement.
    lastX_ = x;
    lastY_ = y;
}

// Serves the modes with separate views, working on the view picked at the press even after the
// pointer has left it.
void ParametricManagerV2::DragMultiView(int mode, float dx, float dy, int x, int y)
{
    const float w = static_cast<float>(viewportWidth_.load());
    const float h = static_cast<float>(viewportHeight_.load());
    const bool dual = IsDualLens();
    const int view = pressView_;
    // The press was on the overview, so the drag keeps aiming the focused view at the pointer.
    // With two lenses it does nothing.
    if (view < 0) {
        if (!dual) {
            const int focused = GetSelectedView(0);
            if (focused >= 0) {
                StopViewAnimations(focused);
            }
            RequestViewAngle(static_cast<float>(x), w, static_cast<float>(y), h, -1, true, false);
        }
        return;
    }
    if (mode == SCRN_PANORAMA_THREE && GetSelectedView(0) == 2) {
        // The panorama strip scrolls.
        vec3 t2 = GetPosition(true, view);
        t2.x -= (dx * 2.0f) / w;
        SetPosition(t2, true, view);
        return;
    }
    vec3 r = GetRotate(false, view);
    if (dual) {
        r.x += (dy / h) * 90.0f;
        r.y += (dx / w) * 90.0f;
    } else {
        UpdateDragLimits(mode, 0, view);
        r.x += (dy / h) * 90.0f;
        r.z += (dx / w) * 90.0f;
        // Allows 10 degrees of play past the limits during the drag; the fling in ReleaseMultiView
        // aims back inside them.
        r.x = Clamp(r.x, dragLimits_[kBMinus] - 10.0f, dragLimits_[kBPlus] + 10.0f);
    }
    SetRotate(r, false, view);
}

// Turns the finished drag into eased animations, then clears the press whatever happened before.
// While circles are being adjusted it just lets go of the picked one.
void ParametricManagerV2::MouseUp(int x, int y, int installMode)
{
    if (pressX_ < 0) {
        return;
    }
    bool calibrating;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calibrating = circleCount_ > 0;
        if (calibrating) {
            pickedCircle_ = -1;
        }
    }
    if (!calibrating && !ViewportTooSmall()) {
        const float w = static_cast<float>(viewportWidth_.load());
        const float h = static_cast<float>(viewportHeight_.load());
        // Subtracted as unsigned numbers, so a tick counter that wraps between press and release
        // still gives the right span: 0x7FFFFFF0 to 0x80000010 is 32 ms.
        const int32_t dt = static_cast<int32_t>(static_cast<uint32_t>(NowMs()) - static_cast<uint32_t>(pressTime_));
        const int moved = std::abs(x - pressX_);
        // Window widths per second; read only where dt > 0 was checked.
        const float fling = dt > 0 ? (static_cast<float>(x - pressX_) / w) / (static_cast<float>(dt) / 1000.0f) : 0.0f;
        const int mode = currentMode_.load();
        const bool dual = IsDualLens();
        const float gain = inertiaGain_;
        const float* lim = dragLimits_;
        // The limits of this window's mode now: a press without a drag, or a drag in
        // another window or mode, leaves others behind.
        UpdateDragLimits(mode, installMode, mode == SCRN_NORMAL || !IsMultiView(mode) ? 0 : pressView_);

        switch (mode) {
        case SCRN_NORMAL: {
            // Leaves out clicks, long holds and drags that moved 30 pixels or less sideways; those
            // stay where they were released.
            if (dt > 100 && dt < 1500 && moved > 30) {
                vec3 t = GetPosition(false, 0);
                t.x = Clamp(fling + t.x, lim[kAMinus], lim[kAPlus]);
                t.y = Clamp(t.y - (static_cast<float>(y - pressY_) / h) / (static_cast<float>(dt) / 1000.0f),
                            lim[kBMinus], lim[kBPlus]);
                Ease(VX_ANI_TYPE_POSITION, false, 0, t, kFlingSteps, kFlingDuration);
            }
            break;
        }
        case SCRN_HEMISPHERE:
        case SCRN_SINGLE:
        case SCRN_NOVIEW:
        case SCRN_SPHERE_STITCH: {
            vec3 r = GetRotate(false, 0);
            const bool freeTurn = dual || mode == SCRN_NOVIEW || mode == SCRN_SPHERE_STITCH;
            if (freeTurn) {
                if (dt > 100 && dt < 800 && moved > 30) {
                    // Half a window width per second carries the view on by 90 degrees.
                    r.y += fling * 180.0f;
                    Ease(VX_ANI_TYPE_ROTATE, false, 0, r, kFlingSteps, kFlingDuration);
                }
            } else if (installMode == 0) {
                if (mode == SCRN_HEMISPHERE) {
                    r.x = Clamp(r.x, lim[kBMinus], lim[kBPlus]);
                }
                // Only a spin goes on; a slow release leaves the drag where it is.
                if (std::abs(dragSpeed_) > 3 && moved > 30) {
                    // The spin uses the speed at the end of the drag, not the average since the
                    // press, so a drag that slows down before the release does not spin.
                    r.z = static_cast<float>(dragSpeed_) * gain + r.z;
                    Ease(VX_ANI_TYPE_ROTATE, false, 0, r, kSpinSteps, kSpinDuration);
                }
            } else if (installMode == 1 || installMode == 2) {
                // Here the easing starts on each release, fast or slow, because it also has to
                // bring back a view dragged past its limits.
                r.y = Clamp(r.y, lim[kAMinus], lim[kAPlus]);
                r.x = Clamp(r.x, lim[kBMinus], lim[kBPlus]);
                Ease(VX_ANI_TYPE_ROTATE, false, 0, r, kFlingSteps, kFlingDuration);
            }
            break;
        }
        case SCRN_CYLINDER:
        case SCRN_CONE: {
            vec3 t2 = GetPosition(true, 0);
            // Outside this span the target is the present position, so the animation holds the
            // view still.
            if (dt > 0 && dt < 1500) {
                t2.x += dual ? -fling * 2.0f : fling * 2.0f;
            }
            Ease(VX_ANI_TYPE_POSITION, true, 0, t2, kFlingSteps, kFlingDuration);
            vec3 s2 = GetScale(true, 0);
            // The exact comparison works because the clamp in MouseMove and the snap below write 1
            // and 6 themselves. Any value between is a half-finished zoom that has to settle.
            if (s2.x != 1.0f && s2.x != 6.0f) {
                vec3 r = GetRotate(false, 0);
                vec3 s;
                // A zoom of 1.3 or more runs on to the close view, a smaller one falls back to the
                // wide view.
                if (s2.x >= 1.3f) {
                    s2.x = 6.0f;
                    r.x = 0.0f;
                    s = Uniform(1.5f);
                } else {
                    s2.x = 1.0f;
                    r.x = dual ? -30.0f : 30.0f;
                    s = Uniform(1.0f);
                }
                // All three share one step count, so zoom, tilt and base scale arrive together.
                Ease(VX_ANI_TYPE_SCALE, true, 0, s2, kSnapSteps, kSnapDuration);
                Ease(VX_ANI_TYPE_ROTATE, false, 0, r, kSnapSteps, kSnapDuration);
                Ease(VX_ANI_TYPE_SCALE, false, 0, s, kSnapSteps, kSnapDuration);
            }
            break;
        }
        case SCRN_UPDOWN: {
            vec3 t2 = GetPosition(true, pressView_);
            if (dt > 0 && dt < 1500) {
                t2.x -= fling * 2.0f;
            }
            Ease(VX_ANI_TYPE_POSITION, true, pressView_, t2, kFlingSteps, kFlingDuration);
            break;
        }
        case SCRN_QUAD:
        case SCRN_PANORAMA_DUAL:
        case SCRN_ONE_FIVE:
        case SCRN_PANORAMA_THREE:
            ReleaseMultiView(mode, x, dt, fling);
            break;
        case SCRN_DUAL: {
            vec3 r = GetRotate(false, 0);
            if (dual) {
                if (dt > 100 && dt < 800 && moved > 30) {
                    r.y += fling * 180.0f;
                    Ease(VX_ANI_TYPE_ROTATE, false, 0, r, kFlingSteps, kFlingDuration);
                    // View 1 is sent to the same target as view 0, so the halves stay together
                    // after the release as well.
                    Ease(VX_ANI_TYPE_ROTATE, false, 1, r, kFlingSteps, kFlingDuration);
                }
            } else {
                r.x = Clamp(r.x, lim[kBMinus], lim[kBPlus]);
                if (std::abs(dragSpeed_) > 3 && moved > 30) {
                    r.z = static_cast<float>(dragSpeed_) * gain + r.z;
                    Ease(VX_ANI_TYPE_ROTATE, false, 0, r, kSpinSteps, kSpinDuration);
                    Ease(VX_ANI_TYPE_ROTATE, false, 1, r, kSpinSteps, kSpinDuration);
                }
            }
            break;
        }
        case SCRN_PANORAMA: {
            vec3 t2 = GetPosition(true, 0);
            if (dt > 0 && dt < 1500) {
                t2.x -= fling * 2.0f;
            }
            Ease(VX_ANI_TYPE_POSITION, true, 0, t2, kFlingSteps, kFlingDuration);
            break;
        }
        default:
            break;
        }
    }
    // Negative values mark that no press is active, which makes moves without a button do nothing.
    lastX_ = lastY_ = pressX_ = pressY_ = -1;
    pressTime_ = 0;
    pressView_ = -1;
}

// Relies on MouseUp to refresh dragLimits_ first and to clear pressX_ and pressView_ only
// afterwards.
void ParametricManagerV2::ReleaseMultiView(int mode, int x, int32_t dt, float fling)
{
    const int view = pressView_;
    if (view < 0) {
        return;
    }
    const int moved = std::abs(x - pressX_);
    // The strip scrolls on instead of turning, with the same sign as in DragMultiView.
    if (mode == SCRN_PANORAMA_THREE && GetSelectedView(0) == 2) {
        vec3 t2 = GetPosition(true, view);
        if (dt > 0 && dt < 1500) {
            t2.x -= fling * 2.0f;
        }
        Ease(VX_ANI_TYPE_POSITION, true, view, t2, kFlingSteps, kFlingDuration);
        return;
    }
    vec3 r = GetRotate(false, view);
    if (IsDualLens()) {
        if (dt > 100 && dt < 800 && moved > 30) {
            r.y += fling * 180.0f;
            Ease(VX_ANI_TYPE_ROTATE, false, view, r, kFlingSteps, kFlingDuration);
        }
        return;
    }
    // The clamped tilt is part of the fling's target, so one animation both spins the view and
    // brings it back inside the limits.
    r.x = Clamp(r.x, dragLimits_[kBMinus], dragLimits_[kBPlus]);
    if (dt > 0 && dt < 1500 && moved > 30) {
        r.z += fling * 180.0f;
        Ease(VX_ANI_TYPE_ROTATE, false, view, r, kFlingSteps, kFlingDuration);
    }
}

void ParametricManagerV2::MouseWheel(int delta, int x, int y, int view)
{
    if (ViewportTooSmall()) {
        return;
    }
    {
        // While circles are being adjusted the wheel resizes the one under the pointer and zooms
        // nothing. The lock must end before the switch, where StopAllAnimations takes it again.
        std::lock_guard<std::mutex> lock(mutex_);
        if (circleCount_ > 0) {
            const int c = PickCircleLocked(x, y);
            if (c >= 0) {
                circleRadius_[c] = Clamp(circleRadius_[c] + (delta >= 0 ? 0.01f : -0.01f), 0.5f, 1.8f);
            }
            pickedCircle_ = -1;
            return;
        }
    }
    const int mode = currentMode_.load();
    // Zoom steps and tops grow with the field of view: 180 gives u = 3, so the multi-view modes
    // step by 0.06 up to 12.
    const float u = fieldOfView_.load() / 60.0f;
    switch (mode) {
    case SCRN_NORMAL: {
        StopAllAnimations();
        vec3 s = GetScale(false, view);
        s = delta < 1 ? s - Uniform(0.1f) : s + Uniform(0.1f);
        if (s.x < 1.0f) {
            s = Uniform(1.0f);
        }
        if (s.x > 8.0f) {
            s = Uniform(8.0f);
        }
        SetScale(s, false, view);
        // Comes after SetScale because the limits are computed from the stored scale. Zooming from
        // 2 to 1.9 shrinks them from 1 to 0.9, so a picture panned to its edge at 1 must be pulled
        // back to 0.9 below.
        UpdateDragLimits(mode, 0, view);
        const float* lim = dragLimits_;
        vec3 t = GetPosition(false, view);
        if (t.x >= lim[kAPlus] || t.x <= lim[kAMinus] || t.y >= lim[kBPlus] || t.y <= lim[kBMinus]) {
            t.x = Clamp(t.x, lim[kAMinus], lim[kAPlus]);
            t.y = Clamp(t.y, lim[kBMinus], lim[kBPlus]);
            SetPosition(t, false, view);
        }
        break;
    }
    case SCRN_HEMISPHERE:
    case SCRN_SINGLE:
        WheelHemisphere(mode, delta);
        break;
    case SCRN_QUAD:
    case SCRN_PANORAMA_DUAL:
    case SCRN_ONE_FIVE:
    case SCRN_PANORAMA_THREE: {
        // The pointer decides which view zooms, not the view argument; over the overview nothing
        // happens.
        const int v = GetViewIndexAt(x, y, mode);
        if (v < 0) {
            break;
        }
        vec3 s = GetScale(false, v);
        s = delta < 1 ? s - Uniform(u * 0.02f) : s + Uniform(u * 0.02f);
        if (s.x < 1.0f) {
            s = Uniform(1.0f);
        }
        if (s.x > u * 4.0f) {
            s = Uniform(u * 4.0f);
        }
        StopViewAnimations(v);
        SetScale(s, false, v);
        break;
    }
    case SCRN_PANORAMA: {
        vec3 s = GetScale(false, view);
        // 0.9523 is about 1 / 1.05, so one step in and one step out nearly cancel.
        const float k = delta < 1 ? 0.9523f : 1.05f;
        s = vec3(s.x * k, s.y * k, s.z * k);
        // The bounds are tested on y alone, and both replacements keep x and z at twice y.
        if (s.y < 0.5f) {
            s = vec3(1.0f, 0.5f, 1.0f);
        }
        if (s.y > 1.0f) {
            s = vec3(2.0f, 1.0f, 2.0f);
        }
        SetScale(s, false, view);
        break;
    }
    case SCRN_NOVIEW:
    case SCRN_SPHERE_STITCH: {
        StopAllAnimations();
        vec3 s = GetScale(false, 0);
        vec3 t = GetPosition(false, 0);
        // Scale and distance take turns. Zooming out first brings the scale down to 1, then moves
        // z back as far as -2.5; zooming in first returns z to 0, then raises the scale as far as
        // 3. From z = -0.5, three steps in give -0.3, -0.1 and 0.
        if (delta < 1) {
            if (s.x <= 1.0f) {
                t.z = std::fmax(t.z - 0.05f, -2.5f);
            } else {
                s = vec3(std::fmax(s.x - 0.006f, 1.0f), std::fmax(s.y - 0.006f, 1.0f), std::fmax(s.z - 0.006f, 1.0f));
            }
        } else if (t.z >= 0.0f) {
            s = vec3(std::fmin(s.x + 0.006f, 3.0f), std::fmin(s.y + 0.006f, 3.0f), std::fmin(s.z + 0.006f, 3.0f));
        } else {
            t.z = std::fmin(t.z + 0.2f, 0.0f);
        }
        SetScale(s, false, 0);
        SetPosition(t, false, 0);
        break;
    }
    default:
        break;
    }
}

// Zooms by moving the camera first and scaling second on the way in, and in the reverse order on
// the way out. The animations are halted even where the two-lens single view then returns without
// zooming.
void ParametricManagerV2::WheelHemisphere(int mode, int delta)
{
    StopAllAnimations();
    if (mode == SCRN_SINGLE && IsDualLens()) {
        return;  // the two-lens single view has no zoom
    }
    const float u = fieldOfView_.load() / 60.0f;
    const float step = u * 0.02f;
    vec3 s = GetScale(false, 0);
    vec3 r = GetRotate(false, 0);
    vec3 t = GetPosition(false, 0);
    if (delta < 0) {
        // Out: first the scale back to its floor, then the camera back toward the centre.
        const float floor = mode == SCRN_SINGLE ? 0.85f : 1.0f;
        // The exact comparison holds because std::fmax below returns the floor itself once a step
        // would pass it.
        if (s.x == floor) {
            if (t.z > 0.0f) {
                t.z = std::fmax(t.z - (mode == SCRN_SINGLE ? 0.085f : 0.05f), 0.0f);
            }
            // The tilt goes back to 0 by 3 degrees a step while the camera returns.
            if (mode == SCRN_HEMISPHERE && r.x > 0.0f) {
                r.x = std::fmax(r.x - 3.0f, 0.0f);
            }
        } else {
            s = vec3(std::fmax(s.x - step, floor), std::fmax(s.y - step, floor), std::fmax(s.z - step, floor));
        }
    } else if (t.z >= 3.0f) {
        const float top = u * 3.0f;
        s = vec3(std::fmin(s.x + step, top), std::fmin(s.y + step, top), std::fmin(s.z + step, top));
    } else {
        t.z = std::fmin(t.z + 0.05f, 3.0f);
    }
    SetScale(s, false, 0);
    SetRotate(r, false, 0);
    SetPosition(t, false, 0);
}
