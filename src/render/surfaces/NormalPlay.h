#pragma once
// The plain picture surface: shows its texture unchanged, with a digital zoom and pan in
// texture space taken from the second transform set (scale.x is the zoom, translate x
// and y the pan). The pan is clamped so that the shown part stays inside the picture.
// Render thread only.
#include "render/surfaces/FlatPictureSurface.h"

#include <memory>

class NormalPlay : public FlatPictureSurface {
public:
    // owner may be null.
    NormalPlay(float size, float aspect, float offsetX, float offsetY, SurfaceOwner* owner);
    // The picture overlay strip of a screen or window near its top edge.
    static std::unique_ptr<NormalPlay> MakeTopOverlay(float aspect, SurfaceOwner* owner);

    void DrawSelf(int scnindex) override;
    void ResetTransform() override;
    // Second set: the pan, clamped to +-(1 - 1/zoom) / 2.
    void SetPosition(vec3 v, bool second, int view) override;
    // Second set: the zoom; below 1 it is ignored, otherwise the pan is clamped anew.
    void SetScale(vec3 v, bool second, int view) override;
    void LoadProgram(const char* vertexSource, const char* fragmentSource) override;
    // Drags of the separate zoom value and pan pair (the draw does not read them).
    void MoveHorizontal(float dx, float) override;
    void MoveVertical(float dy, float) override;
    void SetZoom(float x) override;

    float panX() const { return panX_; }
    float panY() const { return panY_; }

private:
    void LookUpUniforms();

    GLint zoomLoc_ = -1;
    GLint leftOffsetLoc_ = -1;
    GLint topOffsetLoc_ = -1;
    float panX_ = 0.0f;
    float panY_ = 0.0f;
};
