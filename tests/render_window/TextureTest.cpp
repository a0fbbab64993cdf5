// Textures of a window: solid colours, the logo file and its fallbacks, the video
// texture's reuse and queued deletes, and what a window shows with and without video.
#include "render/surfaces/LogoBitmap.h"
#include "render/window/ParametricManagerV2.h"
#include "render/surfaces/SphereStitchImp.h"
#include "render/surfaces/ToursLoading.h"
#include "render/geometry/VertexObject.h"
#include "render/geometry/VertexObjectImplV2.h"
#include "render/geometry/sphere.h"

#include "WindowTestSupport.h"
#include "support/GlTestContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

// The 4 x 2 fixture, file rows bottom-up: row 0 of the file is the bottom of the picture.
std::vector<std::vector<uint8_t>> FixtureRows()
{
    std::vector<uint8_t> bottom, top;
    for (int x = 0; x < 4; ++x) {
        // {b, g, r, x}: bottom row reds, top row greens and blues.
        const uint8_t b1[4] = {0, 0, static_cast<uint8_t>(40 + 50 * x), 99};
        const uint8_t b2[4] = {static_cast<uint8_t>(200 - 40 * x), static_cast<uint8_t>(20 + 60 * x), 0, 99};
        bottom.insert(bottom.end(), b1, b1 + 4);
        top.insert(top.end(), b2, b2 + 4);
    }
    return {bottom, top};
}

// What the logo rules make of the fixture: picture row 0 = file row 1; pixel 0 of each
// row and the whole last row grey 63; alpha 0.
Rgba ExpectedLogo(int x, int row)
{
    if (x == 0 || row == 1) {
        return Rgba{63, 63, 63, 0};
    }
    // row 0 holds the file's second (top) row.
    return Rgba{0, static_cast<uint8_t>(20 + 60 * x), static_cast<uint8_t>(200 - 40 * x), 0};
}

TEST(LogoBitmap, FixtureRowsAndBorder)
{
    const auto bytes = MakeBmp32(4, 2, FixtureRows());
    LogoPicture p;
    ASSERT_TRUE(DecodeLogoBitmap(bytes.data(), bytes.size(), &p));
    ASSERT_EQ(p.width, 4);
    ASSERT_EQ(p.height, 2);
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 4; ++x) {
            const uint8_t* px = &p.rgba[(row * 4 + x) * 4];
            const Rgba e = ExpectedLogo(x, row);
            EXPECT_EQ(px[0], e.r) << x << "," << row;
            EXPECT_EQ(px[1], e.g) << x << "," << row;
            EXPECT_EQ(px[2], e.b) << x << "," << row;
            EXPECT_EQ(px[3], 0) << x << "," << row;
        }
    }
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Every header the decoder must refuse (the caller then shows the default logo).
TEST(LogoBitmap, RefusedFiles)
{
    const auto good = MakeBmp32(4, 2, FixtureRows());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated pixel rows", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 54)});
    cases.push_back({"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 30)});
    auto with = [&](const char* what, size_t at, uint32_t v, int bytes = 4) {
        auto b = good;
        if (bytes == 2) {
            b[at] = static_cast<uint8_t>(v);
            b[at + 1] = static_cast<uint8_t>(v >> 8);
        } else {
            Put32(b, at, v);
        }
        cases.push_back({what, b});
    };
    with("24-bit depth", 28, 24, 2);
    with("zero width", 18, 0);
    with("negative (top-down) height", 22, static_cast<uint32_t>(-2));
    with("huge width", 18, 100000);
    with("width 2^31 - 1", 18, 0x7fffffff);
    with("pixel offset past the end", 10, 1u << 30);
    with("pixel offset inside the header", 10, 8);
    with("compressed", 30, 1);
    auto notBm = good;
    notBm[0] = 'X';
    cases.push_back({"not BM", notBm});
    for (const Case& c : cases) {
        LogoPicture p;
        p.width = 77;
        EXPECT_FALSE(DecodeLogoBitmap(c.bytes.data(), c.bytes.size(), &p)) << c.what;
        EXPECT_EQ(p.width, 77) << c.what << ": output untouched";
    }
    EXPECT_FALSE(DecodeLogoBitmap(nullptr, 100, nullptr));
}

// The file is read as far as its header places the pixel rows, never past them.
TEST(LogoBitmap, FileReadToTheEndOfItsRows)
{
    const auto good = MakeBmp32(4, 2, FixtureRows());
    auto junk = good;
    junk.insert(junk.end(), 1000, 7);
    auto wide = good;
    Put32(wide, 18, 100000);
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        size_t read;
    } rows[] = {
        {"a whole logo", good, good.size()},
        {"bytes after the rows", junk, good.size()},
        {"rows cut short", std::vector<uint8_t>(good.begin(), good.end() - 5), good.size() - 5},
        {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 30), 30},
        {"a width no logo has", wide, 54},
        {"empty", {}, 0},
    };
    ScopedTempDir dir;
    for (const auto& row : rows) {
        dir.Write("logo.bmp", row.file);
        std::vector<uint8_t> bytes(3, 1);
        ASSERT_TRUE(ReadLogoFile(dir.path() + "/logo.bmp", &bytes)) << row.what;
        EXPECT_EQ(bytes.size(), row.read) << row.what;
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), row.file.begin())) << row.what;
    }
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(ReadLogoFile(dir.path() + "/missing.bmp", &bytes));
}

