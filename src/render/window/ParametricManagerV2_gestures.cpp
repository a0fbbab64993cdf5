// Mouse gestures of a window: the press picks a view, a drag turns, pans or zooms it,
// the release flings it on as an eased animation, the wheel zooms.
#include "render/window/DragSampler.h"
#include "render/window/ParametricManagerV2.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Three is the smallest size at which w / 2 and w / 3 are both at least 1. GetViewIndexAt divides
// by them, so a smaller window would divide by zero there.
constexpr int kMinViewportPixels = 3;

// Release animations: steps (40 ms ticks) and the nominal duration handed along.
constexpr int kFlingSteps = 100, kFlingDuration = 500;
// At 40 ms a tick, a fling runs 4 s, a spin 3 s and a snap 1.32 s.
constexpr int kSpinSteps = 75, kSpinDuration = 150;
constexpr int kSnapSteps = 33, kSnapDuration = 100;

// What makes a release a fling: the time since the press (ms, both bounds exclusive)
// and the distance from the press (pixels, more than). Free turns take a shorter window.
constexpr int32_t kFlingMinMs = 100, kFlingMaxMs = 1500, kTurnFlingMaxMs = 800;
constexpr int kFlingMinPixels = 30;
// A ceiling camera spins on only when the last drag sample moved more than this (pixels).
constexpr int kSpinMinSpeed = 3;
// The cylinder's vertical zoom drag: less than this in x since the last move, more than
// this in y since the press (pixels).
constexpr int kZoomDragMaxX = 20, kZoomDragMinY = 20;

// A drag across the whole window turns by this (degrees); a fling of one window width per
// second turns by kFlingDegrees more.
constexpr float kDragDegrees = 90.0f, kFlingDegrees = 180.0f;
// How far a drag may overshoot the tilt and the pan limits; the release springs back.
constexpr float kTiltSlack = 10.0f, kPanSlack = 20.0f;

// Zoom ranges and steps of the wheel and the cylinder's drag.
constexpr float kCylinderZoomMin = 1.0f, kCylinderZoomMax = 6.0f, kCylinderSnapAt = 1.3f;
constexpr float kFlatZoomMin = 1.0f, kFlatZoomMax = 8.0f, kFlatZoomStep = 0.1f;
constexpr float kHemisphereZoomStep = 0.02f;  // times fov / 60
constexpr float kHemisphereCameraMax = 3.0f;  // translate z at which the scale takes over
constexpr float kMultiViewZoomMax = 4.0f;     // times fov / 60
constexpr float kPanoramaZoomOut = 0.9523f, kPanoramaZoomIn = 1.05f;
constexpr float kSphereZoomStep = 0.006f, kSphereZoomMax = 3.0f, kSphereCameraMin = -2.5f;
constexpr float kCircleRadiusStep = 0.01f, kCircleRadiusMin = 0.5f, kCircleRadiusMax = 1.8f;

// The upper bound is applied first and the lower one last, so crossed bounds yield lo. std::clamp
// leaves that case undefined, and the limits computed below depend on a zoom that can make them
// cross.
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

// SCRN_UPDOWN and SCRN_DUAL stay out although they have two views: their drags go to ScrollStrip
// and DragDualView, not through the focused view and the overview.
bool IsMultiView(int mode)
{
    return mode == SCRN_QUAD || mode == SCRN_PANORAMA_DUAL || mode == SCRN_ONE_FIVE || mode == SCRN_PANORAMA_THREE;
}

vec3 Uniform(float v)
{
    return vec3(v, v, v);
}

}  // namespace

// The tick is a signed 32-bit millisecond count that may wrap, so its values are only good for
// differences; MouseUp subtracts them as unsigned for that reason.
int32_t ParametricManagerV2::NowMs()
{
    return clock_ ? clock_->TickMs() : GetTickMs();
}

bool ParametricManagerV2::ViewportTooSmall() const
{
    return viewportWidth_.load() < kMinViewportPixels || viewportHeight_.load() < kMinViewportPixels;
}

// The vector is the absolute end value, not an offset. Callers start from the current value,
// change the components that should move and pass the whole vector, so the others stay as they
// are.
void ParametricManagerV2::Ease(int type, bool second, int view, const vec3& to, int steps, int duration)
{
    StartAnimation(this, to.x, to.y, to.z, steps, duration, 0, type, second, view, true, nullptr, nullptr);
}

