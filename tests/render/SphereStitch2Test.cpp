// The two-circle hemisphere blend: each pass samples its lens's circle through a mesh
// that follows the lens's distortion table.
#include "render/surfaces/SphereStitch2.h"

#include "support/GlTestContext.h"
#include "support/render_TwoLensPicture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kLensPi = 3.14159265358979323846;
constexpr int kW = 512, kH = 256;  // the picture: two circles side by side

class SphereStitch2Test : public GlTest {
protected:
    int ViewWidth() const override { return 128; }
    int ViewHeight() const override { return 128; }
    void SetUp() override
    {
        GlTest::SetUp();
        picture_ = TwoLensPicture(kW, kH);
        // An equidistant lens: image radius proportional to the field angle, 10 degree rings.
        for (int a = 0; a <= 90; a += 10) {
            table_.push_back(static_cast<float>(a));
            table_.push_back(static_cast<float>(a) / 90.0f * 100.0f);
        }
    }
    std::unique_ptr<SphereStitch2> Make()
    {
        auto s = std::make_unique<SphereStitch2>(1.5f, 1.0f, nullptr);
        s->UpdateTexture(kW, kH, GL_RGBA, picture_.data(), 0);
        s->SetLens(-1.0f, 0.0f, 0.9f, 0, 0, 0, 0);
        s->SetLens(1.0f, 0.1f, 0.8f, 0, 0, 0, 1);
        s->SetTextureAspect(2.0f);
        return s;
    }
    std::vector<uint8_t> DrawPass(SphereStitch2& s, int scnindex)
    {
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        s.DrawSelf(scnindex);
        return Read();
    }
    std::vector<uint8_t> picture_;
    std::vector<float> table_;
};

// Where the eye ray of window pixel (px, py) meets the hemisphere mesh of a pass, as
// the mesh's own (azimuth u, field angle a) in radians. The camera sits 3 units in
// front of the mesh's centre with a 60 degree field (rays that graze it are left out); the lens is turned half a turn
// about its axis. The front pass is the bowl behind the centre (its far side), the back
// pass the mirrored dome in front.
bool MeshPointAt(int px, int py, int pass, double& u, double& a)
{
    const double R = 1.5, t30 = std::tan(kLensPi / 6);
    const double nx = (px + 0.5) / 64.0 - 1, ny = (py + 0.5) / 64.0 - 1;
    double d[3] = {nx * t30, ny * t30, -1};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& c : d) c /= len;
    const double oz = 3;  // the eye in model space
    const double b = oz * d[2], c = oz * oz - R * R, disc = b * b - c;
    if (disc <= 0) {
        return false;
    }
    // Without depth or culling the outer ring, drawn last, shows where the mesh lies
    // twice along a ray: the back pass's dome shows its far band (field angle 60..90)
    // wherever the ray leaves the sphere on the dome.
    const double far = -b + std::sqrt(disc), near = -b - std::sqrt(disc);
    const double t = (pass == 0 || oz + far * d[2] >= 0) ? far : near;
    const double p[3] = {t * d[0], t * d[1], oz + t * d[2]};
    if (std::fabs(p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / R < 0.4) {
        return false;  // a grazing ray: the flat cells stand off the sphere there
    }
    // Undo the half turn about z (and, for the back pass, the mirror in z).
    const double m[3] = {-p[0], -p[1], pass == 0 ? p[2] : -p[2]};
    u = std::atan2(m[1], m[0]);
    a = std::acos(std::clamp(-m[2] / R, -1.0, 1.0));
    return a < kLensPi / 2 * 0.93;  // clear of the rim, where rays graze the mesh
}

