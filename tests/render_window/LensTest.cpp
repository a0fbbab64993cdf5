// Lens parameters and circle calibration of a window, and what of them reaches the
// shared renderer's de-warp surface at a draw.
#include "render/surfaces/CircleFrame.h"
#include "render/window/ParametricManagerV2.h"
#include "render/surfaces/VertexObject.h"
#include "render/window/VertexObjectImplV2.h"

#include "WindowTestSupport.h"
#include "support/GlTestContext.h"
#include "support/render_Pictures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using LensTest = RendererWindowTest;

// The mean x (along row y) or y (along column x) of the outline's red pixels right of or
// above the centre of a 256 x 256 read-back; -1 when there are none.
double MeanRed(const std::vector<uint8_t>& pixels, bool alongRow, int line)
{
    double sum = 0;
    int n = 0;
    for (int k = 129; k < 256; ++k) {
        const Rgba p = PixelAt(pixels, 256, alongRow ? k : line, alongRow ? line : k);
        if (p.r > 128 && p.g < 128 && p.b < 128) {
            sum += k + 0.5;
            ++n;
        }
    }
    return n ? sum / n : -1;
}

TEST_F(LensTest, LensIndexAndCircleIndexChecks)
{
    const LensParameters start = manager_->GetLensParameters(0);
    EXPECT_FLOAT_EQ(start.radius, 1.0f) << "until the first picture";
    EXPECT_FLOAT_EQ(manager_->GetLensParameters(1).radius, 0.0f);
    manager_->SetLensParameters(1, 2, 3, 4, 5, 6, 2);
    manager_->SetLensParameters(1, 2, 3, 4, 5, 6, -1);
    EXPECT_FLOAT_EQ(manager_->GetLensParameters(0).radius, 1.0f);
    EXPECT_FLOAT_EQ(manager_->GetLensParameters(1).radius, 0.0f);
    manager_->SetLensParameters(10, 20, 30, 4, 5, 6, 1);
    EXPECT_FLOAT_EQ(manager_->GetLensParameters(1).centre.y, 20);
    EXPECT_FLOAT_EQ(manager_->GetLensParameters(1).rotation.z, 6);

    float x = -7, y = -7, r = -7;
    EXPECT_FALSE(manager_->GetCircleParameters(&x, &y, &r, 2));
    EXPECT_FLOAT_EQ(x, -7) << "untouched";
    ASSERT_TRUE(manager_->GetCircleParameters(&x, &y, &r, 0));
    EXPECT_FLOAT_EQ(x, -1);
    EXPECT_FLOAT_EQ(r, 1);
    manager_->SetCircleParameters(0.5f, 0.25f, 2, 1);
    manager_->SetCircleParameters(9, 9, 9, 5);
    ASSERT_TRUE(manager_->GetCircleParameters(&x, &y, &r, 1));
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.25f);
    EXPECT_FLOAT_EQ(r, 2);
    EXPECT_FALSE(manager_->IsDualLens());
    manager_->SetDualLens(1);
    EXPECT_TRUE(manager_->IsDualLens());
}

// The circle of the window being drawn reaches the shared de-warp surface; a window
// whose radius is 0 passes none, so it does not overwrite another window's.
TEST_F(LensTest, OneLensCircleReachesTheDewarpSurface)
{
    manager_->SwitchMode(1, false);
    manager_->SetLensParameters(320, 240, 200, 0, 0, 0, 0);
    Draw(manager_.get());
    VertexObject* dewarp = renderer_->dewarpSurface();
    EXPECT_FLOAT_EQ(dewarp->lensCentreX(), 320);
    EXPECT_FLOAT_EQ(dewarp->lensCentreY(), 240);
    EXPECT_FLOAT_EQ(dewarp->lensRadius(), 200);

    auto other = ManualManager(&clock_, renderer_.get());
    other->SwitchMode(1, false);
    other->SetLensParameters(10, 10, 0, 0, 0, 0, 0);
    Draw(other.get());
    EXPECT_FLOAT_EQ(dewarp->lensRadius(), 200) << "radius 0 passes no circle";
    other->SetLensParameters(50, 60, 40, 0, 0, 0, 0);
    Draw(other.get());
    EXPECT_FLOAT_EQ(dewarp->lensRadius(), 40);
}

