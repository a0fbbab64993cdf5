// 64 simultaneous connections (16 devices x 4 channels) to one simulator.
#include "LynkFixture.h"

namespace lynk_test {
namespace {

// Starts a second simulator with its own devices and points the client at it through
// DEVICESIM_ADDR, which has to be set before the first open and is put back at the end for later
// tests.
TEST_F(LynkTest, SixtyFourConnectionsAllReceiveFrames)
{
    devicesim::SimConfig cfg;
    for (int d = 0; d < 16; ++d) {
        devicesim::DeviceConfig dev = devicesim_test::recorder("BIG" + std::to_string(d), 4, now_);
        dev.ip.clear();
        cfg.devices.push_back(dev);
    }
    std::string error;
    auto big = devicesim::Simulator::start(cfg, "127.0.0.1:0", &error);
    ASSERT_NE(big, nullptr) << error;
    const std::string saved = getenv("DEVICESIM_ADDR");
    setenv("DEVICESIM_ADDR", big->address().c_str(), 1);

    // Held by pointer because the client is given the address of each Events object, which must
    // not move while this vector grows.
    std::vector<std::unique_ptr<Events>> events;
    std::vector<lynk_handle_t> handles;
    for (int d = 0; d < 16; ++d)
        for (int c = 0; c < 4; ++c) {
            events.push_back(std::make_unique<Events>());
            events.back()->keepData = false;
            const std::string id = "BIG" + std::to_string(d);
            handles.push_back(open(id.c_str(), events.back().get()));
            ASSERT_EQ(lynk_open_stream(handles.back(), c, 0), 0);
        }
    EXPECT_EQ(big->stats().links, 64);
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_TRUE(events[i]->waitFor([&] { return events[i]->liveCount >= 10; }, 20000)) << i;
    for (size_t i = 0; i < handles.size(); ++i) {
        std::lock_guard<std::mutex> lock(events[i]->mutex);
        // Handles were added device by device, four channels each, so index 5 is channel 1 of
        // BIG1. The lock is needed because the streams are still open.
        EXPECT_EQ(events[i]->live.front().channel, unsigned(i % 4));
    }
    for (auto h : handles)
        lynk_close(h);
    setenv("DEVICESIM_ADDR", saved.c_str(), 1);
    EXPECT_EQ(big->stats().framesDropped, 0u);
}

}  // namespace
}  // namespace lynk_test
