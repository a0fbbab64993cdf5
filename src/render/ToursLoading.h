#pragma once
// The loading spinner: a thin ring (radius inner .. inner + 0.9 * (outer - inner) at
// z = 1) whose brightness fades from white at azimuth 0 to black at 360. The ring never
// moves by itself; its owner turns it with SetRotate about z.
// Render thread only; it owns nothing beyond what ParametricSurface owns.
#include "render/ParametricSurface.h"

class ToursLoading : public ParametricSurface {
public:
    static constexpr float kCameraDistance = -2.73f;

    ToursLoading(float outerRadius, float innerRadius, float aspect);

    void ResetTransform() override;
    vec3 PositionAt(vec2 uv) override;
    vec2 TexCoordAt(vec2 uv) override;
    void SetOverlayTexture(GLuint) override {}

    // Operations nothing calls. The aspect with a fresh projection and the ring's
    // camera distance; a turn of the model matrix by quarterTurns * 90 degrees about z,
    // or about x (counted in turnTotal); the camera distance x - 4.
    void SetAspect(float aspect);
    void TurnZ(float quarterTurns);
    void TurnX(float quarterTurns);
    void SetCamera(float x) { cameraDistance_ = x - 4.0f; }
    float turnTotal() const { return turnTotal_; }

    float outerRadius() const { return outer_; }
    float innerRadius() const { return inner_; }

private:
    float outer_;
    float inner_;
    float turnTotal_ = 0.0f;
};