TEST(LogoBitmap, DefaultLogo)
{
    const LogoPicture p = DefaultLogoPicture();
    EXPECT_EQ(p.width, 511);
    EXPECT_EQ(p.height, 511);
    ASSERT_EQ(p.rgba.size(), 511u * 511u * 4u);
    EXPECT_EQ(p.rgba[0], 25);
    EXPECT_EQ(p.rgba[1], 28);
    EXPECT_EQ(p.rgba[2], 33);
    EXPECT_EQ(p.rgba[3], 0);
    EXPECT_EQ(p.rgba[p.rgba.size() - 2], 33);
}

class TextureTest : public GlTest {
protected:
    int ViewWidth() const override { return 64; }
    int ViewHeight() const override { return 32; }
    ManualClock clock_;
};

TEST_F(TextureTest, SolidTextureByteOrder)
{
    const struct {
        uint32_t colour;
        Rgba bytes;
    } cases[] = {{0xff0000ffu, {0xff, 0, 0, 0xff}}, {0xffaaaaaau, {0xaa, 0xaa, 0xaa, 0xff}}, {0x80402010u, {0x10, 0x20, 0x40, 0x80}}};
    for (const auto& c : cases) {
        const GLuint t = ParametricManagerV2::CreateSolidTexture(c.colour);
        ASSERT_NE(t, 0u);
        const auto px = ReadTexture(t, 10, 10);
        for (int i : {0, 55, 99}) {
            EXPECT_EQ(px[4 * i], c.bytes.r) << std::hex << c.colour;
            EXPECT_EQ(px[4 * i + 1], c.bytes.g) << std::hex << c.colour;
            EXPECT_EQ(px[4 * i + 2], c.bytes.b) << std::hex << c.colour;
            EXPECT_EQ(px[4 * i + 3], c.bytes.a) << std::hex << c.colour;
        }
        glDeleteTextures(1, &t);
    }
}

