#pragma once
// A red circle outline (120 segments) of a given radius about the surface's origin, at
// z = 0; placed on a lens circle with the ordinary transform operations. GL thread only.
#include "render/LineOverlay.h"

class CircleFrame : public LineOverlay {
public:
    explicit CircleFrame(float aspect);

    void SetBuffer() override;
    // Raises a rebuild; several calls before a draw rebuild once, with the last radius.
    void SetRadius(float radius);
    // Width over height of the area the outline is drawn for; the projection of the next
    // draw takes it (no rebuild: the lines stay a circle in model space).
    void SetAspect(float aspect) { aspect_ = aspect; }
    virtual void SetFrameOption(int) {}

    float radius() const { return radius_; }

private:
    float radius_ = 1.0f;
};
