/*
 * Draws a coverage rectangle as four line segments. SetRange normalises the angles and raises the
 * rebuild flag, SetBuffer makes the vertices from the stored range, and DrawSelf leaves the
 * drawing to LineOverlay.
 */
#include "render/window/ExpandFrameDraw.h"

#include "render/shaders/FlatShaders.h"

#include <cmath>
#include <cstdio>

ExpandFrameDraw::ExpandFrameDraw(float radius, float a, float b, float start, float end, float aspect)
    : LineOverlay(aspect, Style{GL_LINES, 2.0f, -2.74f, false}),
      start_(start),
      end_(end),
      inner_(a),
      outer_(b),
      radius_(radius)
{
    Build(kRedFragmentShader);
}

namespace {

// The integer part of an angle, remainder 360, keeping the sign of the angle. Computed
// in floating point so that huge or non-finite angles stay defined (non-finite gives 0).
float WholeDegreesMod360(float angle)
{
    if (!std::isfinite(angle)) {
        return 0.0f;
    }
    return std::fmod(std::trunc(angle), 360.0f);
}

}  // namespace

void ExpandFrameDraw::SetRange(float a, float b, float start, float end)
{
    float s = WholeDegreesMod360(start);
    float e = WholeDegreesMod360(end);
    // Start above end means the range crosses 0, and the part past 0 is cut: 350..370 becomes
    // 350..10, then 350..360. With a negative start it begins at 0 instead: -10..-30 becomes
    // 0..330.
    if (s > e) {
        if (s < 0.0f) {
            s = 0.0f;
            e = 360.0f + e;
        } else {
            e = 360.0f;
        }
    } else if (s < 0.0f && e < 0.0f) {
        // A wholly negative range moves up one turn: -90..-30 becomes 270..330. One that only
        // starts below 0 is clipped by the next test: -30..20 becomes 0..20.
        s += 360.0f;
        e += 360.0f;
    }
    if (s < 0.0f) {
        s = 0.0f;
    }
    start_ = s;
    end_ = e;
    inner_ = 70.0f - a;
    outer_ = 70.0f - b;
    rebuild_ = true;
}

void ExpandFrameDraw::SetBuffer()
{
    // GL_LINES takes vertices in pairs, so each corner appears twice, once per edge.
    const float corners[8][2] = {{start_, inner_}, {end_, inner_},   {end_, inner_},   {end_, outer_},
                                 {start_, outer_}, {end_, outer_},   {start_, outer_}, {start_, inner_}};
    vertices_.resize(24);
    for (int i = 0; i < 8; ++i) {
        // Azimuth 0..360 maps to x -aspect..aspect, and 0..70 to y -1..1.
        vertices_[static_cast<size_t>(3 * i)] = (corners[i][0] - 180.0f) / 180.0f * aspect_;
        vertices_[static_cast<size_t>(3 * i + 1)] = (corners[i][1] - 35.0f) / 35.0f;
        vertices_[static_cast<size_t>(3 * i + 2)] = 1.0f;
    }
    UploadLines();
}

void ExpandFrameDraw::DrawSelf(int scnindex)
{
    std::printf("void ExpandFrameDraw::DrawBorder xxxxxxxxxxxxxxxxxx\n");
    LineOverlay::DrawSelf(scnindex);
}
