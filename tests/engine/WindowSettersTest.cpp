// The engine's direct setters of a window's lens, circle, view and texture state: each
// reaches the window's manager (or is refused by its range), and a window outside the
// wall or a null wall changes nothing.
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_WindowSetters.h"
#include "render/LayoutTable.h"
#include "render/ParametricManagerV2.h"
#include "render/VertexObjectImplV2.h"
#include "support/GlTestContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A wall without GL whose window 5 has a manager that no thread ticks.
struct SetterWall {
    SetterWall()
    {
        context.mLockReady = true;
        context.mWindows[5] = window.get();
    }
    ~SetterWall()
    {
        context.mWindows[5] = nullptr;
        GLES_V2_ClearDrawQueue(&context);
    }
    std::unique_ptr<ParametricManagerV2> window{
        new ParametricManagerV2(1.0f, nullptr, "", nullptr, nullptr, nullptr, ManagerTiming{nullptr, false})};
    GLES_V2_Context context;
};

}  // namespace

TEST(WindowSetters, CircleCalibration)
{
    SetterWall wall;
    float x = -9, y = -9, r = -9;
    GLES_V2_GetCircleParameters(&wall.context, &x, &y, &r, 0, 5);
    EXPECT_FLOAT_EQ(x, -1) << "circle 0 starts left of the centre";
    EXPECT_FLOAT_EQ(r, 1);
    GLES_V2_SetCircleParameters(&wall.context, 0.5f, 0.25f, 0.75f, 1, 5);
    GLES_V2_GetCircleParameters(&wall.context, &x, &y, &r, 1, 5);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.25f);
    EXPECT_FLOAT_EQ(r, 0.75f);
    // A circle the window refuses, and a window that is not there, read (0, 0, 1).
    const struct {
        int circle, window;
    } refused[] = {{2, 5}, {-1, 5}, {0, 64}, {0, 6}};
    for (const auto& row : refused) {
        x = y = r = -9;
        GLES_V2_GetCircleParameters(&wall.context, &x, &y, &r, row.circle, row.window);
        EXPECT_EQ(x, 0.0f) << row.circle << " " << row.window;
        EXPECT_EQ(y, 0.0f);
        EXPECT_EQ(r, 1.0f);
    }
    x = y = r = -9;
    GLES_V2_GetCircleParameters(nullptr, &x, &y, &r, 0, 5);
    EXPECT_EQ(r, 1.0f);
}

TEST(WindowSetters, LensesTableAndStitchOption)
{
    SetterWall wall;
    GLES_V2_SetLensParameters(&wall.context, 10, 20, 30, 1, 2, 3, 1, 5);
    GLES_V2_SetLensParameters(&wall.context, 11, 21, 31, 0, 0, 0, 1, 64);
    const LensParameters lens1 = wall.window->GetLensParameters(1);
    EXPECT_FLOAT_EQ(lens1.centre.x, 10);
    EXPECT_FLOAT_EQ(lens1.radius, 30);
    EXPECT_FLOAT_EQ(lens1.rotation.z, 3);

    GLES_V2_SetDualLens(&wall.context, 1, 5);
    EXPECT_TRUE(wall.window->IsDualLens());
    GLES_V2_SetDualLens(&wall.context, 0, 5);
    EXPECT_FALSE(wall.window->IsDualLens());

    const float points[] = {0, 0, 90, 480};
    GLES_V2_SetDistortionTable(&wall.context, points, 2, 480, 5);
    int count = 0;
    float value = 0;
    EXPECT_EQ(wall.window->GetDistortionTable(&count, &value), points) << "kept, not copied";
    EXPECT_EQ(count, 2);
    EXPECT_FLOAT_EQ(value, 480);

    // The stitch option takes circle counts 0..2 only.
    const struct {
        int count, option;
    } rows[] = {{2, 2}, {3, 2}, {-1, 2}, {1, 1}, {0, 0}};
    for (const auto& row : rows) {
        GLES_V2_SetCircleCountAll(&wall.context, row.count, 5);
        EXPECT_EQ(wall.window->GetStitchOption(), row.option) << row.count;
    }
}

