/*
 * Draws de-warped views of a synthetic picture through the real GL surface and checks the pixels
 * against a separate software model of the same mapping. The fixture uploads a picture whose
 * colours encode their own coordinates, so a wrong texture coordinate shows up as a wrong colour.
 * A typical test sets the lens circle, video size or morph on the surface, builds a matching view
 * description, draws it and compares the two. Other tests check state and numbers directly: grid
 * generation, mesh and program sharing, shader loading, pending pictures and distortion tables.
 * The surface must be configured before the view is built, because the view copies the surface's
 * current lens values.
 */
#include "render/geometry/VertexObject.h"
#include "render/geometry/sphere.h"
#include "render/surfaces/SurfaceCaches.h"

#include "DewarpModel.h"
#include "support/GlTestContext.h"
#include "support/render_FakeOwner.h"
#include "support/render_Pictures.h"

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kView = 128;
// A width of 256 lets the column number fill one byte exactly, so red needs no scaling. The 192
// rows do not fill a byte, which is why green is stretched.
constexpr int kPicW = 256, kPicH = 192;

// R = x, G = y * 255 / 191: a picture whose colour names the coordinate it was read at.
std::vector<uint8_t> CoordinatePicture()
{
    std::vector<uint8_t> rgba(kPicW * kPicH * 4);
    for (int y = 0; y < kPicH; ++y) {
        for (int x = 0; x < kPicW; ++x) {
            uint8_t* p = &rgba[(y * kPicW + x) * 4];
            p[0] = static_cast<uint8_t>(x);
            // Row 0 gives 0 and row 191 gives 255; row 96 gives 128.17, stored as 128. The
            // rounding error of up to half a level is part of what the comparison tolerance has to
            // absorb.
            p[1] = static_cast<uint8_t>(std::lround(y * 255.0 / (kPicH - 1)));
            p[2] = 0;
            p[3] = 255;
        }
    }
    return rgba;
}

// The colour the coordinate picture gives at (s, t), linear filtering, clamped edges.
void ExpectedColour(double s, double t, double& r, double& g)
{
    // Texel centres lie at half-integers, hence the 0.5. For s = 0.5 this gives 127.5, halfway
    // between columns 127 and 128, and s = 0 gives -0.5, which the clamp turns into column 0 as
    // edge clamping does.
    const double x = std::clamp(s * kPicW - 0.5, 0.0, kPicW - 1.0);
    const double y = std::clamp(t * kPicH - 0.5, 0.0, kPicH - 1.0);
    r = x;
    // Unlike the stored picture this is not rounded: t = 0.5 gives row 95.5 and a green of 127.5,
    // the value that filtering between two rows should approach.
    g = y * 255.0 / (kPicH - 1);
}

}  // namespace

class VertexObjectTest : public GlTest {
protected:
    int ViewWidth() const override { return kView; }
    int ViewHeight() const override { return kView; }
    void SetUp() override
    {
        GlTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so without this check
        // the surface would be built although the test is already skipped.
        if (IsSkipped()) {
            return;
        }
        // The surface gets a pointer to the owner and ViewOf reads these same fields, so surface
        // and model work from one video size. Tests that change it later change it for both.
        owner_.videoWidth = kPicW;
        owner_.videoHeight = kPicH;
        testing::internal::CaptureStdout();  // the mesh builder's log
        surface_.reset(new VertexObject(1.7f, 1.0f, &owner_));
        testing::internal::GetCapturedStdout();
        const auto picture = CoordinatePicture();
        surface_->UpdateTexture(kPicW, kPicH, GL_RGBA, picture.data(), 0);
        // The circle sits at the middle of the 256x192 picture, and its radius of 90 stays inside
        // the half height of 96, so the whole circle lies on the picture.
        surface_->SetLensCircle(128, 96, 90);
    }
    void TearDown() override
    {
        // The surface goes first, while the base fixture is still set up; the base TearDown must
        // not run with the surface still alive.
        surface_.reset();
        GlTest::TearDown();
    }

    // Builds the model's description of a view. Lens circle and video size are copied from the
    // surface and owner at the time of the call, so SetLensCircle and changes to owner_ must come
    // before it. Fields not set here, such as texRotate and the morph, are left for the caller to
    // fill in.
    DewarpView ViewOf(int type, vec3 t, vec3 r) const
    {
        DewarpView v;
        v.type = type;
        v.translate[0] = t.x, v.translate[1] = t.y, v.translate[2] = t.z;
        v.rotate[0] = r.x, v.rotate[1] = r.y, v.rotate[2] = r.z;
        v.centreX = surface_->lensCentreX();
        v.centreY = surface_->lensCentreY();
        v.radius = surface_->lensRadius();
        v.videoWidth = owner_.videoWidth;
        v.videoHeight = owner_.videoHeight;
        return v;
    }
    // Applies the type and transforms of the view to the surface, draws one frame and reads it
    // back. The lens circle, video size and morph in the view are not applied: the caller must
    // already have put the surface in the matching state.
    std::vector<uint8_t> Draw(const DewarpView& v)
    {
        surface_->SetVertexType(v.type);
        surface_->SetPosition(vec3(v.translate[0], v.translate[1], v.translate[2]), false, 0);
        surface_->SetRotate(vec3(v.rotate[0], v.rotate[1], v.rotate[2]), false, 0);
        // The same setter with true as its second argument moves the texture coordinates rather
        // than the mesh; the turn of the coordinates travels in x.
        surface_->SetPosition(vec3(static_cast<float>(v.texRotate), 0, 0), true, 0);
        // The coordinate picture has no blue at all, so a blue of 255 in the result marks a pixel
        // that no triangle covered.
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        surface_->DrawSelf(0);
        return Read();
    }

