/*
 * Draws the page-turn quad: SetAngle stores the angles, and DrawSelf sends them with the direction
 * to the shader before the base class draws.
 */
#include "render/window/RotatePage.h"

#include "render/shaders/FlatShaders.h"

#include <cstdio>

RotatePage::RotatePage(float size, float aspect) : FlatPictureSurface(size, aspect, 0, 0)
{
    Build(kRotatePageVertexShader, kPlainFragmentShader);
}

void RotatePage::LoadProgram(const char* vertexSource, const char* fragmentSource)
{
    ParametricSurface::LoadProgram(vertexSource, fragmentSource);
    // Locations belong to one program, so they are looked up again after each load; -1 makes
    // glUniform calls do nothing.
    xAngleLoc_ = program_ ? glGetUniformLocation(program_, "vXAngle") : -1;
    yAngleLoc_ = program_ ? glGetUniformLocation(program_, "vYAngle") : -1;
    directLoc_ = program_ ? glGetUniformLocation(program_, "vDirect") : -1;
}

void RotatePage::SetAngle(float xAngle, float yAngle)
{
    xAngle_ = xAngle;
    yAngle_ = yAngle;
    dirty_ = true;
}

void RotatePage::DrawSelf(int scnindex)
{
    std::printf(" #########################RotatePage::DrawSelf scnindex=%d\n", scnindex);
    if (!BeginDraw()) {
        return;
    }
    // Uniform calls act on the current program, so they follow a successful BeginDraw.
    glUniform1f(xAngleLoc_, xAngle_);
    glUniform1f(yAngleLoc_, yAngle_);
    glUniform1i(directLoc_, direction_);
    BaseScreen::DrawSelf(scnindex);
}
