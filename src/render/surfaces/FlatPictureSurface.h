#pragma once
// The common part of the flat picture screens (plain picture, page turn, ripple): one
// quad of edge `size` (times the aspect across) at z = 1, seen from -2.74 with the 60
// degree projection, the picture upright on it. Kind 258, so the first-set scale scales
// the quad. Render thread only, like every surface.
#include "render/surfaces/BaseScreen.h"

class FlatPictureSurface : public BaseScreen {
public:
    static constexpr float kCameraDistance = -2.74f;

    void ResetTransform() override;
    // Only the first transform set is accepted; a second-set call is ignored.
    void SetPosition(vec3 v, bool second, int view) override;
    void SetScale(vec3 v, bool second, int view) override;
    vec3 PositionAt(vec2 uv) override;
    vec2 TexCoordAt(vec2 uv) override;

    // zoom value := 1 / x (x > 0; other values are ignored).
    virtual void SetZoom(float x);
    // Rebuilds the quad and the projection for a new aspect (> 0).
    void SetAspect(float aspect);

    float size() const { return size_; }
    float zoomValue() const { return zoomValue_; }

protected:
    FlatPictureSurface(float size, float aspect, float offsetX, float offsetY);
    // Compiles the class's program and builds the quad; called by each class's
    // constructor so that its own LoadProgram runs.
    void Build(const char* vertexSource, const char* fragmentSource);
    // Program use at the start of a draw; false when there is nothing to draw.
    bool BeginDraw();

    float size_;
    float offsetX_;
    float offsetY_;
    float zoomValue_ = 1.0f;
};
