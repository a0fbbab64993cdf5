#include "render/geometry/VertexObjectImplV2.h"

#include "render/window/ExpandFrameDraw.h"
#include "render/window/IFrameDraw.h"
#include "render/window/SixFrameDraw.h"
#include "render/surfaces/NormalPlay.h"
#include "render/surfaces/SphereStitch2.h"
#include "render/surfaces/SphereStitchImp.h"
#include "render/geometry/VertexObject.h"

#include "support/GlTestContext.h"
#include "support/render_FakeOwner.h"
#include "support/render_Pictures.h"

#include <string>
#include <vector>


class VertexObjectImplV2Test : public GlTest {
protected:
    int ViewWidth() const override { return 240; }
    int ViewHeight() const override { return 180; }
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        owner_.videoWidth = 64;
        owner_.videoHeight = 64;
        testing::internal::CaptureStdout();
        renderer_.reset(new VertexObjectImplV2(240.0f / 180.0f, &owner_));
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        renderer_.reset();
        GlTest::TearDown();
    }
    void LoadGreenPicture()
    {
        const auto green = SolidPicture(64, 64, 0, 255, 0);
        renderer_->UpdateTexture(64, 64, GL_RGBA, green.data(), 0);
        renderer_->SetLensParameters(32, 32, 32, 0, 0, 0, 0);
    }
    bool Selection(const std::vector<uint8_t>& pixels, int x, int y)
    {
        const Rgba p = Pixel(pixels, x, y);
        return p.r == 240 && p.g == 80 && p.b == 80;
    }
    // Selection colour within two pixels inward of each edge, a quarter along it (the
    // coverage outline may cross the middle of the top edge).
    bool BoxedAt(const std::vector<uint8_t>& pixels, ViewportRect r)
    {
        auto near = [&](int x, int y, int dx, int dy) {
            return Selection(pixels, x, y) || Selection(pixels, x + dx, y + dy);
        };
        const int cx = r.x + r.width / 4, cy = r.y + r.height / 4;
        return near(r.x, cy, 1, 0) && near(r.x + r.width - 1, cy, -1, 0) && near(cx, r.y, 0, 1) &&
               near(cx, r.y + r.height - 1, 0, -1);
    }

    FakeOwner owner_;
    std::unique_ptr<VertexObjectImplV2> renderer_;
};

// Sub-view viewports of every mode in a 1200 x 900 window at (0, 0).
TEST_F(VertexObjectImplV2Test, ViewportSequenceOfEveryMode)
{
    using R = ViewportRect;
    struct Row {
        int mode;
        std::vector<R> rects;
    };
    const Row rows[] = {
        {1, {R{0, 0, 1200, 900}}},
        {2, {R{0, 0, 1200, 900}}},
        {3, {R{0, 0, 1200, 900}}},
        {4, {R{-1200, 450, 2400, 450}, R{0, 0, 2400, 450}}},
        {5, {R{0, 0, 600, 450}, R{600, 0, 600, 450}, R{0, 450, 600, 450}, R{600, 450, 600, 450}}},
        {7, {R{0, 300, 600, 600}, R{600, 300, 600, 600}, R{0, 0, 1200, 300}}},
        {8, {R{800, 600, 400, 300}, R{800, 300, 400, 300}, R{0, 0, 400, 300}, R{400, 0, 400, 300},
             R{800, 0, 400, 300}, R{0, 300, 800, 600}}},
        {6, {R{0, 0, 600, 900}, R{600, 0, 600, 900}}},
        {9, {R{0, 0, 1200, 900}}},
        {10, {R{800, 600, 400, 300}, R{800, 300, 400, 300}, R{0, 0, 1200, 300}, R{0, 300, 800, 600}}},
        {0, {R{0, 0, 1200, 900}}},
    };
    for (const Row& row : rows) {
        const LayoutRow* layout = renderer_->GetLayout(row.mode);
        ASSERT_NE(layout, nullptr) << row.mode;
        ASSERT_EQ(layout->viewCount(), static_cast<int>(row.rects.size())) << row.mode;
        for (size_t j = 0; j < row.rects.size(); ++j) {
            const ViewportRect got = SubViewport(layout->views[j], 0, 0, 1200, 900);
            EXPECT_TRUE(got == row.rects[j]) << "mode " << row.mode << " view " << j << ": " << got.x << ","
                                             << got.y << "," << got.width << "," << got.height;
        }
    }
    for (int mode : {11, 12, 14, 16, 19, 27, -1}) {
        EXPECT_EQ(renderer_->GetLayout(mode), nullptr) << mode;
    }
}

