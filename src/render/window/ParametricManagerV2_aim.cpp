// Aiming of a window's views at a pointer or a tracked point, and the coverage outlines
// that the shared renderer draws on the overview.
#include "render/window/ParametricManagerV2.h"

#include "render/window/IFrameDraw.h"
#include "render/geometry/VertexObjectImplV2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float kDegreesPerRadianF = 180.0f / 3.1415927f;
// A window narrower or lower than this has no overview circle (its thirds are 0); one
// larger than the other bound is no window at all (and would not fit an int).
constexpr int kMinWindowPixels = 3;
constexpr float kMaxWindowPixels = 1 << 20;

bool IsMultiViewMode(int mode)
{
    return mode == SCRN_QUAD || mode == SCRN_PANORAMA_DUAL || mode == SCRN_ONE_FIVE || mode == SCRN_PANORAMA_THREE;
}

bool WindowHasThirds(float width, float height)
{
    return width >= kMinWindowPixels && height >= kMinWindowPixels && width <= kMaxWindowPixels &&
           height <= kMaxWindowPixels;
}

// acos in degrees, its argument kept in [-1, 1] so that rounding or a point off the
// circle never yields NaN.
float AcosDegrees(float v)
{
    return std::acos(std::clamp(v, -1.0f, 1.0f)) * kDegreesPerRadianF;
}

// Where a pointer lies on the overview circle and the view angles that look at it.
struct OverviewAim {
    float dx, dy;      // from the circle's centre, y down
    float radius;      // of the circle
    float distance;    // of the pointer from the centre
    float azimuth;     // degrees 0..360, counter-clockwise from the right as seen on screen
    float arc;         // acos(distance / radius), degrees
    float tilt;        // degrees, after the clamps of the view's span
};

// The pointer's x from the overview circle's centre (the window has thirds).
float OverviewDx(float x, float width)
{
    return x - static_cast<float>(static_cast<int>(width) / 3 * 2) / 2.0f;
}

// False when the point has no azimuth (the exact centre), the window has no thirds or a
// value is not finite; out is then untouched.
bool AimAtOverview(float x, float width, float y, float height, float span, OverviewAim* out)
{
    if (!WindowHasThirds(width, height) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(span)) {
        return false;
    }
    const float overviewH = static_cast<float>(static_cast<int>(height) / 3 * 2);
    OverviewAim a;
    a.dx = OverviewDx(x, width);
    a.dy = y - overviewH / 2.0f;
    // Only the centre itself has no azimuth. The tracker also aims at a point straight
    // above or below it (dx 0), where atan2 gives the azimuth that atan(dy / dx) has not;
    // a pointer there aims nothing (ComputeViewRotation stops before).
    if (a.dx == 0.0f && a.dy == 0.0f) {
        return false;
    }
    a.radius = overviewH / 2.0f;
    // Screen y grows downwards: a point above the centre lies at 90 degrees.
    a.azimuth = std::atan2(-a.dy, a.dx) * kDegreesPerRadianF;
    if (a.azimuth < 0.0f) {
        a.azimuth += 360.0f;
    }
    a.distance = std::sqrt(a.dx * a.dx + a.dy * a.dy);
    const float ratio = a.distance / a.radius;
    a.arc = AcosDegrees(ratio);
    a.tilt = 90.0f - a.arc;
    const float half = span / 2.0f;
    if (a.tilt > 90.0f - half || a.distance > a.radius) {
        a.tilt = 90.0f - half;
    } else if (a.tilt >= half) {
        a.tilt += 12.0f;
    }
    *out = a;
    return true;
}

// The part of the picture a view covers: its field of view narrowed by its zoom.
float HemisphereSpan(float fov, const vec3& scale)
{
    return fov - ((scale.y - 1.0f) * 100.0f * 8.0f) / 55.0f;
}

}  // namespace

int ParametricManagerV2::FocusedViewOf(int mode)
{
    if (mode < SCRN_NORMAL || mode >= kModeIdCount) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(presetMutex_);
    return focusedView_[mode];
}

