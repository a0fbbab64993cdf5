// BaseScreen behaviour, through NormalPlay (the plain screen, kind 258).
#include "render/surfaces/IFrameDraw.h"
#include "render/surfaces/NormalPlay.h"
#include "render/surfaces/VertexObject.h"

#include "support/GlTestContext.h"
#include "support/render_FakeOwner.h"
#include "support/render_Pictures.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

class RecordingOutline : public IFrameDraw {
public:
    void SetRange(float a, float b, float start, float end) override { ranges.push_back({a, b, start, end}); }
    void Draw(int scnindex) override { draws.push_back(scnindex); }
    int GetType() override { return 0; }
    void SetAspect(float) override {}
    std::vector<std::vector<float>> ranges;
    std::vector<int> draws;
};

bool IsColour(const Rgba& p, int r, int g, int b)
{
    return std::abs(p.r - r) <= 2 && std::abs(p.g - g) <= 2 && std::abs(p.b - b) <= 2;
}

}  // namespace

class BaseScreenTest : public GlTest {
protected:
    int ViewWidth() const override { return 128; }
    int ViewHeight() const override { return 128; }

    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        black_ = MakeTexture(4, 4, SolidPicture(4, 4, 0, 0, 0));
        green_ = MakeTexture(4, 4, SolidPicture(4, 4, 0, 255, 0));
        blue_ = MakeTexture(4, 4, SolidPicture(4, 4, 0, 0, 255));
        screen_.reset(new NormalPlay(2.0f, 1.0f, 0, 0, nullptr));
        screen_->SetTexture(black_, 0);
        screen_->SetFrameTextures(green_, blue_);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override
    {
        screen_.reset();
        if (black_) {
            const GLuint textures[3] = {black_, green_, blue_};
            glDeleteTextures(3, textures);
        }
        GlTest::TearDown();
    }
    // Camera of a kind-258 screen with identity transforms.
    CpuCamera Camera() const { return CpuCamera{1.0, -2.74, 0, 0, 0, 1, 1, 1, 128, 128}; }

    // True when a pixel within `slack` of (x, y) has the colour.
    bool ColourNear(const std::vector<uint8_t>& pixels, double x, double y, int r, int g, int b, int slack = 2)
    {
        for (int dy = -slack; dy <= slack; ++dy) {
            for (int dx = -slack; dx <= slack; ++dx) {
                const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
                if (px >= 0 && py >= 0 && px < 128 && py < 128 && IsColour(Pixel(pixels, px, py), r, g, b)) {
                    return true;
                }
            }
        }
        return false;
    }
    int CountColour(const std::vector<uint8_t>& pixels, int r, int g, int b)
    {
        int n = 0;
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 128; ++x) {
                n += IsColour(Pixel(pixels, x, y), r, g, b);
            }
        }
        return n;
    }

    GLuint black_ = 0, green_ = 0, blue_ = 0;
    std::unique_ptr<NormalPlay> screen_;
};

// The border is drawn only for the selected index, in the selected or unselected
// frame texture, on the edges (+-aspect/2, +-0.5) at z = 1.
TEST_F(BaseScreenTest, BorderOnlyForTheSelectedIndex)
{
    testing::internal::CaptureStdout();
    screen_->DrawSelf(0);
    auto pixels = Read();
    EXPECT_EQ(CountColour(pixels, 0, 255, 0) + CountColour(pixels, 0, 0, 255), 0);

    screen_->SetSelected(true, 0);
    screen_->DrawSelf(kSelectedScreen);
    pixels = Read();
    double x, y;
    const CpuCamera cam = Camera();
    struct Edge {
        double x, y;
    };
    const Edge edges[] = {{0, -0.5}, {0, 0.5}, {-0.5, 0}, {0.5, 0}};  // midpoints of the four edges
    for (const Edge& e : edges) {
        ASSERT_TRUE(cam.Project(e.x, e.y, 1, x, y));
        EXPECT_TRUE(ColourNear(pixels, x, y, 0, 255, 0)) << e.x << "," << e.y;
    }
    EXPECT_FALSE(ColourNear(pixels, 64, 64, 0, 255, 0, 10)) << "the border is an outline";

    glClear(GL_COLOR_BUFFER_BIT);
    screen_->SetSelected(false, 0);
    screen_->DrawSelf(kSelectedScreen);
    pixels = Read();
    cam.Project(0, -0.5, 1, x, y);
    EXPECT_TRUE(ColourNear(pixels, x, y, 0, 0, 255));
    EXPECT_EQ(CountColour(pixels, 0, 255, 0), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("void BaseScreen::DrawBorder xxxxxxxxxxxxxxxxxx\n"), std::string::npos);
}