// Maps a pointer (y down) to the view under it. Modes outside the list return 0 whatever the size;
// -1 means the overview, a dividing line in the layouts that test strictly, or a window too small
// to divide.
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
        // Row 0 is the upper one, yet views 0 and 1 lie at the bottom: a pointer at the top left
        // gives 0 + (1 - 0) * 2 = 2, one at the bottom right gives 1 + 0 = 1.
        return column + (1 - row) * 2;
    }
    // The upper two thirds hold views 0 and 1 side by side. The tests are strict, so x = 0, x = w
    // / 2 and the strip below all give -1, which MouseDown treats as a press on the overview.
    case SCRN_PANORAMA_DUAL:
        if (y > 0 && y < 2 * h / 3) {
            if (x > 0 && x < w / 2) {
                return 0;
            }
            if (x > w / 2 && x < w) {
                return 1;
            }
        }
        return -1;
    // Views 0 and 1 are stacked at the right, 2 to 4 fill the bottom row and the large upper left
    // area is the overview. In 900 x 600, (700, 300) gives 1, (450, 500) gives 450 / 300 + 2 = 3
    // and (200, 200) gives -1.
    case SCRN_ONE_FIVE:
        if (x > 2 * w / 3 && x < w && y > 0 && y < h / 3) {
            return 0;
        }
        if (x > 2 * w / 3 && x < w && y > h / 3 && y < 2 * h / 3) {
            return 1;
        }
        if (y > 2 * h / 3) {
            // The clamp catches the pixels left over when w is no multiple of 3: with w = 11 a
            // column is 3 wide, and x = 10 would give column 3, a view that does not exist.
            return ClampInt(x / (w / 3), 0, 2) + 2;
        }
        return -1;
    // Divides before multiplying, as the aiming code does for the overview's size: for w = 11 the
    // edge is 11 / 3 * 2 = 6, where 2 * 11 / 3 would give 7. The whole bottom strip is view 2.
    case SCRN_PANORAMA_THREE:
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

// The caller holds mutex_ and has checked the viewport size, since halfH is a divisor.
int ParametricManagerV2::PickCircleLocked(int x, int y) const
{
    const float halfW = viewportWidth_.load() * 0.5f;
    const float halfH = viewportHeight_.load() * 0.5f;
    // The centres are kept as the outlines are drawn, y upward from the window's middle,
    // so the pointer is measured the same way.
    const float px = (x - halfW) / halfH;
    // Both axes are divided by half the height, so a unit is equally long in x and y and the
    // distance test is a true circle. In 800 x 600 the point (700, 300) becomes (1, 0), and the
    // right edge lies at 1.33.
    const float py = (halfH - y) / halfH;
    for (int c = 0; c < circleCount_ && c < 2; ++c) {
        const float dx = px - circleCentre_[c].x;
        const float dy = py - circleCentre_[c].y;
        // Where the circles overlap, the first one wins.
        if (std::sqrt(dx * dx + dy * dy) < circleRadius_[c]) {
            return c;
        }
    }
    return -1;
}

