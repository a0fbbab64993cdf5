/*
 * Checks digital zoom and pan in two ways: by reading the stored transform back, and by drawing a
 * ramp picture whose pixel colours tell which part of it is shown. Zoom and pan are set through
 * the transform set chosen by passing true, and the pan limits follow the zoom in force, so the
 * order of calls matters. The last test covers SetZoom, the Move calls and the reset.
 */
#include "render/surfaces/NormalPlay.h"

#include "support/GlTestContext.h"
#include "support/render_Pictures.h"

#include <cmath>

// Digital zoom and pan clamp: the second-set scale is the zoom, the second-set translate
// the pan, kept within +-(1 - 1/zoom) / 2 so the shown part stays inside the picture.
class NormalPlayTest : public GlTest {
protected:
    int ViewWidth() const override { return 128; }
    int ViewHeight() const override { return 128; }
};

TEST_F(NormalPlayTest, ZoomAndPanClamp)
{
    struct Row {
        const char* rule;
        float startZoom;
        vec3 startPan;
        float zoom;  // 0: no zoom step
        vec3 pan;    // applied after the zoom when `setPan`
        bool setPan;
        vec3 wantPan;
        float wantZoom;
    };
    // Zoom 5 gives a limit of (1 - 1/5) / 2 = 0.4, so a pan of 0.4 can be stored, and going to
    // zoom 2 pulls it in to 0.25; zoom 4 gives 0.375. A z of 0.5 passes through, as only x and y
    // are limited.
    const Row rows[] = {
        {"zoom below 1 is ignored", 1, {0, 0, 0}, 0.5f, {0, 0, 0}, false, {0, 0, 0}, 1},
        {"zoom 2 clamps a stored pan", 5, {0.4f, -0.4f, 0}, 2, {0, 0, 0}, false, {0.25f, -0.25f, 0}, 2},
        {"pan at zoom 1 is held at the centre", 1, {0, 0, 0}, 0, {1, 1, 0}, true, {0, 0, 0}, 1},
        {"pan inside the range is kept", 4, {0, 0, 0}, 0, {0.2f, -0.3f, 0.5f}, true, {0.2f, -0.3f, 0.5f}, 4},
        {"pan beyond the range stops at its edge", 4, {0, 0, 0}, 0, {-2, 2, 0}, true, {-0.375f, 0.375f, 0}, 4},
        {"NaN zoom is ignored", 2, {0.1f, 0, 0}, NAN, {0, 0, 0}, false, {0.1f, 0, 0}, 2},
    };
    for (const Row& row : rows) {
        NormalPlay play(2.0f, 1.0f, 0, 0, nullptr);
        // Zoom goes first: the pan is held to the range of the zoom in force, and at zoom 1 that
        // range is zero, which would lose the start pan.
        play.SetScale(vec3(row.startZoom, 1, 1), true, 0);
        play.SetPosition(row.startPan, true, 0);
        // NaN compares unequal to 0, so the NaN row does take this step.
        if (row.zoom != 0) {
            play.SetScale(vec3(row.zoom, 1, 1), true, 0);
        }
        if (row.setPan) {
            play.SetPosition(row.pan, true, 0);
        }
        const vec3 pan = play.GetPosition(true, 0);
        EXPECT_NEAR(pan.x, row.wantPan.x, 1e-6) << row.rule;
        EXPECT_NEAR(pan.y, row.wantPan.y, 1e-6) << row.rule;
        EXPECT_NEAR(pan.z, row.wantPan.z, 1e-6) << row.rule;
        EXPECT_EQ(play.GetScale(true, 0).x, row.wantZoom) << row.rule;
        EXPECT_TRUE(play.GetPosition(false, 0) == vec3(0, 0, 0)) << row.rule << ": the first set is untouched";
    }
}

// With zoom 2 and pan (0.25, 0.1), screen point (u, v) of the quad shows texture
// coordinate ((u - 0.5) / 2 + 0.5 + 0.25, (1 - v - 0.5) / 2 + 0.5 + 0.1).
TEST_F(NormalPlayTest, ZoomedPictureShowsThePannedPart)
{
    const int n = 128;
    const auto ramp = RampPicture(n, n);
    NormalPlay play(2.0f, 1.0f, 0, 0, nullptr);
    ASSERT_TRUE(play.UpdateTexture(n, n, GL_RGBA, ramp.data(), 0));
    play.SetScale(vec3(2, 1, 1), true, 0);
    play.SetPosition(vec3(0.25f, 0.1f, 0), true, 0);
    play.DrawSelf(0);
    const auto pixels = Read();
    // Window pixel -> quad point: the quad (+-1, +-1) at z = 1 is seen from 1.74.
    const double halfView = std::tan(M_PI / 6) * 1.74;
    int compared = 0;
    for (int py = 16; py < n - 16; py += 8) {
        for (int px = 16; px < n - 16; px += 8) {
            const double x = ((px + 0.5) / n * 2 - 1) * halfView;
            const double y = ((py + 0.5) / n * 2 - 1) * halfView;
            const double u = (x + 1) / 2, v = (y + 1) / 2;
            const double s = (u - 0.5) / 2 + 0.5 + 0.25;
            const double t = (1 - v - 0.5) / 2 + 0.5 + 0.1;
            // Texel i has its centre at (i + 0.5) / n and a value of i * 255 / (n - 1). For px =
            // 16, x = -0.746, u = 0.127 and s = 0.564, which is texel 71.6 and a red of about 144.
            const double wantR = (s * n - 0.5) * 255.0 / (n - 1);
            const double wantG = (t * n - 0.5) * 255.0 / (n - 1);
            const Rgba got = Pixel(pixels, px, py);
            // Neighbouring texels differ by 255 / 127, about 2, so 3.0 allows some one and a half
            // texels.
            EXPECT_NEAR(got.r, wantR, 3.0) << px << "," << py;
            EXPECT_NEAR(got.g, wantG, 3.0) << px << "," << py;
            ++compared;
        }
    }
    EXPECT_GT(compared, 100);
}

// MoveHorizontal drops a step that would leave the range, so 0.3 + 0.3 leaves 0.3 and not 0.375,
// whereas SetZoom pulls an existing pan in to the new edge.
TEST_F(NormalPlayTest, ResetTransformAndTheSeparateZoomValue)
{
    NormalPlay play(2.0f, 1.0f, 0, 0, nullptr);
    play.SetZoom(4);  // zoom value 0.25, pan range +-0.375
    play.MoveHorizontal(0.3f, 0);
    play.MoveHorizontal(0.3f, 0);  // would leave the range: refused
    play.MoveVertical(-0.2f, 0);
    EXPECT_FLOAT_EQ(play.panX(), 0.3f);
    EXPECT_FLOAT_EQ(play.panY(), -0.2f);
    play.SetZoom(2);  // range +-0.25 clamps the pan
    EXPECT_FLOAT_EQ(play.panX(), 0.25f);
    play.SetScale(vec3(3, 1, 1), true, 0);
    play.SetAnimating(0, true);
    play.ResetTransform();
    EXPECT_FLOAT_EQ(play.zoomValue(), 1.0f);
    EXPECT_FLOAT_EQ(play.panX(), 0.0f);
    EXPECT_EQ(play.GetScale(true, 0).x, 1.0f);
    EXPECT_EQ(play.GetMode(), 258);
}