TEST_F(TextureTest, LogoFromTheWorkingDirectoryOrTheDefault)
{
    ScopedTempDir dir;
    {
        testing::internal::CaptureStdout();
        auto m = ManualManager(&clock_);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Not found logo_bg.bmp"), std::string::npos);
        // Every pixel: the texture is filled strip by strip, and an edge strip is short.
        const auto px = ReadTexture(m->GetLogoTexture(), 511, 511);
        const LogoPicture expected = DefaultLogoPicture();
        ASSERT_EQ(px.size(), expected.rgba.size());
        size_t wrong = 0;
        for (size_t i = 0; i < px.size(); i += 4) {
            wrong += px[i] != expected.rgba[i] || px[i + 1] != expected.rgba[i + 1] || px[i + 2] != expected.rgba[i + 2];
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(px[0], 25);
        EXPECT_EQ(px[(510 * 511 + 510) * 4 + 2], 33);
    }
    dir.Write("logo_bg.bmp", MakeBmp32(4, 2, FixtureRows()));
    {
        auto m = ManualManager(&clock_);
        const auto px = ReadTexture(m->GetLogoTexture(), 4, 2);
        for (int row = 0; row < 2; ++row) {
            for (int x = 0; x < 4; ++x) {
                const Rgba e = ExpectedLogo(x, row);
                const uint8_t* p = &px[(row * 4 + x) * 4];
                EXPECT_EQ(p[0], e.r) << x << "," << row;
                EXPECT_EQ(p[1], e.g) << x << "," << row;
                EXPECT_EQ(p[2], e.b) << x << "," << row;
            }
        }
    }
    // A file longer than any logo needs is read as far as a logo can reach: it exists,
    // and its picture is shown.
    ASSERT_EQ(truncate((dir.path() + "/logo_bg.bmp").c_str(), static_cast<off_t>(kMaxLogoFileBytes + 1)), 0);
    {
        testing::internal::CaptureStdout();
        auto m = ManualManager(&clock_);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("Not found logo_bg.bmp"), std::string::npos) << out;
        const auto px = ReadTexture(m->GetLogoTexture(), 4, 2);
        const Rgba e = ExpectedLogo(1, 0);
        EXPECT_EQ(px[4], e.r);
        EXPECT_EQ(px[5], e.g);
        EXPECT_EQ(px[6], e.b);
    }
    auto truncated = MakeBmp32(4, 2, FixtureRows());
    truncated.resize(truncated.size() - 5);
    dir.Write("logo_bg.bmp", truncated);
    {
        auto m = ManualManager(&clock_);
        const auto px = ReadTexture(m->GetLogoTexture(), 511, 511);
        EXPECT_EQ(px[2], 33) << "a truncated file gives the default logo";
    }
}

// The manager's own logo handed back to it stays its own (deleted with the manager,
// once); a logo the engine installs stays the engine's.
TEST_F(TextureTest, LogoHandedBackStaysTheManagers)
{
    GLuint own = 0;
    {
        auto m = ManualManager(&clock_);
        own = m->GetLogoTexture();
        ASSERT_TRUE(glIsTexture(own));
        m->SetLogoTexture(own);
        EXPECT_EQ(m->GetLogoTexture(), own);
        m->DrawSelf(0);
        EXPECT_TRUE(glIsTexture(own)) << "not deleted while it is shown";
    }
    EXPECT_FALSE(glIsTexture(own)) << "the manager's logo leaked";

    const GLuint external = ParametricManagerV2::CreateSolidTexture(0xff0000ff);
    {
        auto m = ManualManager(&clock_);
        const GLuint made = m->GetLogoTexture();
        m->SetLogoTexture(external);
        m->SetLogoTexture(external);
        m->DrawSelf(0);
        EXPECT_FALSE(glIsTexture(made)) << "the replaced own logo is deleted";
    }
    EXPECT_TRUE(glIsTexture(external));
    glDeleteTextures(1, &external);
}

// The windows of one renderer show one default logo: the same texture for every one,
// with the default logo's pixels, kept while the windows come and go and deleted with
// the renderer. A logo read from a file stays each window's own.
TEST_F(TextureTest, WindowsOfOneRendererShareTheDefaultLogo)
{
    ScopedTempDir dir;
    testing::internal::CaptureStdout();
    auto renderer = std::make_unique<VertexObjectImplV2>(1.0f, nullptr);
    GLuint logo = 0;
    {
        auto first = ManualManager(&clock_, renderer.get());
        auto second = ManualManager(&clock_, renderer.get());
        logo = first->GetLogoTexture();
        ASSERT_TRUE(glIsTexture(logo));
        EXPECT_EQ(second->GetLogoTexture(), logo);
        const auto px = ReadTexture(logo, 511, 511);
        EXPECT_EQ(px[0], 25);
        EXPECT_EQ(px[(510 * 511 + 510) * 4 + 2], 33);
    }
    EXPECT_TRUE(glIsTexture(logo)) << "a window took the shared logo with it";
    {
        auto third = ManualManager(&clock_, renderer.get());
        EXPECT_EQ(third->GetLogoTexture(), logo);
    }
    dir.Write("logo_bg.bmp", MakeBmp32(4, 2, FixtureRows()));
    {
        auto fromFile = ManualManager(&clock_, renderer.get());
        EXPECT_NE(fromFile->GetLogoTexture(), logo);
    }
    testing::internal::GetCapturedStdout();
    renderer.reset();
    EXPECT_FALSE(glIsTexture(logo)) << "the shared logo leaked";
}

