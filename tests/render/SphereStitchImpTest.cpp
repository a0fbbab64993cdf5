// Bad lens calibration from a device reaches no shader uniform of the two-lens path.
#include "render/surfaces/SphereStitch.h"
#include "render/surfaces/SphereStitch2.h"
#include "render/surfaces/SphereStitchImp.h"
#include "render/surfaces/sphere.h"

#include "support/GlTestContext.h"
#include "support/render_FakeOwner.h"
#include "support/render_TwoLensPicture.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Feeds unusable lens, aspect and table values to a two-lens stitcher, then reads the float
// uniforms back out of its three shader programs to see that each is finite. One helper walks the
// active uniforms of a program; the fixture's helper draws first, through the stitch pass and the
// sub-modes, and then hands it each program. The first test sets good values, tries to overwrite
// them and expects the good ones to stay; the second starts from an owner without a picture size.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Every float component of every active uniform of a program; names of the values that
// are not finite are collected.
std::vector<std::string> NonFiniteUniforms(GLuint program)
{
    std::vector<std::string> bad;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[128];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof(name), nullptr, &size, &type, name);
        // Integer and sampler uniforms are passed over. Float scalars, vectors and 4x4 matrices
        // are the types read here, so another float type used in a shader goes unchecked until it
        // is listed.
        if (type != GL_FLOAT && type != GL_FLOAT_VEC2 && type != GL_FLOAT_VEC3 && type != GL_FLOAT_VEC4 &&
            type != GL_FLOAT_MAT4) {
            continue;
        }
        std::string base(name);
        // GL reports an array once, as name[0] with its element count. Cutting the suffix lets the
        // loop below build name[0], name[1] and so on; a size of 1 keeps the reported name.
        if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0) {
            base.resize(base.size() - 3);
        }
        for (GLint e = 0; e < size; ++e) {
            const std::string element = size > 1 ? base + "[" + std::to_string(e) + "]" : std::string(name);
            const GLint loc = glGetUniformLocation(program, element.c_str());
            // Sixteen floats hold the largest type let through, a 4x4 matrix. Smaller types leave
            // the tail at zero, which counts as finite.
            GLfloat v[16] = {};
            glGetUniformfv(program, loc, v);
            for (float f : v) {
                if (!std::isfinite(f)) {
                    bad.push_back(element);
                    break;
                }
            }
        }
    }
    return bad;
}

class SphereStitchImpTest : public GlTest {
protected:
    int ViewWidth() const override { return 128; }
    int ViewHeight() const override { return 128; }