    // Compares a sparse grid of pixels with the model where the model is unambiguous
    // (the pixel and its neighbours agree within 10 levels). Tolerance: 6 levels of 255.
    void ExpectMatchesModel(const DewarpView& view, const std::vector<uint8_t>& pixels, const char* what)
    {
        const auto model = RenderDewarpModel(view, kView, kView);
        int compared = 0, covered = 0, wrong = 0;
        std::ostringstream first;
        // Starts at 2 and ends at 122 in steps of 4, which makes 31 x 31 = 961 candidates. The
        // margin keeps the 3x3 neighbourhood read below inside the model image.
        for (int y = 2; y < kView - 2; y += 4) {
            for (int x = 2; x < kView - 2; x += 4) {
                const ModelPixel& m = model[y * kView + x];
                double r = 0, g = 0;
                if (m.covered && !m.transparent) {
                    ExpectedColour(m.s, m.t, r, g);
                }
                // Edges, seams and steep gradients are left out, since there a tiny difference in
                // rasterization could pick a very different colour. A neighbour must have the same
                // coverage and transparency, and for opaque pixels a colour within 10 levels in
                // both channels.
                bool clear = true;
                for (int dy = -1; dy <= 1 && clear; ++dy) {
                    for (int dx = -1; dx <= 1 && clear; ++dx) {
                        const ModelPixel& n = model[(y + dy) * kView + x + dx];
                        if (n.covered != m.covered || n.transparent != m.transparent) {
                            clear = false;
                        } else if (m.covered && !m.transparent) {
                            double nr, ng;
                            ExpectedColour(n.s, n.t, nr, ng);
                            clear = std::fabs(nr - r) <= 10 && std::fabs(ng - g) <= 10;
                        }
                    }
                }
                if (!clear) {
                    continue;
                }
                const Rgba p = Pixel(pixels, x, y);
                bool ok;
                if (!m.covered) {
                    ok = p.r == 0 && p.g == 0 && p.b == 255;
                } else if (m.transparent) {
                    // A transparent pixel is covered by the mesh but written as all zeros, which
                    // differs from the opaque blue of an uncovered one. The two cases are
                    // therefore told apart and cannot stand in for each other.
                    ok = p.r == 0 && p.g == 0 && p.b == 0 && p.a == 0;
                } else {
                    ok = std::fabs(p.r - r) <= 6 && std::fabs(p.g - g) <= 6 && p.b == 0;
                    ++covered;
                }
                // The increment runs only for a failing pixel, so wrong counts every failure while
                // the message keeps just the first one.
                if (!ok && wrong++ == 0) {
                    first << " first at (" << x << "," << y << ") got " << int(p.r) << "," << int(p.g) << ","
                          << int(p.b) << "," << int(p.a) << " want " << r << "," << g
                          << (m.covered ? (m.transparent ? " transparent" : "") : " uncovered");
                }
                ++compared;
            }
        }
        EXPECT_EQ(wrong, 0) << what << ": " << wrong << " of " << compared << first.str();
        // Guards against an empty pass: if both model and surface drew nothing, no pixel would be
        // wrong, so more than 20 opaque pixels must really have been compared.
        EXPECT_GT(covered, 20) << what;
    }

    FakeOwner owner_;
    // Declared after owner_, so it is destroyed before the owner it points to, even when TearDown
    // has not reset it.
    std::unique_ptr<VertexObject> surface_;
};

TEST_F(VertexObjectTest, ProgramLinksAndConstructionState)
{
    ASSERT_NE(surface_->program(), 0u);
    EXPECT_EQ(surface_->GetMode(), 259);
    EXPECT_EQ(surface_->vertexType(), VERTEX_TYPE_PANORAMA);
    EXPECT_FLOAT_EQ(surface_->CameraDistance(), -3.0f);
    for (int t = 0; t < kVertexTypeCount; ++t) {
        // 21600 is 120 x 30 grid cells with two triangles, or six vertices, each. It is the same
        // for each type, which lets a morph pair the vertices of two types one to one.
        EXPECT_EQ(surface_->meshVertexCount(t), 21600) << t;
    }
    surface_->SetVertexType(VERTEX_TYPE_CYLINDER);
    EXPECT_FLOAT_EQ(surface_->CameraDistance(), 1.0f);
    // In a column-major matrix a perspective projection has a non-zero element 11, which makes w
    // depend on depth. With 0 there and 1 in element 15, w stays 1 and size does not change with
    // distance.
    EXPECT_FLOAT_EQ(surface_->projection().m[11], 0.0f) << "orthographic";
    EXPECT_FLOAT_EQ(surface_->projection().m[15], 1.0f);
    // A distance of 5 differs from the 1 that switching to the cylinder sets, so a second switch
    // that wrongly ran the setup again would show as 1.
    surface_->SetCameraDistance(5);
    surface_->SetVertexType(VERTEX_TYPE_CYLINDER);
    EXPECT_FLOAT_EQ(surface_->CameraDistance(), 5.0f) << "the same type again changes nothing";
    surface_->SetVertexType(9);
    EXPECT_EQ(surface_->vertexType(), VERTEX_TYPE_CYLINDER) << "a type outside 0..6 is refused";
}

