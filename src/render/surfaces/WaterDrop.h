#pragma once
// The ripple effect over a texture. It is built with the wall and kept; nothing draws
// it yet. SetTime and SetResolution drive it when something does (a zero resolution
// leaves the uniform as it is, so the shader never divides by zero). Render thread only.
#include "render/surfaces/FlatPictureSurface.h"

class WaterDrop : public FlatPictureSurface {
public:
    WaterDrop(float size, float aspect);

    void DrawSelf(int scnindex) override;
    void LoadProgram(const char* vertexSource, const char* fragmentSource) override;

    void SetTime(float time) { time_ = time; }
    void SetResolution(float width, float height);

private:
    GLint timeLoc_ = -1;
    float time_ = 0.0f;
    GLint resolutionLoc_ = -1;
    float resolution_[2] = {1.0f, 1.0f};
};