TEST_F(BaseScreenTest, BorderFollowsTheAspectAfterARebuild)
{
    const float aspect = 16.0f / 9.0f;
    screen_->SetAspect(aspect);  // rebuilds the quad and, through SetBuffer, the border
    screen_->SetSelected(true, 0);
    testing::internal::CaptureStdout();
    screen_->DrawSelf(kSelectedScreen);
    testing::internal::GetCapturedStdout();
    const auto pixels = Read();
    CpuCamera cam = Camera();
    cam.aspect = aspect;
    double x, y;
    cam.Project(aspect / 2, 0, 1, x, y);  // right edge at x = 0.8889
    EXPECT_TRUE(ColourNear(pixels, x, y, 0, 255, 0));
    cam.Project(0.5, 0, 1, x, y);  // where the edge would be without the aspect
    EXPECT_FALSE(ColourNear(pixels, x, y, 0, 255, 0, 1));
}

// The overlay sits near the top edge: NormalPlay(0.1) scaled (12, 1, 1) at (-0.4/aspect, 0.95).
TEST_F(BaseScreenTest, OverlayAtTheTopEdge)
{
    const auto red = SolidPicture(8, 8, 255, 0, 0);
    screen_->ShowOverlayImage(8, 8, GL_RGBA, red.data());
    ASSERT_NE(screen_->overlaySurface(), nullptr);
    screen_->DrawSelf(0);
    auto pixels = Read();
    const CpuCamera cam = Camera();
    double left, bottom, right, top;
    cam.Project(-0.4 - 0.6, 0.95 - 0.05, 1, left, bottom);
    cam.Project(-0.4 + 0.6, 0.95 + 0.05, 1, right, top);
    EXPECT_TRUE(IsColour(Pixel(pixels, static_cast<int>((left + right) / 2), static_cast<int>((bottom + top) / 2)), 255, 0, 0));
    EXPECT_FALSE(ColourNear(pixels, right + 4, (bottom + top) / 2, 255, 0, 0, 1));
    EXPECT_FALSE(ColourNear(pixels, (left + right) / 2, bottom - 4, 255, 0, 0, 1));

    glClear(GL_COLOR_BUFFER_BIT);
    screen_->SetOverlayVisible(false);
    screen_->DrawSelf(0);
    EXPECT_EQ(CountColour(Read(), 255, 0, 0), 0);
}

// The text strip of a kind-258 screen sits scale.y / 2 - 0.1 below the screen's centre.
TEST_F(BaseScreenTest, TextStripBelowTheCentre)
{
    const GLuint white = MakeTexture(4, 4, SolidPicture(4, 4, 255, 255, 255));
    screen_->SetTextTexture(white, 0);  // no text surface yet: nothing happens
    EXPECT_EQ(screen_->textSurface(), nullptr);
    screen_->StartLoadingAnimation(0);
    NormalPlay* text = screen_->textSurface();
    ASSERT_NE(text, nullptr);
    ISurface* ring = screen_->GetLoadingSurface(0);
    ASSERT_NE(ring, nullptr) << "the first start makes the loading ring";
    EXPECT_EQ(ring->GetMode(), 1);
    EXPECT_EQ(screen_->loadingChild(), ring);
    screen_->StartLoadingAnimation(0);
    EXPECT_EQ(screen_->textSurface(), text) << "a second start reuses the text surface";
    EXPECT_EQ(screen_->GetLoadingSurface(0), ring) << "and the ring";
    EXPECT_FALSE(screen_->loadingSpinRunning()) << "without a manager nothing turns the ring";

    screen_->SetTextTexture(white, 0);
    const vec3 at = text->GetPosition(false, 0);
    EXPECT_FLOAT_EQ(at.y, -0.4f);
    screen_->DrawSelf(0);
    EXPECT_EQ(CountColour(Read(), 255, 255, 255), 0) << "hidden until text visible is set";

    screen_->SetTextVisible(true);
    screen_->DrawSelf(0);
    auto pixels = Read();
    const CpuCamera cam = Camera();
    double x, y;
    cam.Project(0, -0.4, 1, x, y);
    EXPECT_TRUE(IsColour(Pixel(pixels, static_cast<int>(x), static_cast<int>(y)), 255, 255, 255));
    cam.Project(0, -0.4 + 0.0325 * 2, 1, x, y);
    EXPECT_FALSE(IsColour(Pixel(pixels, static_cast<int>(x), static_cast<int>(y)), 255, 255, 255));
    cam.Project(0.35 + 0.05, -0.4, 1, x, y);
    EXPECT_FALSE(IsColour(Pixel(pixels, static_cast<int>(x), static_cast<int>(y)), 255, 255, 255));

    glClear(GL_COLOR_BUFFER_BIT);
    screen_->SetAnimating(0, true);
    screen_->DrawSelf(0);
    EXPECT_EQ(CountColour(Read(), 255, 255, 255), 0) << "not drawn while animating";

    // Moving the screen moves the strip with it.
    screen_->SetPosition(vec3(0.2f, 0.3f, 0), false, 0);
    EXPECT_FLOAT_EQ(text->GetPosition(false, 0).x, 0.2f);
    EXPECT_FLOAT_EQ(text->GetPosition(false, 0).y, 0.3f - 0.5f + 0.1f);

    // The screen owns the text texture it took: a different one replaces and deletes it,
    // the same one handed again stays, and the screen's end deletes the last one.
    const GLuint grey = MakeTexture(4, 4, SolidPicture(4, 4, 128, 128, 128));
    screen_->SetTextTexture(grey, 0);
    EXPECT_FALSE(glIsTexture(white)) << "the replaced text texture is deleted";
    EXPECT_EQ(text->GetTexture(0), grey);
    screen_->SetTextTexture(grey, 0);
    EXPECT_TRUE(glIsTexture(grey)) << "handed again, it stays";
    screen_.reset();
    EXPECT_FALSE(glIsTexture(grey)) << "the screen deletes its text texture";
}

