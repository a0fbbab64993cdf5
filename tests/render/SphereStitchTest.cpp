// The panorama stitch of a two-lens picture, and the checks lens calibration passes.
#include "render/surfaces/SphereStitch.h"
#include "render/surfaces/SphereStitchImp.h"
#include "render/surfaces/StitchInput.h"
#include "render/surfaces/sphere.h"

#include "support/GlTestContext.h"
#include "support/render_FakeOwner.h"
#include "support/render_TwoLensPicture.h"

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Checks the stitch from its input rules up to the drawn sphere. The rule tests call plain
// functions without a GL context; the next ones look at the records a stitcher keeps for tables,
// lenses and its framebuffer. The rendering tests set the owner's size, load the picture, set both
// lenses and run the stitch pass, in that order, before reading the framebuffer or drawing the
// sphere. The panorama is judged against a CPU model that maps each sampled pixel back into the
// picture.
constexpr float kNotANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr double kStitchPi = 3.14159265358979323846;
// Pi / 180 cut to ten decimals, so comparisons that use it need a tolerance.
constexpr double kDtor = 0.0174532925;

// Values from a device may be anything; only finite values and a radius above 0 pass.
TEST(StitchInputTest, LensValues)
{
    // Each refused row fails through a single value. The angles only have to be finite: 190 and -5
    // degrees pass, as does a centre off the axis.
    struct Row {
        float cx, cy, r, rx, ry, rz;
        bool usable;
    } rows[] = {
        {-1, 0, 0.95f, 0, 0, 0, true},   {1, 0.1f, 0.5f, 10, -5, 190, true}, {0, 0, 0, 0, 0, 0, false},
        {0, 0, -1, 0, 0, 0, false},      {kNotANumber, 0, 1, 0, 0, 0, false},       {0, 0, kNotANumber, 0, 0, 0, false},
        {0, 0, kInfinity, 0, 0, 0, false},    {0, 0, 1, 0, kNotANumber, 0, false},       {0, 0, 1, 0, 0, -kInfinity, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(LensValuesUsable(r.cx, r.cy, r.r, r.rx, r.ry, r.rz), r.usable) << r.cx << " " << r.r << " " << r.ry;
    }
}

TEST(StitchInputTest, DistortionTablesAndAspects)
{
    const float good[] = {0, 0, 90, 500, 120, 700};
    const float nanY[] = {0, 0, 90, kNotANumber};
    // Holds one point more than the limit, all finite, so the same array is refused at the limit
    // plus one and accepted at the limit: the count alone decides. Its angles are all equal, which
    // does not make a table unusable.
    std::vector<float> longTable(static_cast<size_t>(kMaxDistortionPoints + 1) * 2, 1.0f);
    struct Row {
        const float* points;
        int count;
        float halfHeight;
        bool usable;
    } rows[] = {
        {good, 3, 700, true},  {good, 2, 1, true},  {nullptr, 3, 700, false}, {good, 1, 700, false},
        {good, 0, 700, false}, {good, -4, 700, false}, {good, 3, 0, false},   {good, 3, kNotANumber, false},
        {nanY, 2, 700, false}, {longTable.data(), kMaxDistortionPoints + 1, 1, false},
        {longTable.data(), kMaxDistortionPoints, 1, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(DistortionTableUsable(r.points, r.count, r.halfHeight), r.usable) << r.count << " " << r.halfHeight;
    }
    EXPECT_TRUE(AspectUsable(2.0f));
    EXPECT_FALSE(AspectUsable(0.0f));
    EXPECT_FALSE(AspectUsable(-1.0f));
    EXPECT_FALSE(AspectUsable(kNotANumber));
    EXPECT_FALSE(AspectUsable(kInfinity));
}

constexpr int kPictureW = 512, kPictureH = 256;

class SphereStitchTest : public GlTest {
protected:
    int ViewWidth() const override { return 128; }
    int ViewHeight() const override { return 128; }
    // A stitcher with the two-lens picture and both lenses level, side by side.
    std::unique_ptr<SphereStitchImp> LevelStitcher()
    {
        // The owner's size comes first because setting lens parameters makes the framebuffer from
        // it. The stitcher is given the address of the fixture's owner, so it must not outlive the
        // fixture.
        owner_.videoWidth = kPictureW;
        owner_.videoHeight = kPictureH;
        auto imp = std::make_unique<SphereStitchImp>(1.0f, &owner_);
        imp->UpdateTexture(kPictureW, kPictureH, GL_RGBA, picture_.data(), 0);
        imp->SetLensParameters(-1.0f, 0.0f, 0.95f, 0, 0, 0, 0);
        imp->SetLensParameters(1.0f, 0.0f, 0.95f, 0, 0, 0, 1);
        return imp;
    }
    FakeOwner owner_;
    const std::vector<uint8_t> picture_ = TwoLensPicture(kPictureW, kPictureH);
};

TEST_F(SphereStitchTest, DistortionSamplesFollowTheTable)
{
    SphereStitch s(1.5f, 1.0f, nullptr);
    ASSERT_NE(s.program(), 0u);
    const float table[] = {0, 0, 90, 500, 120, 700};
    // The table is resampled at whole degrees by straight lines between its points: degree 114
    // gives 500 + 24 / 30 * 200 = 660. The half height is kept apart and does not scale the
    // samples, so degree 90 still reads 500.
    s.SetDistortionTable(table, 3, 350);
    EXPECT_FLOAT_EQ(s.halfHeight(), 350);
    EXPECT_FLOAT_EQ(s.distortionSample(0), 0);
    EXPECT_NEAR(s.distortionSample(1), 500.0 / 90, 1e-3);
    EXPECT_NEAR(s.distortionSample(89), 494.44, 0.01);
    EXPECT_FLOAT_EQ(s.distortionSample(90), 500);
    EXPECT_NEAR(s.distortionSample(114), 660, 1e-3);

    // A table that starts above degree 1 leaves its first segment at once: all 0.
    const float late[] = {5, 10, 90, 500};
    s.SetDistortionTable(late, 2, 350);
    // Degree 50 lies inside this table and held about 278 under the one before, so a 0 there shows
    // that the old samples were overwritten.
    for (int i : {0, 1, 5, 50, 114}) {
        EXPECT_FLOAT_EQ(s.distortionSample(i), 0) << i;
    }
    // A refused table keeps the samples it had.
    s.SetDistortionTable(table, 3, 350);
    const float bad[] = {0, 0, 90, kNotANumber};
    s.SetDistortionTable(bad, 2, 350);
    EXPECT_FLOAT_EQ(s.distortionSample(90), 500);
}

TEST_F(SphereStitchTest, AnAngleOfZeroKeepsThatTransform)
{
    SphereStitch s(1.5f, 1.0f, nullptr);
    EXPECT_EQ(s.lens(0).transforms[1].axis, -1);
    // The three angles follow the fourth argument and fill transforms 0, 1 and 2; an axis of -1
    // marks one not set yet. The second call passes 0 for the middle angle and the 30 degrees
    // stay, so passing 0 cannot be used to level a lens again.
    s.SetLens(0, 0, 1, 1.7f, 0, 30, 0, 640, 320, 0);
    s.SetLens(0, 0, 1, 1.7f, 0, 0, 0, 640, 320, 0);
    EXPECT_EQ(s.lens(0).transforms[1].axis, 1);
    EXPECT_NEAR(s.lens(0).transforms[1].angle, 30 * kDtor, 1e-6);
    EXPECT_NEAR(s.lens(0).transforms[1].cosine, std::cos(30 * kDtor), 1e-6);
    EXPECT_EQ(s.lens(0).transforms[0].axis, -1) << "tilt 0 never set";
    // Lens 2 and bad values change nothing.
    s.SetLens(0.5f, 0, 1, 1.7f, 0, 0, 0, 640, 320, 2);
    // Lens 1 has had no usable call yet, so its initial zeros must survive. The next call has a
    // usable centre of 0.5 but radius 0: the whole call is dropped, not just the radius.
    s.SetLens(kNotANumber, 0, 1, 1.7f, 0, 0, 0, 640, 320, 1);
    s.SetLens(0.5f, 0, 0, 1.7f, 0, 0, 0, 640, 320, 1);
    EXPECT_FLOAT_EQ(s.lens(1).centreX, 0);
    EXPECT_FLOAT_EQ(s.lens(1).radius, 0);
}

TEST_F(SphereStitchTest, FrameBufferNeedsASize)
{
    SphereStitch s(1.5f, 1.0f, nullptr);
    EXPECT_FALSE(s.CreateFrameBuffer(0, 0));
    EXPECT_FALSE(s.HasFrameBuffer());
    EXPECT_FALSE(s.CreateFrameBuffer(1 << 20, 16)) << "beyond the texture limit";
    EXPECT_FALSE(s.HasFrameBuffer());
    // Earlier failures on the same object do not stop a later call with a usable size.
    EXPECT_TRUE(s.CreateFrameBuffer(64, 32));
    EXPECT_EQ(s.frameBufferWidth(), 64);
    EXPECT_NE(s.colourTexture(), 0u);
}

// Before any lens parameters there is no framebuffer: the pass leaves the window alone,
// and the panorama sub-mode shows the sphere with texture 0.
TEST_F(SphereStitchTest, NoPassBeforeLensParameters)
{
    FakeOwner owner;
    owner.videoWidth = 512;
    owner.videoHeight = 256;
    SphereStitchImp imp(1.0f, &owner);
    // Blue is the marker: a pass that cleared or drew to the window would replace it.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    imp.RenderStitchPass();
    EXPECT_EQ(Pixel(Read(), 64, 64).b, 255) << "not cleared";
    imp.SetSubMode(1, 3);
    imp.DrawSelf(0);
    EXPECT_EQ(imp.sphereSurface()->GetTexture(0), 0u);
    EXPECT_EQ(imp.subMode(), 1);
    EXPECT_EQ(imp.GetMode(), 27);
}

// The CPU twin of the stitch: which lens a panorama pixel comes from and where.
struct LensModel {
    // Centre and radius are in half picture heights from the picture's middle, y up. In a 512x256
    // picture, centre -1 is column 128 and radius 0.95 is 121.6 pixels.
    double cx, cy, r;
    double angles[3];  // tilt, roll, pan in degrees
};

// Turns latitude and longitude into a unit vector (x right, y along the lens axis, z up), applies
// the lens's rotations in the order tilt, roll, pan, and places the result on the circle at a
// distance proportional to its angle from the axis. The rim stands for 97.5 degrees. For a level
// lens with centre -1 and radius 0.95 in a 512x256 picture, longitude 45 on the equator lands
// 121.6 * 45 / 97.5 = 56.1 pixels right of column 128, so s is about 0.36 and t 0.5. Returns false
// for a point off the picture.
bool LensPixel(const LensModel& lens, double w, double h, double lat, double lon, double& s, double& t)
{
    double p[3] = {std::cos(lat) * std::sin(lon), std::cos(lat) * std::cos(lon), std::sin(lat)};
    for (int axis = 0; axis < 3; ++axis) {
        if (lens.angles[axis] == 0) {
            continue;
        }
        const double a = lens.angles[axis] * kDtor, co = std::cos(a), si = std::sin(a);
        const double x = p[0], y = p[1], z = p[2];
        if (axis == 0) {
            p[1] = y * co + z * si, p[2] = -y * si + z * co;
        } else if (axis == 1) {
            p[0] = x * co + z * si, p[2] = -x * si + z * co;
        } else {
            p[0] = x * co + y * si, p[1] = -x * si + y * co;
        }
    }
    const double theta = std::atan2(p[2], p[0]);
    // The two-argument form covers 0 to 180 degrees, so directions behind the lens also get a
    // proper angle.
    const double phi = std::atan2(std::sqrt(p[0] * p[0] + p[2] * p[2]), p[1]);
    const double R = lens.r * h / 2, cx = lens.cx * h / 2 + w / 2, cy = -lens.cy * h / 2 + h / 2;
    const double rr = R * phi / (195 * kDtor / 2);
    double u = cx + rr * std::cos(theta), v = cy - rr * std::sin(theta);
    // A coordinate outside the picture becomes 0, which the return test then reports as no sample.
    if (u < 0 || u > w) u = 0;
    if (v < 0 || v > h) v = 0;
    s = u / w, t = v / h;
    return s > 0 && t > 0;
}

// Both circles of one picture become one panorama: the front half from lens 0, the
// back from lens 1 (blue), mixed over 8 degrees about longitudes of +-90. Compared with
// the same mapping done on the CPU at sample points, within 4 of 255 per channel.
TEST_F(SphereStitchTest, PanoramaFromBothLenses)
{
    const int W = 512, H = 256;
    const auto picture = TwoLensPicture(W, H);
    struct Case {
        const char* name;
        float rx, ry, rz;
    } cases[] = {{"level", 0, 0, 0}, {"tilted, panned and rolled", 10, -6, 20}};
    for (const Case& c : cases) {
        FakeOwner owner;
        owner.videoWidth = W;
        owner.videoHeight = H;
        SphereStitchImp imp(1.0f, &owner);
        imp.UpdateTexture(W, H, GL_RGBA, picture.data(), 0);
        imp.SetLensParameters(-1.0f, 0.0f, 0.95f, c.rx, c.ry, c.rz, 0);
        imp.SetLensParameters(1.0f, 0.05f, 0.9f, c.rx, c.ry, c.rz, 1);
        ASSERT_TRUE(imp.stitch()->HasFrameBuffer());
        EXPECT_EQ(imp.stitch()->frameBufferWidth(), W) << "the picture's size";
        EXPECT_FLOAT_EQ(imp.stitch()->blending(), 8.0f);
        imp.RenderStitchPass();

        std::vector<uint8_t> pano(static_cast<size_t>(W) * H * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, imp.stitch()->frameBuffer());
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pano.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);

        // The roll's sign is dropped and set per lens, positive for lens 0 and negative for lens
        // 1, and pan comes last. The second case's 10, -6, 20 becomes 10, 20, -6 for lens 0 and
        // 10, -20, -6 for lens 1.
        const LensModel lens0{-1.0, 0.0, 0.95, {c.rx, std::fabs(c.rz), c.ry}};
        const LensModel lens1{1.0, 0.05, 0.9, {c.rx, -std::fabs(c.rz), c.ry}};
        const double bw = 8 * kDtor;
        int compared = 0, front = 0, back = 0, seam = 0;
        for (int py = 3; py < H; py += 10) {
            // Nine columns are 6.3 degrees of longitude, just under the 6.4 degrees on each side
            // that count as seam below. A wider step could miss a seam altogether.
            for (int px = 2; px < W; px += 9) {
                // Pixel centres are used, and rows read back from GL start at the bottom, so row 0
                // is near latitude -90.
                const double tx = (px + 0.5) / W, ty = 1 - (py + 0.5) / H;
                const double lon = 2 * kStitchPi * tx - kStitchPi, lat = kStitchPi / 2 - kStitchPi * ty;
                // Lens 0's weight: 1 up to longitude 86, 0.5 at 90 and 0 from 94 on, the same on
                // both sides.
                const double blend = std::clamp((kStitchPi / 2 + 0.5 * bw - std::fabs(lon)) / bw, 0.0, 1.0);
                CpuColour c0, c1;
                double s, t;
                // Lens 0 is skipped only beyond 98 degrees, where its weight has already been 0
                // since 94, so the cut leaves no step.
                if (!(lon > kStitchPi / 2 + bw || lon < -kStitchPi / 2 - bw) && LensPixel(lens0, W, H, lat, lon, s, t)) {
                    c0 = SampleLinear(picture, W, H, s, t);
                }
                // Lens 1 looks the opposite way, hence the half turn added to the longitude; its
                // sum needs no wrapping because only sine and cosine use it.
                if (!(lon > -kStitchPi / 2 + bw && lon < kStitchPi / 2 - bw) && LensPixel(lens1, W, H, lat, lon + kStitchPi, s, t)) {
                    c1 = SampleLinear(picture, W, H, s, t);
                }
                const double want[3] = {c0.r * blend + c1.r * (1 - blend), c0.g * blend + c1.g * (1 - blend),
                                        c0.b * blend + c1.b * (1 - blend)};
                const uint8_t* got = &pano[(static_cast<size_t>(py) * W + px) * 4];
                for (int k = 0; k < 3; ++k) {
                    EXPECT_NEAR(got[k], want[k], 4) << c.name << " pixel " << px << "," << py << " channel " << k;
                }
                ++compared;
                front += blend == 1.0;
                back += blend == 0.0;
                seam += blend > 0.1 && blend < 0.9;
            }
        }
        // These floors make sure the samples really reached both halves and the seam; otherwise
        // the comparison could pass without testing the mix.
        EXPECT_GT(front, 300) << c.name;
        EXPECT_GT(back, 300) << c.name;
        EXPECT_GT(seam, 20) << c.name;
        // The middle of the panorama looks through lens 0's centre, its edges through lens 1's.
        const uint8_t* mid = &pano[(static_cast<size_t>(H / 2) * W + W / 2) * 4];
        EXPECT_LT(mid[2], 5) << c.name;
        const uint8_t* edge = &pano[(static_cast<size_t>(H / 2) * W + 1) * 4];
        EXPECT_GT(edge[2], 250) << c.name;
    }
}

// The seam views: stitching 1 and 2 show lens 0 minus lens 1 (opaque) within 10 pixels of
// the seams at a quarter and three quarters across; elsewhere 1 shows the blend, 2 black.
TEST_F(SphereStitchTest, SeamViews)
{
    const int W = kPictureW, H = kPictureH;
    std::unique_ptr<SphereStitchImp> made = LevelStitcher();
    SphereStitchImp& imp = *made;
    // Each call overwrites the same framebuffer, so the pixels are copied out before the next view
    // is drawn.
    auto render = [&](int stitching) {
        imp.stitch()->SetStitching(stitching);
        imp.RenderStitchPass();
        std::vector<uint8_t> pano(static_cast<size_t>(W) * H * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, imp.stitch()->frameBuffer());
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pano.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return pano;
    };
    auto at = [&](const std::vector<uint8_t>& pano, int x, int y) { return &pano[(static_cast<size_t>(y) * W + x) * 4]; };
    const auto blended = render(0);
    const auto one = render(1);
    const auto two = render(2);
    const int seam = W / 4, y = H / 2 + 20;
    // On the seam both lenses are sampled; lens 1 is the blue one, so the difference has no blue.
    for (const auto* pano : {&one, &two}) {
        const uint8_t* p = at(*pano, seam, y);
        // Lens 0 has blue 0 and lens 1 has 255, so the difference is negative and reads back as 0.
        EXPECT_EQ(p[2], 0);
        EXPECT_FALSE(p[0] == at(blended, seam, y)[0] && p[1] == at(blended, seam, y)[1]) << "not the blend";
    }
    const uint8_t* away1 = at(one, W / 2, y);
    const uint8_t* awayBlend = at(blended, W / 2, y);
    EXPECT_EQ(away1[0], awayBlend[0]);
    EXPECT_EQ(away1[1], awayBlend[1]);
    const uint8_t* away2 = at(two, W / 2, y);
    EXPECT_EQ(away2[0] + away2[1] + away2[2], 0) << "black";
    // The blend must be visible here, or the black of view 2 and the match of view 1 would prove
    // nothing.
    EXPECT_GT(awayBlend[0] + awayBlend[1], 20);
}

// The panorama sub-modes draw the sphere with the stitched picture.
TEST_F(SphereStitchTest, PanoramaSubModeShowsTheStitch)
{
    std::unique_ptr<SphereStitchImp> made = LevelStitcher();
    SphereStitchImp& imp = *made;
    glViewport(0, 0, 128, 128);
    imp.RenderStitchPass();
    imp.SetSubMode(2, 1);
    imp.DrawSelf(0);
    EXPECT_EQ(imp.sphereSurface()->GetTexture(0), imp.stitch()->colourTexture());
    const auto pixels = Read();
    int lens0 = 0, lens1 = 0;
    for (int y = 40; y < 90; y += 4) {
        for (int x = 2; x < 128; x += 4) {
            const Rgba p = Pixel(pixels, x, y);
            // Black background has no red or green and counts for neither lens. Of the 416 sampled
            // points more than 50 must come from each, so the sphere has to show both halves of
            // the panorama.
            lens0 += p.b < 10 && (p.r > 10 || p.g > 10);
            lens1 += p.b > 245;
        }
    }
    EXPECT_GT(lens0, 50);
    EXPECT_GT(lens1, 50);
}

}  // namespace
