#pragma once
// The twin of VertexObject for pictures that are already unrolled (a 360-degree
// panorama whose x runs with the azimuth and y with the elevation): the same meshes and
// draw sequence, flat meshes for types 1 and 3, direct lookups into the unrolled
// picture for types 1 to 3, and a fragment program with a wrapping horizontal turn
// (second-set translate x, in turns). It has no lens circle and draws whenever it is
// visible; type 4 has no visible mesh. Threading and ownership as DewarpSurface (caches:
// the meshes and programs shared by the surfaces of one GL context, null for the
// surface's own).
#include "render/surfaces/DewarpSurface.h"

class sphere : public DewarpSurface {
public:
    sphere(float meshRadius, float aspect, SurfaceOwner* manager, SurfaceCaches* caches = nullptr);

    vec3 PositionAt(vec2 uv) override;
    vec2 TexCoordAt(vec2 uv) override;

    // Mask frames are declared by the program and never used: these do nothing. The
    // pending picture is the screen's (BaseScreen::SetPendingPicture).
    void SetMaskFrame(float, float, float, float, int) {}
    void ClearMaskFrames() {}
    void RefreshMaskFrames() {}

protected:
    bool ReadyToDraw() const override { return true; }
};
