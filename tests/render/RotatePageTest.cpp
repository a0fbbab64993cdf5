#include "render/window/RotatePage.h"
#include "render/surfaces/WaterDrop.h"

#include "support/GlTestContext.h"
#include "support/render_Pictures.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 128;
const uint8_t kRed[4] = {255, 0, 0, 255};
const uint8_t kBlue[4] = {0, 0, 255, 255};

enum Expect : uint8_t { kNone = 0, kLeftColour = 1, kRightColour = 2, kMixed = 3 };

// CPU model of the page turn: forward-maps a dense grid of the page quad through the
// turn, the camera (-2.74, 60 degrees) and the texture rule, and notes for each pixel
// which half of the picture lands there.
std::vector<uint8_t> ModelPageTurn(float yAngle, int direction)
{
    std::vector<uint8_t> map(kSize * kSize, kNone);
    const double pi = M_PI;
    const double xa = (direction == 1 ? 180.0 : 0.0) * pi / 180;
    const double ya = (direction == 1 ? 180.0 - yAngle : yAngle) * pi / 180;
    const double f = 1 / std::tan(pi / 6);
    const int steps = 600;
    for (int i = 0; i <= steps; ++i) {
        for (int j = 0; j <= steps; ++j) {
            const double u = double(i) / steps, v = double(j) / steps;
            const double x = 2 * u - 1, y = 2 * v - 1, z = 1;
            const double tx = x * std::cos(ya), ty = y * std::cos(xa), tz = z + x * std::sin(ya) + y * std::sin(xa);
            const double ez = tz - 2.74;
            const double px = (f * tx / -ez + 1) / 2 * kSize, py = (f * ty / -ez + 1) / 2 * kSize;
            double s = u;
            if ((yAngle >= 90 && direction == 0) || (yAngle < 90 && direction == 1)) {
                s = 1 - s;
            }
            const int cx = static_cast<int>(std::floor(px)), cy = static_cast<int>(std::floor(py));
            if (cx < 0 || cy < 0 || cx >= kSize || cy >= kSize) {
                continue;
            }
            uint8_t& m = map[cy * kSize + cx];
            m |= s < 0.5 ? kLeftColour : kRightColour;
        }
    }
    return map;
}

int DrawnHeightOfColumn(const std::vector<uint8_t>& pixels, int x)
{
    int n = 0;
    for (int y = 0; y < kSize; ++y) {
        const size_t i = (static_cast<size_t>(y) * kSize + x) * 4;
        n += pixels[i] > 128 || pixels[i + 2] > 128;
    }
    return n;
}

}  // namespace

class RotatePageTest : public GlTest {
protected:
    int ViewWidth() const override { return kSize; }
    int ViewHeight() const override { return kSize; }

    std::vector<uint8_t> DrawTurn(float yAngle, int direction)
    {
        RotatePage page(2.0f, 1.0f);
        // Texels narrower than a pixel keep the blend at the colour edge within the
        // one-pixel margin the comparison leaves.
        const auto picture = TwoColourPicture(256, 4, kRed, kBlue);
        page.UpdateTexture(256, 4, GL_RGBA, picture.data(), 0);
        page.SetAngle(0, yAngle);
        page.SetDirection(direction);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        testing::internal::CaptureStdout();
        page.DrawSelf(3);
        log_ = testing::internal::GetCapturedStdout();
        return Read();
    }