// The windows of one renderer draw through its de-warp surfaces, whose meshes and
// programs are the renderer's: a sphere made on them, as the wall makes its own, draws
// from the same buffers and program as the renderer's sphere; they stay while windows
// and that sphere come and go, and are deleted with the renderer.
TEST_F(TextureTest, WindowsOfOneRendererShareItsMeshesAndPrograms)
{
    testing::internal::CaptureStdout();
    auto renderer = std::make_unique<VertexObjectImplV2>(1.0f, nullptr);
    testing::internal::GetCapturedStdout();
    const VertexObject* dewarp = renderer->dewarpSurface();
    const sphere* stitched = renderer->stitcher()->sphereSurface();
    {
        testing::internal::CaptureStdout();
        auto first = ManualManager(&clock_, renderer.get());
        auto second = ManualManager(&clock_, renderer.get());
        first->SwitchMode(1, false);
        first->DrawSelf(0);
        second->DrawSelf(0);
        auto wallSphere = std::make_unique<sphere>(1.5f, 2.0f, second.get(), renderer->caches());
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(wallSphere->meshesShared());
        EXPECT_TRUE(dewarp->meshesShared());
        EXPECT_TRUE(stitched->meshesShared());
        for (int t = 0; t < kVertexTypeCount; ++t) {
            EXPECT_EQ(wallSphere->meshBuffers(t).positions, stitched->meshBuffers(t).positions) << t;
            EXPECT_EQ(wallSphere->meshBuffers(t).texCoords, stitched->meshBuffers(t).texCoords) << t;
        }
        EXPECT_EQ(wallSphere->program(), stitched->program());
        EXPECT_EQ(renderer->caches()->meshes.size(), 2) << "one set for the de-warp surface, one for the spheres";
    }
    std::vector<GLuint> buffers;
    for (const DewarpSurface* surface : {static_cast<const DewarpSurface*>(dewarp),
                                         static_cast<const DewarpSurface*>(stitched)}) {
        for (int t = 0; t < kVertexTypeCount; ++t) {
            const DewarpSurface::MeshBuffers b = surface->meshBuffers(t);
            for (GLuint name : {b.positions, b.texCoords, b.flatPositions, b.flatTexCoords}) {
                if (name) {
                    buffers.push_back(name);
                }
            }
        }
    }
    const GLuint programs[] = {dewarp->program(), dewarp->plainProgram(), stitched->program()};
    ASSERT_EQ(buffers.size(), 2u * 2 * kVertexTypeCount + 2) << "fine meshes, and the one flat type's grid";
    for (GLuint b : buffers) {
        EXPECT_TRUE(glIsBuffer(b)) << "a window or the wall's sphere took the shared meshes with it";
    }
    for (GLuint p : programs) {
        EXPECT_TRUE(glIsProgram(p)) << "a window or the wall's sphere took a shared program with it";
    }
    glUseProgram(0);
    testing::internal::CaptureStdout();
    renderer.reset();
    testing::internal::GetCapturedStdout();
    for (GLuint b : buffers) {
        EXPECT_FALSE(glIsBuffer(b)) << "the shared meshes leaked";
    }
    for (GLuint p : programs) {
        EXPECT_FALSE(glIsProgram(p)) << "a shared program leaked";
    }
}

