/*
 * Exercises ParametricSurface through two small subclasses: a flat quad that is drawn and read
 * back pixel by pixel, and a recorder that notes the seam flags while the grid is built. The tests
 * follow a surface from shader loading and grid building through texture upload, transforms and
 * drawing to destruction. Much of the checking is about who owns a GL texture name: the surface
 * deletes what it made itself and leaves a caller's names alone. Tests that make their own
 * textures therefore delete them at the end.
 */
#include "render/FlatShaders.h"
#include "render/ParametricSurface.h"

#include "support/GlTestContext.h"
#include "support/render_Pictures.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A flat quad filling the view exactly: (+-aspect, +-1) at z = 0, seen from
// 1 / tan(30 degrees) with the 60 degree projection; picture upright (t = 1 - v).
class FullViewQuad : public ParametricSurface {
public:
    // The order matters: SetBuffer builds the vertices by calling PositionAt, which reads aspect_,
    // over the range given to SetGridRange, so both must be set before it. The virtual calls reach
    // the overrides below because the base part is already constructed; a class derived from this
    // one would not have its own overrides called here.
    explicit FullViewQuad(float aspect, const char* vs = kPlainVertexShader, const char* fs = kPlainFragmentShader)
    {
        aspect_ = aspect;
        kind_ = 258;
        SetGridRange(1, 1, 1, 2, 2);
        LoadProgram(vs, fs);
        ResetProjection();
        SetBuffer();
        // 1 / tan(30 degrees) = 1.7320508, the distance at which a half height of 1 just fills a
        // 60 degree view.
        cameraDistance_ = -1.7320508f;
    }
    void SetOverlayTexture(GLuint) override {}
    vec3 PositionAt(vec2 uv) override { return vec3((2 * uv.x - 1) * aspect_, 2 * uv.y - 1, 0); }
    vec2 TexCoordAt(vec2 uv) override { return vec2(uv.x, 1 - uv.y); }
};

// Records the seam flags of each grid cell (the first corner of a cell is (u, v)).
class FlagRecorder : public ParametricSurface {
public:
    struct Cell {
        float u;
        int first, last;
    };
    void SetOverlayTexture(GLuint) override {}
    // A cell is six vertices, two triangles, and this is called once for each, so every sixth call
    // is a cell's first corner. The flags are read during the call because the base class changes
    // them from column to column. The returned position is of no use, as the recorder is never
    // drawn.
    vec3 PositionAt(vec2 uv) override
    {
        if (calls_++ % 6 == 0) {
            cells.push_back({uv.x, firstColumn_, lastColumn_});
        }
        return vec3(0, 0, 0);
    }
    vec2 TexCoordAt(vec2) override { return vec2(0, 0); }
    using ParametricSurface::SetGridRange;
    std::vector<Cell> cells;

private:
    // Never reset, so a second SetBuffer on the same recorder would add its cells after the first
    // ones.
    int calls_ = 0;
};

}  // namespace

class ParametricSurfaceTest : public GlTest {
protected:
    // Tests that read pixels give the quad the aspect 64 / 48 so that it fills this view; those
    // that pass 1.0 look only at state.
    int ViewWidth() const override { return 64; }
    int ViewHeight() const override { return 48; }
};

// The ramp picture comes back upright and 1:1 in a viewport of the picture's size.
TEST_F(ParametricSurfaceTest, RampTextureReproducedUprightOneToOne)
{
    const int w = 64, h = 48;
    FullViewQuad quad(static_cast<float>(w) / h);
    ASSERT_NE(quad.program(), 0u);
    const auto ramp = RampPicture(w, h);
    ASSERT_TRUE(quad.UpdateTexture(w, h, GL_RGBA, ramp.data(), 7));
    EXPECT_EQ(quad.tag(), 7);
    // The blue background shows up gaps: the blue of each pixel is expected to be 0, so one the
    // quad leaves uncovered would count as an error of 255.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    quad.DrawSelf(0);
    const auto pixels = Read();
    int worst = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgba got = Pixel(pixels, x, h - 1 - y);  // picture row y is window row h-1-y
            const uint8_t* want = &ramp[(static_cast<size_t>(y) * w + x) * 4];
            worst = std::max({worst, std::abs(got.r - want[0]), std::abs(got.g - want[1]), int(got.b)});
        }
    }
    // Tolerance: the projection puts texel centres on pixel centres up to float rounding.
    EXPECT_LE(worst, 2);
}