    // The stitch pass and every way of drawing, then the uniforms of all three programs.
    void DrawAllAndExpectFiniteUniforms(SphereStitchImp& imp, const char* what)
    {
        glViewport(0, 0, 128, 128);
        imp.RenderStitchPass();
        imp.SetSubMode(0, 0);
        imp.DrawSelf(0);
        imp.DrawSelf(1);
        imp.SetSubMode(2, 1);
        imp.DrawSelf(0);
        for (GLuint program : {imp.stitch()->program(), imp.hemispheres()->program(), imp.sphereSurface()->program()}) {
            ASSERT_NE(program, 0u);
            const auto bad = NonFiniteUniforms(program);
            EXPECT_TRUE(bad.empty()) << what << ": " << (bad.empty() ? "" : bad.front());
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << what;
    }
};

TEST_F(SphereStitchImpTest, BadLensParametersChangeNothing)
{
    const int W = 512, H = 256;
    const auto picture = TwoLensPicture(W, H);
    FakeOwner owner;
    owner.videoWidth = W;
    owner.videoHeight = H;
    SphereStitchImp imp(1.0f, &owner);
    imp.UpdateTexture(W, H, GL_RGBA, picture.data(), 0);
    const float table[] = {0, 0, 45, 50, 90, 100};
    imp.SetDistortionTable(table, 3, 100);
    imp.SetLensParameters(-1, 0, 0.9f, 0, 0, 0, 0);
    imp.SetLensParameters(1, 0, 0.9f, 0, 0, 0, 1);

    // Each row has one unusable value. The usable ones differ from the good calibration (centre
    // 0.5 and radius 0.5 against -1 or 1 and 0.9), so storing even part of a row would show below.
    struct Row {
        float cx, cy, r, rx, ry, rz;
    } rows[] = {{0.5f, 0, 0, 0, 0, 0},      {0.5f, 0, -2, 0, 0, 0},  {kNaN, 0, 0.5f, 0, 0, 0},
                {0.5f, 0, kNaN, 0, 0, 0},   {0.5f, 0, kInf, 0, 0, 0}, {0.5f, 0, 0.5f, kNaN, 0, 0},
                {0.5f, 0, 0.5f, 0, -kInf, 0}, {0.5f, kInf, 0.5f, 0, 0, 0}};
    for (const Row& r : rows) {
        for (int lens : {0, 1}) {
            imp.SetLensParameters(r.cx, r.cy, r.r, r.rx, r.ry, r.rz, lens);
        }
    }
    // These values are usable; it is the lens index 2 that is out of range.
    imp.SetLensParameters(0.5f, 0.5f, 0.5f, 0, 0, 0, 2);
    imp.SetTextureAspect(0.0f);
    imp.SetTextureAspect(kNaN);
    imp.SetAspect(0.0f);
    imp.SetAspect(kInf);
    // One thing is wrong per call: a NaN in the points, no points, a half height of 0, no array.
    const float nanTable[] = {0, 0, 90, kNaN};
    imp.SetDistortionTable(nanTable, 2, 100);
    imp.SetDistortionTable(table, 0, 100);
    imp.SetDistortionTable(table, 3, 0);
    imp.SetDistortionTable(nullptr, 3, 100);

    for (int lens : {0, 1}) {
        EXPECT_FLOAT_EQ(imp.hemispheres()->lensRadius(lens), 0.9f) << lens;
        EXPECT_FLOAT_EQ(imp.stitch()->lens(lens).radius, 0.9f) << lens;
        EXPECT_FLOAT_EQ(imp.stitch()->lens(lens).centreX, lens == 0 ? -1.0f : 1.0f) << lens;
    }
    EXPECT_FLOAT_EQ(imp.hemispheres()->textureAspect(), 2.0f);
    EXPECT_FLOAT_EQ(imp.hemispheres()->aspect(), 1.0f);
    EXPECT_FLOAT_EQ(imp.stitch()->halfHeight(), 100.0f);
    // The blend width is minus the cosine of the table's last angle, so a table ending at 90
    // degrees gives 0.
    EXPECT_NEAR(imp.hemispheres()->blending(), -std::cos(90 * 3.14159265 / 180), 1e-6);
    DrawAllAndExpectFiniteUniforms(imp, "after refused values");
}

// Before the first picture the owner knows no size: no framebuffer is made, the zero
// picture size never divides, and a later call with a size makes it.
TEST_F(SphereStitchImpTest, NoPictureSizeYet)
{
    FakeOwner owner;
    SphereStitchImp imp(1.0f, &owner);
    imp.SetLensParameters(-1, 0, 0.9f, 0, 0, 0, 0);
    imp.SetLensParameters(1, 0, 0.9f, 0, 0, 0, 1);
    EXPECT_FALSE(imp.stitch()->HasFrameBuffer());
    DrawAllAndExpectFiniteUniforms(imp, "without a size");
    // Width 0 in the lens records reaches the program only as a guarded value.
    imp.stitch()->CreateFrameBuffer(64, 32);
    // Needs the framebuffer made just above, since without one the pass draws nothing. The two
    // zeros before the lens index are the picture's width and height.
    imp.stitch()->SetLens(-1, 0, 0.9f, 1.7f, 0, 0, 0, 0, 0, 0);
    DrawAllAndExpectFiniteUniforms(imp, "zero lens size");

    owner.videoWidth = 256;
    owner.videoHeight = 128;
    // The size has to be in the owner before the lens values arrive: one call for one lens then
    // makes the framebuffer, with the owner's height.
    SphereStitchImp later(1.0f, &owner);
    later.SetLensParameters(-1, 0, 0.9f, 0, 0, 0, 0);
    EXPECT_TRUE(later.stitch()->HasFrameBuffer());
    EXPECT_EQ(later.stitch()->frameBufferHeight(), 128);
}

}  // namespace
