// A maximised window shows its picture pixel for pixel where its cell is the picture's
// size, and scaled edge to edge into its cell where it is not; the view beyond the grid
// is transparent, as an empty window is, so the page shows through. Read back from an
// in-process wall.
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Render.h"
#include "engine/GLES_V2_Wall.h"
#include "engine/SplitLayout.h"
#include "render/surfaces/LogoBitmap.h"
#include "render/window/ParametricManagerV2.h"
#include "support/GlTestContext.h"
#include "support/ScreenPictures.h"
#include "support/WallPictures.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// What the view beyond the grid holds: nothing, so the page behind shows.
constexpr uint8_t kTransparent[4] = {0, 0, 0, 0};

// A picture of independent random pixels: any resampling, any shift by a pixel, shows.
Picture NoisePicture(int width, int height, unsigned seed)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        seed = seed * 1103515245u + 12345u;
        p.rgba[i] = static_cast<uint8_t>(seed >> 24);
        p.rgba[i + 1] = static_cast<uint8_t>(seed >> 16);
        p.rgba[i + 2] = static_cast<uint8_t>(seed >> 8);
        p.rgba[i + 3] = 255;
    }
    return p;
}

// The w x h pixels from the top-left corner (x, y) of a frame read back bottom row first.
Picture FromFrame(const std::vector<uint8_t>& frame, int frameWidth, int frameHeight, int x, int y, int w, int h)
{
    Picture p;
    p.width = w;
    p.height = h;
    p.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int row = 0; row < h; ++row) {
        const size_t from = (static_cast<size_t>(frameHeight - 1 - (y + row)) * frameWidth + x) * 4;
        std::copy_n(&frame[from], static_cast<size_t>(w) * 4, &p.rgba[static_cast<size_t>(row) * w * 4]);
    }
    return p;
}

// One wall for all of a test's views: it is resized as the host resizes it.
class WallPixelsTest : public GlTest {
protected:
    int ViewWidth() const override { return 1920; }
    int ViewHeight() const override { return 1080; }
    void SetUp() override
    {
        GlTest::SetUp();
        if (!IsSkipped()) {
            wall_ = GLES_V2_CreateContext(ViewWidth(), ViewHeight(), 0, 0, nullptr, nullptr);
            wall_->mSelected = 0;
            wall_->mWindows[0]->SetWindowSelected(false);  // its outline lies over the cell's edge
        }
    }
    void TearDown() override
    {
        GLES_V2_DestroyContext(wall_);
        GlTest::TearDown();
    }

    std::vector<uint8_t> DrawMaximised(int viewWidth, int viewHeight, const Picture& picture)
    {
        return DrawWall(viewWidth, viewHeight, 0, {&picture});
    }

    // The wall on a view of viewWidth x viewHeight in split row `split`, window i
    // showing pictures[i] (a null one: no picture yet), drawn once.
    std::vector<uint8_t> DrawWall(int viewWidth, int viewHeight, int split, const std::vector<const Picture*>& pictures)
    {
        if (!gl_->Resize(viewWidth, viewHeight)) {
            ADD_FAILURE() << "no " << viewWidth << "x" << viewHeight << " surface";
            return {};
        }
        GLES_V2_Resize(wall_, viewWidth, viewHeight);
        wall_->mSplit = split;
        for (size_t i = 0; i < pictures.size(); ++i) {
            if (pictures[i]) {
                ShowRgbaPicture(wall_, int(i), pictures[i]->width, pictures[i]->height, pictures[i]->rgba.data());
            }
        }
        GLES_V2_Render(wall_, 0);
        return Read();
    }

    GLES_V2_Context* wall_ = nullptr;
};

// Pixels of a frame (bottom row first) outside every cell of the split row whose RGBA
// is not `colour`.
int StripPixelsNotOf(const std::vector<uint8_t>& frame, int width, int height, int split, const uint8_t colour[4])
{
    std::vector<bool> inCell(static_cast<size_t>(width) * height, false);
    CellRect cell{};
    for (int k = 0; SplitCellRect(split, k, width, height, &cell); ++k) {
        for (int y = cell.y; y < cell.y + cell.h; ++y) {
            std::fill_n(inCell.begin() + static_cast<std::ptrdiff_t>(y) * width + cell.x, cell.w, true);
        }
    }
    int differ = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba p = PixelAt(frame, width, x, y);
            differ += !inCell[static_cast<size_t>(y) * width + x] &&
                      (p.r != colour[0] || p.g != colour[1] || p.b != colour[2] || p.a != colour[3]);
        }
    }
    return differ;
}

}  // namespace