TEST_F(ParametricSurfaceTest, UpdateTextureReusesOnlyForTheSameSizeAndFormat)
{
    FullViewQuad quad(1.0f);
    const auto a = SolidPicture(8, 8, 10, 20, 30);
    ASSERT_TRUE(quad.UpdateTexture(8, 8, GL_RGBA, a.data(), 0));
    const GLuint first = quad.GetTexture(0);
    // Same size and format again: the texture is refilled and its name stays.
    ASSERT_TRUE(quad.UpdateTexture(8, 8, GL_RGBA, a.data(), 0));
    EXPECT_EQ(quad.GetTexture(0), first);

    const auto b = SolidPicture(16, 8, 10, 20, 30);
    ASSERT_TRUE(quad.UpdateTexture(16, 8, GL_RGBA, b.data(), 0));
    const GLuint second = quad.GetTexture(0);
    // glIsTexture answers for the name alone, so this needs the old texture deleted and the new
    // one to have a different name.
    EXPECT_FALSE(glIsTexture(first));

    // GL_RGB pixels are two bytes each, one uint16_t in 5-6-5. The size stays 16 by 8, so the
    // format is the only difference from the upload before.
    const std::vector<uint16_t> rgb565(16 * 8, 0xF800);
    ASSERT_TRUE(quad.UpdateTexture(16, 8, GL_RGB, rgb565.data(), 0));
    EXPECT_FALSE(glIsTexture(second)) << "a format change at the same size must make a new texture";
    EXPECT_TRUE(glIsTexture(quad.GetTexture(0)));
}

TEST_F(ParametricSurfaceTest, RgbUploadIs565)
{
    FullViewQuad quad(64.0f / 48.0f);
    // Pure red, green and blue in 5-6-5 across three bands of the picture.
    std::vector<uint16_t> picture(64 * 48);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            picture[y * 64 + x] = x < 21 ? 0xF800 : (x < 42 ? 0x07E0 : 0x001F);
        }
    }
    ASSERT_TRUE(quad.UpdateTexture(64, 48, GL_RGB, picture.data(), 0));
    quad.DrawSelf(0);
    const auto pixels = Read();
    // The bands cover columns 0-20, 21-41 and 42-63. Sampling near their middles keeps clear of
    // the edges, where filtering could mix two colours, and full 5 or 6 bit values expand to
    // exactly 255, so no tolerance is needed.
    const Rgba red = Pixel(pixels, 10, 24), green = Pixel(pixels, 31, 24), blue = Pixel(pixels, 53, 24);
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.g, 0);
    EXPECT_EQ(green.g, 255);
    EXPECT_EQ(green.r, 0);
    EXPECT_EQ(blue.b, 255);
}

TEST_F(ParametricSurfaceTest, AHandedTextureIsNeverWrittenNorDeleted)
{
    const auto logo = SolidPicture(8, 8, 0, 255, 0);
    const GLuint foreign = MakeTexture(8, 8, logo);
    {
        FullViewQuad quad(64.0f / 48.0f);
        quad.SetTexture(foreign, 0);
        const auto red = SolidPicture(8, 8, 255, 0, 0);
        // Size and format match the foreign texture, so a check on those two alone would write red
        // into it; the surface has to see that the name is not its own and make a new one.
        ASSERT_TRUE(quad.UpdateTexture(8, 8, GL_RGBA, red.data(), 0));
        EXPECT_NE(quad.GetTexture(0), foreign);
        // Handed over again so that the surface is destroyed while holding the foreign name.
        quad.SetTexture(foreign, 0);
    }
    ASSERT_TRUE(glIsTexture(foreign));
    // The foreign texture still holds its green picture.
    FullViewQuad check(64.0f / 48.0f);
    check.SetTexture(foreign, 0);
    check.DrawSelf(0);
    const Rgba c = Pixel(Read(), 32, 24);
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.r, 0);
    glDeleteTextures(1, &foreign);
}

// The live texture names among the first few thousand, which covers every name these
// tests make.
int LiveTextureNames()
{
    // Name 0 is never a texture, so the count starts at 1. glIsTexture is true only for names that
    // have been bound, so one that was generated but never bound is not counted.
    int n = 0;
    for (GLuint name = 1; name < 4096; ++name) {
        n += glIsTexture(name) ? 1 : 0;
    }
    return n;
}