// Fills the shared dragLimits_ with the range for the current zoom: the A pair bounds sideways
// movement, the B pair vertical movement or tilt. Cases without a branch, and the early returns,
// leave the old values in place, so call it with the right mode directly before reading the
// limits.
void ParametricManagerV2::UpdateDragLimits(int mode, int installMode, int view)
{
    const bool dual = IsDualLens();
    const float fov = fieldOfView_.load();
    float* lim = dragLimits_;
    if (mode == SCRN_NORMAL) {
        const vec3 s = GetScale(false, view);
        // At zoom 1 both limits are 0 and the picture cannot move; at zoom 3 it may move 2 units
        // either way.
        lim[kAPlus] = s.x - 1.0f;
        lim[kAMinus] = -lim[kAPlus];
        lim[kBPlus] = s.y - 1.0f;
        lim[kBMinus] = -lim[kBPlus];
        return;
    }
    // Two-lens windows turn without limits. The flat picture is handled above this test because
    // its pan is clamped with two lenses as well.
    if (dual) {
        return;
    }
    if (mode == SCRN_HEMISPHERE || mode == SCRN_SINGLE) {
        const vec3 s = GetScale(false, 0);
        if (s.x <= 0.0f || s.y <= 0.0f) {
            return;
        }
        if (installMode == INSTALL_CEILING) {
            // The tilt plus half of the visible span may reach 90 degrees. With a field of view of
            // 180, scale 1 gives 90 - 90 = 0 and scale 2 gives 90 - 45 = 45.
            lim[kBPlus] = 90.0f - (fov / s.y) / 2.0f;
            lim[kBMinus] = 0.0f;
        } else if (installMode == INSTALL_WALL || installMode == INSTALL_WALL2) {
            // A wall view has fixed ranges of 60 degrees to the side and 30 up or down, less half
            // of the 60 degrees seen at scale 1. Scale 1 leaves 30 and 0 degrees, scale 2 leaves
            // 45 and 15.
            lim[kAPlus] = 60.0f - (60.0f / s.y) / 2.0f;
            lim[kAMinus] = -lim[kAPlus];
            lim[kBPlus] = 30.0f - (60.0f / s.x) / 2.0f;
            lim[kBMinus] = -lim[kBPlus];
        }
    } else if (IsMultiView(mode)) {
        const vec3 s = GetScale(false, view);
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

// Starts a gesture. It picks the view or circle that the drag will act on, stops animations that
// would otherwise compete with the drag, and stores the press point and time for MouseMove and
// MouseUp. In a window too small the press is stored as -1, which makes both of them return at
// once.
void ParametricManagerV2::MouseDown(int x, int y)
{
    mIndex = -1;
    if (ViewportTooSmall()) {
        lastX_ = lastY_ = pressX_ = pressY_ = -1;
        pressTime_ = 0;
        return;
    }
    bool calibrating;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // While circles are shown, the gesture belongs to them and the views stay untouched. A
        // press beside both circles stores -1, and the drag then moves nothing.
        calibrating = circleCount_ > 0;
        if (calibrating) {
            pickedCircle_ = PickCircleLocked(x, y);
        }
    }
    const int mode = _current_mode.load();
    const bool dual = IsDualLens();
    const int w = viewportWidth_.load();
    const int h = viewportHeight_.load();
    if (calibrating) {
        // The press only picks a circle.
    } else if (mode == SCRN_UPDOWN) {
        mIndex = GetViewIndexAt(x, y, mode);
        std::printf("SCRN_UPDOWN==mIndex=%d", mIndex);
        StopViewAnimations(mIndex);
        SetSelected(true, mIndex);
    } else if (IsMultiView(mode)) {
        mIndex = GetViewIndexAt(x, y, mode);
        if (mIndex < 0) {
            // A press on the overview: this window's own focused view turns toward the
            // point (the shared renderer's choice belongs to whichever window drew last).
            const int focused = GetSelectedView(0);
            if (focused >= 0) {
                StopViewAnimations(focused);
            }
            // In SCRN_PANORAMA_THREE a press on the overview aims only when view 0 is the focused
            // one.
            if (!dual && (mode != SCRN_PANORAMA_THREE || focused == 0)) {
                // View -1 stands for the focused view; it is resolved when a draw applies the
                // request, not here.
                RequestViewAngle(static_cast<float>(x), static_cast<float>(w), static_cast<float>(y),
                                 static_cast<float>(h), -1, true, false);
            }
        } else {
            StopViewAnimations(mIndex);
            SetSelected(true, mIndex);
            if (!dual && (mode != SCRN_PANORAMA_THREE || mIndex == 0 || mIndex == 1)) {
                // With no aim and sizes of 0 this request turns nothing. It only makes the next
                // draws move the outline to the view just selected, so it has to follow
                // SetSelected.
                RequestViewAngle(0, 0, 0, 0, mIndex, false, false);
            }
        }
    } else {
        StopAllAnimations();
    }
    // Last and press point start out equal, so the first move is measured from the press.
    lastX_ = pressX_ = x;
    lastY_ = pressY_ = y;
    pressTime_ = NowMs();
    // The sampler is shared, so it is restarted here; the speed that SpinOn later uses then counts
    // from this press.
    DragSampler::Shared().Reset(x, pressTime_);
}

// Runs one step of a drag. Nothing happens without a valid press, which a negative pressX_ marks.
// The view was chosen at the press and stays chosen when the pointer leaves it.
void ParametricManagerV2::MouseMove(int x, int y, int installMode, int view)
{
    if (pressX_ < 0 || ViewportTooSmall()) {
        return;
    }
    installModeByte_.store(static_cast<uint8_t>(installMode));
    dragSpeed_ = DragSampler::Shared().Move(x, NowMs());
    // The deltas run from the previous event, not from the press. The handlers add them to the
    // current state, so the number of events in a drag does not change the total turn.
    const DragStep d{x, y, static_cast<float>(x - lastX_), static_cast<float>(y - lastY_),
                     static_cast<float>(viewportWidth_.load()), static_cast<float>(viewportHeight_.load()),
                     installMode, view};
    const int mode = _current_mode.load();
    const bool dual = IsDualLens();

    bool calibrating;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calibrating = circleCount_ > 0;
        if (calibrating && pickedCircle_ >= 0 && pickedCircle_ < 2) {
            // Uses the units of PickCircleLocked, half window heights with y upward, hence the
            // minus on the next line. In a window 600 high, 30 pixels to the right add 0.1.
            circleCentre_[pickedCircle_].x += d.dx / (d.h / 2.0f);
            circleCentre_[pickedCircle_].y -= d.dy / (d.h / 2.0f);
        }
    }
    if (!calibrating) {
        switch (mode) {
        case SCRN_NORMAL: DragFlat(d); break;
        case SCRN_HEMISPHERE:
        case SCRN_SINGLE:
            if (dual) {
                DragFreeTurn(d);
            } else {
                DragHemisphere(mode, d);
            }
            break;
        case SCRN_NOVIEW:
        case SCRN_SPHERE_STITCH: DragFreeTurn(d); break;
        case SCRN_CYLINDER:
        case SCRN_CONE: DragCylinder(d); break;
        case SCRN_UPDOWN: ScrollStrip(mIndex, -(d.dx * 2.0f) / d.w); break;
        case SCRN_QUAD:
        case SCRN_PANORAMA_DUAL:
        case SCRN_ONE_FIVE:
        case SCRN_PANORAMA_THREE: DragMultiView(mode, d); break;
        case SCRN_DUAL: DragDualView(d); break;
        case SCRN_PANORAMA: ScrollStrip(0, -d.dx / d.w); break;
        default: break;
        }
    }
    // Updated only after the handlers, because DragCylinder still compares with the previous
    // point. It also runs while circles are moved, or their deltas would grow with each event.
    lastX_ = x;
    lastY_ = y;
}