// The selection box goes round the focused sub-view in per-view rows and round the
// whole window in the others, and only for a selected window.
TEST_F(VertexObjectImplV2Test, SelectionBoxes)
{
    LoadGreenPicture();
    struct Row {
        const char* rule;
        int mode;
        int focused;
        bool windowSelected;
        ViewportRect boxed;
        bool expectBox;
    };
    const Row rows[] = {
        {"mode 8 focused on view 2", 8, 2, true, {0, 0, 80, 60}, true},
        {"mode 8 focused on the large view", 8, 5, true, {0, 60, 160, 120}, true},
        {"mode 1 boxes the window", 1, 0, true, {0, 0, 240, 180}, true},
        {"an unselected window has none", 8, 5, false, {0, 60, 160, 120}, false},
    };
    for (const Row& row : rows) {
        renderer_->SetMode(row.mode);
        renderer_->SetSelected(true, row.focused);
        renderer_->SetWindowSelected(row.windowSelected);
        glViewport(0, 0, 240, 180);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        testing::internal::CaptureStdout();
        renderer_->DrawSelf(0);
        testing::internal::GetCapturedStdout();
        const auto pixels = Read();
        EXPECT_EQ(BoxedAt(pixels, row.boxed), row.expectBox) << row.rule;
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], 240) << "the window viewport is restored";
    }
    // View 2's box is not drawn while view 5 is focused.
    renderer_->SetMode(8);
    renderer_->SetSelected(true, 5);
    renderer_->SetWindowSelected(true);
    glViewport(0, 0, 240, 180);
    glClear(GL_COLOR_BUFFER_BIT);
    testing::internal::CaptureStdout();
    renderer_->DrawSelf(0);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(BoxedAt(Read(), {0, 0, 80, 60}));
}

TEST_F(VertexObjectImplV2Test, NonZeroIndexWithoutTwoLensDrawsNothing)
{
    LoadGreenPicture();
    renderer_->SetMode(1);
    glViewport(10, 10, 100, 100);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer_->DrawSelf(1);
    const auto pixels = Read();
    EXPECT_EQ(Pixel(pixels, 60, 60).g, 0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 10);
    EXPECT_EQ(viewport[2], 100);
    renderer_->DrawSelf(0);
    EXPECT_EQ(Pixel(Read(), 60, 60).g, 255) << "index 0 draws the hemisphere";
}

TEST_F(VertexObjectImplV2Test, ModeWithoutARowAndViewRange)
{
    renderer_->SetMode(14);
    EXPECT_EQ(renderer_->GetViewCount(), 0);
    EXPECT_TRUE(renderer_->GetRotate(false, 0) == vec3(0, 0, 0));
    renderer_->DrawSelf(0);  // nothing but the overlay and label, which do not exist

    renderer_->SetMode(5);
    renderer_->DrawSelf(0);
    ASSERT_FALSE(renderer_->dirty());
    renderer_->SetRotate(vec3(1, 2, 3), false, 4);
    EXPECT_FALSE(renderer_->dirty()) << "view 4 of a four-view mode";
    renderer_->SetRotate(vec3(1, 2, 3), false, 3);
    EXPECT_TRUE(renderer_->dirty());
    EXPECT_TRUE(renderer_->GetRotate(false, 3) == vec3(1, 2, 3));
    EXPECT_EQ(renderer_->GetTexture(4), 0u);

    renderer_->SetViewTransform(5, 7, 8, 9, true, 1, 2);
    EXPECT_TRUE(renderer_->GetScale(true, 2) == vec3(7, 8, 9));
    renderer_->SetViewTransform(5, 7, 8, 9, true, 3, 2);  // no such kind
    renderer_->SetViewTransform(5, 7, 8, 9, true, 0, 9);  // no such view
    renderer_->ResetTransform();
    EXPECT_TRUE(renderer_->GetScale(true, 2) == vec3(1, 1, 1));
    EXPECT_TRUE(renderer_->GetRotate(false, 3) == vec3(60, 0, -270));
}