TEST_F(VertexObjectTest, TheNumbers)
{
    // A 1920x1080 picture with the circle at its centre, radius 540.
    surface_->SetLensCircle(960, 540, 540);
    const auto lens = surface_->LensUniformsFor(1920, 1080);
    EXPECT_FLOAT_EQ(lens.centerX, 0.0f);
    EXPECT_FLOAT_EQ(lens.centerY, 0.0f);
    // 540 pixels over the half width of 960 is 0.5625. The centre is measured from the middle of
    // the picture, so 960, 540 becomes 0, 0.
    EXPECT_FLOAT_EQ(lens.radius, 0.5625f);
    // A size of 0 must not lead to a division that leaves infinity or NaN in the uniforms.
    const auto unknown = surface_->LensUniformsFor(0, 0);
    EXPECT_TRUE(std::isfinite(unknown.centerX) && std::isfinite(unknown.radius));

    struct Row {
        float u, v, s, t;
    };
    // Angles in degrees and the texture coordinates they must give: v = 270 lands at the middle of
    // the unit square, and v = 180 on the rim, at the left edge for u = 0 and at t = 1 for u = 90.
    const Row rows[] = {{90, 270, 0.5f, 0.5f}, {0, 180, 0.0f, 0.5f}, {90, 180, 0.5f, 1.0f}};
    surface_->SetVertexType(VERTEX_TYPE_HEMISPHERE);
    for (const Row& row : rows) {
        const vec2 c = surface_->TexCoordAt(vec2(row.u, row.v));
        EXPECT_NEAR(c.x, row.s, 1e-4) << row.u << "," << row.v;
        EXPECT_NEAR(c.y, row.t, 1e-4) << row.u << "," << row.v;
    }
    surface_->SetVertexType(VERTEX_TYPE_PANORAMA);
    // Two different v angles give the same height here, so the panorama's height is held constant
    // at both of them.
    EXPECT_FLOAT_EQ(surface_->PositionAt(vec2(10, 252)).y, -1.1666666f);
    EXPECT_FLOAT_EQ(surface_->PositionAt(vec2(10, 270)).y, -1.1666666f);
}

// A view to draw: the vertex type with the model's transforms.
struct ViewRow {
    const char* what;
    int type;
    vec3 translate, rotate;
    double texRotate;
};

TEST_F(VertexObjectTest, EveryVertexTypeMatchesTheModel)
{
    const ViewRow rows[] = {
        {"hemisphere from outside", 0, {0, 0, 0}, {0, 0, 0}, 0},
        {"hemisphere from inside, tilted and panned", 0, {0, 0, 3}, {60, 0, 40}, 0},
        {"hemisphere with the coordinates turned", 0, {0, 0, 0}, {0, 0, 0}, 0.6},
        {"panorama", 1, {0, 0, 0}, {0, 0, 0}, 0},
        {"cylinder", 2, {0, 0, -6}, {30, 180, 0}, 0},
        {"expand", 3, {0, 0, 0}, {0, 0, 0}, 0},
        {"normal", 4, {0, 0, 0}, {0, 0, 0}, 0},
        {"sphere", 5, {0, 0, 0}, {0, 0, 0}, 0},
        {"cone", 6, {0, 0, -6}, {30, 180, 0}, 0},
    };
    for (const ViewRow& row : rows) {
        // ViewOf does not fill in the turn of the texture coordinates, so it is added before the
        // view goes to both Draw and the comparison.
        DewarpView view = ViewOf(row.type, row.translate, row.rotate);
        view.texRotate = row.texRotate;
        ExpectMatchesModel(view, Draw(view), row.what);
    }
}