// A strip scrolls through x of the view's second position. No limit or wrap is applied here, so x
// can grow beyond one picture width.
void ParametricManagerV2::ScrollStrip(int view, float by)
{
    vec3 t2 = GetPosition(true, view);
    t2.x += by;
    SetPosition(t2, true, view);
}

void ParametricManagerV2::DragFlat(const DragStep& d)
{
    // Only a zoomed picture pans, and never past its edges.
    const vec3 s = GetScale(false, d.view);
    // The small margin absorbs float rounding from the 0.1 wheel steps, so a picture zoomed back
    // to about 1 does not pan.
    if (s.x <= 1.00001f) {
        return;
    }
    UpdateDragLimits(SCRN_NORMAL, d.installMode, d.view);
    const float* lim = dragLimits_;
    vec3 t = GetPosition(false, d.view);
    // The pointer's step is divided by the zoom and cut to whole pixels before it becomes a window
    // fraction. At zoom 3, 7 pixels count as 2, and a step of 2 pixels moves nothing.
    t.x += std::trunc(d.dx / s.x) / d.w;
    t.y -= std::trunc(d.dy / s.x) / d.h;
    t.x = Clamp(t.x, lim[kAMinus], lim[kAPlus]);
    t.y = Clamp(t.y, lim[kBMinus], lim[kBPlus]);
    SetPosition(t, false, d.view);
}

void ParametricManagerV2::DragHemisphere(int mode, const DragStep& d)
{
    // This points into the shared array, so it sees the values that UpdateDragLimits writes
    // further down.
    const float* lim = dragLimits_;
    vec3 r = GetRotate(false, 0);
    if (d.installMode == INSTALL_CEILING) {
        // A ceiling camera: up and down tilts, sideways turns about the vertical axis.
        UpdateDragLimits(mode, d.installMode, 0);
        // In a window 600 high, 60 pixels down add 0.1 * 90 = 9 degrees of tilt.
        r.x += (d.dy / d.h) * kDragDegrees;
        r.z += (d.dx / d.w) * kDragDegrees;
        if (mode == SCRN_HEMISPHERE) {
            // Only SCRN_HEMISPHERE bounds the tilt of a ceiling camera; SCRN_SINGLE turns freely.
            r.x = Clamp(r.x, lim[kBMinus] - kTiltSlack, lim[kBPlus] + kTiltSlack);
        }
    } else if (d.installMode == INSTALL_WALL || d.installMode == INSTALL_WALL2) {
        // A wall camera: sideways pans within its limits.
        UpdateDragLimits(mode, d.installMode, 0);
        r.x += (d.dy / d.h) * kDragDegrees;
        r.y += (d.dx / d.w) * kDragDegrees;
        r.y = Clamp(r.y, lim[kAMinus] - kPanSlack, lim[kAPlus] + kPanSlack);
        r.x = Clamp(r.x, lim[kBMinus] - kTiltSlack, lim[kBPlus] + kTiltSlack);
    } else {
        return;
    }
    SetRotate(r, false, 0);
}

// Applies no limits: UpdateDragLimits sets none for the two-lens windows and the sphere modes that
// come here.
void ParametricManagerV2::DragFreeTurn(const DragStep& d)
{
    vec3 r = GetRotate(false, 0);
    r.x += (d.dy / d.h) * kDragDegrees;
    r.y += (d.dx / d.w) * kDragDegrees;
    SetRotate(r, false, 0);
}

void ParametricManagerV2::DragCylinder(const DragStep& d)
{
    const bool dual = IsDualLens();
    // The sideways test looks at the last event, the vertical one at the whole drag. Once the
    // pointer is more than 20 pixels above or below the press, further events zoom as long as they
    // move little in x. The strip scrolls in either case.
    if (std::abs(d.x - lastX_) < kZoomDragMaxX && std::abs(d.y - pressY_) > kZoomDragMinY) {
        // A vertical drag zooms between the wide view and the close one.
        vec3 s2 = GetScale(true, 0);
        // Dragging up zooms in. The factor 10 / h makes half a window height cover the whole range
        // from 1 to 6.
        s2.x = Clamp(s2.x + (static_cast<float>(lastY_ - d.y) * 10.0f) / d.h, kCylinderZoomMin, kCylinderZoomMax);
        vec3 r = GetRotate(false, 0);
        // Tilt and scale follow the zoom linearly: zoom 1 gives 30 degrees (-30 with two lenses)
        // and scale 1, zoom 6 gives 0 degrees and scale 1.5. ReleaseCylinder snaps to these same
        // end values, so change both together.
        r.x = dual ? (s2.x - 1.0f) * 6.0f - 30.0f : 30.0f - (s2.x - 1.0f) * 6.0f;
        const float k = (s2.x - 1.0f) * 0.1f + 1.0f;
        SetScale(s2, true, 0);
        SetRotate(r, false, 0);
        SetScale(Uniform(k), false, 0);
    }
    ScrollStrip(0, dual ? -d.dx / d.w : d.dx / d.w);
}

