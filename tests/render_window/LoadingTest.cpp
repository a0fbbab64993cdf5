// The loading surfaces: the ring's geometry and gradient, the band surface's thread, and
// the picture loader.
#include "render/surfaces/ImageLoading.h"
#include "render/surfaces/NormalPlay.h"
#include "Utils/ThreadStart.h"
#include "render/surfaces/PictureLoader.h"
#include "render/surfaces/ToursLoading.h"

#include "WindowTestSupport.h"
#include "support/GlTestContext.h"
#include "support/render_FakeOwner.h"
#include "support/render_Pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

class LoadingTest : public GlTest {};

TEST_F(LoadingTest, RingPositionsAndTextureCoordinates)
{
    ToursLoading ring(0.15f, 0.1f, 1.5f);
    EXPECT_NE(ring.program(), 0u);
    EXPECT_EQ(ring.GetMode(), 1);
    EXPECT_FLOAT_EQ(ring.CameraDistance(), -2.73f);
    EXPECT_EQ(ring.vertexCount(), 6480) << "120 x 9 cells of six vertices";
    // (u, v) -> radius v / 30 * 0.05 + 0.1 at azimuth u, z 1; texture x (360 - u) / 360.
    const struct {
        float u, v, x, y, s;
    } cases[] = {
        {0, 0, 0.1f, 0, 1.0f},
        {90, 30, 0, 0.15f, 0.75f},
        {180, 15, -0.125f, 0, 0.5f},
        {360, 27, 0.145f, 0, 0.0f},
    };
    for (const auto& c : cases) {
        const vec3 p = ring.PositionAt(vec2(c.u, c.v));
        EXPECT_NEAR(p.x, c.x, 1e-5) << c.u << "," << c.v;
        EXPECT_NEAR(p.y, c.y, 1e-5) << c.u << "," << c.v;
        EXPECT_FLOAT_EQ(p.z, 1.0f);
        const vec2 t = ring.TexCoordAt(vec2(c.u, c.v));
        EXPECT_FLOAT_EQ(t.x, c.s);
        EXPECT_FLOAT_EQ(t.y, 0.0f);
    }
    // Over the whole grid the ring spans radius 0.1 .. 0.145.
    float lo = 1, hi = 0;
    for (int v = 0; v <= 27; v += 3) {
        for (int u = 0; u <= 360; u += 3) {
            const vec3 p = ring.PositionAt(vec2(static_cast<float>(u), static_cast<float>(v)));
            const float r = std::sqrt(p.x * p.x + p.y * p.y);
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
    }
    EXPECT_NEAR(lo, 0.1f, 1e-5);
    EXPECT_NEAR(hi, 0.145f, 1e-5);
    ring.SetCameraDistance(-9);
    ring.ResetTransform();
    EXPECT_FLOAT_EQ(ring.CameraDistance(), -2.73f);
}

// The ring draws a white-to-black gradient: brightest just after azimuth 0 (on +x) and
// darkest just before 360 (just below +x).
TEST_F(LoadingTest, RingGradientOnScreen)
{
    ToursLoading ring(0.15f, 0.1f, 1.0f);
    glViewport(0, 0, 256, 256);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ring.DrawSelf(0);
    const auto pixels = Read();
    // Model (r, angle) at z 1 under camera -2.73 and a 60 degree view: scale to pixels.
    const double k = 1.0 / std::tan(M_PI / 6) / (2.73 - 1.0);  // ndc per model unit
    auto at = [&](double deg) {
        const double r = 0.1225;
        const double x = 128 + 128 * k * r * std::cos(deg * M_PI / 180);
        const double y = 128 + 128 * k * r * std::sin(deg * M_PI / 180);
        return Pixel(pixels, static_cast<int>(x), static_cast<int>(y));
    };
    const Rgba bright = at(10), mid = at(180), dark = at(350);
    EXPECT_NEAR(bright.r, 255 * (350.0 / 360), 12);
    EXPECT_NEAR(mid.r, 128, 12);
    EXPECT_NEAR(dark.r, 255 * (10.0 / 360), 12);
    EXPECT_EQ(bright.r, bright.g);
    EXPECT_EQ(mid.b, mid.r) << "grey, not the blue clear colour";
    EXPECT_EQ(Pixel(pixels, 128, 128).b, 255) << "the centre stays clear";
}


// The ring's operations that nothing calls: the camera setter puts the camera at x - 4
// (so the ring is drawn smaller from farther away); the turns rotate the model matrix by
// quarter turns about z and x, counting the x turns; the aspect setter resets the
// projection and keeps the ring's camera distance.
TEST_F(LoadingTest, RingCameraTurnsAndAspect)
{
    ToursLoading ring(0.15f, 0.1f, 1.0f);
    glViewport(0, 0, 256, 256);
    auto grey = [&](double distance, double radius) {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ring.DrawSelf(0);
        // Model radius at z 1 to pixels from the centre, at azimuth 180 (mid grey).
        const double px = 128 - 128 * radius / (-distance - 1.0) / std::tan(M_PI / 6);
        const Rgba p = Pixel(Read(), static_cast<int>(px), 128);
        return p.b < 200 && p.r > 80;
    };
    EXPECT_TRUE(grey(-2.73, 0.1225));
    ring.SetCamera(0);
    EXPECT_FLOAT_EQ(ring.CameraDistance(), -4.0f);
    EXPECT_TRUE(grey(-4.0, 0.1225)) << "the ring seen from 4";
    EXPECT_FALSE(grey(-4.0, 0.1225 * 3 / 1.73)) << "not where it was seen from 2.73";
    ring.SetCamera(1.27f);
    EXPECT_FLOAT_EQ(ring.CameraDistance(), -2.73f);

    // Column 0 of the model is where the x axis goes (MatrixRotate turns by minus the angle).
    const mat4& m = ring.model();
    ring.TurnZ(1);
    EXPECT_NEAR(m.m[0], 0, 1e-6);
    EXPECT_NEAR(m.m[1], -1, 1e-6);
    EXPECT_FLOAT_EQ(ring.turnTotal(), 0.0f) << "only x turns count";
    ring.TurnZ(-1);
    ring.TurnX(1);
    EXPECT_NEAR(m.m[5], 0, 1e-6) << "the y axis leaves the plane";
    EXPECT_NEAR(m.m[6], -1, 1e-6);
    ring.TurnX(0.5f);
    EXPECT_FLOAT_EQ(ring.turnTotal(), 1.5f);

    ring.SetCameraDistance(-9);
    ring.SetAspect(2.0f);
    EXPECT_FLOAT_EQ(ring.aspect(), 2.0f);
    EXPECT_FLOAT_EQ(ring.CameraDistance(), -2.73f);
    EXPECT_NEAR(ring.projection().m[0], 1 / std::tan(M_PI / 6) / 2, 1e-5) << "a projection of aspect 2";
}
TEST_F(LoadingTest, BandSweepsWhileActiveAndResumes)
{
    ImageLoading band(1.0f, nullptr);
    EXPECT_FALSE(band.active());
    EXPECT_FLOAT_EQ(band.lightPosition(), -2.0f);
    band.StartLoadingAnimation(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (band.lightPosition() < -1.9f && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(band.lightPosition(), -1.9f);
    band.StopLoadingAnimation(0);
    const float stopped = band.lightPosition();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const float later = band.lightPosition();
    EXPECT_LE(later - stopped, 0.0101f) << "at most the step already under way";
    band.StartLoadingAnimation(0);
    while (band.lightPosition() < later + 0.05f && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(band.lightPosition(), later + 0.05f) << "continues from where it stopped";
}

TEST_F(LoadingTest, BandNeverStartedStillEnds)
{
    // The destructor must not wait for a step that never comes: the bound only tells a
    // hang from a loaded machine.
    const auto before = std::chrono::steady_clock::now();
    { ImageLoading band(1.0f, nullptr); }
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
}

// Without its thread the band stands where it is; the surface still starts, stops and
// goes like any other.
TEST_F(LoadingTest, BandWhoseThreadCannotStartStandsStill)
{
    testing::internal::CaptureStdout();
    FailThreadStarts("ImageLoading", 1);
    {
        ImageLoading band(1.0f, nullptr);
        band.StartLoadingAnimation(0);
        EXPECT_TRUE(band.active());
        EXPECT_FLOAT_EQ(band.lightPosition(), -2.0f);
        band.StopLoadingAnimation(0);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("thread ImageLoading not started"), std::string::npos) << out;
}

TEST_F(LoadingTest, PictureLoader)
{
    ScopedTempDir dir;
    int w = -1, h = -1;
    EXPECT_EQ(LoadPictureTexture((dir.path() + "/missing.png").c_str(), &w, &h), 0u);
    dir.Write("garbage.png", std::vector<uint8_t>(100, 7));
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadPictureTexture((dir.path() + "/garbage.png").c_str(), &w, &h), 0u);
    testing::internal::GetCapturedStdout();

    const std::string png = dir.path() + "/red.png";
    const std::string cmd =
        "ffmpeg -loglevel error -y -f lavfi -i color=c=0xff2000:s=16x8 -frames:v 1 " + png + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        GTEST_SKIP() << "no ffmpeg program to make the fixture";
    }
    const GLuint t = LoadPictureTexture(png.c_str(), &w, &h);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    const auto px = ReadTexture(t, 16, 8);
    EXPECT_NEAR(px[0], 255, 3);
    EXPECT_NEAR(px[1], 32, 3);
    EXPECT_NEAR(px[2], 0, 3);
    glDeleteTextures(1, &t);

    // H.264 with B-frames: the decoder holds the first picture back for reordering, so
    // the first packet gives none, and one packet is all the loader reads.
    const std::string h264 = dir.path() + "/reordered.mp4";
    const std::string encode = "ffmpeg -loglevel error -y -f lavfi -i testsrc=s=64x48:r=25 -frames:v 8 -c:v libx264 "
                               "-bf 2 -pix_fmt yuv420p " +
                               h264 + " >/dev/null 2>&1";
    if (std::system(encode.c_str()) != 0) {
        GTEST_SKIP() << "no H.264 encoder in the ffmpeg program";
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadPictureTexture(h264.c_str(), &w, &h), 0u);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("not got picture!\n"), std::string::npos) << out;
    EXPECT_EQ(w, 64) << "the decoder's size is given before the picture is read";
    EXPECT_EQ(h, 48);
}

// A screen's own loading child: the ring that its manager turns, or the band over the
// manager's loading picture. The screen is a plain picture screen of 128 x 128 pixels in
// dark blue.
class ScreenLoadingTest : public GlTest {
protected:
    int ViewWidth() const override { return 128; }
    int ViewHeight() const override { return 128; }
    static void ShowDarkBlue(NormalPlay& screen)
    {
        const auto blue = SolidPicture(4, 4, 0, 0, 96);
        screen.UpdateTexture(4, 4, GL_RGBA, blue.data(), 0);
    }
    std::vector<uint8_t> DrawAndRead(ISurface& screen)
    {
        glViewport(0, 0, 128, 128);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        screen.DrawSelf(0);
        return Read();
    }
    // Pixels of the ring's middle circle that match a CPU model of the ring turned by
    // `turn` degrees about z, and how many were compared. The model: radius 0.1225 at
    // z = 1, seen from -2.73 with the 60 degree projection, moved by the screen's
    // position; MatrixRotate turns by minus its angle, so the ring's azimuth u shows at
    // u - turn, in grey (360 - u) / 360.
    int RingMatches(const std::vector<uint8_t>& pixels, float turn, double tx, double ty, int* compared)
    {
        const CpuCamera ring{1.0, -2.73, tx, ty, 0, 1, 1, 1, 128, 128};
        int matches = 0;
        *compared = 0;
        for (int deg = 0; deg < 360; deg += 15) {
            double u = std::fmod(deg + turn, 360.0);
            if (u < 8 || u > 352) {
                continue;  // the seam where white meets black
            }
            double x, y;
            ring.Project(0.1225 * std::cos(deg * M_PI / 180), 0.1225 * std::sin(deg * M_PI / 180), 1, x, y);
            const Rgba p = Pixel(pixels, static_cast<int>(x), static_cast<int>(y));
            const double grey = 255 * (360 - u) / 360;
            ++*compared;
            matches += std::abs(p.r - grey) <= 12 && p.r == p.g && p.g == p.b;
        }
        return matches;
    }
};

// Started, the screen makes the ring at its own position and has the manager turn it 10
// degrees a tick: frames at different ticks show the gradient turned by what the ticks
// added. The ring follows the screen, and once the spin stops it is no longer drawn.
TEST_F(ScreenLoadingTest, RingDrawnAtTheScreenAndTurnedByTheManager)
{
    ManualClock clock;
    auto manager = ManualManager(&clock);
    NormalPlay screen(2.0f, 1.0f, 0, 0, manager.get());
    ShowDarkBlue(screen);
    screen.SetPosition(vec3(0.2f, 0.1f, 0), false, 0);
    screen.StartLoadingAnimation(0);
    ISurface* ring = screen.GetLoadingSurface(0);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->GetMode(), 1);
    EXPECT_TRUE(ring->GetPosition(false, 0) == vec3(0.2f, 0.1f, 0));
    EXPECT_EQ(manager->AnimationCount(), 1);
    EXPECT_TRUE(screen.loadingSpinRunning());

    int compared = 0;
    auto pixels = DrawAndRead(screen);
    EXPECT_EQ(RingMatches(pixels, 0, 0.2, 0.1, &compared), compared);
    EXPECT_GT(compared, 20);
    double cx, cy;
    CpuCamera{1.0, -2.73, 0.2, 0.1, 0, 1, 1, 1, 128, 128}.Project(0, 0, 1, cx, cy);
    const Rgba centre = Pixel(pixels, static_cast<int>(cx), static_cast<int>(cy));
    EXPECT_EQ(centre.r, 0);
    EXPECT_NEAR(centre.b, 96, 2) << "the screen shows inside the ring";
    double sx, sy;  // a point of the ring at azimuth 90, to compare across frames
    CpuCamera{1.0, -2.73, 0.2, 0.1, 0, 1, 1, 1, 128, 128}.Project(0, 0.1225, 1, sx, sy);
    const int before = Pixel(pixels, static_cast<int>(sx), static_cast<int>(sy)).r;

    for (int i = 0; i < 4; ++i) {
        manager->RunAnimationTick();
    }
    EXPECT_FLOAT_EQ(ring->GetRotate(false, 0).z, 40);
    pixels = DrawAndRead(screen);
    EXPECT_EQ(RingMatches(pixels, 40, 0.2, 0.1, &compared), compared);
    EXPECT_LT(RingMatches(pixels, 0, 0.2, 0.1, &compared), compared / 2) << "the frame did not turn";
    EXPECT_NEAR(before - Pixel(pixels, static_cast<int>(sx), static_cast<int>(sy)).r, 255.0 * 40 / 360, 12);

    screen.SetPosition(vec3(-0.2f, 0, 0), false, 0);
    EXPECT_TRUE(ring->GetPosition(false, 0) == vec3(-0.2f, 0, 0));
    pixels = DrawAndRead(screen);
    EXPECT_EQ(RingMatches(pixels, 40, -0.2, 0, &compared), compared);

    screen.StopLoadingAnimation(0);
    EXPECT_EQ(manager->AnimationCount(), 0);
    EXPECT_FALSE(screen.loadingSpinRunning());
    pixels = DrawAndRead(screen);
    EXPECT_EQ(RingMatches(pixels, 40, -0.2, 0, &compared), 0) << "the ring shows only while it spins";
}

