// The difference map of the motion-detection surface, read back from a 50 x 50
// viewport and compared with a CPU model of the same sampling: one sample per 0.02 block
// at the block's corner, bilinear between texel centres, BT.601 luma, threshold 0.07.
#include "render/motion/GPUMotionDetection.h"
#include "render/surfaces/FilterBase.h"
#include "render/surfaces/ProgramCache.h"
#include "render/shaders/FlatShaders.h"
#include "support/GlTestContext.h"
#include "support/MotionPictures.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kGrid = 50;

struct Picture {
    int width, height;
    std::vector<uint8_t> rgba;  // rows top first
};

double Luma(const Picture& p, int x, int y)
{
    x = x < 0 ? 0 : (x >= p.width ? p.width - 1 : x);
    y = y < 0 ? 0 : (y >= p.height ? p.height - 1 : y);
    const uint8_t* q = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
    return (0.299 * q[0] + 0.587 * q[1] + 0.114 * q[2]) / 255.0;
}

// Bilinear luma at texture coordinate (s, t), t = 0 at the first (top) row, clamped.
double SampleLuma(const Picture& p, double s, double t)
{
    const double fx = s * p.width - 0.5;
    const double fy = t * p.height - 0.5;
    const int x0 = static_cast<int>(std::floor(fx));
    const int y0 = static_cast<int>(std::floor(fy));
    const double ax = fx - x0;
    const double ay = fy - y0;
    return (1 - ax) * (1 - ay) * Luma(p, x0, y0) + ax * (1 - ay) * Luma(p, x0 + 1, y0) +
           (1 - ax) * ay * Luma(p, x0, y0 + 1) + ax * ay * Luma(p, x0 + 1, y0 + 1);
}

// Luma change of cell (x, y), y counted from the bottom as the framebuffer rows are.
double CellChange(const Picture& previous, const Picture& current, int x, int y)
{
    const double s = x * 0.02;
    const double t = (kGrid - 1 - y) * 0.02;
    return std::fabs(SampleLuma(current, s, t) - SampleLuma(previous, s, t));
}

class MotionDetectionTest : public GlTest {
protected:
    int ViewWidth() const override { return 64; }
    int ViewHeight() const override { return 64; }

    // Clears the view to blue, draws the detector into the 50 x 50 corner and returns
    // the view's pixels.
    std::vector<uint8_t> DrawMap(GPUMotionDetection& detector)
    {
        glViewport(0, 0, ViewWidth(), ViewHeight());
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glViewport(0, 0, kGrid, kGrid);
        detector.DrawSelf(0);
        return Read();
    }

    bool White(const std::vector<uint8_t>& pixels, int x, int y) const
    {
        const Rgba c = Pixel(pixels, x, y);
        return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255;
    }

    bool Black(const std::vector<uint8_t>& pixels, int x, int y) const
    {
        const Rgba c = Pixel(pixels, x, y);
        return c.r == 0 && c.g == 0 && c.b == 0 && c.a == 255;
    }

    // Every cell matches the CPU model, except those within `band` of the threshold.
    void ExpectMatchesModel(const Picture& previous, const Picture& current, double band = 0.02)
    {
        GPUMotionDetection detector(2.0f, 1.0f, 0);
        ASSERT_TRUE(detector.UpdateTexture(previous.width, previous.height, GL_RGBA, previous.rgba.data(), 0));
        ASSERT_TRUE(detector.UpdateTexture(current.width, current.height, GL_RGBA, current.rgba.data(), 0));
        ExpectMapMatchesModel(previous, current, DrawMap(detector), band);
    }
    void ExpectMapMatchesModel(const Picture& previous, const Picture& current, const std::vector<uint8_t>& pixels,
                               double band = 0.02)
    {
        int compared = 0;
        for (int y = 0; y < kGrid; ++y) {
            for (int x = 0; x < kGrid; ++x) {
                const double change = CellChange(previous, current, x, y);
                if (std::fabs(change - 0.07) < band) {
                    continue;
                }
                ++compared;
                if (change > 0.07) {
                    EXPECT_TRUE(White(pixels, x, y)) << "cell " << x << "," << y << " change " << change;
                } else {
                    EXPECT_TRUE(Black(pixels, x, y)) << "cell " << x << "," << y << " change " << change;
                }
            }
        }
        EXPECT_GT(compared, kGrid * kGrid * 9 / 10);
    }
};

Picture Blank(int w, int h)
{
    return Picture{w, h, GridBlankPicture(w, h)};
}

Picture Block(int w, int h, const GridRect& r)
{
    return Picture{w, h, GridBlockPicture(w, h, r)};
}

}  // namespace