void ParametricManagerV2::DragMultiView(int mode, const DragStep& d)
{
    const bool dual = IsDualLens();
    const int view = mIndex;
    // The drag began on the overview: the focused view keeps turning toward the pointer through
    // the request queue. Its animations are stopped first so that they do not pull it elsewhere.
    if (view < 0) {
        if (!dual) {
            const int focused = GetSelectedView(0);
            if (focused >= 0) {
                StopViewAnimations(focused);
            }
            RequestViewAngle(static_cast<float>(d.x), d.w, static_cast<float>(d.y), d.h, -1, true, false);
        }
        return;
    }
    if (mode == SCRN_PANORAMA_THREE && GetSelectedView(0) == 2) {
        ScrollStrip(view, -(d.dx * 2.0f) / d.w);  // the panorama strip
        return;
    }
    vec3 r = GetRotate(false, view);
    if (dual) {
        r.x += (d.dy / d.h) * kDragDegrees;
        r.y += (d.dx / d.w) * kDragDegrees;
    } else {
        // The install mode is passed as 0 because the multi-view branch does not read it.
        UpdateDragLimits(mode, 0, view);
        r.x += (d.dy / d.h) * kDragDegrees;
        r.z += (d.dx / d.w) * kDragDegrees;
        r.x = Clamp(r.x, dragLimits_[kBMinus] - kTiltSlack, dragLimits_[kBPlus] + kTiltSlack);
    }
    SetRotate(r, false, view);
}

// Reads the rotation of view 0 and writes it to both views, so they stay together even if they
// differed before.
void ParametricManagerV2::DragDualView(const DragStep& d)
{
    vec3 r = GetRotate(false, 0);
    if (IsDualLens()) {
        r.x += (d.dy / d.h) * kDragDegrees;
        r.y += (d.dx / d.w) * kDragDegrees;
    } else {
        UpdateDragLimits(SCRN_DUAL, d.installMode, 0);
        r.x += (d.dy / d.h) * kDragDegrees;
        r.z += (d.dx / d.w) * kDragDegrees;
        r.x = Clamp(r.x, dragLimits_[kBMinus] - kTiltSlack, dragLimits_[kBPlus] + kTiltSlack);
    }
    SetRotate(r, false, 0);
    SetRotate(r, false, 1);
}

// Ends the gesture. The handler for the mode turns the release into an animation toward a target,
// and the press state is then cleared in any case, so moves are ignored until the next press.
void ParametricManagerV2::MouseUp(int x, int y, int installMode)
{
    if (pressX_ < 0) {
        return;
    }
    installModeByte_.store(static_cast<uint8_t>(installMode));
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
        // Unsigned subtraction stays right when the tick wraps: a press at 2147483646 and a
        // release at -2147483648 are 2 ms apart.
        const int32_t dt = static_cast<int32_t>(static_cast<uint32_t>(NowMs()) - static_cast<uint32_t>(pressTime_));
        // Window widths per second; read only where dt > 0 was checked.
        const float fling = dt > 0 ? (static_cast<float>(x - pressX_) / w) / (static_cast<float>(dt) / 1000.0f) : 0.0f;
        // Both moved and fling measure x only. In a window 800 wide, 200 pixels in 500 ms give
        // 0.25 / 0.5 = 0.5 widths per second.
        const ReleaseStep r{x, y, installMode, dt, std::abs(x - pressX_), fling};
        const int mode = _current_mode.load();
        const bool dual = IsDualLens();
        // The limits of this window's mode now: a press without a drag, or a drag in
        // another window or mode, leaves others behind.
        UpdateDragLimits(mode, installMode, mode == SCRN_NORMAL || !IsMultiView(mode) ? 0 : mIndex);

        switch (mode) {
        case SCRN_NORMAL: ReleaseFlat(r); break;
        case SCRN_HEMISPHERE:
        case SCRN_SINGLE:
            if (dual) {
                FlingTurn(r, 0, 1);
            } else {
                ReleaseHemisphere(mode, r);
            }
            break;
        case SCRN_NOVIEW:
        case SCRN_SPHERE_STITCH: FlingTurn(r, 0, 1); break;
        case SCRN_CYLINDER:
        case SCRN_CONE: ReleaseCylinder(r); break;
        case SCRN_UPDOWN: FlingStrip(r, mIndex, -1.0f); break;
        case SCRN_QUAD:
        case SCRN_PANORAMA_DUAL:
        case SCRN_ONE_FIVE:
        case SCRN_PANORAMA_THREE: ReleaseMultiView(mode, r); break;
        case SCRN_DUAL: ReleaseDualView(r); break;
        case SCRN_PANORAMA: FlingStrip(r, 0, -1.0f); break;
        default: break;
        }
    }
    lastX_ = lastY_ = pressX_ = pressY_ = -1;
    pressTime_ = 0;
    mIndex = -1;
}

