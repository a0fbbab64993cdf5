/*
 * Draws a grid through a program fed with the values of two lenses and a distortion table, either
 * into the framebuffer that is bound or into a texture of its own. SetLens and SetDistortionTable
 * only change stored values; DrawSelf uploads the whole set before it draws, using the locations
 * that LoadProgram looked up. RenderPass draws the same way into the framebuffer that
 * CreateFrameBuffer made, and does nothing when there is none. Construction, destruction and
 * drawing all make GL calls, so the context must be current for them.
 */
#include "render/surfaces/SphereStitch.h"

#include "render/surfaces/StitchInput.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr float kDegToRad = 0.0174532925f;
constexpr float kPi = 3.14159265358979f;

}  // namespace

SphereStitch::SphereStitch(float /*radius*/, float aspect, SurfaceOwner* owner)
{
    aspect_ = aspect;
    manager_ = owner;
    kind_ = 15;
    viewCount_ = 2;
    // LoadProgram returns early when the program fails, so the locations need a value that
    // glUniform calls ignore.
    for (GLint& l : distortionLoc_) {
        l = -1;
    }
    // The range spans 360 by 180 degrees in steps of 6. It is set before SetBuffer is called,
    // because the vertex buffers are built from the grid.
    SetGridRange(6.0f, 6.0f, 6.0f, 366.0f, 186.0f);
    LoadProgram(kStitchVertexShader, kStitchFragmentShader);
    for (Lens& l : lenses_) {
        l = Lens();
        l.halfField = kPi / 2.0f;
    }
    ResetProjection();
    BaseScreen::SetBuffer();
    BuildBorder();
}

SphereStitch::~SphereStitch()
{
    DeleteFrameBuffer();
}

void SphereStitch::LoadProgram(const char* vertexSource, const char* fragmentSource)
{
    // The base call replaces program_, so the lookups below have to come after it. When it fails
    // the old locations stay, but DrawSelf returns before using them.
    ParametricSurface::LoadProgram(vertexSource, fragmentSource);
    if (!program_) {
        return;
    }
    char name[64];
    for (int i = 0; i < 2; ++i) {
        LensLocations& l = lensLoc_[i];
        // GL gives no location for a whole struct, so each member is asked for by its full name,
        // such as fish[1].transform[2].cvalue. That is 27 characters, well within the buffer,
        // which each lookup overwrites.
        auto at = [&](const char* member) {
            std::snprintf(name, sizeof(name), "fish[%d].%s", i, member);
            return glGetUniformLocation(program_, name);
        };
        l.width = at("width");
        l.height = at("height");
        l.centerx = at("centerx");
        l.centery = at("centery");
        l.radius = at("radius");
        l.ntransform = at("ntransform");
        for (int t = 0; t < 3; ++t) {
            auto member = [&](const char* m) {
                std::snprintf(name, sizeof(name), "fish[%d].transform[%d].%s", i, t, m);
                return glGetUniformLocation(program_, name);
            };
            l.transforms[t].axis = member("axis");
            l.transforms[t].value = member("value");
            l.transforms[t].cvalue = member("cvalue");
            l.transforms[t].svalue = member("svalue");
        }
    }
    solutionLoc_ = glGetUniformLocation(program_, "uSolution");
    blendingLoc_ = glGetUniformLocation(program_, "blending");
    stitchingLoc_ = glGetUniformLocation(program_, "Stitching");
    halfHeightLoc_ = glGetUniformLocation(program_, "half_height");
    textureLoc_ = glGetUniformLocation(program_, "sTexture");
    for (int i = 0; i < kStitchDistortionSamples; ++i) {
        std::snprintf(name, sizeof(name), "distortion[%d]", i);
        distortionLoc_[i] = glGetUniformLocation(program_, name);
    }
}