// The rule: a block whose luma changed by more than 0.07 is white, any other black.
TEST_F(MotionDetectionTest, ChangedRectangleIsFound)
{
    const GridRect rect{15, 20, 24, 39};
    const Picture previous = Blank(100, 100);
    const Picture current = Block(100, 100, rect);
    ExpectMatchesModel(previous, current);

    // And the white cells are the rectangle, give or take the one cell that the corner
    // sample blends in from the neighbour.
    GPUMotionDetection detector(2.0f, 1.0f, 0);
    detector.UpdateTexture(100, 100, GL_RGBA, previous.rgba.data(), 0);
    detector.UpdateTexture(100, 100, GL_RGBA, current.rgba.data(), 0);
    const std::vector<uint8_t> pixels = DrawMap(detector);
    int minX = kGrid, minY = kGrid, maxX = -1, maxY = -1;
    for (int y = 0; y < kGrid; ++y) {
        for (int x = 0; x < kGrid; ++x) {
            if (White(pixels, x, y)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    EXPECT_NEAR(minX, rect.x0, 1);
    EXPECT_NEAR(maxX, rect.x1, 1);
    EXPECT_NEAR(minY, rect.y0, 1);
    EXPECT_NEAR(maxY, rect.y1, 1);
}

// Detectors made with one program cache (as a tracker's 16 are) draw through one
// program, and each draw sets what the program reads: a detector whose zoom of 0 keeps
// its projection, drawn right after one whose zoom uploaded a narrower one, still draws
// the model's map.
TEST_F(MotionDetectionTest, DetectorsSharingAProgramEachDrawTheirOwnMap)
{
    ProgramCache programs;
    GPUMotionDetection zoomed(2.0f, 1.0f, 0, &programs);
    GPUMotionDetection kept(2.0f, 1.0f, 0, &programs);
    ASSERT_NE(kept.program(), 0u);
    EXPECT_EQ(zoomed.program(), kept.program());
    EXPECT_EQ(programs.size(), 1);
    zoomed.SetScale(vec3(2, 2, 2), false, 0);
    kept.SetScale(vec3(0, 1, 1), false, 0);
    const Picture previous = Blank(100, 100);
    const Picture current = Block(100, 100, GridRect{15, 20, 24, 39});
    for (GPUMotionDetection* d : {&zoomed, &kept}) {
        ASSERT_TRUE(d->UpdateTexture(100, 100, GL_RGBA, previous.rgba.data(), 0));
        ASSERT_TRUE(d->UpdateTexture(100, 100, GL_RGBA, current.rgba.data(), 0));
    }
    DrawMap(zoomed);
    ExpectMapMatchesModel(previous, current, DrawMap(kept));
}

// Pictures of other sizes than the grid's, and two pictures of different sizes, are
// compared block by block in normalised coordinates.
TEST_F(MotionDetectionTest, SizesNeedNotMatchTheGridOrEachOther)
{
    const GridRect rect{30, 5, 41, 12};
    ExpectMatchesModel(Blank(160, 120), Block(160, 120, rect));
    ExpectMatchesModel(Block(100, 100, rect), Block(200, 150, GridRect{10, 30, 20, 44}));

    // The same scene at two sizes is no motion.
    GPUMotionDetection detector(2.0f, 1.0f, 0);
    const Picture small = Block(100, 100, rect);
    const Picture large = Block(200, 200, rect);
    detector.UpdateTexture(100, 100, GL_RGBA, small.rgba.data(), 0);
    detector.UpdateTexture(200, 200, GL_RGBA, large.rgba.data(), 0);
    const std::vector<uint8_t> pixels = DrawMap(detector);
    for (int y = 0; y < kGrid; ++y) {
        for (int x = 0; x < kGrid; ++x) {
            ASSERT_TRUE(Black(pixels, x, y)) << x << "," << y;
        }
    }
}

// Uniform pictures: the threshold and the BT.601 weights (0.299, 0.587, 0.114).
TEST_F(MotionDetectionTest, ThresholdAndLumaWeights)
{
    struct Row {
        uint8_t before[3];
        uint8_t after[3];
        bool white;
    } rows[] = {
        {{100, 100, 100}, {100, 100, 100}, false},  // identical
        {{100, 100, 100}, {117, 117, 117}, false},  // 17/255 = 0.0667
        {{100, 100, 100}, {118, 118, 118}, true},   // 18/255 = 0.0706
        {{200, 200, 200}, {182, 182, 182}, true},   // darker counts as well
        {{0, 0, 0}, {255, 255, 255}, true},
        {{50, 50, 50}, {50, 50, 110}, false},       // blue: 0.114 * 60 / 255 = 0.027
        {{50, 50, 50}, {50, 90, 50}, true},         // green: 0.587 * 40 / 255 = 0.092
        {{50, 50, 50}, {100, 50, 50}, false},       // red: 0.299 * 50 / 255 = 0.059
        {{50, 50, 50}, {120, 50, 50}, true},        // red: 0.299 * 70 / 255 = 0.082
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> before(20 * 20 * 4), after(20 * 20 * 4);
        for (size_t i = 0; i < before.size(); i += 4) {
            for (int c = 0; c < 3; ++c) {
                before[i + c] = row.before[c];
                after[i + c] = row.after[c];
            }
            before[i + 3] = after[i + 3] = 255;
        }
        GPUMotionDetection detector(2.0f, 1.0f, 0);
        detector.UpdateTexture(20, 20, GL_RGBA, before.data(), 0);
        detector.UpdateTexture(20, 20, GL_RGBA, after.data(), 0);
        const std::vector<uint8_t> pixels = DrawMap(detector);
        int white = 0, black = 0;
        for (int y = 0; y < kGrid; ++y) {
            for (int x = 0; x < kGrid; ++x) {
                white += White(pixels, x, y) ? 1 : 0;
                black += Black(pixels, x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(row.white ? white : black, kGrid * kGrid)
            << int(row.before[0]) << "," << int(row.before[1]) << "," << int(row.before[2]) << " -> "
            << int(row.after[0]) << "," << int(row.after[1]) << "," << int(row.after[2]);
    }
}

// The first picture has nothing to compare with: the draw leaves the framebuffer alone.
// Every later picture keeps only the one before it: it goes into the texture of the one
// before that when their sizes match, else that texture is deleted.
TEST_F(MotionDetectionTest, FirstPictureDrawsNothingAndOnlyTwoPicturesLive)
{
    GPUMotionDetection detector(2.0f, 1.0f, 0);
    EXPECT_EQ(detector.GetMode(), 11);
    const Picture a = Blank(50, 50);
    ASSERT_TRUE(detector.UpdateTexture(50, 50, GL_RGBA, a.rgba.data(), 0));
    EXPECT_NE(detector.currentTexture(), 0u);
    EXPECT_EQ(detector.previousTexture(), 0u);
    const std::vector<uint8_t> pixels = DrawMap(detector);
    const Rgba c = Pixel(pixels, 25, 25);
    EXPECT_EQ(c.b, 255);
    EXPECT_EQ(c.r, 0);

    const GLuint first = detector.currentTexture();
    detector.UpdateTexture(50, 50, GL_RGBA, a.rgba.data(), 0);
    EXPECT_EQ(detector.previousTexture(), first);
    const GLuint second = detector.currentTexture();
    EXPECT_NE(second, first);
    detector.UpdateTexture(50, 50, GL_RGBA, a.rgba.data(), 0);
    EXPECT_EQ(detector.previousTexture(), second);
    EXPECT_EQ(detector.currentTexture(), first) << "the same size: the oldest texture takes it";
    const Picture larger = Blank(60, 60);
    detector.UpdateTexture(60, 60, GL_RGBA, larger.rgba.data(), 0);
    EXPECT_EQ(detector.previousTexture(), first);
    EXPECT_NE(detector.currentTexture(), second);
    EXPECT_FALSE(glIsTexture(second)) << "another size: the oldest texture goes";
}

// A picture that cannot be one changes nothing.
TEST_F(MotionDetectionTest, RefusedPicturesChangeNothing)
{
    GPUMotionDetection detector(2.0f, 1.0f, 0);
    const Picture a = Blank(50, 50);
    detector.UpdateTexture(50, 50, GL_RGBA, a.rgba.data(), 0);
    const GLuint current = detector.currentTexture();
    struct Row {
        int width, height, format;
        bool pixels;
    } rows[] = {{0, 50, GL_RGBA, true},   {50, -1, GL_RGBA, true},       {9000, 10, GL_RGBA, true},
                {50, 50, GL_RGBA, false}, {50, 50, GL_LUMINANCE, true}};
    for (const Row& row : rows) {
        EXPECT_FALSE(detector.UpdateTexture(row.width, row.height, row.format, row.pixels ? a.rgba.data() : nullptr, 0));
        EXPECT_EQ(detector.currentTexture(), current);
        EXPECT_EQ(detector.previousTexture(), 0u);
    }
}

// The filter's light position: x less five times the integer quotient of x by 5.
TEST(FilterBaseTest, LightPositionFoldsTowardZero)
{
    const struct {
        float x, expected;
    } rows[] = {{7.3f, 2.3f}, {-7.3f, -2.3f}, {4.9f, 4.9f}, {5.0f, 0.0f}, {0.0f, 0.0f}, {-12.5f, -2.5f}, {3e9f, 0.0f}};
    for (const auto& row : rows) {
        EXPECT_NEAR(FilterBase::LightPosition(row.x), row.expected, 1e-4f) << row.x;
    }
}

// A filter whose program does not build draws nothing and does not fail.
TEST_F(MotionDetectionTest, FilterWithBrokenProgramDrawsNothing)
{
    FilterBase broken(kPlainVertexShader, "this is not a shader", 1.0f, 3);
    EXPECT_EQ(broken.program(), 0u);
    broken.DrawSelf(0);
    FilterBase plain(kPlainVertexShader, kPlainFragmentShader, 1.0f, 3);
    EXPECT_NE(plain.program(), 0u);
    EXPECT_EQ(plain.vertexCount(), 6);
}