// A surface that draws from meshes and programs other surfaces made gives the model's
// picture: the set comes from an equal surface that is gone by the draw, not from the
// sphere of the same radius or the smaller surface made before it, and every draw sets
// what the shared program reads, however differently another surface drew through it
// just before (its aspect, zoom, turn, diameter, view aspect, video size, lens circle,
// field of view, a morph running).
TEST_F(VertexObjectTest, SurfaceOnSharedMeshesAndProgramsMatchesTheModel)
{
    SurfaceCaches caches;
    FakeOwner otherOwner;
    otherOwner.videoWidth = 640;
    otherOwner.videoHeight = 400;
    otherOwner.fieldOfView = 95;
    testing::internal::CaptureStdout();
    // The first three surfaces each add a mesh set to the cache: another class with the same
    // radius, the same class with a smaller radius, and the one surface_ is expected to share. The
    // fourth differs from the third only in its aspect and adds none.
    auto otherClass = std::make_unique<sphere>(1.7f, 1.0f, &otherOwner, &caches);
    auto otherRadius = std::make_unique<VertexObject>(1.2f, 1.0f, &otherOwner, &caches);
    auto maker = std::make_unique<VertexObject>(1.7f, 1.0f, &otherOwner, &caches);
    auto other = std::make_unique<VertexObject>(1.7f, 2.5f, &otherOwner, &caches);
    surface_.reset(new VertexObject(1.7f, 1.0f, &owner_, &caches));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(surface_->meshesShared());
    // Five surfaces but three sets, so class and radius separate meshes while the aspect does not.
    EXPECT_EQ(caches.meshes.size(), 3);
    ASSERT_NE(surface_->program(), 0u);
    EXPECT_EQ(surface_->program(), other->program());
    EXPECT_EQ(surface_->plainProgram(), other->plainProgram());
    EXPECT_NE(surface_->program(), otherClass->program());
    for (int t = 0; t < kVertexTypeCount; ++t) {
        EXPECT_EQ(surface_->meshBuffers(t).positions, maker->meshBuffers(t).positions) << t;
        EXPECT_EQ(surface_->meshBuffers(t).texCoords, maker->meshBuffers(t).texCoords) << t;
        EXPECT_EQ(surface_->meshBuffers(t).flatPositions, maker->meshBuffers(t).flatPositions) << t;
        // Sharing by radius alone would hand over the sphere's buffers here, and sharing by class
        // alone the smaller surface's, so both are ruled out for each type.
        EXPECT_NE(surface_->meshBuffers(t).positions, otherClass->meshBuffers(t).positions) << t;
        EXPECT_NE(surface_->meshBuffers(t).positions, otherRadius->meshBuffers(t).positions) << t;
    }
    // The surface that built the shared meshes goes away before anything is drawn; the buffers
    // must live on as long as another surface uses them.
    maker.reset();
    otherRadius.reset();

    const auto picture = CoordinatePicture();
    // surface_ was replaced above, so the picture and lens circle that SetUp gave the old object
    // have to be set again.
    surface_->UpdateTexture(kPicW, kPicH, GL_RGBA, picture.data(), 0);
    surface_->SetLensCircle(128, 96, 90);
    other->UpdateTexture(kPicW, kPicH, GL_RGBA, picture.data(), 0);
    other->SetLensCircle(300, 150, 40);
    other->SetViewAspect(3.0f);
    other->SetScale(vec3(2.5f, 2, 2), false, 0);
    other->SetScale(vec3(1.7f, 1, 1), true, 0);
    other->SetPosition(vec3(0.3f, 0, 0), true, 0);
    other->SetChangeTransforms(vec3(0, 0, 0), vec3(1, 1, 1), vec3(0, 0, 0), vec3(0.1f, 0, 0), vec3(2, 1, 1),
                               vec3(0, 0, 0));
    // Leaves the other surface 40 steps into a morph of 100, so its draws also leave morph state
    // behind in the shared program.
    other->SetChangeState(true, 40, 100, VERTEX_TYPE_CYLINDER);

    const ViewRow rows[] = {
        {"hemisphere", 0, {0, 0, 0}, {0, 0, 0}, 0},
        {"hemisphere tilted and turned", 0, {0, 0, 3}, {60, 0, 40}, 0.6},
        {"panorama", 1, {0, 0, 0}, {0, 0, 0}, 0},
        {"cylinder", 2, {0, 0, -6}, {30, 180, 0}, 0},
        {"expand", 3, {0, 0, 0}, {0, 0, 0}, 0},
        {"normal", 4, {0, 0, 0}, {0, 0, 0}, 0},
        {"sphere", 5, {0, 0, 0}, {0, 0, 0}, 0},
        {"cone", 6, {0, 0, -6}, {30, 180, 0}, 0},
    };
    for (const ViewRow& row : rows) {
        // The surface's type first: the other surface's draw comes between its last
        // change of state and its draw.
        surface_->SetVertexType(row.type);
        // Adding 3 modulo 7 always gives a type different from the row's: type 5, for example, is
        // paired with type 1.
        other->SetVertexType((row.type + 3) % kVertexTypeCount);
        other->DrawSelf(0);
        DewarpView view = ViewOf(row.type, row.translate, row.rotate);
        view.texRotate = row.texRotate;
        // Draw sets the same type once more, which changes nothing, so the surface gets no help
        // from a fresh type change after the other one has drawn.
        ExpectMatchesModel(view, Draw(view), row.what);
    }
    // surface_ belongs to the fixture and would outlive the local caches it was given, so it is
    // released here while they still exist.
    surface_.reset();
    other.reset();
    otherClass.reset();
}

// The de-warp surfaces work each grid point out once: their grid is the per-vertex grid
// of ParametricSurface bit for bit, for every class and type, on the fine and the coarse
// grids, a grid starting off the step, one cut short by its capacity and one whose step
// is not whole.
TEST_F(VertexObjectTest, GridPointsWorkedOutOnceGiveThePerVertexGrid)
{
    testing::internal::CaptureStdout();
    sphere unrolled(1.5f, 1.0f, &owner_);
    testing::internal::GetCapturedStdout();
    struct Range {
        float step, uMin, vMin, uMax, vMax;
        int capacity;  // 0: the whole grid
    };
    const Range ranges[] = {
        {3, 3, 183, 363, 273, 0},  {30, 30, 210, 390, 300, 0}, {3, 5, 184, 90, 200, 0},
        {3, 3, 183, 363, 273, 599}, {2.5f, 3, 183, 40, 200, 0},
    };
    // The casts give both pointers one common type, which the braced list needs for its element
    // type to be deduced.
    for (DewarpSurface* d : {static_cast<DewarpSurface*>(surface_.get()), static_cast<DewarpSurface*>(&unrolled)}) {
        for (const Range& r : ranges) {
            d->SetGridRange(r.step, r.uMin, r.vMin, r.uMax, r.vMax);
            // The count depends on the range just set, so SetGridRange has to come first.
            const int n = r.capacity ? r.capacity : d->GridVertexCount();
            for (int t = 0; t < kVertexTypeCount; ++t) {
                d->SetVertexType(t);
                std::vector<vec3> p1(n), p2(n);
                std::vector<vec2> c1(n), c2(n);
                const int written = d->GenerateGrid(p1.data(), c1.data(), n);
                // The qualified call bypasses virtual dispatch and runs the base class's version
                // on the same object, so both grids come from identical state. The returned counts
                // must agree before the contents are compared.
                ASSERT_EQ(written, d->ParametricSurface::GenerateGrid(p2.data(), c2.data(), n)) << r.step << " " << t;
                EXPECT_GT(written, 0);
                // A byte comparison leaves no tolerance: even 0 and -0, which are equal as floats,
                // would count as different. Only the written vertices are compared.
                EXPECT_EQ(std::memcmp(p1.data(), p2.data(), sizeof(vec3) * written), 0) << r.uMin << " " << t;
                EXPECT_EQ(std::memcmp(c1.data(), c2.data(), sizeof(vec2) * written), 0) << r.uMin << " " << t;
            }
        }
    }
}