// A release after 900 ms that moved 40 pixels is a fling for the flat picture, whose limit is 1500
// ms, but not for a free turn, whose limit is 800 ms.
bool ParametricManagerV2::ReleaseStep::Flung(int32_t maxMs) const
{
    return dt > kFlingMinMs && dt < maxMs && moved > kFlingMinPixels;
}

void ParametricManagerV2::FlingStrip(const ReleaseStep& r, int view, float direction)
{
    // The strip animates in every case, to where the drag left it when there is no fling.
    vec3 t2 = GetPosition(true, view);
    // No minimum time or distance is asked for here, unlike in Flung. With a fling of 0.5 and
    // direction -1 the strip runs on by -1. The direction has to match the sign used for the drag,
    // or the strip would turn back on release.
    if (r.dt > 0 && r.dt < kFlingMaxMs) {
        t2.x += direction * r.fling * 2.0f;
    }
    Ease(VX_ANI_TYPE_POSITION, true, view, t2, kFlingSteps, kFlingDuration);
}

// Turns about y only. The target is computed once from the first view and given to all views, so
// they end alike: a fling of 0.5 adds 90 degrees.
void ParametricManagerV2::FlingTurn(const ReleaseStep& r, int view, int views)
{
    if (!r.Flung(kTurnFlingMaxMs)) {
        return;
    }
    vec3 rotate = GetRotate(false, view);
    rotate.y += r.fling * kFlingDegrees;
    for (int v = view; v < view + views; ++v) {
        Ease(VX_ANI_TYPE_ROTATE, false, v, rotate, kFlingSteps, kFlingDuration);
    }
}

void ParametricManagerV2::SpinOn(const ReleaseStep& r, vec3 rotate, int views)
{
    // Only a spin goes on; a slow release leaves the drag where it is.
    if (std::abs(dragSpeed_) <= kSpinMinSpeed || r.moved <= kFlingMinPixels) {
        return;
    }
    // The speed keeps its sign, so the spin continues the way the drag went.
    rotate.z = static_cast<float>(dragSpeed_) * inertiaGain_ + rotate.z;
    for (int v = 0; v < views; ++v) {
        Ease(VX_ANI_TYPE_ROTATE, false, v, rotate, kSpinSteps, kSpinDuration);
    }
}

void ParametricManagerV2::ReleaseFlat(const ReleaseStep& r)
{
    if (!r.Flung(kFlingMaxMs)) {
        return;
    }
    const float* lim = dragLimits_;
    const float h = static_cast<float>(viewportHeight_.load());
    vec3 t = GetPosition(false, 0);
    // The target is clamped, so the picture eases to its edge at most; at zoom 1 the limits are 0
    // and it stays centred.
    t.x = Clamp(r.fling + t.x, lim[kAMinus], lim[kAPlus]);
    // ReleaseStep carries only the sideways speed, so the vertical one is worked out here,
    // subtracted because screen y grows downward. Flung has already ensured that dt is above 100.
    t.y = Clamp(t.y - (static_cast<float>(r.y - pressY_) / h) / (static_cast<float>(r.dt) / 1000.0f), lim[kBMinus],
                lim[kBPlus]);
    Ease(VX_ANI_TYPE_POSITION, false, 0, t, kFlingSteps, kFlingDuration);
}

void ParametricManagerV2::ReleaseHemisphere(int mode, const ReleaseStep& r)
{
    const float* lim = dragLimits_;
    vec3 rotate = GetRotate(false, 0);
    if (r.installMode == INSTALL_CEILING) {
        if (mode == SCRN_HEMISPHERE) {
            rotate.x = Clamp(rotate.x, lim[kBMinus], lim[kBPlus]);
        }
        SpinOn(r, rotate, 1);
    } else if (r.installMode == INSTALL_WALL || r.installMode == INSTALL_WALL2) {
        // Springs back into the limits.
        rotate.y = Clamp(rotate.y, lim[kAMinus], lim[kAPlus]);
        rotate.x = Clamp(rotate.x, lim[kBMinus], lim[kBPlus]);
        // Eases on every release. Inside the limits the target equals the current rotation, so
        // nothing visibly moves; a tilt dragged 5 degrees past its limit eases back by 5.
        Ease(VX_ANI_TYPE_ROTATE, false, 0, rotate, kFlingSteps, kFlingDuration);
    }
}