// Front pass (0) from lens 1's circle, back pass (1) mirrored from lens 0's, each
// compared with the CPU lookup through the same picture units, within 6 of 255.
TEST_F(SphereStitch2Test, EachPassSamplesItsCircle)
{
    struct Case {
        int pass, factory;
        double cx, cy, r;  // the circle the pass must read
        int blue;          // which half of the picture that is
    } cases[] = {{0, 1, 1.0, 0.1, 0.8, 255}, {1, 2, -1.0, 0.0, 0.9, 0}};
    for (const Case& c : cases) {
        auto s = Make();
        s->SetDistortionTable(table_.data(), static_cast<int>(table_.size() / 2), 100.0f);
        s->SetFactory(c.factory);
        const auto pixels = DrawPass(*s, c.pass);
        EXPECT_EQ(s->currentLens(), c.pass);
        int compared = 0;
        for (int py = 8; py < 128; py += 6) {
            for (int px = 8; px < 128; px += 6) {
                double u, a;
                if (!MeshPointAt(px, py, c.pass, u, a)) {
                    continue;
                }
                const double q = a / (kLensPi / 2);
                double sx = std::cos(u) / 2 * q + 0.5, ty = 1 - (std::sin(u) / 2 * q + 0.5);
                if (c.pass == 1) {
                    sx = 1 - sx;
                }
                const double A = 2.0;
                const double ls = (sx - 0.5) * c.r / A + (c.cx + A) / (2 * A);
                const double lt = (ty - 0.5) * c.r + (1 - c.cy) / 2;
                const CpuColour want = SampleLinear(picture_, kW, kH, ls, lt);
                const Rgba got = Pixel(pixels, px, py);
                EXPECT_NEAR(got.r, want.r, 6) << "pass " << c.pass << " at " << px << "," << py;
                EXPECT_NEAR(got.g, want.g, 6) << "pass " << c.pass << " at " << px << "," << py;
                EXPECT_EQ(got.b, c.blue) << "pass " << c.pass << " at " << px << "," << py;
                EXPECT_EQ(got.a, 255);
                ++compared;
            }
        }
        EXPECT_GT(compared, 150) << "pass " << c.pass;
    }
}

// The factory option picks the passes: 1 only the front, 2 only the back, 0 both.
TEST_F(SphereStitch2Test, FactoryOptionPicksThePasses)
{
    struct Row {
        int factory, scnindex;
        bool draws;
    } rows[] = {{1, 0, true}, {1, 1, false}, {2, 0, false}, {2, 1, true}, {0, 0, true}, {0, 1, true}};
    auto s = Make();
    s->SetDistortionTable(table_.data(), static_cast<int>(table_.size() / 2), 100.0f);
    for (const Row& r : rows) {
        s->SetFactory(r.factory);
        const auto pixels = DrawPass(*s, r.scnindex);
        EXPECT_EQ(Pixel(pixels, 64, 64).a != 0, r.draws) << "factory " << r.factory << " pass " << r.scnindex;
    }
}

// A table that reaches 97.5 degrees puts its last ring in front of the centre: the
// front pass fades there (alpha (blending - z) / blending, -0.5 on the rim) unless the
// factory option draws one pass alone.
TEST_F(SphereStitch2Test, RimFadeBeyondNinetyDegrees)
{
    std::vector<float> wide = table_;
    wide.push_back(97.5f);
    wide.push_back(108.3f);
    auto s = Make();
    s->SetDistortionTable(wide.data(), static_cast<int>(wide.size() / 2), 100.0f);
    EXPECT_NEAR(s->blending(), 0.130526, 1e-5);
    EXPECT_NEAR(-1.5 * std::cos(97.5 * kLensPi / 180), 0.196, 1e-3) << "rim height";

    auto minAlpha = [](const std::vector<uint8_t>& pixels, int* drawn) {
        int low = 255;
        *drawn = 0;
        for (size_t i = 3; i < pixels.size(); i += 4) {
            if (pixels[i] != 0 || pixels[i - 1] != 0 || pixels[i - 2] != 0) {
                ++*drawn;
                low = std::min<int>(low, pixels[i]);
            }
        }
        return low;
    };
    int drawn = 0;
    s->SetFactory(0);
    const auto faded = DrawPass(*s, 0);
    EXPECT_EQ(Pixel(faded, 64, 64).a, 255) << "the centre is behind the fade";
    EXPECT_LT(minAlpha(faded, &drawn), 128) << "the rim ring fades out";
    EXPECT_GT(drawn, 1000);
    s->SetFactory(1);
    const auto solid = DrawPass(*s, 0);
    EXPECT_EQ(minAlpha(solid, &drawn), 255);
}

