/*
 * Builds a circle outline in the plane z = 0 from 120 separate line segments. SetRadius only
 * records the radius and sets rebuild_; the vertices are computed in SetBuffer.
 */
#include "render/surfaces/CircleFrame.h"

#include "render/shaders/FlatShaders.h"

#include <cmath>

CircleFrame::CircleFrame(float aspect) : LineOverlay(aspect, Style{GL_LINES, 2.0f, -1.75f, true})
{
    Build(kUniformColourFragmentShader);
}

void CircleFrame::SetRadius(float radius)
{
    radius_ = radius;
    rebuild_ = true;
}

void CircleFrame::SetBuffer()
{
    vertices_.assign(720, 0.0f);
    for (int i = 0; i < 120; ++i) {
        for (int end = 0; end < 2; ++end) {
            const float t = static_cast<float>(3 * (i + end)) / 180.0f * kRenderPi;
            // Segment 1, end 1 starts at float 9 and lies at 6 degrees.
            float* p = &vertices_[static_cast<size_t>(6 * i + 3 * end)];
            p[0] = radius_ * static_cast<float>(std::cos(static_cast<double>(t)));
            p[1] = radius_ * static_cast<float>(std::sin(static_cast<double>(t)));
            p[2] = 0.0f;
        }
    }
    UploadLines();
}
