#include "render/surfaces/VertexObject.h"
#include "render/surfaces/sphere.h"

#include "support/GlTestContext.h"
#include "support/render_FakeOwner.h"
#include "support/render_Pictures.h"

#include <cmath>

class SphereTest : public GlTest {
protected:
    int ViewWidth() const override { return 128; }
    int ViewHeight() const override { return 128; }
};

TEST_F(SphereTest, ConstructionTypeAndProjection)
{
    testing::internal::CaptureStdout();
    sphere s(1.5f, 1.0f, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("SetBuffer"), std::string::npos) << "builds silently";
    ASSERT_NE(s.program(), 0u);
    EXPECT_EQ(s.GetMode(), 259);
    EXPECT_EQ(s.vertexType(), VERTEX_TYPE_CYLINDER);
    EXPECT_FLOAT_EQ(s.CameraDistance(), -3.0f) << "reset while the type was still 0";
    s.SetVertexType(VERTEX_TYPE_PANORAMA);
    s.SetVertexType(VERTEX_TYPE_CYLINDER);
    EXPECT_FLOAT_EQ(s.CameraDistance(), 1.0f);
    EXPECT_FLOAT_EQ(s.projection().m[11], 0.0f) << "orthographic";

    s.SetVertexType(VERTEX_TYPE_PANORAMA);
    const vec2 mid = s.TexCoordAt(vec2(180, 225));
    EXPECT_FLOAT_EQ(mid.x, 0.5f);
    EXPECT_FLOAT_EQ(mid.y, 0.5f);
    const vec2 corner = s.TexCoordAt(vec2(360, 180));
    EXPECT_FLOAT_EQ(corner.x, 1.0f);
    EXPECT_FLOAT_EQ(corner.y, 1.0f);
    s.SetVertexType(VERTEX_TYPE_NORMAL);
    EXPECT_TRUE(s.PositionAt(vec2(100, 200)) == vec3(0, 0, 0));
}

// Type 1 fills the orthographic view with the unrolled picture: screen x runs with the
// azimuth (s = (x + 0.5) / 128), of which the turn (0.25 of the picture) shifts and wraps
// the lookup; the height keeps the middle 5/9 of the picture. Drawn without a lens radius.
TEST_F(SphereTest, UnrolledPictureWithAWrappingTurn)
{
    FakeOwner owner;
    owner.videoWidth = 256;
    owner.videoHeight = 192;
    sphere s(1.5f, 1.0f, &owner);
    std::vector<uint8_t> picture(256 * 192 * 4);
    for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 256; ++x) {
            uint8_t* p = &picture[(y * 256 + x) * 4];
            p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(std::lround(y * 255.0 / 191)), p[2] = 0, p[3] = 255;
        }
    }
    s.UpdateTexture(256, 192, GL_RGBA, picture.data(), 0);
    s.SetVertexType(VERTEX_TYPE_PANORAMA);
    s.SetPosition(vec3(0.25f, 0, 0), true, 0);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    s.DrawSelf(0);
    const auto pixels = Read();
    int compared = 0;
    for (int x = 4; x < 124; x += 6) {
        for (int y = 8; y < 120; y += 16) {
            const double sc = (x + 0.5) / 128;
            double c = sc + 0.25;
            c -= std::floor(c);
            if (std::fabs(c) < 0.02 || std::fabs(c - 1) < 0.02) {
                continue;  // the wrap seam
            }
            // Screen y runs with v (180 at the bottom); t = (270 - v) / 90, then 5/9 about 0.5.
            const double v = 180 + (y + 0.5) / 128 * 90;
            const double t = ((270 - v) / 90 - 0.5) * 5 / 9 + 0.5;
            const double wantR = std::clamp(c * 256 - 0.5, 0.0, 255.0);
            const double wantG = std::clamp(t * 192 - 0.5, 0.0, 191.0) * 255 / 191;
            const Rgba p = Pixel(pixels, x, y);
            EXPECT_NEAR(p.r, wantR, 4) << x << "," << y;
            EXPECT_NEAR(p.g, wantG, 4) << x << "," << y;
            ++compared;
        }
    }
    EXPECT_GT(compared, 100);
    // Screen centre shows picture column 0.75; x 0.8 wraps to 0.05.
    EXPECT_NEAR(Pixel(pixels, 64, 64).r, 0.75 * 256 - 0.5, 4);
}