// The CPU lens pixel of a mesh point. In picture units (x across -A..A, y up across
// -1..1; a single picture -1..1 both ways) the point at field angle a and azimuth u lies
// at distance r x (image radius for a / half height) from its circle's centre, u turning
// counter-clockwise from the right and the back pass seen mirrored; between two table
// points the mesh's cell edge runs straight. Its colour is the picture's there, its
// alpha the front fade (b - z) / b at the point's height z = -R cos a, b = -cos(last a).
TEST_F(SphereStitch2Test, LensPixelFindsThePointOnItsCircle)
{
    // An equisolid lens: radius 100 sin(a / 2) / sin(45), to 97.5 degrees.
    std::vector<float> table;
    for (double a : {0.0, 10.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0, 80.0, 90.0, 97.5}) {
        table.push_back(static_cast<float>(a));
        table.push_back(static_cast<float>(100 * std::sin(a / 2 * kLensPi / 180) / std::sin(kLensPi / 4)));
    }
    auto imageRadius = [&](double a) {
        for (size_t j = 2; j < table.size(); j += 2) {
            if (a <= table[j]) {
                const double f = (a - table[j - 2]) / (table[j] - table[j - 2]);
                return table[j - 1] + f * (table[j + 1] - table[j - 1]);
            }
        }
        return -1.0;
    };
    struct Row {
        bool single;
        int pass, factory;
        double u, a;
    } rows[] = {
        {false, 0, 1, 30, 40},  {false, 1, 1, 200, 70}, {false, 0, 1, 300, 90}, {false, 1, 1, 123, 45},
        {true, 1, 1, 60, 20},   {false, 0, 0, 10, 97.5}, {false, 0, 0, 250, 93.75}, {false, 1, 0, 80, 60},
        {false, 0, 1, 10, 97.5},
    };
    const double A = 2.0;
    for (const Row& row : rows) {
        auto s = Make();
        s->SetDistortionTable(table.data(), static_cast<int>(table.size() / 2), 100.0f);
        s->SetFactory(row.factory);
        s->SetSingle(row.single);
        s->SetLens(0.1f, -0.2f, 0.6f, 0, 0, 0, 0);
        s->SetLens(0.9f, 0.15f, 0.7f, 0, 0, 0, 1);
        const bool back = row.pass != 0 && !row.single;
        const double cx = row.single || back ? 0.1 : 0.9, cy = row.single || back ? -0.2 : 0.15;
        const double r = row.single || back ? 0.6 : 0.7;
        const double rho = r * imageRadius(row.a) / 100.0;
        const double u = row.u * kLensPi / 180;
        const double x = cx + (back ? -1 : 1) * std::cos(u) * rho, y = cy + std::sin(u) * rho;
        const double sx = row.single ? (x + 1) / 2 : (x + A) / (2 * A), ty = (1 - y) / 2;
        const CpuColour want = SampleLinear(picture_, kW, kH, sx, ty);
        const double b = -std::cos(97.5 * kLensPi / 180), z = -1.5 * std::cos(row.a * kLensPi / 180);
        const double alpha = row.factory == 0 && z > 0 ? std::clamp((b - z) / b, 0.0, 1.0) : 1.0;

        uint8_t got[4] = {0, 0, 0, 0};
        ASSERT_TRUE(s->LensPixel(static_cast<float>(row.u), static_cast<float>(row.a), row.pass, picture_.data(), kW,
                                 kH, got))
            << "u " << row.u << " a " << row.a;
        EXPECT_NEAR(got[0], want.r, 1) << "u " << row.u << " a " << row.a;
        EXPECT_NEAR(got[1], want.g, 1) << "u " << row.u << " a " << row.a;
        EXPECT_NEAR(got[2], want.b, 1) << "u " << row.u << " a " << row.a;
        EXPECT_NEAR(got[3], alpha * 255, 1) << "u " << row.u << " a " << row.a;
    }

    // No table, an angle beyond it, a value that is not finite or no picture: nothing.
    auto s = Make();
    uint8_t out[4] = {1, 2, 3, 4};
    EXPECT_FALSE(s->LensPixel(0, 10, 0, picture_.data(), kW, kH, out));
    s->SetDistortionTable(table_.data(), static_cast<int>(table_.size() / 2), 100.0f);
    EXPECT_FALSE(s->LensPixel(0, 95, 0, picture_.data(), kW, kH, out));
    EXPECT_FALSE(s->LensPixel(0, -1, 0, picture_.data(), kW, kH, out));
    EXPECT_FALSE(s->LensPixel(NAN, 10, 0, picture_.data(), kW, kH, out));
    EXPECT_FALSE(s->LensPixel(0, 10, 0, nullptr, kW, kH, out));
    EXPECT_FALSE(s->LensPixel(0, 10, 0, picture_.data(), 0, kH, out));
    EXPECT_EQ(out[0] + out[1] + out[2] + out[3], 10) << "untouched";
    EXPECT_TRUE(s->LensPixel(0, 90, 0, picture_.data(), kW, kH, out));
}