TEST_F(VertexObjectTest, OffCentreCircleMatchesTheModel)
{
    // The circle covers columns 30 to 170 and rows 50 to 190, so it is off centre in both
    // directions but still on the picture. It is set before ViewOf, which copies it.
    surface_->SetLensCircle(100, 120, 70);
    for (int type : {0, 1, 3}) {
        const DewarpView view = ViewOf(type, {0, 0, 0}, {0, 0, 0});
        ExpectMatchesModel(view, Draw(view), "off-centre circle");
    }
}

// White inside the lens circle (with one pixel of slack), red outside: the de-warped
// types only ever read inside the circle.
TEST_F(VertexObjectTest, NoPixelFromOutsideTheLensCircle)
{
    struct Circle {
        float x, y, r;
    };
    for (const Circle c : {Circle{128, 96, 90}, Circle{90, 110, 70}}) {
        std::vector<uint8_t> picture(kPicW * kPicH * 4);
        for (int y = 0; y < kPicH; ++y) {
            for (int x = 0; x < kPicW; ++x) {
                // Measured from the texel's centre. The extra pixel is needed because linear
                // filtering at the rim also reads the neighbouring texel.
                const bool inside = std::hypot(x + 0.5 - c.x, y + 0.5 - c.y) <= c.r + 1;
                uint8_t* p = &picture[(y * kPicW + x) * 4];
                // Red is 255 everywhere, so green alone tells the inside from the outside.
                p[0] = 255, p[1] = p[2] = inside ? 255 : 0, p[3] = 255;
            }
        }
        surface_->UpdateTexture(kPicW, kPicH, GL_RGBA, picture.data(), 0);
        surface_->SetLensCircle(c.x, c.y, c.r);
        for (int type = 0; type <= 3; ++type) {
            const DewarpView view = ViewOf(type, type == 2 ? vec3(0, 0, -6) : vec3(0, 0, 0),
                                           type == 2 ? vec3(30, 180, 0) : vec3(0, 0, 0));
            const auto pixels = Draw(view);
            int red = 0, white = 0;
            for (int i = 0; i < kView * kView; ++i) {
                const uint8_t* p = &pixels[i * 4];
                // The blue clear colour has no red and falls in neither count. The gap between the
                // thresholds leaves out mixed colours, so only clearly red pixels fail the test.
                red += p[0] > 200 && p[1] < 100;
                white += p[0] > 200 && p[1] > 200;
            }
            EXPECT_EQ(red, 0) << "type " << type << " circle " << c.x << "," << c.y;
            EXPECT_GT(white, 100) << "type " << type;
        }
    }
}

TEST_F(VertexObjectTest, ZeroRadiusDrawsOnlyTheNormalType)
{
    surface_->SetLensCircle(0, 0, 0);
    DewarpView view = ViewOf(0, {0, 0, 0}, {0, 0, 0});
    // Marks the surface dirty on purpose, to show that a draw with nothing to draw still clears
    // the flag.
    surface_->SetRotate(vec3(1, 0, 0), false, 0);
    ASSERT_TRUE(surface_->dirty());
    auto pixels = Draw(view);
    EXPECT_FALSE(surface_->dirty());
    EXPECT_EQ(Pixel(pixels, 64, 64).b, 255) << "nothing drawn";
    view = ViewOf(4, {0, 0, 0}, {0, 0, 0});
    ExpectMatchesModel(view, Draw(view), "normal without a lens radius");
}

// Before the first picture the video size is 0: the lens mapping is skipped and the
// draw stays finite (the unit circle over the whole picture).
TEST_F(VertexObjectTest, UnknownVideoSizeSkipsTheLensMapping)
{
    // Only the reported video size becomes 0; the uploaded 256x192 picture stays. ViewOf passes
    // the same 0 to the model, so both sides skip the mapping.
    owner_.videoWidth = owner_.videoHeight = 0;
    for (int type : {0, 3}) {
        const DewarpView view = ViewOf(type, {0, 0, 0}, {0, 0, 0});
        ExpectMatchesModel(view, Draw(view), "video size 0");
    }
}