// The screen holds its spin by id: once the manager has ended the spin, a stop from the
// screen cannot reach the animation that came after it, and a screen destroyed while it
// spins takes its spin with it, so no tick turns the freed ring.
TEST_F(ScreenLoadingTest, TheSpinIsHeldByIdAndEndsWithTheScreen)
{
    ManualClock clock;
    auto manager = ManualManager(&clock);
    {
        NormalPlay screen(2.0f, 1.0f, 0, 0, manager.get());
        screen.StartLoadingAnimation(0);
        screen.StartLoadingAnimation(0);
        EXPECT_EQ(manager->AnimationCount(), 1) << "a second start keeps the running spin";
        const uint32_t spin = screen.loadingAnimationId();
        manager->StopAllAnimations();
        const uint32_t later =
            manager->StartAnimation(manager.get(), 0, 0, 1, 1, 10, 1, VX_ANI_TYPE_ROTATE, false, 0, false, nullptr,
                                    nullptr);
        EXPECT_NE(later, spin);
        screen.StopLoadingAnimation(0);
        EXPECT_EQ(manager->AnimationCount(), 1) << "the screen's stop ended another animation";
        manager->StopAnimation(later);

        screen.StartLoadingAnimation(0);  // the old id is forgotten: a new spin
        EXPECT_EQ(manager->AnimationCount(), 1);
    }
    EXPECT_EQ(manager->AnimationCount(), 0) << "the spin outlived its screen";
    manager->RunAnimationTick();
}