TEST_F(VertexObjectImplV2Test, SpanAndHemisphereTilt)
{
    EXPECT_FLOAT_EQ(VertexObjectImplV2::ViewSpan(60, 1.0f), 60.0f);
    EXPECT_NEAR(VertexObjectImplV2::ViewSpan(60, 1.55f), 52.0f, 1e-4);

    renderer_->SetHemisphereTilt(40);  // tilt 70
    struct Row {
        int mode;
        std::vector<int> tilted;
    };
    const Row rows[] = {{5, {0, 1, 2, 3}}, {6, {0, 1}}, {7, {0, 1}}, {8, {0, 1, 2, 3, 4}}, {10, {0, 1}}, {1, {}}, {9, {}}};
    for (const Row& row : rows) {
        const LayoutRow* layout = renderer_->GetLayout(row.mode);
        for (int j = 0; j < layout->viewCount(); ++j) {
            const bool tilted = std::find(row.tilted.begin(), row.tilted.end(), j) != row.tilted.end();
            const float x = layout->views[static_cast<size_t>(j)].current[kRotate].x;
            if (tilted) {
                EXPECT_FLOAT_EQ(x, 70.0f) << row.mode << "/" << j;
                EXPECT_FLOAT_EQ(layout->views[static_cast<size_t>(j)].defaults[kRotate].x, 70.0f);
            } else {
                EXPECT_NE(x, 70.0f) << row.mode << "/" << j;
            }
        }
    }
}

TEST_F(VertexObjectImplV2Test, HemisphereAiming)
{
    renderer_->SetMode(8);
    renderer_->SetSelected(true, 5);
    // The large view's centre lies at (400, 300) with radius 300. A point 200 pixels from
    // it: 90 - acos(2 / 3) = 41.81 degrees, at least half the 60-degree span, so 12 more.
    // A pointer at x = width / 3 (the centre and straight above or below it) has no
    // atan(ry / rx): it aims nothing and leaves the outline as it was.
    const float tiltAt200 = 53.810315f;
    const float s = 141.421356f;  // 200 / sqrt(2)
    IFrameDraw* outline = renderer_->FindOutline(1);
    ASSERT_NE(outline, nullptr);
    const struct {
        const char* where;
        float px, py;
        bool aimed;
        float pan;
    } rows[] = {
        {"centre", 400, 300, false, 0},
        {"straight up", 400, 100, false, 0},
        {"straight down", 400, 500, false, 0},
        {"left", 200, 300, true, 90},
        {"up-right", 400 + s, 300 - s, true, -45},
        {"down-left", 400 - s, 300 + s, true, 135},
    };
    for (const auto& row : rows) {
        renderer_->SetRotate(vec3(60, 5, 60), false, 5);
        outline->SetRange(-1, -2, -3, -4);
        renderer_->PointHemisphereView(row.px, 1200, row.py, 900, -1, true, false);
        const vec3 r = renderer_->GetRotate(false, 5);
        if (!row.aimed) {
            EXPECT_TRUE(r == vec3(60, 5, 60)) << row.where;
            EXPECT_FLOAT_EQ(static_cast<SixFrameDraw*>(outline)->firstElevation(), -1) << row.where;
            continue;
        }
        EXPECT_NEAR(r.x, tiltAt200, 1e-3) << row.where;
        EXPECT_FLOAT_EQ(r.y, 5) << row.where;
        EXPECT_NEAR(r.z, row.pan, 1e-3) << row.where;
    }

    // Farther than height / 3 from the centre: the tilt stops at 90 - span / 2.
    renderer_->PointHemisphereView(400 + 350, 1200, 300, 900, -1, true, false);
    const vec3 aimed = renderer_->GetRotate(false, 5);
    EXPECT_FLOAT_EQ(aimed.x, 60.0f);
    EXPECT_NEAR(aimed.z, -90, 1e-3) << "ry = 0: a = atan(0) = 0, pan = a - 90";

    // An animated aim goes through the manager's animation service.
    renderer_->PointHemisphereView(400 + 100, 1200, 300 - 100, 900, 2, true, true);
    ASSERT_EQ(owner_.started.size(), 1u);
    EXPECT_EQ(owner_.started[0].view, 2);
    EXPECT_EQ(owner_.started[0].type, 2);
    EXPECT_EQ(owner_.started[0].steps, 30);

    // A focused view outside the row or a view past its end is ignored.
    renderer_->SetSelected(false, 0);
    renderer_->PointHemisphereView(700, 1200, 300, 900, -1, true, false);
    renderer_->PointPanoramaView(700, 1200, 300, 900, -1, true, false);
    renderer_->SetSelected(true, 5);
    renderer_->PointHemisphereView(700, 1200, 300, 900, 6, true, false);
    renderer_->PointPanoramaView(700, 1200, 300, 900, 6, true, false);
    EXPECT_TRUE(renderer_->GetRotate(false, 5) == aimed);
}

