/*
 * Draws a picture through the ripple shader: LoadProgram looks up the time and resolution
 * uniforms, and DrawSelf writes their stored values before each draw.
 */
#include "render/surfaces/WaterDrop.h"

#include "render/shaders/FlatShaders.h"

WaterDrop::WaterDrop(float size, float aspect) : FlatPictureSurface(size, aspect, 0, 0)
{
    Build(kPlainVertexShader, kWaterDropFragmentShader);
}

void WaterDrop::LoadProgram(const char* vertexSource, const char* fragmentSource)
{
    ParametricSurface::LoadProgram(vertexSource, fragmentSource);
    // Without a program the location is -1, which glUniform calls ignore silently.
    timeLoc_ = program_ ? glGetUniformLocation(program_, "u_time") : -1;
    resolutionLoc_ = program_ ? glGetUniformLocation(program_, "resolution") : -1;
}

void WaterDrop::SetResolution(float width, float height)
{
    if (width > 0.0f && height > 0.0f) {
        resolution_[0] = width;
        resolution_[1] = height;
    }
}

void WaterDrop::DrawSelf(int scnindex)
{
    if (!BeginDraw()) {
        return;
    }
    // glUniform writes to the program in use, so these calls stay between a successful BeginDraw
    // and the draw.
    glUniform1f(timeLoc_, time_);
    glUniform2f(resolutionLoc_, resolution_[0], resolution_[1]);
    BaseScreen::DrawSelf(scnindex);
}
