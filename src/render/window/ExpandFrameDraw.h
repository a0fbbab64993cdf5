#pragma once
// The rectangle that shows, on the unrolled (panorama) picture, the part another view
// covers: x runs with the azimuth (0..360 degrees across), y with the distance from the
// lens centre (0..70). Red, z = 1, seen from -2.74. GL thread only.
#include "render/surfaces/IFrameDraw.h"
#include "render/surfaces/LineOverlay.h"

class ExpandFrameDraw : public LineOverlay, public IFrameDraw {
public:
    // a, b: inner and outer value; start, end: azimuths, taken as given.
    ExpandFrameDraw(float radius, float a, float b, float start, float end, float aspect);

    void SetBuffer() override;
    void DrawSelf(int scnindex) override;

    // Brings the azimuths into 0..360 (a range across 0 ends at 360), inner := 70 - a,
    // outer := 70 - b; raises a rebuild.
    void SetRange(float a, float b, float start, float end) override;
    void Draw(int scnindex) override { DrawSelf(scnindex); }
    int GetType() override { return 0; }
    void SetAspect(float aspect) override { aspect_ = aspect; }

    float startAngle() const { return start_; }
    float endAngle() const { return end_; }
    float innerValue() const { return inner_; }
    float outerValue() const { return outer_; }

private:
    float start_;
    float end_;
    float inner_;
    float outer_;
    float radius_;
};