// Rule: a cell of the picture's size shows every pixel as it is (max error 1 level);
// a picture larger than its cell is scaled to fill it exactly, as a bilinear texture
// read at each pixel's centre (max error kScaledError).
TEST_F(WallPixelsTest, AMaximisedWindowShowsItsPictureExactlyOrScaledEdgeToEdge)
{
    // GL interpolates texels in fixed point (8 bits of sub-texel position in Mesa's
    // software rasterizer) and rounds once more to 8 bits: 1 level measured on this
    // noise. A picture sampled one pixel off, or stretched by one pixel over 1272, is out
    // by 100 levels and more.
    constexpr int kScaledError = 2;
    const struct {
        int viewWidth, viewHeight, pictureWidth, pictureHeight;
        int maxError;
    } rows[] = {
        {1920, 1080, 1920, 1080, 1},            // a camera maximised on a screen of its size
        {1290, 710, 1284, 708, 1},              // a picture the decoder crops, a tall cell
        {1000, 562, 996, 552, 1},               // a short cell, and a strip beyond the grid
        {1280, 720, 1920, 1080, kScaledError},  // 1920 x 1080 into a 1272 x 720 cell
        {1000, 563, 1920, 1080, kScaledError},  // into 996 x 552
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.pictureWidth << "x" << row.pictureHeight << " in a " << row.viewWidth
                                        << "x" << row.viewHeight << " view");
        const Picture picture = NoisePicture(row.pictureWidth, row.pictureHeight, 7u * row.viewWidth);
        const std::vector<uint8_t> frame = DrawMaximised(row.viewWidth, row.viewHeight, picture);
        ASSERT_FALSE(frame.empty());
        CellRect cell{};
        ASSERT_TRUE(SplitCellRect(0, 0, row.viewWidth, row.viewHeight, &cell));
        const int cellTop = row.viewHeight - cell.y - cell.h;
        const Picture shown = FromFrame(frame, row.viewWidth, row.viewHeight, cell.x, cellTop, cell.w, cell.h);
        const Picture reference = picture.width == cell.w && picture.height == cell.h
                                      ? picture
                                      : ScaleBilinear(picture, cell.w, cell.h);
        EXPECT_LE(LargestDifference(shown, reference, 0), row.maxError);
        EXPECT_EQ(StripPixelsNotOf(frame, row.viewWidth, row.viewHeight, 0, kTransparent), 0)
            << "the view beyond the grid hides the page";
    }
}

// Rule: a cell over 700 pixels tall is drawn in its cell, like any other: not over the
// last row of the cell above, nor a column into the strip beyond the grid. The page
// shows through the strip as through an empty window (its logo has alpha 0).
TEST_F(WallPixelsTest, TallCellsStayInTheirCells)
{
    // Split row 8: two cells of 12 x 6 units, one above the other; a 100 x 1420 view
    // gives units of 8 x 118, so two 96 x 708 cells, a strip 4 pixels wide on the right
    // and 4 rows tall at the bottom.
    constexpr int kWidth = 100, kHeight = 1420, kSplit = 8;
    const Picture red = FlatPicture(16, 16, 200, 30, 40);
    const std::vector<uint8_t> frame = DrawWall(kWidth, kHeight, kSplit, {&red, nullptr});
    ASSERT_FALSE(frame.empty());
    const uint8_t shown[4] = {200, 30, 40, 255};
    const uint8_t* expected[2] = {shown, kDefaultLogoColour};
    for (int k = 0; k < 2; ++k) {
        CellRect cell{};
        ASSERT_TRUE(SplitCellRect(kSplit, k, kWidth, kHeight, &cell));
        ASSERT_EQ(cell.h, 708);
        int wrong = 0;
        for (int y = cell.y; y < cell.y + cell.h; ++y) {
            for (int x = cell.x; x < cell.x + cell.w; ++x) {
                const Rgba p = PixelAt(frame, kWidth, x, y);
                wrong += p.r != expected[k][0] || p.g != expected[k][1] || p.b != expected[k][2] ||
                         p.a != expected[k][3];
            }
        }
        EXPECT_EQ(wrong, 0) << "cell " << k;
    }
    EXPECT_EQ(kDefaultLogoColour[3], 0);
    EXPECT_EQ(StripPixelsNotOf(frame, kWidth, kHeight, kSplit, kTransparent), 0);
}