void ParametricManagerV2::ReleaseCylinder(const ReleaseStep& r)
{
    const bool dual = IsDualLens();
    FlingStrip(r, 0, dual ? -1.0f : 1.0f);
    // A zoom left between the ends snaps to one: from 1.3 up to the close view, else the wide one.
    vec3 s2 = GetScale(true, 0);
    // Comparing floats exactly works because Clamp and the snap below assign these very constants
    // at the ends.
    if (s2.x == kCylinderZoomMin || s2.x == kCylinderZoomMax) {
        return;
    }
    vec3 rotate = GetRotate(false, 0);
    vec3 s;
    if (s2.x >= kCylinderSnapAt) {
        s2.x = kCylinderZoomMax;
        rotate.x = 0.0f;
        s = Uniform(1.5f);
    } else {
        s2.x = kCylinderZoomMin;
        rotate.x = dual ? -30.0f : 30.0f;
        s = Uniform(1.0f);
    }
    // The three animations share one length so that zoom, tilt and scale arrive together.
    Ease(VX_ANI_TYPE_SCALE, true, 0, s2, kSnapSteps, kSnapDuration);
    Ease(VX_ANI_TYPE_ROTATE, false, 0, rotate, kSnapSteps, kSnapDuration);
    Ease(VX_ANI_TYPE_SCALE, false, 0, s, kSnapSteps, kSnapDuration);
}

void ParametricManagerV2::ReleaseDualView(const ReleaseStep& r)
{
    // Both views move as one.
    if (IsDualLens()) {
        FlingTurn(r, 0, 2);
        return;
    }
    vec3 rotate = GetRotate(false, 0);
    rotate.x = Clamp(rotate.x, dragLimits_[kBMinus], dragLimits_[kBPlus]);
    SpinOn(r, rotate, 2);
}

void ParametricManagerV2::ReleaseMultiView(int mode, const ReleaseStep& r)
{
    const int view = mIndex;
    if (view < 0) {
        return;
    }
    if (mode == SCRN_PANORAMA_THREE && GetSelectedView(0) == 2) {
        FlingStrip(r, view, -1.0f);
        return;
    }
    if (IsDualLens()) {
        FlingTurn(r, view, 1);
        return;
    }
    vec3 rotate = GetRotate(false, view);
    rotate.x = Clamp(rotate.x, dragLimits_[kBMinus], dragLimits_[kBPlus]);
    // The same test as Flung but without the 100 ms minimum, so a very quick swipe also turns the
    // view on.
    if (r.dt > 0 && r.dt < kFlingMaxMs && r.moved > kFlingMinPixels) {
        rotate.z += r.fling * kFlingDegrees;
        Ease(VX_ANI_TYPE_ROTATE, false, view, rotate, kFlingSteps, kFlingDuration);
    }
}

// Zooms by one step per call; the size of delta does not matter, only its sign. Modes without a
// case ignore the wheel, among them the cylinder, which zooms by dragging.
void ParametricManagerV2::MouseWheel(int delta, int x, int y, int view)
{
    if (ViewportTooSmall()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (circleCount_ > 0) {
            const int c = PickCircleLocked(x, y);
            if (c >= 0) {
                circleRadius_[c] = Clamp(circleRadius_[c] + (delta >= 0 ? kCircleRadiusStep : -kCircleRadiusStep),
                                         kCircleRadiusMin, kCircleRadiusMax);
            }
            // Turning the wheel also lets go of a circle being dragged; it moves again only after
            // a new press.
            pickedCircle_ = -1;
            return;
        }
    }
    const int mode = _current_mode.load();
    switch (mode) {
    case SCRN_NORMAL: WheelFlat(delta, view); break;
    case SCRN_HEMISPHERE:
    case SCRN_SINGLE: WheelHemisphere(mode, delta); break;
    case SCRN_QUAD:
    case SCRN_PANORAMA_DUAL:
    case SCRN_ONE_FIVE:
    case SCRN_PANORAMA_THREE: WheelMultiView(mode, delta, x, y); break;
    case SCRN_PANORAMA: WheelPanorama(delta, view); break;
    case SCRN_NOVIEW:
    case SCRN_SPHERE_STITCH: WheelSphere(delta); break;
    default: break;
    }
}

void ParametricManagerV2::WheelFlat(int delta, int view)
{
    StopAllAnimations();
    vec3 s = GetScale(false, view);
    s = delta < 1 ? s - Uniform(kFlatZoomStep) : s + Uniform(kFlatZoomStep);
    // All three components are reset together at a bound, which keeps the scale uniform.
    if (s.x < kFlatZoomMin) {
        s = Uniform(kFlatZoomMin);
    }
    if (s.x > kFlatZoomMax) {
        s = Uniform(kFlatZoomMax);
    }
    SetScale(s, false, view);
    // A smaller zoom has narrower pan limits: pull the picture back inside them.
    UpdateDragLimits(SCRN_NORMAL, 0, view);
    const float* lim = dragLimits_;
    vec3 t = GetPosition(false, view);
    // Zooming out from 3 to 2.9 shrinks the limit from 2 to 1.9, so a picture panned to x = 2 is
    // moved to 1.9. Well inside the limits the position is not written at all.
    if (t.x >= lim[kAPlus] || t.x <= lim[kAMinus] || t.y >= lim[kBPlus] || t.y <= lim[kBMinus]) {
        t.x = Clamp(t.x, lim[kAMinus], lim[kAPlus]);
        t.y = Clamp(t.y, lim[kBMinus], lim[kBPlus]);
        SetPosition(t, false, view);
    }
}

