// The window's settings that nothing in the system uses: the selected-flag query, the
// renderer layout transform, the gesture parameters and the surfaces' texture reset.
#include "render/window/LayoutTable.h"
#include "render/window/ParametricManagerV2.h"
#include "render/window/VertexObjectImplV2.h"

#include "WindowTestSupport.h"
#include "support/render_Pictures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace {

using ManagerSettingsTest = RendererWindowTest;

// Press and release times come from the test.
class TickClock : public ManagerClock {
public:
    int64_t WallSeconds() override { return 1000; }
    void Sleep(int) override {}
    int32_t TickMs() override { return now; }
    int32_t now = 0;
};

}  // namespace

namespace {

// GetSelected's answer and what it logged.
std::pair<bool, std::string> Selected(ParametricManagerV2* m)
{
    testing::internal::CaptureStdout();
    const bool selected = m->GetSelected();
    return {selected, testing::internal::GetCapturedStdout()};
}

}  // namespace

TEST_F(ManagerSettingsTest, GetSelectedReportsWhatTheLastDrawHandedTheRenderer)
{
    manager_->SwitchMode(1, false);
    manager_->SetWindowSelected(true);
    Draw(manager_.get());
    EXPECT_EQ(Selected(manager_.get()), std::make_pair(true, std::string("PM GetSelected ....wpx\n")));
    manager_->SetWindowSelected(false);
    EXPECT_TRUE(Selected(manager_.get()).first) << "not drawn since";
    Draw(manager_.get());
    EXPECT_FALSE(Selected(manager_.get()).first);

    manager_->SetWindowSelected(true);
    Draw(manager_.get());
    manager_->SwitchMode(14, false);
    EXPECT_EQ(Selected(manager_.get()), std::make_pair(false, std::string())) << "mode 14 never counts as selected";
}

TEST_F(ManagerSettingsTest, SetViewTransformWritesTheRenderersLayout)
{
    manager_->SetViewTransform(5, 1, 2, 3, false, 1, 2);
    manager_->SetViewTransform(5, 4, 5, 6, true, 2, 0);
    const LayoutRow* row = renderer_->GetLayout(5);
    ASSERT_NE(row, nullptr);
    ExpectVec3Near(row->views[2].current[kScale], vec3(1, 2, 3), "scale of view 2");
    ExpectVec3Near(row->views[0].current[kRotate2], vec3(4, 5, 6), "second rotation of view 0");
    auto bare = ManualManager(&clock_, nullptr);
    bare->SetViewTransform(5, 1, 2, 3, false, 1, 2);  // no renderer: nothing to write
}

TEST_F(ManagerSettingsTest, ClearSurfaceTexturesDropsTheRenderersPicture)
{
    const auto picture = SolidPicture(8, 8, 10, 20, 30);
    const GLuint texture = MakeTexture(8, 8, picture);
    renderer_->SetTexture(texture, 0);
    ASSERT_EQ(renderer_->GetTexture(0), texture);
    manager_->ClearSurfaceTextures();
    EXPECT_EQ(renderer_->GetTexture(0), 0u);
    glDeleteTextures(1, &texture);
}

