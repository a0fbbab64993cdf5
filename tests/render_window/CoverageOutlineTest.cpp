// The coverage outlines on the overview: the panorama strip's range, and the hemisphere
// outline seen in the pixels of a drawn window.
#include "render/window/ExpandFrameDraw.h"
#include "render/window/ParametricManagerV2.h"

#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class CoverageOutlineTest : public RendererWindowTest {
protected:
    int ViewWidth() const override { return 240; }
    int ViewHeight() const override { return 240; }
};

TEST_F(CoverageOutlineTest, PanoramaStripOutlineFollowsTheFocusedView)
{
    manager_->SwitchMode(7, false);  // two PTZ views over the panorama strip (view 2)
    auto* expand = static_cast<ExpandFrameDraw*>(renderer_->FindOutline(0));
    ASSERT_NE(expand, nullptr);
    // Aspect 1: azimuth origin 360 - (30 + 225) = 105. Focused view 0 at (60, 0, 0),
    // span 60: tilt 30 +- 30 (inner 70 - 0, outer 70 - 60), pan 105 +- 30.
    manager_->ApplyViewAngleRequest(0, 0, 0, 0, 0, false, false);
    EXPECT_NEAR(expand->innerValue(), 70, 1e-3);
    EXPECT_NEAR(expand->outerValue(), 10, 1e-3);
    EXPECT_NEAR(expand->startAngle(), 75, 1e-3);
    EXPECT_NEAR(expand->endAngle(), 135, 1e-3);

    // A click on the strip of a 1200 x 900 window at (300, 750): pan 105 - 300 / 1200 * 360
    // = 15, tilt 100 - (750 - 600) / 300 * 90 = 55; the outline then spans tilt 35 +- 30
    // and pan 90 +- 30.
    manager_->ApplyViewAngleRequest(300, 1200, 750, 900, -1, true, false);
    const vec3 r = manager_->GetRotate(false, 0);
    EXPECT_NEAR(r.x, 55, 1e-3);
    EXPECT_NEAR(r.y, 0, 1e-3);
    EXPECT_NEAR(r.z, 15, 1e-3);
    EXPECT_NEAR(expand->innerValue(), 65, 1e-3);
    EXPECT_NEAR(expand->outerValue(), 5, 1e-3);
    EXPECT_NEAR(expand->startAngle(), 60, 1e-3);
    EXPECT_NEAR(expand->endAngle(), 120, 1e-3);
}

// Where a point of the hemisphere outline lands in the window: the outline's vertex
// P(az, el) = 1.7 (cos az cos el, sin az cos el, -sin el), seen from 3 in front through a
// 60-degree perspective, in the overview's viewport (0, 80, 160, 160) of a 240 x 240
// window (mode 8, view 5: 8 x 8 twelfths from x 0, y 4).
struct ScreenPoint {
    float x, y;
};
ScreenPoint OutlinePoint(float azimuthDeg, float elevationDeg)
{
    const double d2r = 3.14159265358979 / 180.0;
    const double az = azimuthDeg * d2r, el = elevationDeg * d2r;
    const double x = 1.7 * std::cos(az) * std::cos(el);
    const double y = 1.7 * std::sin(az) * std::cos(el);
    const double zEye = -1.7 * std::sin(el) - 3.0;
    const double f = 1.0 / std::tan(30.0 * d2r);
    const double ndcX = f * x / -zEye, ndcY = f * y / -zEye;
    return ScreenPoint{static_cast<float>((ndcX + 1) / 2 * 160), static_cast<float>(80 + (ndcY + 1) / 2 * 160)};
}

bool IsOutlineRed(Rgba p)
{
    return p.r > 150 && p.g < 100 && p.b < 100;
}

// Any outline-red pixel within 2 pixels of the point (a 2-pixel line, rasterised).
bool RedNear(const std::vector<uint8_t>& pixels, int width, ScreenPoint at)
{
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const int x = static_cast<int>(std::lround(at.x)) + dx;
            const int y = static_cast<int>(std::lround(at.y)) + dy;
            if (x >= 0 && y >= 0 && x < width && y < width && IsOutlineRed(PixelAt(pixels, width, x, y))) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(CoverageOutlineTest, OutlineShowsWhereTheFocusedViewLooksAndMovesWithAnAim)
{
    // A green picture: nothing in it reads as outline red.
    std::vector<uint8_t> picture(16 * 16 * 4, 0);
    for (size_t i = 0; i < picture.size(); i += 4) {
        picture[i + 1] = 200;
        picture[i + 3] = 255;
    }
    ASSERT_TRUE(manager_->UpdateTexture(16, 16, GL_RGBA, picture.data(), 0));
    manager_->SwitchMode(8, false);
    manager_->SetWindowSelected(true);  // outlines are drawn on the selected window only
    auto frame = [&] {
        glViewport(0, 0, 240, 240);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        manager_->RequestViewAngle(0, 0, 0, 0, 0, false, false);  // as the render pass does
        Draw(manager_.get());
        return Read();
    };

    // Focused view 0 at (60, 0, 60), span 60: elevations 0 and 60, azimuths 120 .. 180;
    // the middle of each arc is at azimuth 150.
    const ScreenPoint oldRim = OutlinePoint(150, 0), oldInner = OutlinePoint(150, 60);
    // After a click up and to the right of the overview centre (80, 80 from the top-left)
    // at (140, 20): azimuth 45, beyond the circle so tilt 60, pan -45; azimuths 15 .. 75.
    const ScreenPoint newRim = OutlinePoint(45, 0), newInner = OutlinePoint(45, 60);

    const std::vector<uint8_t> before = frame();
    EXPECT_TRUE(RedNear(before, 240, oldRim));
    EXPECT_TRUE(RedNear(before, 240, oldInner));
    EXPECT_FALSE(RedNear(before, 240, newRim));
    EXPECT_FALSE(RedNear(before, 240, newInner));

    manager_->RequestViewAngle(140, 240, 20, 240, -1, true, false);
    frame();
    const std::vector<uint8_t> after = frame();
    EXPECT_TRUE(RedNear(after, 240, newRim));
    EXPECT_TRUE(RedNear(after, 240, newInner));
    EXPECT_FALSE(RedNear(after, 240, oldRim));
    EXPECT_FALSE(RedNear(after, 240, oldInner));
    if (HasFailure()) {
        WritePng("/tmp/coverage_before.png", before, 240, 240);
        WritePng("/tmp/coverage_after.png", after, 240, 240);
    }
}

}  // namespace