// A texture handed over before there is a text surface is not taken.
TEST_F(BaseScreenTest, ATextTextureNotTakenStaysTheCallers)
{
    const GLuint white = MakeTexture(4, 4, SolidPicture(4, 4, 255, 255, 255));
    screen_->SetTextTexture(white, 0);
    screen_.reset();
    EXPECT_TRUE(glIsTexture(white));
    glDeleteTextures(1, &white);
}

// Placing the text strip for an aspect: a kind-258 screen puts it scale.y / 2 - 0.1 below
// its own centre whatever the aspect; other kinds at (-0.7 / aspect, -0.95, 0). The text
// texture stays.
TEST_F(BaseScreenTest, PlaceTextStripForAnAspect)
{
    FakeOwner owner;
    testing::internal::CaptureStdout();
    VertexObject fisheye(1.7f, 1.0f, &owner);  // kind 259
    testing::internal::GetCapturedStdout();
    screen_->SetScale(vec3(1, 3, 1), false, 0);
    const struct {
        BaseScreen* screen;
        float aspect;
        vec3 at;
    } rows[] = {
        {screen_.get(), 4.0f, vec3(0.2f, 0.3f - 1.5f + 0.1f, 0.4f)},
        {&fisheye, 2.0f, vec3(-0.35f, -0.95f, 0)},
        {&fisheye, 0.5f, vec3(-1.4f, -0.95f, 0)},
    };
    for (const auto& row : rows) {
        row.screen->PlaceTextStrip(row.aspect);  // no text surface yet: nothing happens
        row.screen->StartLoadingAnimation(0);
        NormalPlay* text = row.screen->textSurface();
        ASSERT_NE(text, nullptr);
        const GLuint white = MakeTexture(4, 4, SolidPicture(4, 4, 255, 255, 255));
        row.screen->SetTextTexture(white, 0);
        row.screen->SetPosition(vec3(0.2f, 0.3f, 0.4f), false, 0);
        row.screen->PlaceTextStrip(row.aspect);
        const vec3 at = text->GetPosition(false, 0);
        EXPECT_NEAR(at.x, row.at.x, 1e-5) << row.screen->GetMode() << " at aspect " << row.aspect;
        EXPECT_NEAR(at.y, row.at.y, 1e-5) << row.screen->GetMode() << " at aspect " << row.aspect;
        EXPECT_NEAR(at.z, row.at.z, 1e-5) << row.screen->GetMode() << " at aspect " << row.aspect;
        EXPECT_EQ(text->GetTexture(0), white) << "the text texture stays";
    }
}

TEST_F(BaseScreenTest, OutlinesDrawnWithTheHighlightOfTheirIndex)
{
    RecordingOutline outlines[3];
    for (auto& o : outlines) {
        screen_->AddSubSurface(&o);
    }
    screen_->DrawSelf(1);
    for (auto& o : outlines) {
        EXPECT_TRUE(o.draws.empty()) << "drawn only with draw outlines set";
    }
    screen_->SetSubSurfacesVisible(true);
    screen_->DrawSelf(1);
    EXPECT_EQ(outlines[0].draws, std::vector<int>{0});
    EXPECT_EQ(outlines[1].draws, std::vector<int>{-1});
    EXPECT_EQ(outlines[2].draws, std::vector<int>{0});
    testing::internal::CaptureStdout();
    screen_->DrawSelf(kSelectedScreen);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("DrawBorder"), std::string::npos);
    for (auto& o : outlines) {
        EXPECT_EQ(o.draws.back(), 0);
    }
}

