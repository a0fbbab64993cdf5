/*
 * Checks the outline overlays through their vertex data, counters and rebuild flags, and through
 * pixels read back where the drawn result matters. Objects are expected to have their lines ready
 * after construction; later setters only request a rebuild, which the next draw performs. That is
 * why several tests draw before looking at the data again.
 */
#include "render/surfaces/CircleFrame.h"
#include "render/window/ExpandFrameDraw.h"
#include "render/surfaces/SelectedBox.h"
#include "render/window/SixFrameDraw.h"

#include "support/GlTestContext.h"

#include <cmath>
#include <string>

class FrameOverlayTest : public GlTest {
protected:
    // The pixel positions in the tests, such as centre 64 and last column 127, assume this size.
    int ViewWidth() const override { return 128; }
    int ViewHeight() const override { return 128; }
    void SetUp() override
    {
        // GL calls need a current context, so the base set-up has to run before the clear.
        GlTest::SetUp();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

TEST_F(FrameOverlayTest, ExpandRangeNormalisesTheAzimuths)
{
    struct Row {
        float start, end;
        float wantStart, wantEnd;
    };
    // Worked rows: -30 + 360 = 330, and 725.9 is cut to 725, which leaves 5 after two turns.
    const Row rows[] = {
        {350, 10, 350, 360},    // across 0: ends at 360
        {-30, -10, 330, 350},   // both negative: moved up a turn
        {-10, -30, 0, 330},     // reversed negatives
        {-20, 30, 0, 30},       // negative start: from 0
        {725.9f, 30, 5, 30},    // whole degrees, remainder 360
        {10, 50, 10, 50},       // plain range unchanged
        {NAN, 20, 0, 20},       // a non-finite angle counts as 0
    };
    ExpandFrameDraw frame(1.5f, 0, 60, 0, 60, 1.0f);
    for (const Row& row : rows) {
        // The first two arguments are the same for every row, so 60 and 30 must come back each
        // time; nothing may build up from one call to the next.
        frame.SetRange(10, 40, row.start, row.end);
        EXPECT_FLOAT_EQ(frame.startAngle(), row.wantStart) << row.start << ".." << row.end;
        EXPECT_FLOAT_EQ(frame.endAngle(), row.wantEnd) << row.start << ".." << row.end;
        EXPECT_FLOAT_EQ(frame.innerValue(), 60);
        EXPECT_FLOAT_EQ(frame.outerValue(), 30);
        EXPECT_TRUE(frame.rebuildPending());
    }
    EXPECT_EQ(frame.GetType(), 0);
}

TEST_F(FrameOverlayTest, ExpandBuildsTheRectangleFromTheConstructorValues)
{
    // Constructor values are taken as they are: a = inner, b = outer.
    ExpandFrameDraw frame(1.5f, 0, 70, 90, 270, 2.0f);
    // Four edges with two end points of three floats each. The assertion ends the test here on a
    // wrong count, before the indexed reads below.
    ASSERT_EQ(frame.floatCount(), 24);
    const auto& v = frame.vertices();
    EXPECT_FLOAT_EQ(v[0], (90 - 180) / 180.0f * 2);  // (start, inner)
    EXPECT_FLOAT_EQ(v[1], -1.0f);
    EXPECT_FLOAT_EQ(v[2], 1.0f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);  // (end, inner)
    // Index 10 is the y of the fourth vertex (3 * 3 + 1). The outer value 90 is expected at the
    // top and the inner 70 at the bottom, y = -1.
    EXPECT_FLOAT_EQ(v[10], 1.0f);  // (end, outer) y
    // The whole output of the draw is compared, so any additional print would fail the test too.
    testing::internal::CaptureStdout();
    frame.Draw(-1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "void ExpandFrameDraw::DrawBorder xxxxxxxxxxxxxxxxxx\n");
}

TEST_F(FrameOverlayTest, SixFrameVertexCounts)
{
    struct Row {
        const char* rule;
        float start, end;
        int vertices;
    };
    // Steps are 3 degrees. Two arcs take two vertices per step and the two sides take four more,
    // so 40..71.5 gives 31.5 / 3, cut to 10 steps, and 4 * 10 + 4 = 44.
    const Row rows[] = {
        {"span below 3: only the two sides", 40, 42, 4},
        {"10 steps", 40, 70, 44},
        {"partial step truncated", 40, 71.5f, 44},
        {"reversed span clamps to 0", 70, 40, 4},
        {"non-finite span", 0, NAN, 4},
        {"more than a turn stops at a turn", 0, 10000, 4 * 120 + 4},
    };
    SixFrameDraw frame(1.7f, 0, 30, 40, 100, 1.0f);
    // Read before any draw: the constructor's span of 60 degrees must already be built as 20
    // steps.
    EXPECT_EQ(frame.vertexCount(), 4 * 20 + 4);
    for (const Row& row : rows) {
        frame.SetRange(0, 30, row.start, row.end);
        // Drawing first lets a rebuild requested by SetRange take place before the count is read.
        frame.Draw(-1);
        EXPECT_EQ(frame.vertexCount(), row.vertices) << row.rule;
    }
    EXPECT_EQ(frame.GetType(), 1);
}

TEST_F(FrameOverlayTest, SixFrameSidesCrossBeyondTheZenith)
{
    const float r = 2.0f;
    SixFrameDraw frame(r, 30, 120, 0, 30, 1.0f);
    const auto& v = frame.vertices();
    const int n = 10;
    // The sides follow both arcs: 2 arcs * 10 steps * 2 vertices * 3 floats = 120 floats to skip.
    const size_t sides = static_cast<size_t>(12 * n);
    // Second elevation above 90: P(A, e1) joins P(A + 3n, e2).
    EXPECT_NEAR(v[sides + 0], r * std::cos(30 * M_PI / 180), 1e-5);
    const double az = 30 * M_PI / 180, el = 120 * M_PI / 180;
    // cos(120) is negative, so this end lies on the opposite side of the axis: x = 2 * 0.866 *
    // -0.5 = -0.866.
    EXPECT_NEAR(v[sides + 3], r * std::cos(az) * std::cos(el), 1e-5);
    EXPECT_NEAR(v[sides + 4], r * std::sin(az) * std::cos(el), 1e-5);
    EXPECT_NEAR(v[sides + 5], -r * std::sin(el), 1e-5);
}

TEST_F(FrameOverlayTest, CircleRebuiltOnceWithTheLastRadius)
{
    CircleFrame circle(1.0f);
    // Construction counts as the first build.
    EXPECT_EQ(circle.buildCount(), 1);
    EXPECT_EQ(circle.floatCount(), 720);
    circle.DrawSelf(0);
    circle.DrawSelf(0);
    EXPECT_EQ(circle.buildCount(), 1) << "no rebuild without a request";
    circle.SetRadius(0.3f);
    // Two requests before one draw must cost a single rebuild, and the later radius wins.
    circle.SetRadius(0.5f);
    circle.DrawSelf(0);
    EXPECT_EQ(circle.buildCount(), 2);
    EXPECT_FLOAT_EQ(circle.vertices()[0], 0.5f);
    EXPECT_FLOAT_EQ(circle.radius(), 0.5f);

    // Radius 0.5 at z = 0 seen from 1.75: a red ring of radius 0.5 * cot(30) / 1.75 of
    // the half view, empty inside.
    const auto pixels = Read();
    // About 31.7 pixels from the centre, which is column 95; the loop accepts a neighbour on
    // either side to allow for line rasterisation.
    const double ring = 0.5 / std::tan(M_PI / 6) / 1.75 * 64;
    bool found = false;
    for (int dx = -1; dx <= 1; ++dx) {
        found = found || Pixel(pixels, static_cast<int>(64 + ring) + dx, 64).r > 200;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(Pixel(pixels, 64, 64).r, 0);
}

TEST_F(FrameOverlayTest, SelectedBoxLiesOnTheViewEdges)
{
    SelectedBox box(1.0f);
    box.DrawSelf(0);
    const auto pixels = Read();
    // (+-1, +-1) at z = 1 from 2.74 lands at 0.9954 of the half view: the outermost pixels.
    auto selection = [](const Rgba& p) { return p.r == 240 && p.g == 80 && p.b == 80; };
    // Looks at the edge pixel and the next one inward, since 0.9954 * 64 = 63.7 leaves the line
    // close to a pixel border.
    auto nearEdge = [&](int x0, int y0, int dx, int dy) {
        for (int k = 0; k < 2; ++k) {
            if (selection(Pixel(pixels, x0 + k * dx, y0 + k * dy))) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(nearEdge(0, 64, 1, 0));
    EXPECT_TRUE(nearEdge(127, 64, -1, 0));
    EXPECT_TRUE(nearEdge(64, 0, 0, 1));
    EXPECT_TRUE(nearEdge(64, 127, 0, -1));
    // The centre must keep the background, which shows that the box is an outline and not filled.
    EXPECT_FALSE(selection(Pixel(pixels, 64, 64)));
}

// The frame option of the circle and hemisphere outlines does nothing: no rebuild, the
// same lines, the same pixels.
TEST_F(FrameOverlayTest, FrameOptionChangesNothing)
{
    CircleFrame circle(1.0f);
    circle.SetRadius(0.5f);
    SixFrameDraw six(1.7f, 0, 30, 40, 100, 1.0f);
    // Clearing before each draw leaves one outline per image, so images can be compared whole.
    auto draw = [this](LineOverlay& outline) {
        glClear(GL_COLOR_BUFFER_BIT);
        outline.DrawSelf(0);
        return Read();
    };
    // This first draw also carries out the rebuild requested by SetRadius; without it the pending
    // checks in the loop would fail.
    const auto circlePixels = draw(circle);
    const auto sixPixels = draw(six);
    // Copies, not references: a reference would follow later changes and compare the data with
    // itself.
    const std::vector<float> circleLines = circle.vertices(), sixLines = six.vertices();
    for (int option : {0, 1, -1, 7}) {
        circle.SetFrameOption(option);
        six.SetFrameOption(option);
        // The flags are checked before drawing, because a draw would clear a pending rebuild and
        // hide it.
        EXPECT_FALSE(circle.rebuildPending()) << option;
        EXPECT_FALSE(six.rebuildPending()) << option;
        EXPECT_FLOAT_EQ(circle.radius(), 0.5f);
        EXPECT_EQ(draw(circle), circlePixels) << option;
        EXPECT_EQ(draw(six), sixPixels) << option;
        EXPECT_EQ(circle.vertices(), circleLines);
        EXPECT_EQ(six.vertices(), sixLines);
    }
    EXPECT_EQ(circle.buildCount(), 2) << "built, and rebuilt once for the radius";
}