bool ParametricManagerV2::AimPreset(int mode, int view, vec3* scale, vec3* rotate)
{
    std::lock_guard<std::mutex> lock(presetMutex_);
    ModeTable& table = CurrentTable();
    const int row = FindModeRow(table, mode);
    if (row < 0) {
        return false;
    }
    ModeTableRow* r = table.at(row)->value;
    if (!r || view < 0 || view >= r->viewCount) {
        return false;
    }
    *scale = r->presets[view].scale;
    *rotate = r->presets[view].rotate;
    return true;
}

void ParametricManagerV2::SetAimRotation(int mode, int view, vec3 rotate)
{
    std::lock_guard<std::mutex> lock(presetMutex_);
    ModeTable& table = CurrentTable();
    const int row = FindModeRow(table, mode);
    if (row < 0) {
        return;
    }
    ModeTableRow* r = table.at(row)->value;
    if (r && view >= 0 && view < r->viewCount) {
        r->presets[view].rotate = rotate;
    }
}

void ParametricManagerV2::ApplyViewAngleRequest(const ViewAngleRequest& request)
{
    ApplyViewAngleRequest(request.x, request.width, request.y, request.height, request.view, request.aim,
                          request.animate);
}

void ParametricManagerV2::ApplyViewAngleRequest(float x, float width, float y, float height, int view, bool aim,
                                                bool animate)
{
    const int mode = _current_mode.load();
    if (mode == SCRN_NOVIEW || mode == SCRN_SPHERE_STITCH || !renderer_) {
        return;
    }
    if (aim && mode == SCRN_PANORAMA_THREE) {
        ComputeViewRotation(x, width, y, height, view, aim, animate);
        return;
    }
    // The renderer's row of this window's mode: during a draw it is its current row.
    const LayoutRow* row = renderer_->GetLayout(mode);
    if (!row) {
        return;
    }
    for (const LayoutView& v : row->views) {
        if (!v.outlined) {
            continue;
        }
        if (v.vertexType == VERTEX_TYPE_HEMISPHERE) {
            ComputeViewRotation(x, width, y, height, view, aim, animate);
        } else if (v.vertexType == VERTEX_TYPE_PANORAMA && mode != SCRN_PANORAMA_THREE) {
            ApplyViewRotation(x, width, y, height, view, aim);
        }
    }
}

void ParametricManagerV2::ComputeViewRotation(float x, float width, float y, float height, int view, bool aim,
                                              bool animate)
{
    const int mode = _current_mode.load();
    if (!IsMultiViewMode(mode) || GetModeTableIndex(mode) < 0) {
        return;
    }
    const int focused = FocusedViewOf(mode);
    if (view < 0) {
        view = focused;
    }
    const float fov = fieldOfView_.load();
    vec3 scale, rotate;
    bool outlineFromAim = false;
    if (aim && AimPreset(mode, view, &scale, &rotate)) {
        if (WindowHasThirds(width, height) && OverviewDx(x, width) == 0.0f) {
            return;  // straight above or below the overview's centre, or on it
        }
        const float span = HemisphereSpan(fov, scale);
        OverviewAim a;
        if (AimAtOverview(x, width, y, height, span, &a)) {
            std::printf("tbstart:%f,lrstart:%f,actr:%f,R:%f,tbangle:%f,lrotate.x:%f,angle:%f\n", a.dx, a.dy,
                        a.distance, a.radius, a.tilt, rotate.x, a.arc);
            const vec3 aimed(a.tilt, rotate.y, a.azimuth - 90.0f);
            if (animate) {
                StartAnimation(this, aimed.x, aimed.y, aimed.z, 30, 30, 0, VX_ANI_TYPE_ROTATE, false, view, true,
                               nullptr, nullptr);
            } else {
                SetAimRotation(mode, view, aimed);
            }
            if (view != focused) {
                return;
            }
            // The outline shows where the view is going, also while it eases there.
            rotate.x = aimed.x;
            rotate.z = aimed.z;
            outlineFromAim = true;
        }
    }
    if (!outlineFromAim && !AimPreset(mode, focused, &scale, &rotate)) {
        return;
    }
    IFrameDraw* outline = renderer_ ? renderer_->FindOutline(1) : nullptr;
    if (!outline) {
        return;
    }
    const float span = HemisphereSpan(fov, scale);
    // The pan range is widened by the renderer's aspect (the window's own), not by the
    // request's width / height: the empty request that refreshes the outline at every
    // frame has both 0, and 0 / 0 would give the outline NaN bounds.
    const float k = renderer_->aspect();
    const float lo = 90.0f - rotate.x - span / 2.0f;
    const float left = 90.0f - (span * k) / 2.0f + rotate.z;
    outline->SetRange(lo, lo + span, left, left + span * k);
}