TEST_F(SphereStitch2Test, MeshCacheAndSingleLens)
{
    auto s = Make();
    EXPECT_EQ(s->GetMode(), 27);
    EXPECT_EQ(DrawPass(*s, 0)[64 * 128 * 4 + 64 * 4 + 3], 0) << "nothing before a table";
    s->SetDistortionTable(table_.data(), static_cast<int>(table_.size() / 2), 100.0f);
    s->SetDistortionTable(table_.data(), static_cast<int>(table_.size() / 2), 100.0f);
    EXPECT_EQ(s->cacheSize(), 1) << "the same array";
    std::vector<float> copy = table_;
    s->SetDistortionTable(copy.data(), static_cast<int>(copy.size() / 2), 100.0f);
    EXPECT_EQ(s->cacheSize(), 2) << "a copy at another address";

    // Single: every draw is a front pass through lens 0's circle, single-picture mapping.
    s->SetSingle(true);
    EXPECT_EQ(s->GetMode(), 1);
    s->SetLens(0.0f, 0.0f, 0.5f, 0, 0, 0, 0);
    const auto pixels = DrawPass(*s, 1);
    EXPECT_EQ(s->currentLens(), 0);
    // The centre looks down the lens axis: texture (0.5, 0.5) of the whole picture.
    const CpuColour want = SampleLinear(picture_, kW, kH, 0.5, 0.5);
    EXPECT_NEAR(Pixel(pixels, 64, 64).r, want.r, 3);
    EXPECT_NEAR(Pixel(pixels, 64, 64).g, want.g, 3);
}

// The camera setter puts the camera at x - 4: from 6 the hemisphere is drawn smaller.
TEST_F(SphereStitch2Test, CameraSetterMovesTheCamera)
{
    auto s = Make();
    s->SetDistortionTable(table_.data(), static_cast<int>(table_.size() / 2), 100.0f);
    EXPECT_FLOAT_EQ(s->CameraDistance(), -3.0f);
    auto drawnAt = [](const std::vector<uint8_t>& pixels, int x) { return pixels[(64 * 128 + x) * 4 + 3] != 0; };
    auto pixels = DrawPass(*s, 0);
    EXPECT_TRUE(drawnAt(pixels, 64));
    EXPECT_TRUE(drawnAt(pixels, 64 + 40)) << "the rim lies 55 pixels out from 3";
    s->SetCamera(-2);
    EXPECT_FLOAT_EQ(s->CameraDistance(), -6.0f);
    pixels = DrawPass(*s, 0);
    EXPECT_TRUE(drawnAt(pixels, 64));
    EXPECT_FALSE(drawnAt(pixels, 64 + 40)) << "the rim lies 28 pixels out from 6";
    s->ResetTransform();
    EXPECT_FLOAT_EQ(s->CameraDistance(), -3.0f);
}

}  // namespace
