// Lens parameters and circle calibration of a window, and what of them reaches the
// shared renderer's de-warp surface at a draw.
#include "render/ParametricManagerV2.h"
#include "render/VertexObject.h"
#include "render/VertexObjectImplV2.h"

#include "WindowTestSupport.h"
#include "support/GlTestContext.h"

#include <gtest/gtest.h>

namespace {

using LensTest = RendererWindowTest;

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
