/*
 * Builds the outline of a sphere patch as separate line pairs. SetRange only stores the bounds and
 * raises rebuild_; SetBuffer turns the stored bounds into vertices and uploads them.
 */
#include "render/window/SixFrameDraw.h"

#include "render/shaders/FlatShaders.h"

#include <cmath>

SixFrameDraw::SixFrameDraw(float radius, float a, float b, float start, float end, float aspect)
    : LineOverlay(aspect, Style{GL_LINES, 2.0f, -3.0f, true}),
      start_(start),
      end_(end),
      elevation1_(a),
      elevation2_(b),
      radius_(radius)
{
    Build(kUniformColourFragmentShader);
}

void SixFrameDraw::SetRange(float a, float b, float start, float end)
{
    start_ = start;
    end_ = end;
    elevation1_ = a;
    elevation2_ = b;
    rebuild_ = true;
}

int SixFrameDraw::SegmentsFor(float span)
{
    // The negated test also catches NaN, which must not reach the cast.
    if (!(span >= 3.0f)) {
        return 0;
    }
    return span >= 360.0f ? 120 : static_cast<int>(span / 3.0f);
}

void SixFrameDraw::SetBuffer()
{
    const int n = SegmentsFor(end_ - start_);
    // Two arcs take 12 floats per step and the two sides 12 more: a 90-degree span gives n = 30
    // and 372 floats.
    vertices_.assign(static_cast<size_t>(12 * n + 12), 0.0f);
    const float r = radius_;
    size_t at = 0;
    auto put = [&](float azimuth, float elevation) {
        const double az = static_cast<double>(azimuth * kRenderPi / 180.0f);
        const double el = static_cast<double>(elevation * kRenderPi / 180.0f);
        vertices_[at++] = r * static_cast<float>(std::cos(az) * std::cos(el));
        vertices_[at++] = r * static_cast<float>(std::sin(az) * std::cos(el));
        vertices_[at++] = -r * static_cast<float>(std::sin(el));
    };
    for (float elevation : {elevation1_, elevation2_}) {
        for (int i = 0; i < n; ++i) {
            put(start_ + 3.0f * i, elevation);
            put(start_ + 3.0f * i + 3.0f, elevation);
        }
    }
    // The sides meet the arcs' real end, not end_: a span of 100 gives 33 steps and ends at 99.
    const float last = start_ + 3.0f * n;
    if (elevation2_ <= 90.0f) {
        put(start_, elevation1_);
        put(start_, elevation2_);
        put(last, elevation1_);
        put(last, elevation2_);
    } else {
        // Past 90 degrees cos(el) turns negative and moves a point to the opposite azimuth, so the
        // second arc's ends swap: with start 0 and elevation 120, its first point lies at azimuth
        // 180.
        put(start_, elevation1_);
        put(last, elevation2_);
        put(last, elevation1_);
        put(start_, elevation2_);
    }
    UploadLines();
}