// With the manager's loading picture the child is the band surface over that picture
// (no ring, no spin): it runs its own sweep while loading, and drawn by the screen it
// shows k + w with w = 1 - |(x - left) / width - light| for the picture's width and its
// left edge at 0.9 of half the window.
TEST_F(ScreenLoadingTest, LoadingPictureShowsTheBandOverThePicture)
{
    FakeOwner owner;
    const GLuint picture = MakeTexture(32, 16, SolidPicture(32, 16, 0, 40, 100));
    owner.loadingPicture = picture;
    owner.loadingPictureWidth = 32;
    owner.loadingPictureHeight = 16;
    owner.windowWidth = 278;  // left edge (int)(139 * 0.9) = 125, so the band crosses the picture
    {
        NormalPlay screen(2.0f, 1.0f, 0, 0, &owner);
        ShowDarkBlue(screen);
        screen.StartLoadingAnimation(0);
        EXPECT_EQ(screen.GetLoadingSurface(0), nullptr) << "no ring";
        EXPECT_TRUE(owner.started.empty()) << "no spin";
        auto* band = dynamic_cast<ImageLoading*>(screen.loadingChild());
        ASSERT_NE(band, nullptr);
        EXPECT_EQ(band->GetTexture(0), picture);
        EXPECT_FLOAT_EQ(band->aspect(), 2.0f);
        EXPECT_TRUE(band->active());
        EXPECT_TRUE(band->visible());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (band->lightPosition() < -1.95f && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        screen.StopLoadingAnimation(0);
        EXPECT_FALSE(band->active());
        EXPECT_FALSE(band->visible());
        const float light = band->lightPosition();  // stands still once stopped
        ASSERT_GE(light, -1.95f);
        ASSERT_LE(light, -1.5f);

        band->SetVisible(true);  // to see the band where it stopped
        const auto pixels = DrawAndRead(screen);
        // The band's quad, 0.4 x 0.2 at z = 1 seen from -2.74 with its own aspect 2.
        const CpuCamera cam{2.0, -2.74, 0, 0, 0, 1, 1, 1, 128, 128};
        double x0, y0, x1, y1;
        cam.Project(-0.2, -0.1, 1, x0, y0);
        cam.Project(0.2, 0.1, 1, x1, y1);
        int compared = 0;
        for (int y = static_cast<int>(y0) + 2; y < static_cast<int>(y1) - 1; ++y) {
            for (int x = static_cast<int>(x0) + 2; x < static_cast<int>(x1) - 1; ++x) {
                const double w = 1 - std::abs((x + 0.5 - 125) / 32 - light);
                const Rgba p = Pixel(pixels, x, y);
                EXPECT_NEAR(p.r, 255 * std::clamp(w, 0.0, 1.0), 4) << x << "," << y;
                EXPECT_NEAR(p.b, 255 * std::clamp(w + 100 / 255.0, 0.0, 1.0), 4) << x << "," << y;
                ++compared;
            }
        }
        EXPECT_GT(compared, 50);
        EXPECT_NEAR(Pixel(pixels, 10, 10).b, 96, 2) << "the screen around the band";
    }
    glDeleteTextures(1, &picture);
}

// The band's operation that has no setting changes nothing.
TEST_F(LoadingTest, BandOptionDoesNothing)
{
    ImageLoading band(1.0f, nullptr);
    band.SetLoadingOption(3);
    EXPECT_FALSE(band.active());
    EXPECT_FALSE(band.visible());
    EXPECT_FLOAT_EQ(band.lightPosition(), -2.0f);
}

}  // namespace
