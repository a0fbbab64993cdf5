// A data channel's replies end with vx_p2p_vcon_destroy: the call waits for a reply
// being delivered, and none comes after it has returned.
#include "support/TestDevices.h"
#include "devicesim/Simulator.h"
#include "hlnet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct Probe {
    std::mutex mutex;
    std::condition_variable changed;
    int replies = 0;
    std::atomic<bool> destroyStarted{false}, destroyReturned{false};
    std::atomic<int> late{0};  // replies that came, or went on, after the destroy returned
};
Probe g_probe;

void OnReply(vx_vcon_t*, const char*, int)
{
    Probe& p = g_probe;
    if (p.destroyReturned) ++p.late;
    int n;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        n = ++p.replies;
    }
    p.changed.notify_all();
    if (n != 1) {
        return;
    }
    // The first reply holds on until the destroy has begun, and then gives a destroy
    // that does not wait the time to return while the reply is still being delivered.
    std::unique_lock<std::mutex> lock(p.mutex);
    p.changed.wait_for(lock, 10s, [&] { return p.destroyStarted.load(); });
    if (p.changed.wait_for(lock, 200ms, [&] { return p.destroyReturned.load(); })) ++p.late;
}

TEST(HlnetVcon, NoReplyAfterTheChannelIsDestroyed)
{
    devicesim::SimConfig cfg;
    devicesim::DeviceConfig cam = devicesim_test::plainCamera("HLVCON0000000001");
    cam.lynk = false;
    cfg.devices.push_back(cam);
    std::string error;
    auto sim = devicesim::Simulator::start(cfg, "127.0.0.1:0", &error);
    ASSERT_NE(sim, nullptr) << error;
    setenv("DEVICESIM_ADDR", sim->address().c_str(), 1);
    vx_p2p_callback_t table{};
    table.on_vcon_recv = &OnReply;
    ASSERT_EQ(vx_p2p_init(&table), 0);

    const VX_P2P_HANDLE h = vx_p2p_create_p2phandle();
    ASSERT_EQ(vx_p2p_connect3(h, "HLVCON0000000001", "", 0), 0);
    ASSERT_EQ(vx_p2p_login(h, "admin", "pw"), 0);
    const VX_VCON_HANDLE vcon = vx_p2p_vcon_create(h, "RemoteSetup");
    ASSERT_NE(vcon, -1);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(vx_p2p_vcon_send(vcon, 4, "ping"), 0);
    }
    {
        std::unique_lock<std::mutex> lock(g_probe.mutex);
        ASSERT_TRUE(g_probe.changed.wait_for(lock, 10s, [] { return g_probe.replies >= 1; }));
    }
    auto set = [](std::atomic<bool>& flag) {
        {
            std::lock_guard<std::mutex> lock(g_probe.mutex);
            flag = true;
        }
        g_probe.changed.notify_all();
    };
    std::thread destroyer([&] {
        set(g_probe.destroyStarted);
        EXPECT_EQ(vx_p2p_vcon_destroy(vcon), 0);
        set(g_probe.destroyReturned);
    });
    destroyer.join();
    EXPECT_EQ(vx_p2p_close(h), 0);  // waits for anything the link still had to deliver
    EXPECT_EQ(g_probe.late.load(), 0);
}

}  // namespace