// For a picture of 4:3 or wider (1.29 and up) the hemisphere's coordinates are stretched
// in y by the picture's shape about the centre; a 5:4 picture is not stretched.
TEST_F(SphereTest, WidePicturesStretchTheHemisphereCoordinates)
{
    std::vector<uint8_t> picture(256 * 256 * 4);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            uint8_t* p = &picture[(y * 256 + x) * 4];
            p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 0, p[3] = 255;
        }
    }
    auto drawWithShape = [&](int w, int h) {
        FakeOwner owner;
        owner.videoWidth = w;  // the stretch follows the reported picture size
        owner.videoHeight = h;
        sphere s(1.5f, 1.0f, &owner);
        s.UpdateTexture(256, 256, GL_RGBA, picture.data(), 0);
        s.SetVertexType(VERTEX_TYPE_HEMISPHERE);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        s.DrawSelf(0);
        return Read();
    };
    const auto square = drawWithShape(256, 256);
    const auto fiveFour = drawWithShape(320, 256);
    const auto fourThree = drawWithShape(256, 192);
    int compared = 0;
    for (int y = 40; y <= 88; y += 8) {
        for (int x = 40; x <= 88; x += 8) {
            const Rgba a = Pixel(square, x, y), b = Pixel(fiveFour, x, y), c = Pixel(fourThree, x, y);
            if (a.b != 0 || std::abs(a.g - 127.5) < 20) {
                continue;  // outside the mesh, or too near the centre line for a ratio
            }
            EXPECT_NEAR(b.g, a.g, 2) << x << "," << y;
            EXPECT_NEAR((c.g - 127.5) / (a.g - 127.5), 256.0 / 192.0, 0.06) << x << "," << y;
            EXPECT_NEAR(c.r, a.r, 2) << "x is not stretched";
            ++compared;
        }
    }
    EXPECT_GT(compared, 10);
}

// A sphere has the screen's pending picture; the mask-frame operations change nothing.
TEST_F(SphereTest, PendingPictureAndTheOperationsThatDoNothing)
{
    sphere s(1.5f, 1.0f, nullptr);
    s.DrawSelf(0);  // clears dirty
    s.ClearMaskFrames();
    s.RefreshMaskFrames();
    s.SetMaskFrame(0, 1, 0, 1, 3);
    s.SetMaskFrame(0, 1, 0, 1, 8);
    EXPECT_FALSE(s.dirty());
    EXPECT_FALSE(s.pendingPicture());

    s.SetPendingPicture(64, 32, 5);
    s.SetPendingPicture(64, 32, 6);
    EXPECT_TRUE(s.pendingPicture());
    EXPECT_TRUE(s.dirty());
    EXPECT_EQ(s.pendingWidth(), 64);
    EXPECT_EQ(s.pendingHeight(), 32);
    EXPECT_EQ(s.pendingTexture(), 5u) << "the first name stays while the size does";
}

// What the two de-warp surfaces do nothing for: the transition state is 0, and a label
// texture neither becomes the picture nor changes what is drawn.
TEST_F(SphereTest, TransitionStateAndLabelTextureOfTheDewarpSurfaces)
{
    FakeOwner owner;
    owner.videoWidth = 64;
    owner.videoHeight = 64;
    testing::internal::CaptureStdout();  // the fisheye mesh builder's log
    VertexObject fisheye(1.7f, 1.0f, &owner);
    testing::internal::GetCapturedStdout();
    sphere unrolled(1.5f, 1.0f, &owner);
    fisheye.SetVertexType(VERTEX_TYPE_NORMAL);  // drawn without a lens circle
    unrolled.SetVertexType(VERTEX_TYPE_PANORAMA);
    const auto ramp = RampPicture(64, 64);
    const GLuint label = MakeTexture(4, 4, SolidPicture(4, 4, 255, 0, 255));
    DewarpSurface* surfaces[] = {&fisheye, &unrolled};
    for (DewarpSurface* s : surfaces) {
        ASSERT_TRUE(s->UpdateTexture(64, 64, GL_RGBA, ramp.data(), 0));
        const GLuint picture = s->GetTexture(0);
        auto draw = [&] {
            glClearColor(0, 0, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            s->DrawSelf(0);
            return Read();
        };
        const auto before = draw();
        s->SetLabelTexture(label, 0);
        EXPECT_EQ(s->GetTexture(0), picture) << s->GetMode();
        EXPECT_EQ(draw(), before) << "the label changes nothing";
        EXPECT_EQ(s->GetTransitionState(), 0);
        s->SetChangeState(true, 10, 100, VERTEX_TYPE_HEMISPHERE);
        EXPECT_EQ(s->GetTransitionState(), 0) << "not even while morphing";
    }
    glDeleteTextures(1, &label);
}