TEST_F(VertexObjectImplV2Test, PanoramaAimingSetsTheOutline)
{
    renderer_->SetMode(7);
    renderer_->SetSelected(true, 2);
    IFrameDraw* outline = renderer_->FindOutline(0);
    ASSERT_NE(outline, nullptr);
    renderer_->PointPanoramaView(600, 1200, 750, 900, -1, true, false);
    const vec3 r = renderer_->GetRotate(false, 2);
    EXPECT_NEAR(r.z, renderer_->azimuthOrigin() - 180, 1e-3);
    EXPECT_NEAR(r.x, 100 - ((750 - 600) / 300.0f) * 90, 1e-3);
    // The unrolled-picture outline spans the view: inner value 70 - (90 - tilt - span / 2).
    auto* expand = static_cast<ExpandFrameDraw*>(outline);
    EXPECT_NEAR(expand->innerValue(), 70 - (90 - r.x - 30), 1e-3);
    EXPECT_NEAR(expand->outerValue(), 70 - (90 - r.x + 30), 1e-3);
    // Morphs towards a row with fewer views leave the extra views unmorphed.
    LoadGreenPicture();
    renderer_->SetMorphState(true, 50, 100, 1);
    renderer_->DrawSelf(0);
    renderer_->SetAspect(2.0f);
    EXPECT_FLOAT_EQ(renderer_->aspect(), 2.0f);
}

// A pending picture on the de-warp surface makes the renderer show its overlay in the
// fisheye modes, not in modes 0 and 14; a new picture clears it.
TEST_F(VertexObjectImplV2Test, PendingPictureBringsUpTheOverlay)
{
    LoadGreenPicture();
    const struct {
        int mode;
        bool overlay;
    } rows[] = {{0, false}, {14, false}, {1, true}};
    for (const auto& row : rows) {
        testing::internal::CaptureStdout();
        renderer_.reset(new VertexObjectImplV2(240.0f / 180.0f, &owner_));
        testing::internal::GetCapturedStdout();
        LoadGreenPicture();
        renderer_->SetMode(row.mode);
        renderer_->DrawSelf(0);
        EXPECT_EQ(renderer_->overlaySurface(), nullptr) << row.mode << ": nothing pending";
        renderer_->dewarpSurface()->SetPendingPicture(64, 64, 0);
        renderer_->DrawSelf(0);
        EXPECT_EQ(renderer_->overlaySurface() != nullptr, row.overlay) << row.mode;
    }
    LoadGreenPicture();
    EXPECT_FALSE(renderer_->dewarpSurface()->pendingPicture());
}