void ParametricManagerV2::WheelHemisphere(int mode, int delta)
{
    StopAllAnimations();
    if (mode == SCRN_SINGLE && IsDualLens()) {
        return;  // the two-lens single view has no zoom
    }
    // Step and upper bound grow with the field of view: 60 degrees gives steps of 0.02 up to 3,
    // 180 degrees gives 0.06 up to 9.
    const float u = fieldOfView_.load() / 60.0f;
    const float step = u * kHemisphereZoomStep;
    vec3 s = GetScale(false, 0);
    vec3 r = GetRotate(false, 0);
    vec3 t = GetPosition(false, 0);
    if (delta < 0) {
        // Out: first the scale back to its floor, then the camera back toward the centre.
        const float floor = mode == SCRN_SINGLE ? 0.85f : 1.0f;
        // The exact comparison holds because fmax below returns the floor itself once a step would
        // pass it.
        if (s.x == floor) {
            if (t.z > 0.0f) {
                t.z = std::fmax(t.z - (mode == SCRN_SINGLE ? 0.085f : 0.05f), 0.0f);
            }
            if (mode == SCRN_HEMISPHERE) {
                // Backing out levels the view: a tilt below the horizon comes up to it too.
                r.x = std::fmax(r.x - 3.0f, 0.0f);
            }
        } else {
            s = vec3(std::fmax(s.x - step, floor), std::fmax(s.y - step, floor), std::fmax(s.z - step, floor));
        }
    } else if (t.z >= kHemisphereCameraMax) {
        // Zooming in moves the camera first, in steps of 0.05 up to z = 3, and only then raises
        // the scale. Zooming out undoes the two in the opposite order.
        const float top = u * 3.0f;
        s = vec3(std::fmin(s.x + step, top), std::fmin(s.y + step, top), std::fmin(s.z + step, top));
    } else {
        t.z = std::fmin(t.z + 0.05f, kHemisphereCameraMax);
    }
    SetScale(s, false, 0);
    SetRotate(r, false, 0);
    SetPosition(t, false, 0);
}

void ParametricManagerV2::WheelMultiView(int mode, int delta, int x, int y)
{
    // The wheel acts on the view under the pointer, which need not be the selected one.
    const int v = GetViewIndexAt(x, y, mode);
    if (v < 0) {
        return;  // over the overview
    }
    const float u = fieldOfView_.load() / 60.0f;
    vec3 s = GetScale(false, v);
    s = delta < 1 ? s - Uniform(u * kHemisphereZoomStep) : s + Uniform(u * kHemisphereZoomStep);
    if (s.x < 1.0f) {
        s = Uniform(1.0f);
    }
    if (s.x > u * kMultiViewZoomMax) {
        s = Uniform(u * kMultiViewZoomMax);
    }
    StopViewAnimations(v);
    SetScale(s, false, v);
}

void ParametricManagerV2::WheelPanorama(int delta, int view)
{
    vec3 s = GetScale(false, view);
    // The factors nearly cancel (0.9523 * 1.05 is about 0.9999), so one step in and one out return
    // to almost the same zoom.
    const float k = delta < 1 ? kPanoramaZoomOut : kPanoramaZoomIn;
    s = vec3(s.x * k, s.y * k, s.z * k);
    // The bounds are tested on y but replace the whole vector, which brings x and z back to twice
    // y.
    if (s.y < 0.5f) {
        s = vec3(1.0f, 0.5f, 1.0f);
    }
    if (s.y > 1.0f) {
        s = vec3(2.0f, 1.0f, 2.0f);
    }
    SetScale(s, false, view);
}

// Camera and scale take turns: from the far end at z = -2.5 the wheel first brings the camera to 0
// and then raises the scale to 3. Backing out takes 50 steps of 0.05, coming back 13 steps of 0.2,
// with fmin stopping the last one at 0.
void ParametricManagerV2::WheelSphere(int delta)
{
    StopAllAnimations();
    vec3 s = GetScale(false, 0);
    vec3 t = GetPosition(false, 0);
    if (delta < 1) {
        // Out: the scale back to 1 first, then the camera backward.
        if (s.x <= 1.0f) {
            t.z = std::fmax(t.z - 0.05f, kSphereCameraMin);
        } else {
            s = vec3(std::fmax(s.x - kSphereZoomStep, 1.0f), std::fmax(s.y - kSphereZoomStep, 1.0f),
                     std::fmax(s.z - kSphereZoomStep, 1.0f));
        }
    } else if (t.z >= 0.0f) {
        s = vec3(std::fmin(s.x + kSphereZoomStep, kSphereZoomMax), std::fmin(s.y + kSphereZoomStep, kSphereZoomMax),
                 std::fmin(s.z + kSphereZoomStep, kSphereZoomMax));
    } else {
        t.z = std::fmin(t.z + 0.2f, 0.0f);
    }
    SetScale(s, false, 0);
    SetPosition(t, false, 0);
}