TEST_F(VertexObjectTest, MorphEndsAtTheSecondTypeAndDisablesItsArray)
{
    const DewarpView plain = ViewOf(1, {0, 0, 0}, {0, 0, 0});
    const auto without = Draw(plain);
    // Zero offsets and rotations with scales of 1 are neutral, so the morph changes nothing but
    // the shape of the mesh.
    surface_->SetChangeTransforms(vec3(0, 0, 0), vec3(1, 1, 1), vec3(0, 0, 0), vec3(0, 0, 0), vec3(1, 1, 1),
                                  vec3(0, 0, 0));
    surface_->SetChangeState(true, 0, 100, VERTEX_TYPE_NORMAL);
    const auto atStart = Draw(plain);
    int differ = 0;
    for (size_t i = 0; i < without.size(); ++i) {
        // The bytes are promoted to int before the subtraction, so it cannot wrap. A difference of
        // one level is accepted as rounding.
        differ += std::abs(without[i] - atStart[i]) > 1;
    }
    EXPECT_EQ(differ, 0) << "step 0 draws the current type unchanged";

    struct Row {
        int type, target, step;
        const char* what;
    };
    const Row rows[] = {{1, 4, 100, "morph end"}, {4, 3, 50, "morph half way"}, {3, 1, 30, "morph a third"}};
    for (const Row& row : rows) {
        surface_->SetChangeState(true, row.step, 100, row.target);
        DewarpView morph = ViewOf(row.type, {0, 0, 0}, {0, 0, 0});
        morph.morph = true;
        morph.morphType = row.target;
        // Step 30 of 100 gives the model a fraction of 0.3; the surface gets the same ratio as
        // step and step count.
        morph.morphFraction = row.step / 100.0;
        ExpectMatchesModel(morph, Draw(morph), row.what);
    }
    // Starts at 1 so that a query that writes nothing also fails the check. An array left enabled
    // would be read by later draws that never set it up.
    GLint enabled = 1;
    glGetVertexAttribiv(static_cast<GLuint>(surface_->locations().changePosition), GL_VERTEX_ATTRIB_ARRAY_ENABLED,
                        &enabled);
    EXPECT_EQ(enabled, 0);

    surface_->SetChangeState(true, 50, 0, VERTEX_TYPE_NORMAL);  // no steps: drawn without the morph
    const auto noSteps = Draw(plain);
    differ = 0;
    for (size_t i = 0; i < without.size(); ++i) {
        differ += std::abs(without[i] - noSteps[i]) > 1;
    }
    EXPECT_EQ(differ, 0);
}

// The unwarped picture draws through a coarse grid of the same surface; a morph at step 0
// draws it through the fine mesh. Both give the same pixels, however the view is placed.
TEST_F(VertexObjectTest, NormalTypeCoarseGridDrawsTheFineMeshPicture)
{
    for (int t = 0; t < kVertexTypeCount; ++t) {
        // The unwarped picture needs only 216 vertices, a hundredth of the fine mesh.
        EXPECT_EQ(surface_->drawVertexCount(t), t == VERTEX_TYPE_NORMAL ? 216 : 21600) << t;
    }
    surface_->SetChangeTransforms(vec3(0, 0, 0), vec3(1, 1, 1), vec3(0, 0, 0), vec3(0, 0, 0), vec3(1, 1, 1),
                                  vec3(0, 0, 0));
    struct Row {
        vec3 translate, rotate;
        double texRotate;
    };
    const Row rows[] = {{{0, 0, 0}, {0, 0, 0}, 0}, {{0.3f, -0.2f, 0}, {0, 0, 25}, 0}, {{0, 0, 0}, {20, 30, 0}, 0.4}};
    for (const Row& row : rows) {
        DewarpView view = ViewOf(VERTEX_TYPE_NORMAL, row.translate, row.rotate);
        view.texRotate = row.texRotate;
        // Turned off in each pass, because the fine draw of the previous row left the morph on and
        // would make the coarse draw use the fine mesh too.
        surface_->SetChangeState(false, 0, 100, 0);
        const auto coarse = Draw(view);
        // A morph from the normal type to itself at step 0 moves no vertex; its only effect is to
        // select the fine mesh.
        surface_->SetChangeState(true, 0, 100, VERTEX_TYPE_NORMAL);
        const auto fine = Draw(view);
        int differ = 0, drawn = 0;
        for (size_t i = 0; i < fine.size(); i += 4) {
            // Counts pixels whose blue is no longer the clear value, so two equally empty images
            // cannot pass.
            drawn += fine[i + 2] != 255;
            for (size_t c = 0; c < 4; ++c) differ += std::abs(int(fine[i + c]) - int(coarse[i + c])) > 1;
        }
        EXPECT_EQ(differ, 0) << row.rotate.z << " " << row.texRotate;
        EXPECT_GT(drawn, 1000) << "the picture covers the view";
    }
    surface_->SetChangeState(false, 0, 100, 0);
}

