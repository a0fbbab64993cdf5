// The engine's direct setters of a window's lens, circle, view and texture state: each
// reaches the window's manager (or is refused by its range), and a window outside the
// wall or a null wall changes nothing. Also the setters and stubs that do nothing.
#include "engine/GLES_V2_AVPlayback.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Wall.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_LocalPlayback.h"
#include "engine/GLES_V2_WindowSetters.h"
#include "render/window/LayoutTable.h"
#include "render/window/ParametricManagerV2.h"
#include "render/window/VertexObjectImplV2.h"
#include "support/GlTestContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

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

// Rule: circle calibration is on while the count is 1 or 2: a press in a circle then
// picks it and a drag moves it (by the drag over half the window's height) instead of
// the view. Count 0 turns it off again; a window outside the wall, a window without a
// manager and a null wall take nothing.
TEST(WindowSetters, CircleCountTurnsCalibrationOnAndOff)
{
    SetterWall wall;
    ParametricManagerV2* window = wall.window.get();
    window->SetViewportSize(200, 200);
    const struct {
        const char* what;
        GLES_V2_Context* context;
        int count, target;
        float movedX;  // circle 0's centre after a drag of 50 pixels to the right
    } rows[] = {
        {"one circle", &wall.context, 1, 5, 0.5f},
        {"two circles", &wall.context, 2, 5, 0.5f},
        {"off", &wall.context, 0, 5, 0.0f},
        {"a window outside the wall", &wall.context, 1, 64, 0.0f},
        {"a window without a manager", &wall.context, 1, 6, 0.0f},
        {"no wall", nullptr, 1, 5, 0.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        GLES_V2_SetCircleCount(&wall.context, 0, 5);
        GLES_V2_SetCircleParameters(&wall.context, 0.0f, 0.0f, 0.5f, 0, 5);
        GLES_V2_SetCircleCount(row.context, row.count, row.target);
        window->MouseDown(100, 100);  // the window's centre: inside circle 0
        window->MouseMove(150, 100, 0, 0);
        window->MouseUp(150, 100, 0);
        float x = -9, y = -9, r = -9;
        GLES_V2_GetCircleParameters(&wall.context, &x, &y, &r, 0, 5);
        EXPECT_FLOAT_EQ(x, row.movedX);
        EXPECT_FLOAT_EQ(y, 0.0f);
        EXPECT_FLOAT_EQ(r, 0.5f);
    }
}

// Rule: the setters and hooks that do nothing: the mode-15 setters (in mode 15 too: the
// window's hooks are empty) and the engine's stubs change no window state, take no lock
// they keep, and the one with a result answers 0.
TEST(WindowSetters, NoOperationSettersAndStubs)
{
    SetterWall wall;
    ParametricManagerV2* window = wall.window.get();
    const struct {
        const char* what;
        std::function<void(GLES_V2_Context*)> call;
    } rows[] = {
        {"SetMode15Parameters", [](GLES_V2_Context* c) { GLES_V2_SetMode15Parameters(c, 1, 2, 3, 4, 5, 6, 7, 8, 5); }},
        {"SetMode15ValueA", [](GLES_V2_Context* c) { GLES_V2_SetMode15ValueA(c, 9, 5); }},
        {"SetMode15ValueB", [](GLES_V2_Context* c) { GLES_V2_SetMode15ValueB(c, 9, 5); }},
        {"SetMode15Parameters outside the wall",
         [](GLES_V2_Context* c) { GLES_V2_SetMode15Parameters(c, 1, 2, 3, 4, 5, 6, 7, 8, 64); }},
        {"SetMode15ValueA without a wall", [](GLES_V2_Context*) { GLES_V2_SetMode15ValueA(nullptr, 9, 5); }},
        {"GLES_V2_Stub", [](GLES_V2_Context*) { GLES_V2_Stub(); }},
        {"GLES_V2_LocalPlaybackStub", [](GLES_V2_Context*) { GLES_V2_LocalPlaybackStub(); }},
        {"GLES_V2_AVPlaybackStub", [](GLES_V2_Context*) { EXPECT_EQ(GLES_V2_AVPlaybackStub(), 0); }},
        {"GLES_V2_AVPlaybackStub2", [](GLES_V2_Context*) { GLES_V2_AVPlaybackStub2(); }},
    };
    for (const int mode : {15, 5}) {
        window->SwitchMode(mode, false);
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            row.call(&wall.context);
            EXPECT_EQ(window->GetMode(), mode);
            EXPECT_EQ(window->AnimationCount(), 0);
            EXPECT_EQ(wall.context.mDrawQueue.Count(), 0);
            std::unique_lock<std::mutex> free(wall.context.mMutex, std::try_to_lock);
            EXPECT_TRUE(free.owns_lock()) << "the wall's lock was left held";
        }
    }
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
