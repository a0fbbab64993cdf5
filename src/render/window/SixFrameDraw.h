#pragma once
// The region another view covers, drawn on the hemisphere: two arcs of equal elevation
// (3-degree segments from the start to the end azimuth) joined by two side segments.
// Red, seen from -3. GL thread only.
#include "render/surfaces/IFrameDraw.h"
#include "render/surfaces/LineOverlay.h"

class SixFrameDraw : public LineOverlay, public IFrameDraw {
public:
    // a, b: first and second elevation; start, end: azimuths, degrees.
    SixFrameDraw(float radius, float a, float b, float start, float end, float aspect);

    void SetBuffer() override;

    void SetRange(float a, float b, float start, float end) override;
    void Draw(int scnindex) override { DrawSelf(scnindex); }
    int GetType() override { return 1; }
    void SetAspect(float aspect) override { aspect_ = aspect; }
    virtual void SetFrameOption(int) {}

    // Arc segments per arc for an azimuth span: whole 3-degree steps, 0 for a span below
    // 3 degrees, a negative or a non-finite one, and at most a full circle (120).
    static int SegmentsFor(float span);
    int vertexCount() const { return floatCount() / 3; }
    float startAngle() const { return start_; }
    float endAngle() const { return end_; }
    float firstElevation() const { return elevation1_; }
    float secondElevation() const { return elevation2_; }

private:
    float start_;
    float end_;
    float elevation1_;
    float elevation2_;
    float radius_;
};
