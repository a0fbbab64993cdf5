#pragma once
// A full-picture filter: one quad over the unit square showing the surface's picture
// through a program whose sources the creator gives. Beside the usual names the program
// may use "texwidth" (the picture width in texels) and "lightpos" (the second-set
// translate x folded into -5..5). Nothing in the wall builds one yet.
//
// Threads: GL thread only. Ownership and failures as ParametricSurface: a program that
// does not build leaves the filter drawing nothing.
#include "render/surfaces/ParametricSurface.h"

class FilterBase : public ParametricSurface {
public:
    // The sources are read during construction only; owner is stored and never read.
    FilterBase(const char* vertexSource, const char* fragmentSource, float aspect, int owner);

    void DrawSelf(int scnindex) override;
    void LoadProgram(const char* vertexSource, const char* fragmentSource) override;
    vec3 PositionAt(vec2 uv) override;
    vec2 TexCoordAt(vec2 uv) override;
    void SetOverlayTexture(GLuint) override {}
    // A filter parameter hook that nothing uses yet.
    virtual void SetFilterParameter(int) {}

    // x minus 5 times the integer part of x / 5: 7.3 -> 2.3, -7.3 -> -2.3.
    static float LightPosition(float x);
    int owner() const { return owner_; }

private:
    GLint texWidthLoc_ = -1;
    GLint lightPosLoc_ = -1;
    int owner_;
};
