// Pointer aiming of VertexObjectImplV2: turning hemisphere and panorama sub-views
// towards a pointer position and placing their coverage outlines.
#include "render/geometry/VertexObjectImplV2.h"

#include "render/window/IFrameDraw.h"
#include "render/window/ViewModes.h"
#include "render/surfaces/SurfaceOwner.h"

#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.1415927;

}  // namespace

// The view angle narrows linearly as the zoom grows: zoom 1 returns fieldOfView unchanged, zoom
// 1.5 takes about 7.3 off it and zoom 2 about 14.5.
float VertexObjectImplV2::ViewSpan(float fieldOfView, float zoom)
{
    return fieldOfView - (zoom - 1.0f) * 100.0f * 8.0f / 55.0f;
}

// With apply false nothing is turned and the outlines are just set again from the focused view's
// rotation.
void VertexObjectImplV2::RequestViewAngle(float px, float width, float py, float height, int view, bool apply,
                                          bool animate)
{
    if (apply && currentMode_ == SCRN_PANORAMA_THREE) {
        const int windowHeight = manager_ ? manager_->WindowHeight() : static_cast<int>(height);
        // The integer division comes first, so a window height of 1000 puts the border at 666.
        // Both aiming methods run on either side of it; only their order changes, and a rotation
        // written by the second replaces one the first wrote to the same view.
        if (py <= static_cast<float>((windowHeight / 3) * 2)) {
            PointPanoramaView(px, width, py, height, view, apply, animate);
            PointHemisphereView(px, width, py, height, view, apply, animate);
        } else {
            PointHemisphereView(px, width, py, height, view, apply, animate);
            PointPanoramaView(px, width, py, height, view, apply, animate);
        }
        dirty_ = true;
        return;
    }
    int position = 0;
    // The view found here only selects the method by its vertex type. What gets aimed is the view
    // argument, or the focused view when that is negative.
    while (LayoutView* v = NextOutlinedView(&position)) {
        if (v->vertexType == 0) {
            PointHemisphereView(px, width, py, height, view, apply, animate);
        } else if (v->vertexType == 1) {
            PointPanoramaView(px, width, py, height, view, apply, animate);
        }
        dirty_ = true;
    }
}

// Treats the pointer as a point on a dome seen from above: its direction from the centre gives the
// pan and its distance the tilt. The outline describes the focused view, so aiming another view
// leaves it alone.
void VertexObjectImplV2::PointHemisphereView(float px, float width, float py, float height, int view, bool apply,
                                             bool animate)
{
    LayoutRow* row = GetLayout(currentMode_);
    const int focused = focusedView_;
    if (!row || focused < 0 || focused >= row->viewCount()) {
        return;  // no row, or no focused view to aim or outline
    }
    if (view < 0) {
        view = focused;
    }
    if (view >= row->viewCount()) {
        return;
    }
    const float f = FieldOfView();
    LayoutView& target = row->views[static_cast<size_t>(view)];
    vec3 rotate = row->views[static_cast<size_t>(focused)].current[kRotate];
    float span = ViewSpan(f, row->views[static_cast<size_t>(focused)].current[kScale].y);
    if (apply) {
        const vec3 viewRotate = target.current[kRotate];
        // The tilt limit below depends on the zoom of the view being aimed, so its own span
        // replaces the focused one's.
        if (view != focused) {
            span = ViewSpan(f, target.current[kScale].y);
        }
        // The centre of the large hemisphere sub-view (two thirds of the window).
        const float ry = py - (height / 3 * 2) / 2;
        const float rx = px - (width / 3 * 2) / 2;
        // A point straight above or below the centre, the centre itself included, has
        // no atan(ry / rx) and aims nothing.
        if (rx == 0.0f) {
            return;
        }
        // The quadrant corrections of atan(ry / rx): the azimuth runs counter-clockwise
        // from the right as seen on screen (y grows downwards).
        double a = std::atan2(-static_cast<double>(ry), static_cast<double>(rx)) * kDegreesPerRadian;
        // atan2 answers -180 to 180. A point 100 right of and 100 below the centre gives -45,
        // which becomes 315 and then a pan of 225.
        if (a < 0) {
            a += 360;
        }
        const float pan = static_cast<float>(a - 90);
        const float rho = std::sqrt(rx * rx + ry * ry);
        const float radius = (height / 3 * 2) / 2;
        // This is the arc sine of rho / radius: half way out gives 30 degrees, the rim 90. Beyond
        // the rim acos has no value, hence the fixed 90.
        float tilt = rho / radius <= 1.0f
                         ? static_cast<float>(90 - std::acos(static_cast<double>(rho / radius)) * kDegreesPerRadian)
                         : 90.0f;
        // With a span of 40, a tilt of 10 stays, 30 becomes 42 and 80 is held at 70.
        if (tilt > 90 - span / 2 || rho > radius) {
            tilt = 90 - span / 2;
        } else if (tilt >= span / 2) {
            tilt += 12;
        }
        const vec3 aim(tilt, viewRotate.y, pan);
        // An animated turn leaves the stored rotation untouched here, while the outline below
        // already takes the final aim.
        if (animate && manager_) {
            manager_->StartSurfaceAnimation(this, aim, 30, 30, false, 2, false, view, true);
        } else {
            target.current[kRotate] = aim;
        }
        if (view != focused) {
            return;
        }
        rotate = aim;
    }
    IFrameDraw* outline = FindOutline(1);
    if (outline) {
        // Tilt 30, pan 0, span 40 and aspect 1.5 give the ranges 40 to 80 and 60 to 120.
        const float lo = 90 - rotate.x - span / 2;
        const float az = 90 - span * aspect_ / 2 + rotate.z;
        outline->SetRange(lo, lo + span, az, az + span * aspect_);
    }
}

// Maps the pointer linearly to pan and tilt and writes the rotation at once; animate has no effect
// here.
void VertexObjectImplV2::PointPanoramaView(float px, float width, float py, float height, int view, bool apply,
                                           bool animate)
{
    LayoutRow* row = GetLayout(currentMode_);
    const int focused = focusedView_;
    // Width and height are divisors below; the negated comparisons turn away NaN as well as zero
    // and negative sizes.
    if (!row || focused < 0 || focused >= row->viewCount() || !(width > 0) || !(height > 0)) {
        return;
    }
    if (view < 0) {
        view = focused;
    }
    if (view >= row->viewCount()) {
        return;
    }
    const LayoutView& f = row->views[static_cast<size_t>(focused)];
    const float span = ViewSpan(FieldOfView(), f.current[kScale].y);
    float tilt = f.current[kRotate].x;
    float pan = f.current[kRotate].z;
    if (apply) {
        pan = azimuthOrigin_ - px / width * 360;
        // The tilt is measured over the lower third: for a height of 900, py 600 gives 100, 750
        // gives 55 and 900 gives 10.
        tilt = 100 - ((py - height / 3 * 2) / (height / 3)) * 90;
        row->views[static_cast<size_t>(view)].current[kRotate] = vec3(tilt, f.current[kRotate].y, pan);
    }
    IFrameDraw* outline = FindOutline(0);
    if (outline) {
        // After an aim this undoes the pan formula and gives px / width * 360, so a pointer at a
        // quarter of the width centres the outline on 90.
        const float c = azimuthOrigin_ - pan;
        outline->SetRange(90 - tilt - span / 2, 90 - tilt + span / 2, c - span * aspect_ / 2, c + span * aspect_ / 2);
    }
}
