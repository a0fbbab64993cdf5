// The loading surfaces: the ring's geometry and gradient, the band surface's thread, and
// the picture loader.
#include "render/ImageLoading.h"
#include "render/PictureLoader.h"
#include "render/ToursLoading.h"

#include "WindowTestSupport.h"
#include "support/GlTestContext.h"

#include <gtest/gtest.h>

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
}

}  // namespace