// The pending-picture forwarders reach the de-warp surface and the overlay (nothing while
// there is none); an overlay image or texture clears the overlay's pending picture and
// its texture size, so every image gets a texture of its own and the last one is freed.
TEST_F(VertexObjectImplV2Test, OverlayPicturesClearTheOverlaysPendingPicture)
{
    renderer_->SetDewarpPendingPicture(32, 16, 7);
    EXPECT_TRUE(renderer_->dewarpSurface()->pendingPicture());
    EXPECT_EQ(renderer_->dewarpSurface()->pendingWidth(), 32);
    EXPECT_EQ(renderer_->dewarpSurface()->pendingTexture(), 7u);
    renderer_->SetOverlayPendingPicture(8, 8, 3);
    EXPECT_EQ(renderer_->overlaySurface(), nullptr);

    const auto red = SolidPicture(8, 8, 255, 0, 0);
    renderer_->ShowOverlayImage(8, 8, GL_RGBA, red.data());
    NormalPlay* overlay = renderer_->overlaySurface();
    ASSERT_NE(overlay, nullptr);
    const GLuint first = overlay->GetTexture(0);
    ASSERT_NE(first, 0u);
    renderer_->SetOverlayPendingPicture(8, 8, 3);
    EXPECT_TRUE(overlay->pendingPicture());
    EXPECT_EQ(overlay->pendingTexture(), 3u);
    renderer_->ShowOverlayImage(8, 8, GL_RGBA, red.data());
    EXPECT_FALSE(overlay->pendingPicture());
    EXPECT_EQ(overlay->pendingTexture(), 0u);
    EXPECT_EQ(overlay->textureWidth(), 0);
    const GLuint second = overlay->GetTexture(0);
    EXPECT_NE(second, first) << "an image of the same size gets a fresh texture";
    EXPECT_FALSE(glIsTexture(first));

    const GLuint given = MakeTexture(4, 4, red);
    renderer_->SetOverlayPendingPicture(8, 8, 3);
    renderer_->SetOverlayTexture(given);
    EXPECT_FALSE(overlay->pendingPicture());
    EXPECT_EQ(overlay->textureWidth(), 0);
    EXPECT_EQ(overlay->GetTexture(0), given);
    EXPECT_FALSE(glIsTexture(second));
    renderer_.reset();
    EXPECT_TRUE(glIsTexture(given)) << "a given texture stays its caller's";
    glDeleteTextures(1, &given);
}

// alive is 1 from construction and 0 while the renderer is destroyed, which is what its
// surfaces see: here the overlay, whose loading spin is stopped as it goes.
TEST_F(VertexObjectImplV2Test, AliveUntilDestructionStarts)
{
    EXPECT_EQ(renderer_->alive(), 1);
    const auto red = SolidPicture(8, 8, 255, 0, 0);
    renderer_->ShowOverlayImage(8, 8, GL_RGBA, red.data());
    renderer_->overlaySurface()->StartLoadingAnimation(0);
    ASSERT_EQ(owner_.started.size(), 1u);
    int seen = -1;
    VertexObjectImplV2* renderer = renderer_.get();
    owner_.onStop = [&] { seen = renderer->alive(); };
    testing::internal::CaptureStdout();
    renderer_.reset();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(owner_.stopped, std::vector<uint32_t>{1}) << "the overlay's spin is stopped with it";
    EXPECT_EQ(seen, 0);
}

// Each sub-view is drawn with its own width / height in cells as the de-warp surface's
// view aspect: after a draw the surface holds that of the row's last sub-view.
TEST_F(VertexObjectImplV2Test, EachSubViewSetsItsViewAspect)
{
    LoadGreenPicture();
    const struct {
        int mode;
        float aspect;  // of the last sub-view
    } rows[] = {{4, 24.0f / 6}, {6, 6.0f / 12}, {7, 12.0f / 4}, {8, 1.0f}, {1, 1.0f}};
    for (const auto& row : rows) {
        renderer_->dewarpSurface()->SetViewAspect(-1);
        renderer_->SetMode(row.mode);
        renderer_->DrawSelf(0);
        EXPECT_FLOAT_EQ(renderer_->dewarpSurface()->viewAspect(), row.aspect) << "mode " << row.mode;
    }
    renderer_->dewarpSurface()->SetViewAspect(2.5f);
    EXPECT_FLOAT_EQ(renderer_->dewarpSurface()->viewAspect(), 2.5f);
}