// A texture of the surface's own handed back to it stays its own: it is kept, reused and
// deleted once, with the surface or when a caller's name replaces it. Each row ends with
// the surface destroyed and every name the test made deleted: no name may stay behind,
// and a witness made last, which may take a name the surface freed, must survive.
TEST_F(ParametricSurfaceTest, OwnTexturesHandedBackAreNeitherLeakedNorDeletedTwice)
{
    const auto px = SolidPicture(4, 4, 1, 2, 3);
    // A 4 by 4 picture: 16 luma bytes, and 2 by 2 chroma samples of two bytes each, 8 in all.
    const std::vector<uint8_t> y(16, 100), cbcr(8, 128);
    struct Names {
        GLuint video, y, cbcr, foreign;
    };
    struct Row {
        const char* rule;
        // A plain function pointer, which a lambda converts to only if it captures nothing, so all
        // an action needs comes in as arguments. A failed ASSERT inside an action leaves just that
        // action, not the test.
        void (*act)(FullViewQuad& quad, const Names& own, const std::vector<uint8_t>& px);
    };
    const Row rows[] = {
        {"the video texture handed back is written in place",
         [](FullViewQuad& quad, const Names& own, const std::vector<uint8_t>& pic) {
             quad.SetTexture(own.video, 0);
             ASSERT_TRUE(quad.UpdateTexture(4, 4, GL_RGBA, pic.data(), 0));
             EXPECT_EQ(quad.GetTexture(0), own.video);
         }},
        {"the video texture handed back, then a caller's name",
         [](FullViewQuad& quad, const Names& own, const std::vector<uint8_t>&) {
             quad.SetTexture(own.video, 0);
             // The caller's name pushes out the surface's own texture, which must be deleted now,
             // as the surface no longer holds its name.
             quad.SetTexture(own.foreign, 0);
             EXPECT_FALSE(glIsTexture(own.video));
         }},
        {"both planes handed back",
         [](FullViewQuad& quad, const Names& own, const std::vector<uint8_t>&) {
             quad.SetYUVTextures(own.y, own.cbcr, 0);
             EXPECT_TRUE(glIsTexture(own.y) && glIsTexture(own.cbcr));
         }},
        {"both planes handed back swapped",
         [](FullViewQuad& quad, const Names& own, const std::vector<uint8_t>&) {
             // Each plane now sits in the other's slot, so ownership has to go by the name and not
             // by the slot it was made for.
             quad.SetYUVTextures(own.cbcr, own.y, 0);
             EXPECT_TRUE(glIsTexture(own.y) && glIsTexture(own.cbcr));
         }},
        {"one plane handed back beside a caller's",
         [](FullViewQuad& quad, const Names& own, const std::vector<uint8_t>&) {
             quad.SetYUVTextures(own.y, own.foreign, 0);
             EXPECT_FALSE(glIsTexture(own.cbcr));
             EXPECT_TRUE(glIsTexture(own.y));
         }},
        {"one plane handed back in both slots",
         [](FullViewQuad& quad, const Names& own, const std::vector<uint8_t>&) {
             // One name fills both slots, and the chroma texture is in neither, so it is freed at
             // once.
             quad.SetYUVTextures(own.y, own.y, 0);
             EXPECT_FALSE(glIsTexture(own.cbcr));
         }},
    };
    const int before = LiveTextureNames();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        const GLuint foreign = MakeTexture(4, 4, px);
        // GL silently ignores the deletion of a name that is not in use, so a double deletion
        // raises no error. It shows only if the name has been given out again in between, which is
        // what the witness is for.
        GLuint witness = 0;
        {
            // The captured output is thrown away. The capture has to be closed before the next row
            // opens another.
            testing::internal::CaptureStdout();
            FullViewQuad quad(1.0f);
            ASSERT_TRUE(quad.UpdateTexture(4, 4, GL_RGBA, px.data(), 0));
            ASSERT_TRUE(quad.UpdateYUVTexture(4, 4, y.data(), cbcr.data(), 0));
            // Read after both uploads, when the surface owns three textures: the video texture and
            // the two planes.
            const Names own{quad.GetTexture(0), quad.GetPlaneTexture(0, 0), quad.GetPlaneTexture(0, 1), foreign};
            row.act(quad, own, px);
            // Must come after the action, which may free names, and before the closing brace,
            // where the destructor makes its deletions.
            witness = MakeTexture(4, 4, px);
            testing::internal::GetCapturedStdout();
        }
        EXPECT_TRUE(glIsTexture(witness)) << "a name was deleted twice";
        EXPECT_TRUE(glIsTexture(foreign)) << "the caller's texture was deleted";
        const GLuint mine[2] = {witness, foreign};
        glDeleteTextures(2, mine);
        // With the witness and the foreign texture gone, the count must be back at its start; one
        // forgotten plane would make it before + 1.
        EXPECT_EQ(LiveTextureNames(), before) << "a texture was left behind";
    }
}

