// Devices that hang with their links up, through the engine's connector manager and the
// real connectors: taking every connection down together waits for them side by side,
// so it costs about one reply time-out, not one per connection.
#include "Network/tables/ConnectManager2.h"
#include "Network/connection/ConnectionMedia.h"
#include "Network/connectors/DefaultConnectors.h"
#include "Network/connection/MediaBuffer.h"
#include "Network/connection/VXConnect.h"
#include "support/TestDevices.h"
#include "devicesim/Simulator.h"
#include "engine/GLES_V2_Connections.h"
#include "engine/GLES_V2_ConnectorManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kHungReplyTimeoutMs = 2000;  // the DEVICESIM_TIMEOUT_MS that SetUp gives the stand-ins
constexpr int kDevices = 4;
constexpr int kFramesBeforeHang = 10;
// Side by side the four take one time-out and some; one after the other they can never
// take less than all four, however fast the machine. The bound is that sum, so a loaded
// machine only eats into the margin of the side-by-side case.
constexpr long kBoundMs = long(kDevices) * kHungReplyTimeoutMs;

long MsSince(Clock::time_point start)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// What the engine tells the instance, by slot.
struct Page {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<uint32_t> connected, releasedAll;

    template <typename F>
    bool WaitUntil(F condition, std::chrono::milliseconds timeout = 20s)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, condition);
    }
    static void OnConnected(uint32_t, uint32_t conn, void* user) { Note(user, conn, &Page::connected); }
    static void OnDisconnectAll(uint32_t, uint32_t conn, int, void* user) { Note(user, conn, &Page::releasedAll); }
    static void Note(void* user, uint32_t conn, std::set<uint32_t> Page::*set)
    {
        Page* page = static_cast<Page*>(user);
        {
            std::lock_guard<std::mutex> lock(page->mutex);
            (page->*set).insert(conn);
        }
        page->changed.notify_all();
    }
};

std::string DeviceId(int i) { return "HANG" + std::to_string(i); }

class HungDevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        devicesim::SimConfig cfg;
        for (int i = 0; i < kDevices; ++i) {
            devicesim::DeviceConfig d = devicesim_test::plainCamera(DeviceId(i));
            d.channels[0].audio = devicesim::AudioCodec::None;  // only video counts to the hang
            d.faults.hangAfterFrames = kFramesBeforeHang;
            cfg.devices.push_back(d);
        }
        std::string error;
        sim_ = devicesim::Simulator::start(cfg, "127.0.0.1:0", &error);
        ASSERT_TRUE(sim_) << error;
        setenv("DEVICESIM_ADDR", sim_->address().c_str(), 1);
        setenv("DEVICESIM_TIMEOUT_MS", std::to_string(kHungReplyTimeoutMs).c_str(), 1);
        VXConnect::InitP2PEvents("");
        InstallDefaultConnectors();
        SetConnectionMediaFactory(nullptr);
        callbacks_.user = &page_;
        callbacks_.OnConnected = &Page::OnConnected;
        callbacks_.OnDisconnectAll = &Page::OnDisconnectAll;
        manager_ = GLES_V2_CreateConnectorManager(nullptr, &callbacks_);
    }
    void TearDown() override
    {
        GLES_V2_DestroyConnectorManager(manager_);
        sim_.reset();
    }

    // Four connections, each with its live stream open, on devices that have just hung.
    void ConnectAndHang()
    {
        for (int i = 0; i < kDevices; ++i) {
            const uint32_t conn = GLES_V2_CreateConnector(manager_);
            ASSERT_NE(conn, 0u);
            conns_.push_back(conn);
            GLES_V2_ConnectDevice(manager_, conn, DeviceId(i).c_str(), "admin:pw");
        }
        ASSERT_TRUE(page_.WaitUntil([&] { return page_.connected.size() == size_t(kDevices); }));
        for (uint32_t conn : conns_) {
            manager_->mTable->OpenChannel(0, 0, 0, conn);
        }
        // A device hangs as it sends its last frame: once that frame is in the ring
        // buffer, nothing it is asked will be answered.
        for (uint32_t conn : conns_) {
            MediaBuffer* buffer = manager_->mTable->GetConnect(conn)->GetBuffer();
            const auto deadline = Clock::now() + 20s;
            while (MB_GetFrameCount(buffer) < kFramesBeforeHang && Clock::now() < deadline) {
                std::this_thread::sleep_for(5ms);
            }
            ASSERT_EQ(MB_GetFrameCount(buffer), kFramesBeforeHang);
        }
    }

    std::unique_ptr<devicesim::Simulator> sim_;
    Page page_;
    GLES_V2_ConnectorCallbacks callbacks_{};
    GLES_V2_ConnectorManager* manager_ = nullptr;
    std::vector<uint32_t> conns_;
};

// Each connection's close asks its device to end the stream and waits for the answer
// that never comes.
TEST_F(HungDevicesTest, ShutDownWaitsForThemTogether)
{
    ConnectAndHang();
    const auto start = Clock::now();
    GLES_V2_DestroyConnectorManager(manager_);
    manager_ = nullptr;
    EXPECT_LT(MsSince(start), kBoundMs);
}

TEST_F(HungDevicesTest, DisconnectAllReportsEveryOneWithinOneBound)
{
    ConnectAndHang();
    const auto start = Clock::now();
    GLES_V2_DisconnectAll(manager_);
    ASSERT_TRUE(page_.WaitUntil([&] { return page_.releasedAll.size() == size_t(kDevices); }));
    EXPECT_LT(MsSince(start), kBoundMs);
}

// "closevideo" runs on the page's thread: closing a hung device's stream must leave the
// wait for its answer to the connection's own thread. Three closes in a row return while
// the first still waits, so the later ones are still queued; a close that waited on the
// caller's thread would have left nothing queued.
TEST_F(HungDevicesTest, ClosingVideoLeavesTheWaitToTheConnection)
{
    ConnectAndHang();
    const uint32_t conn = conns_[0];
    for (int i = 0; i < 3; ++i) {
        GLES_V2_CloseVideo(manager_, 0, 0, conn);
    }
    EXPECT_GE(manager_->mTable->GetConnect(conn)->QueuedCommandCount(), 1);
}

}  // namespace
