// The instance's engine helpers that nothing in the plug-in calls, on an instance whose
// engine is built on the test's GL context: the draw-queue pump runs what another thread
// queues on this (GL) thread until it is stopped, and the instance's loading-animation
// stop reaches the window.
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "plugin/DemoInstance.h"
#include "plugin/PluginUtilities.h"
#include "render/ParametricManagerV2.h"
#include "support/GlTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

class DemoInstanceEngineTest : public GlTest {
protected:
    int ViewWidth() const override { return 128; }
    int ViewHeight() const override { return 96; }
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        testing::internal::CaptureStdout();
        // No host: the 3D context is refused and the engine is built on the test's.
        instance_ = std::make_unique<DemoInstance>(1);
        instance_->DidChangeView(pp::Rect(0, 0, 128, 96), pp::Rect(0, 0, 128, 96));
        testing::internal::GetCapturedStdout();
        ASSERT_NE(instance_->GetGLESContext(), nullptr);
    }
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        instance_.reset();
        testing::internal::GetCapturedStdout();
        GlTest::TearDown();
    }
    std::unique_ptr<DemoInstance> instance_;
};

}  // namespace

TEST_F(DemoInstanceEngineTest, PumpRunsQueuedWorkOnItsThreadUntilStopped)
{
    std::atomic<bool> stop{false};
    std::vector<uint8_t> pixels(4 * 4 * 4, 0x55);
    bool ran = false;
    std::thread producer([&] {
        // Each read-back waits until the pump has run it on the GL thread; one that the
        // pump did not reach within the producer's wait is withdrawn unrun (the filler
        // stays), so ask again.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ran && std::chrono::steady_clock::now() < deadline) {
            EXPECT_EQ(GLES_V2_ReadPixels(instance_->GetGLESContext(), pixels.data(),
                                         static_cast<int>(pixels.size()), 0, 0, 4, 4),
                      0);
            ran = std::any_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b != 0x55; });
        }
        stop = true;
    });
    DrawQueuePump(instance_.get(), stop);
    producer.join();
    ASSERT_TRUE(ran);
    // What this thread reads from the same place of the wall.
    const std::vector<uint8_t> frame = Read();
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const Rgba want = Pixel(frame, x, y);
            const uint8_t* got = &pixels[(y * 4 + x) * 4];
            EXPECT_EQ(got[0], want.r);
            EXPECT_EQ(got[1], want.g);
            EXPECT_EQ(got[2], want.b);
            EXPECT_EQ(got[3], want.a);
        }
    }
    DrawQueuePump(nullptr, stop);  // nothing to pump
}

TEST_F(DemoInstanceEngineTest, StopLoadingAnimationReachesTheWindow)
{
    ParametricManagerV2* window = instance_->GetGLESContext()->mWindows[2];
    window->StartLoadingAnimation(2);
    ASSERT_TRUE(window->LoadingSpinOn());
    instance_->StopLoadingAnimation(2);
    EXPECT_TRUE(window->LoadingSpinOn()) << "queued for the GL thread";
    GLES_V2_ProcessDrawQueue(instance_->GetGLESContext());
    EXPECT_FALSE(window->LoadingSpinOn());
}