TEST_F(ParametricSurfaceTest, LogoDrawnWhileThereIsNoVideoTexture)
{
    const GLuint logo = MakeTexture(4, 4, SolidPicture(4, 4, 0, 0, 255));
    FullViewQuad quad(64.0f / 48.0f);
    quad.SetLogoTexture(logo);
    quad.DrawSelf(0);
    EXPECT_EQ(Pixel(Read(), 32, 24).b, 255);
    glDeleteTextures(1, &logo);
}

TEST_F(ParametricSurfaceTest, RefusedUploadsChangeNothing)
{
    // The quad starts with no texture and not dirty, so any trace of a refused upload would show
    // in the checks below.
    FullViewQuad quad(1.0f);
    const auto px = SolidPicture(4, 4, 1, 2, 3);
    struct Row {
        const char* rule;
        int w, h, format;
        const void* pixels;
    };
    // The picture holds only 4 * 4 * 4 = 64 bytes, while 100000 by 4 would read 1,600,000, so a
    // refusal must come before the pixels are touched.
    const Row rows[] = {
        {"zero width", 0, 4, GL_RGBA, px.data()},
        {"negative height", 4, -4, GL_RGBA, px.data()},
        {"edge above the limit", 100000, 4, GL_RGBA, px.data()},
        {"unknown format", 4, 4, GL_LUMINANCE, px.data()},
        {"no pixels", 4, 4, GL_RGBA, nullptr},
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(quad.UpdateTexture(row.w, row.h, row.format, row.pixels, 0)) << row.rule;
        EXPECT_EQ(quad.GetTexture(0), 0u) << row.rule;
        EXPECT_FALSE(quad.dirty()) << row.rule;
    }
}

TEST_F(ParametricSurfaceTest, EqualTransformLeavesDirtyClear)
{
    FullViewQuad quad(1.0f);
    // Drawing clears the dirty flag, so what follows shows the effect of the setters alone.
    quad.DrawSelf(0);
    ASSERT_FALSE(quad.dirty());
    // This is the position the surface already has, so nothing needs redrawing. The bool picks one
    // of two transform sets: the change made next with false must not appear when reading with
    // true, and ResetTransform restores both.
    quad.SetPosition(vec3(0, 0, 0), false, 0);
    EXPECT_FALSE(quad.dirty());
    quad.SetPosition(vec3(0, 0, 0.5f), false, 0);
    EXPECT_TRUE(quad.dirty());
    EXPECT_TRUE(quad.GetPosition(false, 0) == vec3(0, 0, 0.5f));
    EXPECT_TRUE(quad.GetPosition(true, 0) == vec3(0, 0, 0));
    quad.SetScale(vec3(2, 1, 1), true, 0);
    EXPECT_TRUE(quad.GetScale(true, 0) == vec3(2, 1, 1));
    quad.ResetTransform();
    EXPECT_TRUE(quad.GetScale(true, 0) == vec3(1, 1, 1));
    EXPECT_TRUE(quad.GetPosition(false, 0) == vec3(0, 0, 0));
}

TEST_F(ParametricSurfaceTest, InvisibleSurfaceClearsDirtyAndDrawsNothing)
{
    FullViewQuad quad(64.0f / 48.0f);
    const auto white = SolidPicture(4, 4, 255, 255, 255);
    quad.UpdateTexture(4, 4, GL_RGBA, white.data(), 0);
    // The upload worked on a visible surface; hiding it must make NeedsRedraw false, and DrawSelf
    // must still clear the dirty flag though it draws nothing. White on a black background would
    // give any drawing away.
    quad.SetVisible(false);
    EXPECT_FALSE(quad.NeedsRedraw());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    quad.DrawSelf(0);
    EXPECT_FALSE(quad.dirty());
    EXPECT_EQ(Pixel(Read(), 32, 24).r, 0);
}

TEST_F(ParametricSurfaceTest, PlaneTextureIndexOutsideTheThreeIsZero)
{
    FullViewQuad quad(1.0f);
    // 11 and 12 are just numbers, not textures made here: the setter stores what it is given, and
    // nothing is drawn with them.
    quad.SetYUVTextures(11, 12, 0);
    EXPECT_EQ(quad.GetPlaneTexture(0, 0), 11u);
    EXPECT_EQ(quad.GetPlaneTexture(0, 1), 12u);
    EXPECT_EQ(quad.GetPlaneTexture(0, 3), 0u);
    EXPECT_EQ(quad.GetPlaneTexture(0, -1), 0u);
}