TEST_F(TextureTest, VideoTexturesTakeTurnsForTheSameSize)
{
    auto m = ManualManager(&clock_);
    const auto red = std::vector<uint8_t>(8 * 4 * 4, 0);
    auto blue = red;
    for (size_t i = 0; i < blue.size(); i += 4) {
        blue[i + 2] = 255;
        blue[i + 3] = 255;
    }
    ASSERT_TRUE(m->UpdateTexture(8, 4, GL_RGBA, red.data(), 0));
    const GLuint first = m->GetTexture(0);
    ASSERT_NE(first, 0u);
    // Same size and format: two textures take turns, so the upload never goes into the
    // one the last frame drew from; each holds its own picture.
    ASSERT_TRUE(m->UpdateTexture(8, 4, GL_RGBA, blue.data(), 0));
    const GLuint spare = m->GetTexture(0);
    EXPECT_NE(spare, first);
    EXPECT_EQ(ReadTexture(spare, 8, 4)[2], 255) << "with the new picture";
    EXPECT_EQ(ReadTexture(first, 8, 4)[2], 0) << "the last picture untouched";
    ASSERT_TRUE(m->UpdateTexture(8, 4, GL_RGBA, red.data(), 0));
    EXPECT_EQ(m->GetTexture(0), first) << "back to the first texture, no third one";
    EXPECT_EQ(ReadTexture(first, 8, 4)[2], 0);
    ASSERT_TRUE(m->UpdateTexture(8, 4, GL_RGBA, blue.data(), 0));
    EXPECT_EQ(m->GetTexture(0), spare);
    EXPECT_EQ(ReadTexture(spare, 8, 4)[2], 255);
    EXPECT_EQ(m->GetVideoWidth(), 8);

    ASSERT_TRUE(m->UpdateTexture(4, 4, GL_RGBA, blue.data(), 0));
    const GLuint second = m->GetTexture(0);
    EXPECT_NE(second, first);
    EXPECT_NE(second, spare);
    EXPECT_FALSE(glIsTexture(first)) << "the old size's textures are deleted";
    EXPECT_FALSE(glIsTexture(spare));

    // Refused pictures change nothing.
    EXPECT_FALSE(m->UpdateTexture(0, 4, GL_RGBA, blue.data(), 0));
    EXPECT_FALSE(m->UpdateTexture(4, 4, 0x1234, blue.data(), 0));
    EXPECT_FALSE(m->UpdateTexture(4, 4, GL_RGBA, nullptr, 0));
    EXPECT_EQ(m->GetTexture(0), second);

    // Dropping the video (any thread) queues the deletes of both for the next GL call.
    ASSERT_TRUE(m->UpdateTexture(4, 4, GL_RGBA, red.data(), 0));
    const GLuint third = m->GetTexture(0);
    EXPECT_NE(third, second);
    std::thread([&] { m->SetTexture(0, 0); }).join();
    EXPECT_EQ(m->GetTexture(0), 0u);
    EXPECT_TRUE(glIsTexture(second)) << "not deleted off the GL thread";
    m->DrawSelf(0);
    EXPECT_FALSE(glIsTexture(second));
    EXPECT_FALSE(glIsTexture(third));

    // A texture the engine installs stays the engine's.
    const GLuint external = ParametricManagerV2::CreateSolidTexture(0xff00ff00);
    m->SetTexture(external, 0);
    ASSERT_TRUE(m->UpdateTexture(4, 4, GL_RGBA, blue.data(), 0));
    EXPECT_NE(m->GetTexture(0), external);
    m.reset();
    EXPECT_TRUE(glIsTexture(external));
    glDeleteTextures(1, &external);
}