vec3 SphereStitch::PositionAt(vec2 uv)
{
    // Maps degrees to angles in radians: u = 0, 180, 360 gives x = -pi, 0, pi, and v = 0, 90, 180
    // gives y = pi/2, 0, -pi/2. The depth is the same for all vertices.
    return vec3(uv.x * 2.0f * kPi / 360.0f - kPi, kPi / 2.0f - uv.y * kPi / 180.0f, -0.995f);
}

void SphereStitch::SetLens(float centreX, float centreY, float radius, float halfField, float tilt, float roll,
                           float pan, int width, int height, int lens)
{
    // Refused input leaves the lens entirely as it was. A width or height of 0 is accepted.
    if (lens < 0 || lens > 1 || !LensValuesUsable(centreX, centreY, radius, tilt, roll, pan) ||
        !std::isfinite(halfField) || width < 0 || height < 0) {
        return;
    }
    Lens& l = lenses_[lens];
    l.width = static_cast<float>(width);
    l.height = static_cast<float>(height);
    l.centreX = centreX;
    l.centreY = centreY;
    l.radius = radius;
    l.halfField = halfField;
    // The position in this array is also the axis number stored with the transform: 0 for tilt, 1
    // for roll, 2 for pan.
    const float angles[3] = {tilt, roll, pan};
    for (int axis = 0; axis < 3; ++axis) {
        if (angles[axis] != 0.0f) {
            // Angles arrive in degrees: 90 becomes about 1.5708, stored with a cosine of about 0
            // and a sine of about 1.
            const float a = angles[axis] * kDegToRad;
            l.transforms[axis] = Transform{axis, a, std::cos(a), std::sin(a)};
        }
    }
}

void SphereStitch::SetDistortionTable(const float* points, int count, float halfHeight)
{
    if (!DistortionTableUsable(points, count, halfHeight)) {
        return;
    }
    // Cleared first, so degrees that the new table does not cover read 0 instead of keeping the
    // previous table's values.
    for (float& s : distortion_) {
        s = 0.0f;
    }
    halfHeight_ = halfHeight;
    // One walk over the degrees from 1 up: a segment that starts above the current
    // degree ends the walk, so the samples below the table's first point stay 0.
    int i = 1;
    for (int k = 0; k + 1 < count; ++k) {
        const float x0 = points[2 * k], y0 = points[2 * k + 1];
        const float x1 = points[2 * k + 2], y1 = points[2 * k + 3];
        // The upper end is open, so a degree on a shared point belongs to the next segment. A
        // segment with x0 equal to x1 takes no degree, which keeps the division below from
        // dividing by zero.
        while (x0 <= static_cast<float>(i) && static_cast<float>(i) < x1 && i <= kStitchDistortionSamples - 1) {
            // Linear interpolation: with points (0, 0), (10, 5) and (20, 25), degree 1 gives 0.5,
            // degree 10 gives 5 and degree 15 gives 5 + 5 * 20 / 10 = 15.
            distortion_[i] = y0 + (static_cast<float>(i) - x0) * (y1 - y0) / (x1 - x0);
            ++i;
        }
    }
}

bool SphereStitch::UpdateTexture(int width, int height, int format, const void* pixels, int tag)
{
    std::printf("qzv aaa\n");
    // Both lenses take the size of the whole picture, replacing any size that SetLens stored.
    for (Lens& l : lenses_) {
        l.width = static_cast<float>(width);
        l.height = static_cast<float>(height);
    }
    ParametricSurface::UpdateTexture(width, height, format, pixels, tag);
    return true;
}

void SphereStitch::DeleteFrameBuffer()
{
    if (frameBuffer_) {
        glDeleteFramebuffers(1, &frameBuffer_);
    }
    if (depthBuffer_) {
        glDeleteRenderbuffers(1, &depthBuffer_);
    }
    if (colourTexture_) {
        glDeleteTextures(1, &colourTexture_);
    }
    // Zeroed names make a repeated call harmless; CreateFrameBuffer and the destructor both rely
    // on this.
    frameBuffer_ = depthBuffer_ = colourTexture_ = 0;
    fbWidth_ = fbHeight_ = 0;
}