TEST(WindowSetters, VideoTextureAndWindowCheck)
{
    SetterWall wall;
    GLES_V2_SetVideoTexture(&wall.context, 77, 640, 360, 5);
    int width = 0, height = 0;
    EXPECT_EQ(GLES_V2_GetVideoTexture(&wall.context, &width, &height, 5), 77u);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 360);
    EXPECT_EQ(GLES_V2_GetVideoTexture(&wall.context, &width, &height, 64), 0u);
    EXPECT_EQ(GLES_V2_GetVideoTexture(nullptr, &width, &height, 5), 0u);
    GLES_V2_SetVideoTexture(&wall.context, 0, 0, 0, 5);
    EXPECT_EQ(wall.window->GetTexture(0), 0u);

    EXPECT_EQ(GLES_V2_CheckWindow(&wall.context, 1, 2, 0), &wall.context);
    EXPECT_EQ(GLES_V2_CheckWindow(&wall.context, 1, 2, 63), &wall.context);
    EXPECT_EQ(GLES_V2_CheckWindow(&wall.context, 1, 2, 64), nullptr);
    EXPECT_EQ(GLES_V2_CheckWindow(&wall.context, 1, 2, -1), nullptr);
}

namespace {

class ViewParameterTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        testing::internal::CaptureStdout();
        wall_ = GLES_V2_CreateContext(256, 256, 0, 0, nullptr, nullptr);
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        GLES_V2_DestroyContext(wall_);
        GlTest::TearDown();
    }
    GLES_V2_Context* wall_ = nullptr;
};

}  // namespace

// A view parameter lands in the renderer's layout row of the named mode (translate,
// scale or rotation, either set) and asks for the window's redraw; a view or kind the
// row does not have changes nothing but still asks.
TEST_F(ViewParameterTest, WritesTheRenderersLayoutAndRequestsADraw)
{
    VertexObjectImplV2* renderer = wall_->mVertexImpl;
    const struct {
        int mode, kind, view, second;
        int slot;  // the transform written, -1 none
    } rows[] = {
        {5, 1, 2, 0, kScale}, {5, 0, 0, 1, kTranslate2}, {7, 2, 1, 0, kRotate}, {7, 2, 1, 1, kRotate2},
        {5, 3, 0, 0, -1},     {5, 1, 9, 0, -1},
    };
    float v = 1.0f;
    for (const auto& row : rows) {
        v += 1.0f;
        LayoutRow* layout = renderer->GetLayout(row.mode);
        ASSERT_NE(layout, nullptr);
        std::vector<LayoutView> before = layout->views;
        testing::internal::CaptureStdout();
        GLES_V2_SetViewParameter(wall_, row.mode, v, v + 0.5f, v + 0.25f, row.kind, row.view, row.second, 2);
        testing::internal::GetCapturedStdout();
        if (row.slot >= 0) {
            const vec3 got = layout->views[static_cast<size_t>(row.view)].current[row.slot];
            EXPECT_FLOAT_EQ(got.x, v) << row.mode << "/" << row.kind;
            EXPECT_FLOAT_EQ(got.y, v + 0.5f);
            EXPECT_FLOAT_EQ(got.z, v + 0.25f);
            layout->views[static_cast<size_t>(row.view)].current[row.slot] = before[row.view].current[row.slot];
        }
        for (size_t i = 0; i < before.size(); ++i) {
            for (int t = 0; t < kTransformCount; ++t) {
                EXPECT_FLOAT_EQ(layout->views[i].current[t].x, before[i].current[t].x) << "nothing else changed";
            }
        }
        ASSERT_EQ(wall_->mDrawQueue.Count(), 1);
        GlesCommand* queued = wall_->mDrawQueue.TakeFirst();
        EXPECT_EQ(queued->command, GLES_COMMAND_DRAWREQUEST);
        EXPECT_EQ(queued->index, 2);
        delete queued;
    }
    GLES_V2_SetViewParameter(wall_, 5, 1, 1, 1, 1, 0, 0, 64);
    EXPECT_EQ(wall_->mDrawQueue.Count(), 0);
}