class WindowDrawTest : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        dir_.reset(new ScopedTempDir);
        dir_->Write("logo_bg.bmp", MakeBmp32(4, 2, FixtureRows()));
        testing::internal::CaptureStdout();
        renderer_.reset(new VertexObjectImplV2(2.0f, nullptr));
        manager_ = ManualManager(&clock_, renderer_.get());
        manager_->SetViewportSize(64, 32);
        manager_->SetAspect(2.0f);
        manager_->SwitchMode(0, false);
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        manager_.reset();
        renderer_.reset();
        dir_.reset();
        TextureTest::TearDown();
    }
    std::vector<uint8_t> Draw()
    {
        glViewport(0, 0, 64, 32);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        testing::internal::CaptureStdout();
        manager_->DrawSelf(0);
        testing::internal::GetCapturedStdout();
        return Read();
    }
    // Picture pixel (x, row) of a 4 x 2 picture drawn over the whole 64 x 32 window: a
    // 16 x 16 block, row 0 at the top. Sampled at the middle of the block.
    void ExpectPicture(const std::vector<uint8_t>& pixels, Rgba (*expected)(int, int))
    {
        for (int row = 0; row < 2; ++row) {
            for (int x = 0; x < 4; ++x) {
                const Rgba e = expected(x, row);
                const Rgba got = Pixel(pixels, 16 * x + 8, 32 - (16 * row + 8));
                // Linear filtering half a pixel off the texel centre: 4 % of a neighbour.
                EXPECT_NEAR(got.r, e.r, 12) << x << "," << row;
                EXPECT_NEAR(got.g, e.g, 12) << x << "," << row;
                EXPECT_NEAR(got.b, e.b, 12) << x << "," << row;
            }
        }
    }

    std::unique_ptr<ScopedTempDir> dir_;
    std::unique_ptr<VertexObjectImplV2> renderer_;
    std::unique_ptr<ParametricManagerV2> manager_;
};

TEST_F(WindowDrawTest, WithoutVideoTheLogo)
{
    ExpectPicture(Draw(), ExpectedLogo);
}

Rgba Coloured(int x, int row)
{
    return Rgba{static_cast<uint8_t>(60 * x), static_cast<uint8_t>(200 * row), 90, 255};
}

TEST_F(WindowDrawTest, WithAPictureThePicture)
{
    std::vector<uint8_t> picture;
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 4; ++x) {
            const Rgba c = Coloured(x, row);
            picture.insert(picture.end(), {c.r, c.g, c.b, c.a});
        }
    }
    ASSERT_TRUE(manager_->UpdateTexture(4, 2, GL_RGBA, picture.data(), 0));
    manager_->SetLensParameters(2, 1, 1, 0, 0, 0, 0);
    ExpectPicture(Draw(), Coloured);
    // Dropping the video brings the logo back.
    manager_->SetTexture(0, 0);
    ExpectPicture(Draw(), ExpectedLogo);
}

TEST_F(WindowDrawTest, ModeWithoutARowDrawsNothing)
{
    manager_->SwitchMode(17, false);
    const auto pixels = Draw();
    const Rgba p = Pixel(pixels, 32, 16);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(p.b, 255) << "not even the logo";
}

// While the spin is on the window draws the shared ring over its picture, turned by the
// spin rotation; when it goes off the ring goes with it.
class LoadingRingTest : public GlTest {};

TEST_F(LoadingRingTest, RingWhileTheSpinIsOn)
{
    ScopedTempDir dir;  // no logo file: the default logo (25, 28, 33), never grey
    ManualClock clock;
    testing::internal::CaptureStdout();
    VertexObjectImplV2 renderer(1.0f, nullptr);
    ToursLoading ring(0.15f, 0.1f, 1.0f);
    auto manager = ManualManager(&clock, &renderer);
    testing::internal::GetCapturedStdout();
    manager->SetLoadingSurface(&ring);
    manager->SwitchMode(0, false);
    auto greyCount = [&] {
        glViewport(0, 0, 256, 256);
        glClear(GL_COLOR_BUFFER_BIT);
        testing::internal::CaptureStdout();
        manager->DrawSelf(0);
        testing::internal::GetCapturedStdout();
        const auto px = Read();
        int n = 0;
        for (size_t i = 0; i < px.size(); i += 4) {
            n += px[i] == px[i + 1] && px[i + 1] == px[i + 2];
        }
        return n;
    };
    EXPECT_EQ(greyCount(), 0);
    manager->StartLoading(0);
    manager->RunAnimationTick();
    // The ring covers about pi * (0.145^2 - 0.1^2) of a unit that is 128 / (1.73 tan 30)
    // pixels: some 370 pixels.
    EXPECT_GT(greyCount(), 200);
    EXPECT_EQ(ring.GetRotate(false, 0), vec3(0, 0, 10)) << "turned by the spin";
    manager->StopLoading(0);
    EXPECT_EQ(greyCount(), 0);
}

}  // namespace