    // Every pixel whose 3x3 neighbourhood the model maps to one half only must show that
    // half's colour; where the model puts nothing the background stays black.
    void ExpectMatchesModel(const std::vector<uint8_t>& pixels, float yAngle, int direction)
    {
        const auto model = ModelPageTurn(yAngle, direction);
        int compared = 0, wrong = 0;
        for (int y = 1; y < kSize - 1; ++y) {
            for (int x = 1; x < kSize - 1; ++x) {
                const uint8_t m = model[y * kSize + x];
                bool uniform = true;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        uniform = uniform && model[(y + dy) * kSize + x + dx] == m;
                    }
                }
                if (!uniform || m == kMixed) {
                    continue;
                }
                const Rgba p = Pixel(pixels, x, y);
                const bool ok = m == kNone         ? (p.r < 10 && p.b < 10)
                                : m == kLeftColour ? (p.r > 245 && p.b < 10)
                                                   : (p.b > 245 && p.r < 10);
                wrong += !ok;
                ++compared;
            }
        }
        EXPECT_GT(compared, kSize * kSize / 2);
        EXPECT_EQ(wrong, 0) << "angle " << yAngle << " direction " << direction;
    }

    std::string log_;
};

TEST_F(RotatePageTest, TurnMatchesTheModelAtEachAngleAndDirection)
{
    struct Row {
        float angle;
        int direction;
    };
    const Row rows[] = {{0, 0}, {45, 0}, {135, 0}, {45, 1}, {135, 1}, {0, 1}};
    for (const Row& row : rows) {
        ExpectMatchesModel(DrawTurn(row.angle, row.direction), row.angle, row.direction);
    }
}

// Both sides of the page show the picture unmirrored on screen (red on the left): the
// back mirrors s to undo the mirror of the geometry. The nearer edge of the turning
// page is the taller one, and direction 1 turns the other way.
TEST_F(RotatePageTest, HalvesKeptAndDirectionFlipsTheTurn)
{
    struct Row {
        float angle;
        int direction;
        bool rightEdgeNearer;
    };
    const Row rows[] = {{45, 0, true}, {135, 0, false}, {45, 1, false}, {135, 1, true}};
    for (const Row& row : rows) {
        const auto pixels = DrawTurn(row.angle, row.direction);
        int left = -1, right = -1;
        for (int x = 0; x < kSize; ++x) {
            if (DrawnHeightOfColumn(pixels, x) > 0) {
                right = x;
                left = left < 0 ? x : left;
            }
        }
        ASSERT_GE(left, 0);
        const Rgba l = Pixel(pixels, left + 3, kSize / 2), r = Pixel(pixels, right - 3, kSize / 2);
        EXPECT_GT(l.r, 200) << row.angle << "/" << row.direction;
        EXPECT_GT(r.b, 200) << row.angle << "/" << row.direction;
        const int leftHeight = DrawnHeightOfColumn(pixels, left + 2);
        const int rightHeight = DrawnHeightOfColumn(pixels, right - 2);
        EXPECT_EQ(rightHeight > leftHeight, row.rightEdgeNearer) << row.angle << "/" << row.direction;
    }
}

TEST_F(RotatePageTest, InvisiblePageDrawsNothingButLogs)
{
    RotatePage page(2.0f, 1.0f);
    const auto white = SolidPicture(4, 4, 255, 255, 255);
    page.UpdateTexture(4, 4, GL_RGBA, white.data(), 0);
    page.SetVisible(false);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    testing::internal::CaptureStdout();
    page.DrawSelf(7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " #########################RotatePage::DrawSelf scnindex=7\n");
    EXPECT_EQ(Pixel(Read(), 64, 64).r, 0);
    // Only the first transform set is accepted.
    page.SetPosition(vec3(1, 1, 1), true, 0);
    page.SetScale(vec3(2, 2, 2), true, 0);
    EXPECT_TRUE(page.GetPosition(true, 0) == vec3(0, 0, 0));
    EXPECT_TRUE(page.GetScale(true, 0) == vec3(1, 1, 1));
}

TEST_F(RotatePageTest, WaterDropIsBuiltWithItsProgram)
{
    WaterDrop drop(2.0f, 1.0f);
    EXPECT_NE(drop.program(), 0u);
    EXPECT_EQ(drop.GetMode(), 258);
    EXPECT_FLOAT_EQ(drop.CameraDistance(), -2.74f);
}