bool SphereStitch::CreateFrameBuffer(int width, int height)
{
    // The old framebuffer goes before the size is checked, so a refused size leaves none at all.
    DeleteFrameBuffer();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Without a picture size there is nothing to stitch into; the next lens call tries again.
    if (width <= 0 || height <= 0 || maxSize < width || maxSize < height) {
        return false;
    }
    glGenFramebuffers(1, &frameBuffer_);
    glGenRenderbuffers(1, &depthBuffer_);
    glGenTextures(1, &colourTexture_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    glBindTexture(GL_TEXTURE_2D, colourTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The default minifying filter expects mipmaps, and this texture has one level; without this
    // line it could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!complete) {
        // An incomplete framebuffer is not kept: the stitch pass would draw into nothing
        // and the sphere would show a texture that never fills.
        std::printf("Framebuffer2 is not complete\n");
        DeleteFrameBuffer();
        return false;
    }
    // The size is recorded only for a complete framebuffer; RenderPass takes its viewport and lens
    // sizes from it.
    fbWidth_ = width;
    fbHeight_ = height;
    return true;
}

void SphereStitch::UploadUniforms()
{
    // The program must already be in use, since glUniform writes to the current one. DrawSelf sees
    // to that.
    for (int i = 0; i < 2; ++i) {
        const Lens& l = lenses_[i];
        const LensLocations& loc = lensLoc_[i];
        glUniform1f(loc.centerx, l.centreX);
        glUniform1f(loc.centery, l.centreY);
        glUniform1f(loc.width, l.width);
        glUniform1f(loc.height, l.height);
        glUniform1f(loc.radius, l.radius);
        glUniform1i(loc.ntransform, l.transformCount);
        for (int t = 0; t < 3; ++t) {
            glUniform1i(loc.transforms[t].axis, l.transforms[t].axis);
            glUniform1f(loc.transforms[t].cvalue, l.transforms[t].cosine);
            glUniform1f(loc.transforms[t].svalue, l.transforms[t].sine);
            glUniform1f(loc.transforms[t].value, l.transforms[t].angle);
        }
    }
    GLint viewport[4];
    // Read at each draw, so the shader gets the size of the target in use: the framebuffer's
    // during RenderPass, otherwise whatever the caller has set.
    glGetIntegerv(GL_VIEWPORT, viewport);
    glUniform2f(solutionLoc_, static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
    glUniform1f(blendingLoc_, blending_);
    glUniform1i(stitchingLoc_, stitching_);
    glUniform1f(halfHeightLoc_, halfHeight_);
    glUniform1i(textureLoc_, 0);
    for (int i = 0; i < kStitchDistortionSamples; ++i) {
        glUniform1f(distortionLoc_[i], distortion_[i]);
    }
}

void SphereStitch::DrawSelf(int /*scnindex*/)
{
    if (!program_) {
        return;
    }
    glUseProgram(program_);
    UploadUniforms();
    ParametricSurface::DrawSelf(0);
}

void SphereStitch::RenderPass()
{
    if (!HasFrameBuffer()) {
        return;
    }
    // Takes one pending error flag off GL and drops it.
    glGetError();
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    const bool scissored = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    // The scissor test also limits glClear, so a cell's box left active would clip both the clear
    // and the draw.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer_);
    glViewport(0, 0, fbWidth_, fbHeight_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The stored lens sizes become the framebuffer's before DrawSelf uploads them, and they keep
    // those values after the pass.
    for (Lens& l : lenses_) {
        l.width = static_cast<float>(fbWidth_);
        l.height = static_cast<float>(fbHeight_);
    }
    DrawSelf(0);
    // Submits the pass to GL without waiting for it to finish.
    glFlush();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The wall draws its cells scissored; outside the wall the caller's state comes back.
    if (scissored) {
        glEnable(GL_SCISSOR_TEST);
    }
    glScissor(box[0], box[1], box[2], box[3]);
}
