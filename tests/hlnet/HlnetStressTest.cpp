// Closing connections and stopping playbacks while frames flow: nothing is called back
// after vx_p2p_close or vx_p2p_rec_PlaybackStop returned. Run under TSan and ASan.
#include "HlnetHarness.h"
#include "support/TestDevices.h"
#include "devicesim/Simulator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

namespace hlnet_test {
namespace {

TEST(HlnetStress, NoCallbackAfterCloseOrStop)
{
    const uint32_t now = uint32_t(std::time(nullptr));
    devicesim::SimConfig cfg;
    cfg.devices.push_back(devicesim_test::recorder("HLSTRESS00000001", 4, now));
    std::string error;
    auto sim = devicesim::Simulator::start(cfg, "127.0.0.1:0", &error);
    ASSERT_NE(sim, nullptr) << error;
    setenv("DEVICESIM_ADDR", sim->address().c_str(), 1);
    ASSERT_EQ(vx_p2p_init(&callbacks()), 0);
    const uint8_t ch0 = 0;
    for (int round = 0; round < 10; ++round) {
        constexpr int kHandles = 4;
        std::vector<std::unique_ptr<Events>> live, played;
        std::vector<VX_P2P_HANDLE> handles;
        std::vector<VX_PLAY_HANDLE> plays;
        for (int i = 0; i < kHandles; ++i) {
            live.push_back(std::make_unique<Events>());
            played.push_back(std::make_unique<Events>());
            live.back()->keepData = false;
            const VX_P2P_HANDLE h = vx_p2p_create_p2phandle();
            // Bound before the connect, so that a callback made during vx_p2p_connect3 already
            // finds its Events.
            bind(h, live.back().get());
            ASSERT_EQ(vx_p2p_connect3(h, "HLSTRESS00000001", "", 0), 0);
            ASSERT_EQ(vx_p2p_login(h, "admin", "pw"), 0);
            ASSERT_EQ(vx_p2p_open_channel(h, i, 0, 1), 0);
            // A download: frames come as fast as the pump allows.
            plays.push_back(vx_p2p_rec_PlaybackStartV2(h, &ch0, 1, now - 3600, now - 3598, 15, 1,
                                                        onPlaybackFrame, played.back().get()));
            ASSERT_NE(plays.back(), 0);
            handles.push_back(h);
        }
        std::vector<std::thread> closers;
        for (int i = 0; i < kHandles; ++i)
            closers.emplace_back([&, i] {
                // Waits for 1 to 7 recorded frames, so that the closes hit the streams at
                // different points: round 9 with handle 3 gives 1 + 12 % 7 = 6.
                played[i]->waitFor([&] { return played[i]->recorded.size() >= size_t(1 + (round + i) % 7); });
                // Even handles skip the stop and close with the playback still running, so there
                // vx_p2p_close alone has to end the playback's frames.
                if (i % 2) {  // stop the playback first, then close
                    EXPECT_EQ(vx_p2p_rec_PlaybackStop(plays[i]), 0);
                    // Set only once the stop has returned, because a frame delivered while the
                    // call is still running is allowed. The live object stays open: its channel
                    // runs on until the close.
                    played[i]->closed = true;
                }
                EXPECT_EQ(vx_p2p_close(handles[i]), 0);
                live[i]->closed = true;
                played[i]->closed = true;
            });
        for (auto& t : closers)
            t.join();
        // Checked after the joins and before unbind: a late live callback must still find its
        // Events through the handle to be counted.
        for (int i = 0; i < kHandles; ++i) {
            EXPECT_EQ(live[i]->afterClose, 0);
            EXPECT_EQ(played[i]->afterClose, 0);
            unbind(handles[i]);
        }
    }
}

}  // namespace
}  // namespace hlnet_test
