#pragma once
// The common part of the line outlines drawn over video views: a vertex array of line
// segments in one flat colour, uploaded to a line buffer and rebuilt lazily (setters
// raise the rebuild flag; the next draw rebuilds). None of them draws the grid mesh or a
// texture, and the visible flag is not consulted.
//
// Threading: GL thread only (construction, rebuild, draw, destruction); no locks.
// Ownership: the outline owns its vertex array and its line buffer.
#include "render/surfaces/ParametricSurface.h"

#include <vector>

class LineOverlay : public ParametricSurface {
public:
    ~LineOverlay() override;

    void DrawSelf(int scnindex) override;
    void SetOverlayTexture(GLuint) override {}
    vec3 PositionAt(vec2) override { return vec3(0, 0, 0); }
    vec2 TexCoordAt(vec2) override { return vec2(0, 0); }

    int floatCount() const { return static_cast<int>(vertices_.size()); }
    const std::vector<float>& vertices() const { return vertices_; }
    // How many times the line buffer has been built (construction counts once).
    int buildCount() const { return buildCount_; }
    bool rebuildPending() const { return rebuild_; }

protected:
    struct Style {
        GLenum primitive;
        float lineWidth;
        float cameraDistance;
        bool colourUniform;  // the colour comes from the uniform "vColor"
    };
    LineOverlay(float aspect, Style style);
    // Loads the program, resets the projection and builds the lines; each class's
    // constructor calls it so that its own SetBuffer runs.
    void Build(const char* fragmentSource);
    // Uploads vertices_ into a fresh line buffer.
    void UploadLines();

    Style style_;
    std::vector<float> vertices_;
    GLuint lineBuffer_ = 0;
    bool rebuild_ = false;
    int buildCount_ = 0;
    float colour_[4] = {1.0f, 0.0f, 0.0f, 1.0f};
};