// While circle calibration is on, a window's draw gives the shared outlines the aspect
// of its video, whatever the render pass set before: a circle drawn over a wide picture
// comes out as wide as the picture is, not round in the cell.
TEST_F(LensTest, CircleOutlinesAreDrawnInTheVideoAspect)
{
    CircleFrame first(1.0f), second(1.0f);
    manager_->SetCircleFrames(&first, &second);
    manager_->SetCircleCount(1);
    manager_->SetCircleParameters(0, 0, 0.5f, 0);
    const struct {
        int w, h;
    } videos[] = {{64, 32}, {48, 64}};
    for (const auto& video : videos) {
        const double aspect = static_cast<double>(video.w) / video.h;
        const auto blue = SolidPicture(video.w, video.h, 0, 0, 255);
        ASSERT_TRUE(manager_->UpdateTexture(video.w, video.h, GL_RGBA, blue.data(), 0));
        manager_->SetAspect(1.0f);  // the cell's, as the render pass gives it before the draw
        glViewport(0, 0, 256, 256);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        Draw(manager_.get());
        glViewport(0, 0, 256, 256);
        manager_->DrawCircleFrames();
        const auto pixels = Read();

        // Where the ring of radius 0.5 at z = 0 meets the axes, seen from 1.75 away.
        const CpuCamera camera{aspect, -1.75, 0, 0, 0, 1, 1, 1, 256, 256};
        double rightX, rightY, topX, topY;
        ASSERT_TRUE(camera.Project(0.5, 0, 0, rightX, rightY));
        ASSERT_TRUE(camera.Project(0, 0.5, 0, topX, topY));
        EXPECT_NEAR(MeanRed(pixels, true, 128), rightX, 1.5) << video.w << "x" << video.h;
        EXPECT_NEAR(MeanRed(pixels, false, 128), topY, 1.5) << video.w << "x" << video.h;
    }
}

// The outlines take the picture's aspect from its upload and the window's from SetAspect;
// with calibration off an upload leaves them alone, and a draw after a stop forgot the
// video size keeps the last aspect instead of dividing by 0.
TEST_F(LensTest, CircleOutlineAspectFromUploadsAndSetAspect)
{
    CircleFrame first(1.0f), second(1.0f);
    manager_->SetCircleFrames(&first, &second);
    const auto grey = SolidPicture(60, 20, 90, 90, 90);
    ASSERT_TRUE(manager_->UpdateTexture(60, 20, GL_RGBA, grey.data(), 0));
    EXPECT_FLOAT_EQ(first.aspect(), 1.0f) << "calibration off";
    manager_->SetAspect(1.25f);
    EXPECT_FLOAT_EQ(first.aspect(), 1.25f);
    EXPECT_FLOAT_EQ(second.aspect(), 1.25f);
    manager_->SetCircleCount(2);
    ASSERT_TRUE(manager_->UpdateTexture(60, 20, GL_RGBA, grey.data(), 0));
    EXPECT_FLOAT_EQ(first.aspect(), 3.0f);
    EXPECT_FLOAT_EQ(second.aspect(), 3.0f);
    manager_->SetAspect(0.5f);
    manager_->StopLoading(0);
    Draw(manager_.get());
    EXPECT_FLOAT_EQ(first.aspect(), 0.5f) << "no video size: the aspect stays";
    EXPECT_FLOAT_EQ(second.aspect(), 0.5f);
}

// The renderer is shared: every draw rewrites the mode, the selection and the presets of
// the window being drawn.
TEST_F(LensTest, SharedRendererCarriesNoWindowStateOver)
{
    auto other = ManualManager(&clock_, renderer_.get());
    manager_->SwitchMode(5, false);
    manager_->SetSelected(true, 2);
    manager_->SetRotate(vec3(11, 12, 13), false, 3);
    manager_->SetWindowSelected(true);
    other->SwitchMode(8, false);
    other->SetSelected(false, 0);
    Draw(manager_.get());
    EXPECT_EQ(renderer_->GetMode(), 5);
    EXPECT_EQ(renderer_->GetSelectedView(0), 2);
    EXPECT_TRUE(renderer_->IsWindowSelected());
    EXPECT_EQ(renderer_->GetRotate(false, 3), vec3(11, 12, 13));
    Draw(other.get());
    EXPECT_EQ(renderer_->GetMode(), 8);
    EXPECT_EQ(renderer_->GetSelectedView(0), -1) << "no focused view in the other window";
    EXPECT_FALSE(renderer_->IsWindowSelected());
    EXPECT_EQ(renderer_->GetRotate(false, 3), vec3(60, 0, 240));
}

}  // namespace