TEST_F(BaseScreenTest, RequestViewAngleReachesOnlyAnExistingOutline)
{
    RecordingOutline outlines[2];
    screen_->AddSubSurface(&outlines[0]);
    screen_->AddSubSurface(&outlines[1]);
    screen_->RequestViewAngle(1, 2, 3, 4, -1, false, false);
    screen_->RequestViewAngle(1, 2, 3, 4, 2, false, false);
    EXPECT_TRUE(outlines[0].ranges.empty());
    EXPECT_TRUE(outlines[1].ranges.empty());
    screen_->RequestViewAngle(1, 2, 3, 4, 1, false, false);
    ASSERT_EQ(outlines[1].ranges.size(), 1u);
    EXPECT_EQ(outlines[1].ranges[0], (std::vector<float>{1, 2, 3, 4}));
}

TEST_F(BaseScreenTest, SelectionAndStopWithoutSpin)
{
    EXPECT_EQ(screen_->GetSelectedView(0), 0);
    screen_->SetSelected(true, 5);
    EXPECT_EQ(screen_->GetSelectedView(0), 1);
    screen_->StopLoadingAnimation(0);
    screen_->StopLoadingAnimation(0);
    EXPECT_FALSE(screen_->loadingSpinRunning());
}

// The screen's pending picture (its rules are pinned through VertexObject, which uses
// it): clearing it also forgets the texture size, so the next upload makes a fresh
// texture and deletes the one the screen made.
TEST_F(BaseScreenTest, ClearingThePendingPictureForgetsTheTextureSize)
{
    EXPECT_FALSE(screen_->pendingPicture());
    screen_->SetPendingPicture(640, 360, 7);
    EXPECT_TRUE(screen_->pendingPicture());
    EXPECT_EQ(screen_->pendingTexture(), 7u);
    const auto red = SolidPicture(4, 4, 255, 0, 0);
    ASSERT_TRUE(screen_->UpdateTexture(4, 4, GL_RGBA, red.data(), 0));
    const GLuint first = screen_->GetTexture(0);
    screen_->ClearPendingPicture();
    EXPECT_FALSE(screen_->pendingPicture());
    EXPECT_EQ(screen_->pendingTexture(), 0u);
    EXPECT_EQ(screen_->pendingWidth(), 640) << "the pending size stays";
    EXPECT_EQ(screen_->textureWidth(), 0);
    ASSERT_TRUE(screen_->UpdateTexture(4, 4, GL_RGBA, red.data(), 0));
    EXPECT_NE(screen_->GetTexture(0), first) << "a fresh texture after the size was forgotten";
    EXPECT_FALSE(glIsTexture(first));
}

// Making the pending texture gives a screen without a video texture an empty one of the
// pending size, its own; a screen with a texture, or a size that is no picture, keeps
// what it has.
TEST_F(BaseScreenTest, PendingTextureOnlyForAScreenWithoutOne)
{
    screen_->SetPendingPicture(8, 6, 0);
    screen_->MakePendingTexture();
    EXPECT_EQ(screen_->GetTexture(0), black_) << "the screen had a texture";

    screen_->SetTexture(0, 0);
    screen_->SetPendingPicture(0, 6, 0);
    screen_->MakePendingTexture();
    EXPECT_EQ(screen_->GetTexture(0), 0u) << "no texture of width 0";

    screen_->SetPendingPicture(8, 6, 0);
    screen_->MakePendingTexture();
    const GLuint made = screen_->GetTexture(0);
    ASSERT_NE(made, 0u);
    EXPECT_EQ(screen_->textureWidth(), 8);
    EXPECT_EQ(screen_->textureHeight(), 6);
    // An upload of the pending size fills it in place and shows.
    const auto green = SolidPicture(8, 6, 0, 255, 0);
    ASSERT_TRUE(screen_->UpdateTexture(8, 6, GL_RGBA, green.data(), 0));
    EXPECT_EQ(screen_->GetTexture(0), made);
    screen_->DrawSelf(0);
    EXPECT_TRUE(IsColour(Pixel(Read(), 64, 64), 0, 255, 0));
    screen_.reset();
    EXPECT_FALSE(glIsTexture(made)) << "the screen deletes the texture it made";
}