TEST_F(VertexObjectTest, EveryProgramLinksAndABrokenOnePrints)
{
    struct Row {
        const char* vs;
        const char* fs;
    };
    const Row rows[] = {{kFisheyeVertexShader, kFisheyeFragmentShader},
                        {kFisheyeVertexShader, kTwoPlaneFragmentShader},
                        {kSphereVertexShader, kSphereFragmentShader},
                        {kSphereVertexShader, kTwoPlaneFragmentShader}};
    for (const Row& row : rows) {
        surface_->LoadProgram(row.vs, row.fs);
        EXPECT_NE(surface_->program(), 0u);
    }
    testing::internal::CaptureStdout();
    // Assigning a vec3 to the four-component gl_FragColor is a type error, so the compile step
    // itself must fail and report it.
    surface_->LoadProgram(kFisheyeVertexShader, "precision mediump float; void main() { gl_FragColor = vec3(1.0); }");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error compiling shader:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("error load fragment shader:"), std::string::npos) << out;
    EXPECT_EQ(surface_->program(), 0u);
    // With program 0 the draw must return without relying on a linked program or its locations.
    surface_->DrawSelf(0);  // draws nothing
}

// Two-plane pictures: Y and interleaved CbCr (LUMINANCE_ALPHA: V first, U second),
// converted with the BT.601 full-range factors of the program.
TEST_F(VertexObjectTest, TwoPlanePictureConverts)
{
    surface_->SetYUVMode(kFisheyeVertexShader, kTwoPlaneFragmentShader, true);
    ASSERT_NE(surface_->program(), 0u);
    const std::vector<uint8_t> y(16 * 16, 128);
    // Chroma has half the width and half the height of Y, with two bytes for each sample. Both
    // planes are constant, so filtering cannot affect the expected colour.
    std::vector<uint8_t> cbcr(8 * 8 * 2);
    for (size_t i = 0; i < cbcr.size(); i += 2) {
        cbcr[i] = 179;      // V: +0.2
        cbcr[i + 1] = 102;  // U: -0.1
    }
    ASSERT_TRUE(surface_->UpdateYUVTexture(16, 16, y.data(), cbcr.data(), 0));
    DewarpView view = ViewOf(4, {0, 0, 0}, {0, 0, 0});
    testing::internal::CaptureStdout();
    const auto pixels = Draw(view);
    testing::internal::GetCapturedStdout();
    // This works out to about 200 for red, 100 for green and 83 for blue. The three values lie far
    // apart, so swapped chroma channels would be caught.
    const double Y = 128 / 255.0, V = 179 / 255.0 - 0.5, U = 102 / 255.0 - 0.5;
    const Rgba p = Pixel(pixels, 64, 64);
    EXPECT_NEAR(p.r, 255 * (Y + 1.402 * V), 3);
    EXPECT_NEAR(p.g, 255 * (Y - 0.344 * U - 0.714 * V), 3);
    EXPECT_NEAR(p.b, 255 * (Y + 1.772 * U), 3);
    EXPECT_EQ(p.a, 255);
}

// The fisheye surface's YUV-mode program takes every named location but the two
// samplers; its plain program load and both loads of the sphere take the samplers too
// ("sTexText" exists in no program, so it is -1 everywhere).
TEST_F(VertexObjectTest, YuvModeLooksUpEveryNameButTheSamplers)
{
    testing::internal::CaptureStdout();
    sphere unrolled(1.5f, 1.0f, &owner_);
    testing::internal::GetCapturedStdout();
    DewarpSurface* const fisheye = surface_.get();
    const struct {
        const char* what;
        DewarpSurface* surface;
        bool yuvEntry;
        const char* vs;
        const char* fs;
        bool sampler;
    } rows[] = {
        {"fisheye, YUV mode", fisheye, true, kFisheyeVertexShader, kFisheyeFragmentShader, false},
        {"fisheye, program", fisheye, false, kFisheyeVertexShader, kFisheyeFragmentShader, true},
        {"fisheye, YUV mode again", fisheye, true, kFisheyeVertexShader, kFisheyeFragmentShader, false},
        {"sphere, YUV mode", &unrolled, true, kSphereVertexShader, kSphereFragmentShader, true},
        {"sphere, program", &unrolled, false, kSphereVertexShader, kSphereFragmentShader, true},
    };
    for (const auto& row : rows) {
        if (row.yuvEntry) {
            row.surface->SetYUVMode(row.vs, row.fs, false);
        } else {
            row.surface->LoadProgram(row.vs, row.fs);
        }
        ASSERT_NE(row.surface->program(), 0u) << row.what;
        const DewarpSurface::Locations& loc = row.surface->locations();
        // 0 is a valid location and -1 means not found, so the test is for >= 0.
        EXPECT_EQ(loc.texture >= 0, row.sampler) << row.what;
        EXPECT_EQ(loc.textTexture, -1) << row.what;
        EXPECT_GE(loc.mode, 0) << row.what;
        EXPECT_GE(loc.changePosition, 0) << row.what;
    }
    EXPECT_GE(fisheye->locations().radius, 0) << "the lens uniforms are looked up in YUV mode";
}

// A pending picture keeps its first texture while the size stays and forgets it for a new
// size; a texture change of the owner clears it.
TEST_F(VertexObjectTest, PendingPictureKeepsItsTextureWhileTheSizeStays)
{
    const struct {
        int width, height;
        GLuint given, kept;
    } rows[] = {
        {640, 360, 7, 7}, {640, 360, 9, 7}, {320, 180, 9, 9}, {320, 180, 0, 9}, {1, 1, 0, 0},
    };
    for (const auto& row : rows) {
        // The flag has to be clear first, or the check below could not tell that SetPendingPicture
        // raised it.
        surface_->DrawSelf(0);  // clears dirty
        surface_->SetPendingPicture(row.width, row.height, row.given);
        EXPECT_TRUE(surface_->pendingPicture());
        EXPECT_TRUE(surface_->dirty());
        EXPECT_EQ(surface_->pendingWidth(), row.width);
        EXPECT_EQ(surface_->pendingHeight(), row.height);
        EXPECT_EQ(surface_->pendingTexture(), row.kept) << row.width << "x" << row.height << " given " << row.given;
    }
    surface_->ClearPending(0);
    EXPECT_FALSE(surface_->pendingPicture());
    EXPECT_EQ(surface_->pendingTexture(), 0u);
}

