// A window in two-lens mode draws through the renderer's stitcher: the hemisphere
// modes from the two circles directly, the panorama modes from the stitched picture.
#include "render/window/ParametricManagerV2.h"
#include "render/surfaces/SphereStitch.h"
#include "render/surfaces/SphereStitch2.h"
#include "render/surfaces/SphereStitchImp.h"
#include "render/window/VertexObjectImplV2.h"

#include "WindowTestSupport.h"
#include "support/GlTestContext.h"
#include "support/render_TwoLensPicture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kLensViewW = 512, kLensViewH = 256;

class TwoLensWindowTest : public RendererWindowTest {
protected:
    void SetUp() override
    {
        RendererWindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        picture_ = TwoLensPicture(kLensViewW, kLensViewH);
        for (int a = 0; a <= 90; a += 10) {
            table_.push_back(static_cast<float>(a));
            table_.push_back(static_cast<float>(a) / 90.0f * 100.0f);
        }
        manager_->SetViewportSize(256, 256);
        manager_->UpdateTexture(kLensViewW, kLensViewH, GL_RGBA, picture_.data(), 0);
        manager_->SetLensParameters(-1.0f, 0.0f, 0.9f, 0, 0, 0, 0);
        manager_->SetLensParameters(1.0f, 0.0f, 0.9f, 0, 0, 0, 1);
        manager_->SetDistortionTable(table_.data(), static_cast<int>(table_.size() / 2), table_.back());
        manager_->SetDualLens(1);
    }
    // Pixels drawn (not the clear colour) with lens 0's colours (blue 0) and lens 1's (255).
    struct Counts {
        int lens0 = 0, lens1 = 0;
    };
    Counts DrawAndCount(int scnindex, bool stitchPass)
    {
        glViewport(0, 0, 256, 256);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        testing::internal::CaptureStdout();
        if (stitchPass) {
            manager_->ApplyLensParameters();
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        manager_->DrawSelf(scnindex);
        testing::internal::GetCapturedStdout();
        const auto pixels = Read();
        Counts c;
        for (int y = 0; y < 256; y += 2) {
            for (int x = 0; x < 256; x += 2) {
                const Rgba p = Pixel(pixels, x, y);
                if (p.a == 0 && p.r == 0 && p.g == 0 && p.b == 0) {
                    continue;
                }
                c.lens0 += p.b < 8 && (p.r > 8 || p.g > 8);
                c.lens1 += p.b > 247;
            }
        }
        return c;
    }
    std::vector<uint8_t> picture_;
    std::vector<float> table_;
};

// Mode 1 in two-lens mode: the front pass (draw 0) reads lens 1's circle, the back pass
// (draw 1) lens 0's; with one lens the same window's draw 1 draws nothing.
TEST_F(TwoLensWindowTest, HemisphereModeDrawsBothCircles)
{
    manager_->SwitchMode(1, false);
    const Counts front = DrawAndCount(0, false);
    EXPECT_GT(front.lens1, 500);
    EXPECT_EQ(front.lens0, 0);
    EXPECT_FLOAT_EQ(renderer_->stitcher()->hemispheres()->textureAspect(), 2.0f) << "the picture's shape";
    const Counts back = DrawAndCount(1, false);
    EXPECT_GT(back.lens0, 500);
    EXPECT_EQ(back.lens1, 0);

    manager_->SetDualLens(0);
    const Counts single = DrawAndCount(1, false);
    EXPECT_EQ(single.lens0 + single.lens1, 0);
}

// As the wall draws a two-lens window: draw 0 with front faces culled, draw 1 with back
// faces culled; each pass still shows its circle.
TEST_F(TwoLensWindowTest, BothPassesSurviveTheWallsCulling)
{
    manager_->SwitchMode(1, false);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    const Counts front = DrawAndCount(0, false);
    glCullFace(GL_BACK);
    const Counts back = DrawAndCount(1, false);
    glDisable(GL_CULL_FACE);
    EXPECT_GT(front.lens1, 500);
    EXPECT_GT(back.lens0, 500);
}

// Mode 3 (the expanded picture) in two-lens mode: the render pass stitches first, then
// the sphere shows the whole panorama, which holds both lenses. The renderer last drew
// with one lens, so the stitch pass must not take that flag for this window's.
TEST_F(TwoLensWindowTest, PanoramaModeShowsTheStitchedPicture)
{
    manager_->SwitchMode(3, false);
    const Counts c = DrawAndCount(0, true);
    SphereStitchImp* stitcher = renderer_->stitcher();
    ASSERT_TRUE(stitcher->stitch()->HasFrameBuffer());

    EXPECT_EQ(stitcher->stitch()->frameBufferWidth(), kLensViewW);
    EXPECT_EQ(stitcher->subMode(), 1);
    EXPECT_GT(c.lens0, 200);
    EXPECT_GT(c.lens1, 200);
}

// Lens values that a device could send broken are refused on their way to the stitcher.
TEST_F(TwoLensWindowTest, BrokenLensValuesDoNotReachTheStitcher)
{
    manager_->SwitchMode(1, false);
    DrawAndCount(0, false);
    manager_->SetLensParameters(0.3f, 0.0f, 0.0f, 0, 0, 0, 1);
    DrawAndCount(0, false);
    EXPECT_FLOAT_EQ(renderer_->stitcher()->hemispheres()->lensRadius(1), 0.9f);
    EXPECT_FLOAT_EQ(renderer_->stitcher()->hemispheres()->lensCentre(1).x, 1.0f);
}

}  // namespace