// The logo render, the logo file and the mode-15 hooks do nothing: no pixel is drawn
// by them, and the window keeps its mode, logo, presets and picture.
TEST_F(ManagerSettingsTest, LogoAndModeFifteenHooksDoNothing)
{
    ScopedTempDir dir;
    const std::vector<uint8_t> white(2 * 4, 255);
    dir.Write("other_logo.bmp", MakeBmp32(2, 2, {white, white}));
    manager_->SwitchMode(1, false);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Draw(manager_.get());
    const auto drawn = Read();
    const GLuint logo = manager_->GetLogoTexture();
    const vec3 position = manager_->GetPosition(false, 0), scale = manager_->GetScale(false, 0);
    const vec3 rotate = manager_->GetRotate(false, 0);
    const struct {
        const char* name;
        std::function<void()> call;
    } hooks[] = {
        {"RenderLogo", [&] { manager_->RenderLogo(); }},
        {"LoadLogoFile", [&] { manager_->LoadLogoFile("other_logo.bmp"); }},
        {"SetMode15Parameters", [&] { manager_->SetMode15Parameters(1, 2, 3, 4, 5, 6, 7, 8); }},
        {"SetMode15ValueA", [&] { manager_->SetMode15ValueA(3); }},
        {"SetMode15ValueB", [&] { manager_->SetMode15ValueB(4); }},
    };
    for (const auto& hook : hooks) {
        hook.call();
        EXPECT_EQ(Read(), drawn) << hook.name << " drew";
        EXPECT_EQ(manager_->GetMode(), 1) << hook.name;
        EXPECT_EQ(manager_->GetLogoTexture(), logo) << hook.name;
        EXPECT_EQ(manager_->GetPosition(false, 0), position) << hook.name;
        EXPECT_EQ(manager_->GetScale(false, 0), scale) << hook.name;
        EXPECT_EQ(manager_->GetRotate(false, 0), rotate) << hook.name;
        glClear(GL_COLOR_BUFFER_BIT);
        Draw(manager_.get());
        EXPECT_EQ(Read(), drawn) << "after " << hook.name;
    }
}

// The tracking point and its reset reach the renderer except in modes 0 and 14.
TEST_F(ManagerSettingsTest, TrackingReachesTheRendererOutsideModesZeroAndFourteen)
{
    const struct {
        int mode;
        bool handed;
    } rows[] = {{0, false}, {14, false}, {1, true}, {7, true}, {8, true}};
    for (const auto& row : rows) {
        manager_->SwitchMode(row.mode, false);
        EXPECT_EQ(manager_->SetTrackingPoint(0.1f, 0.2f, 0.3f, 0.4f, 0), row.handed) << "mode " << row.mode;
        EXPECT_EQ(manager_->ClearTracking(), row.handed) << "mode " << row.mode;
    }
    auto bare = ManualManager(&clock_, nullptr);
    bare->SwitchMode(1, false);
    EXPECT_FALSE(bare->SetTrackingPoint(0.1f, 0.2f, 0.3f, 0.4f, 0)) << "no renderer";
    EXPECT_FALSE(bare->ClearTracking());
}

// The inertia gain scales the spin a quick sideways release gives a ceiling hemisphere
// (the drag itself turns it 11.25 degrees, the release adds speed x gain); kind 0 is a
// value nothing reads, other kinds are ignored.
TEST(ManagerGestureParameters, InertiaGainScalesTheReleaseSpin)
{
    const struct {
        int kind;
        float value;
        float gain;
        float spare;
        float z;
    } rows[] = {
        {-1, 0, 2.8f, 1.5f, 11.25f + 50 * 2.8f},
        {1, 1.0f, 1.0f, 1.5f, 11.25f + 50},
        {1, 0.0f, 0.0f, 1.5f, 11.25f},
        {0, 9.0f, 2.8f, 9.0f, 11.25f + 50 * 2.8f},
        {2, 9.0f, 2.8f, 1.5f, 11.25f + 50 * 2.8f},
    };
    for (const auto& row : rows) {
        TickClock clock;
        ParametricManagerV2 m(1.0f, nullptr, "", nullptr, nullptr, nullptr, ManagerTiming{&clock, false});
        m.SetViewportSize(400, 300);
        m.SwitchMode(1, false);
        m.SetGestureParameter(row.kind, row.value);
        EXPECT_FLOAT_EQ(m.InertiaGain(), row.gain) << row.kind;
        EXPECT_FLOAT_EQ(m.SpareGestureValue(), row.spare) << row.kind;
        clock.now = 50000;
        m.MouseDown(200, 150);
        clock.now = 50020;
        m.MouseMove(250, 150, 0, 0);
        clock.now = 50100;
        m.MouseUp(250, 150, 0);
        for (int tick = 0; tick < 120; ++tick) {
            m.RunAnimationTick();
        }
        EXPECT_NEAR(m.GetRotate(false, 0).z, row.z, 2e-3f) << "kind " << row.kind << " value " << row.value;
    }
}