void ParametricManagerV2::ApplyViewRotation(float x, float width, float y, float height, int view, bool aim)
{
    const int mode = _current_mode.load();
    if (!IsMultiViewMode(mode) || !renderer_ || !renderer_->GetLayout(mode)) {
        return;
    }
    const float k = renderer_->aspect();
    const float base = 360.0f - (k * 60.0f / 2.0f + 225.0f);
    const int focused = FocusedViewOf(mode);
    if (view < 0) {
        view = focused;
    }
    vec3 scale, rotate;
    if (!AimPreset(mode, focused, &scale, &rotate)) {
        return;
    }
    const float span = HemisphereSpan(fieldOfView_.load(), scale);
    if (aim && WindowHasThirds(width, height) && std::isfinite(x) && std::isfinite(y)) {
        const float third = static_cast<float>(static_cast<int>(height) / 3);
        rotate.z = base - (x / width) * 360.0f;
        rotate.x = 100.0f - ((y - third * 2.0f) / third) * 90.0f;
        SetAimRotation(mode, view, rotate);
    }
    IFrameDraw* outline = renderer_->FindOutline(0);
    if (!outline) {
        return;
    }
    const float b = base - rotate.z;
    const float tilt = 90.0f - rotate.x;
    outline->SetRange(tilt - span / 2.0f, tilt + span / 2.0f, b - span * k / 2.0f, b + span * k / 2.0f);
}

void ParametricManagerV2::TrackMotion(float x, float width, float y, float height, int view, int, bool animate,
                                      bool wallMount)
{
    const int mode = _current_mode.load();
    vec3 scale, rotate;
    if (!AimPreset(mode, view, &scale, &rotate)) {
        return;
    }
    const float fov = fieldOfView_.load();
    vec3 target = rotate;
    if (!wallMount) {
        // Tracking zooms its views out first, so this span is the field of view itself.
        const float span = fov - (scale.y - 1.0f) * 100.0f * 8.0f;
        OverviewAim a;
        if (!AimAtOverview(x, width, y, height, span, &a)) {
            return;
        }
        target = vec3(a.tilt, rotate.y, a.azimuth - 90.0f);
    } else {
        if (!WindowHasThirds(width, height) || !std::isfinite(y)) {
            return;
        }
        // Below the middle the turn is acos of the distance below it, above the middle
        // 180 minus acos of the distance above it: both are acos of the signed distance.
        const float half = height / 2.0f;
        target.y = AcosDegrees((y - half) / half) - fov;
    }
    if (!animate) {
        SetAimRotation(mode, view, target);
        return;
    }
    std::printf("lrotate.x:%f,y:%f,z:%f\n", target.x, target.y, target.z);
    StopAllAnimations();
    StartAnimation(this, target.x, target.y, target.z, 50, 30, 0, VX_ANI_TYPE_ROTATE, false, view, true, nullptr,
                   nullptr);
}

bool ParametricManagerV2::SetTrackingPoint(float left, float top, float right, float bottom, int slot)
{
    const int mode = _current_mode.load();
    if (mode == SCRN_NORMAL || mode == SCRN_NOVIEW || !renderer_) {
        return false;
    }
    renderer_->SetTrackingPoint(left, top, right, bottom, slot);
    return true;
}

bool ParametricManagerV2::ClearTracking()
{
    const int mode = _current_mode.load();
    if (mode == SCRN_NORMAL || mode == SCRN_NOVIEW || !renderer_) {
        return false;
    }
    renderer_->ClearTracking();
    return true;
}