// The table's end factor is -cos of the last point's angle; each point array is
// registered once, in order; null points and empty tables are ignored.
TEST_F(VertexObjectTest, DistortionTablesAreRegisteredOncePerArray)
{
    const vec2 a[] = {vec2(0, 0), vec2(90, 500), vec2(120, 700)};
    const vec2 b[] = {vec2(0, 0), vec2(60, 400)};
    surface_->SetDistortionTable(a, 3, 700);
    // x is the angle in degrees: the last point is at 120, and -cos(120) = 0.5. The table refers
    // to the caller's array, as the pointer check below shows, so the array must outlive its use.
    EXPECT_NEAR(surface_->distortionTable().endFactor, 0.5f, 1e-6f);
    EXPECT_EQ(surface_->distortionTable().points, a);
    EXPECT_EQ(surface_->distortionTable().count, 3);
    EXPECT_FLOAT_EQ(surface_->distortionTable().value, 700);
    surface_->SetDistortionTable(b, 2, 400);
    EXPECT_NEAR(surface_->distortionTable().endFactor, -0.5f, 1e-6f);
    // With a length of 2 the last point read is at 90 degrees, so the factor is about 0. The array
    // is already known by its address, so the number of registered tables stays at 2.
    surface_->SetDistortionTable(a, 2, 500);  // the same array again, read to another length
    EXPECT_NEAR(surface_->distortionTable().endFactor, 0.0f, 1e-6f);
    EXPECT_EQ(surface_->registeredTableCount(), 2);
    surface_->SetDistortionTable(nullptr, 3, 1);
    surface_->SetDistortionTable(b, 0, 1);
    // Still the 2 of the last accepted call: neither the null array's 3 nor the empty table's 0
    // was stored.
    EXPECT_EQ(surface_->distortionTable().count, 2);
    EXPECT_EQ(surface_->registeredTableCount(), 2);
}

// A flat picture of the viewport's size drawn texel on pixel is sampled without
// filtering: each pixel is its texel exactly. Half a pixel off it is filtered as before
// (neighbouring columns of 0 and 255 mix to the middle), and the texture keeps its
// linear filters for every later reader.
TEST_F(VertexObjectTest, FlatPictureTexelOnPixelIsSampledExactly)
{
    std::vector<uint8_t> stripes(kView * kView * 4);
    for (int y = 0; y < kView; ++y) {
        for (int x = 0; x < kView; ++x) {
            uint8_t* p = &stripes[(y * kView + x) * 4];
            // Columns alternate in red and rows in green, so any filtering between neighbours
            // would pull a value away from 0 or 255.
            p[0] = x % 2 ? 255 : 0;
            p[1] = y % 2 ? 255 : 0;
            p[2] = 0;
            p[3] = 255;
        }
    }
    ASSERT_TRUE(surface_->UpdateTexture(kView, kView, GL_RGBA, stripes.data(), 0));
    surface_->SetPictureSize(kView, kView);
    surface_->SetChangeState(false, 0, 100, 0);

    const auto exact = Draw(ViewOf(VERTEX_TYPE_NORMAL, {0, 0, 0}, {0, 0, 0}));
    int wrong = 0;
    // Stops one row early because each pixel is compared with the one in the next row.
    for (int y = 0; y + 1 < kView; ++y) {
        for (int x = 0; x < kView; ++x) {
            const Rgba p = Pixel(exact, x, y), above = Pixel(exact, x, y + 1);
            // Rows are only required to alternate, without saying which starts at 0, so the check
            // does not depend on which way up the picture is read back.
            const bool stripe = (p.g == 0 || p.g == 255) && p.g != above.g;
            wrong += p.r != (x % 2 ? 255 : 0) || !stripe || p.b != 0 || p.a != 255;
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels that are not their texel";

    // The view spans 2 units over 128 pixels, so a pixel is 2/128 wide and a shift of 1/128 is
    // half a pixel. Each sample then falls between two columns and gives (0 + 255) / 2 = 127.5.
    const auto shifted = Draw(ViewOf(VERTEX_TYPE_NORMAL, {1.0f / kView, 0, 0}, {0, 0, 0}));
    int unmixed = 0;
    for (int y = 0; y < kView; ++y) {
        // Two columns at each side are left out, since at the shifted picture's border there is no
        // pair of neighbouring columns to mix.
        for (int x = 2; x < kView - 2; ++x) {
            unmixed += std::abs(Pixel(shifted, x, y).r - 128) > 2;
        }
    }
    EXPECT_EQ(unmixed, 0) << "half a pixel off, neighbouring columns mix";

    GLint minFilter = 0, magFilter = 0;
    // Read after both draws, so it shows that neither the exact nor the filtered one left other
    // filters on the texture.
    glBindTexture(GL_TEXTURE_2D, surface_->GetTexture(0));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);
}