// The single outlined sub-view of the current mode: the overview of modes 7, 8 and 10;
// none in a mode without one, without a row, or with two.
TEST_F(VertexObjectImplV2Test, SingleOutlinedView)
{
    const struct {
        int mode;
        int view;  // -1: none
    } rows[] = {{7, 2}, {8, 5}, {10, 3}, {1, -1}, {5, -1}, {14, -1}};
    for (const auto& row : rows) {
        renderer_->SetMode(row.mode);
        LayoutView* got = renderer_->GetSingleOutlinedView();
        LayoutRow* layout = renderer_->GetLayout(row.mode);
        LayoutView* want = row.view >= 0 ? &layout->views[static_cast<size_t>(row.view)] : nullptr;
        EXPECT_EQ(got, want) << "mode " << row.mode;
    }
    renderer_->SetMode(7);
    renderer_->GetLayout(7)->views[0].outlined = true;
    EXPECT_EQ(renderer_->GetSingleOutlinedView(), nullptr) << "two outlined views";
}

TEST_F(VertexObjectImplV2Test, StitchOptionReachesTheStitcher)
{
    for (int option : {2, 1, 0}) {
        renderer_->SetStitchOption(option);
        EXPECT_EQ(renderer_->stitcher()->hemispheres()->factory(), option);
    }
}

// The corner label: NormalPlay(0.1) scaled (3, 2, 1) at (1 / aspect, 0.75), shown while
// the auxiliary flag is set; in mode 14 nothing else is drawn.
TEST_F(VertexObjectImplV2Test, CornerLabelShownByTheAuxiliaryFlag)
{
    const float aspect = 240.0f / 180.0f;
    const GLuint magenta = MakeTexture(4, 4, SolidPicture(4, 4, 255, 0, 255));
    renderer_->SetMode(14);
    auto draw = [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer_->DrawSelf(0);
        return Read();
    };
    auto isLabel = [&](const std::vector<uint8_t>& pixels, double x, double y) {
        const Rgba p = Pixel(pixels, static_cast<int>(x), static_cast<int>(y));
        return p.r > 250 && p.g < 5 && p.b > 250;
    };
    renderer_->SetAuxiliaryFlag(1, 0);
    EXPECT_EQ(renderer_->labelSurface(), nullptr);
    const CpuCamera cam{aspect, -2.74, 1.0 / aspect, 0.75, 0, 3, 2, 1, 240, 180};
    double cx, cy, right, top;
    ASSERT_TRUE(cam.Project(0, 0, 1, cx, cy));
    ASSERT_TRUE(cam.Project(0.05 * aspect, 0.05, 1, right, top));
    EXPECT_FALSE(isLabel(draw(), cx, cy)) << "no label before its texture";

    renderer_->SetLabelTexture(magenta, 0);
    ASSERT_NE(renderer_->labelSurface(), nullptr);
    EXPECT_EQ(renderer_->labelSurface()->GetTexture(0), magenta);
    auto pixels = draw();
    EXPECT_TRUE(isLabel(pixels, cx, cy));
    EXPECT_TRUE(isLabel(pixels, right - 2, top - 2)) << "inside its upper right corner";
    EXPECT_FALSE(isLabel(pixels, right + 2, cy)) << "right of it";
    EXPECT_FALSE(isLabel(pixels, cx, top + 2)) << "above it";
    EXPECT_FALSE(isLabel(pixels, 120, 90)) << "the window's centre";

    renderer_->SetAuxiliaryFlag(0, 0);
    EXPECT_FALSE(isLabel(draw(), cx, cy)) << "hidden with the flag off";
    renderer_.reset();
    EXPECT_TRUE(glIsTexture(magenta)) << "the label texture stays its caller's";
    glDeleteTextures(1, &magenta);
}