TEST_F(ParametricSurfaceTest, GridCountAndSeamFlags)
{
    FlagRecorder grid;
    // Step 3, with u from 3 up to but not including 363 and v from 183 to 273: 120 columns by 30
    // rows make 3600 cells, and six vertices each make 21600.
    grid.SetGridRange(3, 3, 183, 363, 273);
    EXPECT_EQ(grid.GridVertexCount(), 21600);
    grid.SetBuffer();
    EXPECT_EQ(grid.vertexCount(), 21600);
    ASSERT_EQ(grid.cells.size(), 3600u);
    for (const auto& cell : grid.cells) {
        EXPECT_EQ(cell.first, cell.u == 3 ? 1 : 0) << cell.u;
        // The end is exclusive, so the last column starts at 363 - 3 = 360.
        EXPECT_EQ(cell.last, cell.u == 360 ? 1 : 0) << cell.u;
    }
}

TEST_F(ParametricSurfaceTest, FractionalStepEndsWithinTheBuffer)
{
    // An integer counter never advances by 0.5: the grid must stop, not spin or overrun.
    FlagRecorder grid;
    // In an integer, 1 + 0.5 is cut back to 1, so such a counter would stay at the first column
    // for good.
    grid.SetGridRange(0.5f, 1, 1, 3, 3);
    grid.SetBuffer();
    // The exact count is left open; the grid must only hold something and not exceed the number of
    // vertices counted for its range.
    EXPECT_LE(grid.vertexCount(), grid.GridVertexCount());
    EXPECT_GT(grid.vertexCount(), 0);
}

TEST_F(ParametricSurfaceTest, ShaderFailuresPrintAndLeaveNoProgram)
{
    struct Row {
        const char* rule;
        const char* vs;
        const char* fs;
        const char* message;
    };
    const char* badVs = "attribute vec4 vPosition; void main() { gl_Position = vPositio; }";
    const char* badFs = "precision mediump float; void main() { gl_FragColor = vec4(1.0) + ; }";
    // The fragment reads a varying the vertex stage never declares: a link error.
    const char* linkFs = "precision mediump float; varying vec2 nowhere; void main() { gl_FragColor = vec4(nowhere, 0.0, 1.0); }";
    const Row rows[] = {
        {"vertex compile", badVs, kPlainFragmentShader, "error load segment shader:"},
        {"fragment compile", kPlainVertexShader, badFs, "error load fragment shader:"},
        {"link", kPlainVertexShader, linkFs, "Error linking program:\n"},
    };
    for (const Row& row : rows) {
        // The program is loaded in the quad's constructor, so the capture has to start before the
        // quad is made.
        testing::internal::CaptureStdout();
        FullViewQuad quad(1.0f, row.vs, row.fs);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(quad.program(), 0u) << row.rule;
        EXPECT_NE(out.find(row.message), std::string::npos) << row.rule << ": " << out;
        // Both compile messages begin with a small 'e' and the link message with a capital, so
        // this picks the compile rows, which must also print the compiler's heading.
        if (row.message[0] == 'e') {
            EXPECT_NE(out.find("Error compiling shader:\n"), std::string::npos) << row.rule;
        }
        quad.DrawSelf(0);  // draws nothing and raises no fault
    }
    // GL keeps an error until it is read, so one check after the loop covers every row.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// HasTexture tells whether a video texture is set, whatever the four values it is asked
// with (a logo is none); GetExtraFlag is false for any argument.
TEST_F(ParametricSurfaceTest, HasTextureFollowsTheVideoTextureAndTheExtraFlagIsFalse)
{
    FullViewQuad quad(1.0f);
    const int asks[][4] = {{0, 0, 0, 0}, {1, 2, 3, 4}, {-1, -1, -1, -1}};
    auto expectHasTexture = [&](bool expected, const char* when) {
        for (const auto& a : asks) {
            EXPECT_EQ(quad.HasTexture(a[0], a[1], a[2], a[3]), expected) << when;
        }
    };
    const auto red = SolidPicture(4, 4, 255, 0, 0);
    const GLuint given = MakeTexture(4, 4, red);
    // The same name serves first as logo and later as video texture, so the answer must depend on
    // the slot it is in, not on the texture.
    quad.SetLogoTexture(given);
    expectHasTexture(false, "with only a logo");
    ASSERT_TRUE(quad.UpdateTexture(4, 4, GL_RGBA, red.data(), 0));
    expectHasTexture(true, "after an upload");
    quad.SetTexture(0, 0);
    expectHasTexture(false, "after the texture was taken away");
    quad.SetTexture(given, 0);
    expectHasTexture(true, "with a given texture");
    for (int v : {0, 1, -1, 43}) {
        EXPECT_FALSE(quad.GetExtraFlag(v)) << v;
    }
    // Taken out of the surface before it is deleted, so the quad does not end up holding a dead
    // name.
    quad.SetTexture(0, 0);
    glDeleteTextures(1, &given);
}
