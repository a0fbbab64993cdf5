/*
 * Clears a 64 by 32 view to red, then its 10 by 5 corner at the origin to blue through a scissor
 * box, and checks the pixels read back.
 */
#include "support/GlTestContext.h"

// The shared GL fixture itself: a clear colour reads back exactly.
class GlFixtureTest : public GlTest {
protected:
    int ViewWidth() const override { return 64; }
    int ViewHeight() const override { return 32; }
};

TEST_F(GlFixtureTest, ClearColourReadsBack)
{
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 10, 5);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    const auto pixels = Read();
    EXPECT_EQ(Pixel(pixels, 0, 0).b, 255);
    EXPECT_EQ(Pixel(pixels, 9, 4).b, 255);
    // The box covers x 0 to 9, so column 10 is the first still red.
    EXPECT_EQ(Pixel(pixels, 10, 4).r, 255);
    EXPECT_EQ(Pixel(pixels, 63, 31).r, 255);
    EXPECT_EQ(gl_->width(), 64);
}
