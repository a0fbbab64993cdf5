// The instance on an engine built on the test's GL context: the engine helpers that
// nothing in the plug-in calls (the draw-queue pump runs what another thread queues on
// this (GL) thread until it is stopped; the loading-animation stop reaches the window),
// and the playback of "connectandplayback" against the recording fake connector.
#include "Network/ConnectManager2.h"
#include "Network/VXConnect.h"
#include "engine/GLES_V2_ConnectorManager.h"
#include "engine/GLES_V2_Connections.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "plugin/DemoInstance.h"
#include "plugin/PluginUtilities.h"
#include "render/ParametricManagerV2.h"
#include "support/FakeConnector.h"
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

// Connections of this instance talk to the fake connector, whose connect and login
// succeed at once (the connection string of a message without a host reads as empty).
class DemoInstanceConnectionTest : public DemoInstanceEngineTest {
protected:
    void SetUp() override
    {
        SetConnectorFactory(&FakeConnector::Create);
        FakeConnector::log.Clear();
        FakeConnector::script = ConnectorScript{};
        DemoInstanceEngineTest::SetUp();
    }
    void TearDown() override
    {
        FakeConnector::connectGate.Open();
        DemoInstanceEngineTest::TearDown();
        SetConnectorFactory(nullptr);
    }
    ConnectManager2* Table() { return instance_->GetConnectorManager()->mTable; }
    // Polls the condition until it holds or 30 s have gone.
    template <typename F>
    static bool Eventually(F condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    const pp::VarDictionary message_;  // no host: every key reads as missing
    const DemoInstance::PendingPlayback playback_{0, 100, 200, 1, 0, false};
};

// The connect step's last act drains the wall's draw queue, which waits for the wall's
// lock: with the test holding it, the link is up and reported before the step returns.
// The playback was recorded before that, so the report found it.
TEST_F(DemoInstanceConnectionTest, APlaybackWhoseConnectCompletesInsideTheConnectStepStarts)
{
    GLES_V2_Context* wall = instance_->GetGLESContext();
    GLES_V2_Lock(wall);
    uint32_t conn = 0;
    std::thread step([&] { conn = instance_->doConnect(message_, 0, &playback_); });
    int started = 0;
    const bool reported = Eventually([&] { return (started += instance_->StartDuePlaybacks()) > 0; });
    GLES_V2_Unlock(wall);
    step.join();
    ASSERT_TRUE(reported) << "the connected report found no playback waiting";
    EXPECT_EQ(started, 1);
    ASSERT_NE(conn, 0u);
    EXPECT_TRUE(FakeConnector::log.WaitFor("playBackStart 1 1 100 200 15", std::chrono::seconds(30)));
}

// Tear-down holds the connection table while it waits for the connections' threads; a
// connect that completes meanwhile reports itself on its own thread, which must not need
// the table for the waiting playback. Here the test holds the table as tear-down would:
// the connection's thread still goes on to its next command.
TEST_F(DemoInstanceConnectionTest, TheConnectedReportNeverWaitsForTheTable)
{
    FakeConnector::connectGate.Shut();
    const uint32_t conn = instance_->doConnect(message_, 0, &playback_);
    ASSERT_NE(conn, 0u);
    VXConnect* connection = Table()->GetConnect(conn);
    ASSERT_NE(connection, nullptr);
    connection->CtrlPTZ(7, 0);  // queued behind the connect, straight to the connection
    Table()->Lock();
    FakeConnector::connectGate.Open();
    const bool ran = FakeConnector::log.WaitFor("ptzCtrl 0 7 1", std::chrono::seconds(30));
    Table()->Unlock();
    EXPECT_TRUE(ran) << "the connection's thread waited for the table";
    EXPECT_TRUE(Eventually([&] { return instance_->StartDuePlaybacks() == 1; }));
    EXPECT_TRUE(FakeConnector::log.WaitFor("playBackStart 1 1 100 200 15", std::chrono::seconds(30)));
}

// "disconnectall" right behind an "openvideo": the connect thread starts the window's
// loading spin for the opening, then ends it with the release, which it runs after.
TEST_F(DemoInstanceConnectionTest, DisconnectAllEndsTheSpinOfAWindowStillOpening)
{
    const uint32_t conn = instance_->doConnect(message_, -1);
    GLES_V2_ConnectorManager* manager = instance_->GetConnectorManager();
    GLES_V2_Context* wall = instance_->GetGLESContext();
    GLES_V2_OpenVideo(manager, 0, 0, 1, conn);
    GLES_V2_DisconnectAll(manager);
    GLES_V2_FlushConnectQueue(manager);
    EXPECT_EQ(wall->mHasVideo[1], 0);
    EXPECT_FALSE(wall->mWindows[1]->LoadingSpinOn());
}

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
