// The same hostile simulator against libhlnet.
#include "FakeSimulator.h"
#include "HlnetHarness.h"
#include "MessageSocket.h"
#include "devicesim/Wire.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace hlnet_test {
namespace {

using namespace devicesim::wire;

// Each of 100 connections gets a random script of well-formed and mutated messages, and must end
// in a single disconnect report whatever the script held.
TEST(HlnetFuzz, HostileSimulatorMessages)
{
    ASSERT_EQ(vx_p2p_init(&callbacks()), 0);
    setenv("DEVICESIM_TIMEOUT_MS", "1500", 1);
    std::vector<std::vector<uint8_t>> valid;
    FrameMsg f;
    f.type = 2;
    f.codec = "h265";
    const uint8_t data[4] = {0, 0, 1, 2};
    f.data = data;
    f.size = 4;
    valid.push_back(encodeFrame(f));
    WireWriter vcon(MsgType::DataReply);
    vcon.u8(2).u32(1).str("RemoteSetup").blob("x", 1);
    valid.push_back(vcon.finish());
    WireWriter bye(MsgType::Disconnect);
    bye.i32(-10);
    valid.push_back(bye.finish());

    // The fixed seed makes the draws repeatable from run to run, as long as scripts are drawn in
    // the same order.
    std::mt19937 rng(11);
    std::mutex rngMutex;
    devicesim_test::FakeSimulator fake([&](int fd) {
        std::vector<std::vector<uint8_t>> script;
        {
            // The lock covers only the drawing of the script, because the generator is shared
            // state; the socket writes below run without it.
            std::lock_guard<std::mutex> lock(rngMutex);
            const int n = std::uniform_int_distribution<int>(1, 10)(rng);
            for (int i = 0; i < n; ++i) {
                const auto& base = valid[std::uniform_int_distribution<size_t>(0, valid.size() - 1)(rng)];
                script.push_back(std::uniform_int_distribution<int>(0, 1)(rng) ? devicesim_test::mutate(base, rng) : base);
            }
        }
        // A failed write ends the script early, since the client may hang up before every message
        // is sent.
        for (const auto& m : script)
            if (!writeAll(fd, m.data(), m.size()))
                break;
    });
    setenv("DEVICESIM_ADDR", fake.address().c_str(), 1);
    for (int round = 0; round < 100; ++round) {
        Events e;
        e.keepData = false;
        const VX_P2P_HANDLE h = vx_p2p_create_p2phandle();
        bind(h, &e);
        ASSERT_EQ(vx_p2p_connect3(h, "ANY0000000000000", "", 0), 0);
        EXPECT_TRUE(e.waitFor([&] { return e.disconnects.size() == 1; }, 5000)) << round;
        EXPECT_EQ(e.disconnects.size(), 1u) << "one report, whatever reason the device gave";
        // Close and unbind come before the round ends, because e is a local that the handle's
        // callbacks must not outlive.
        vx_p2p_close(h);
        unbind(h);
    }
}

}  // namespace
}  // namespace hlnet_test
