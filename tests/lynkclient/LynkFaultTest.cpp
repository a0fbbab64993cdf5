/*
 * Makes the simulated device misbehave during a live stream and checks which faults end the link
 * and which leave it up. Faults are set by device name before the handle is opened, and a default
 * Faults object clears them afterwards, because the shared simulator keeps them for the next test.
 * Lost links are judged by the disconnect slot, surviving ones by frames or replies that still
 * arrive.
 */
#include "LynkFixture.h"

#include <thread>

namespace lynk_test {
namespace {

// Each row: a fault on the device, and the disconnect reason the SDK must report.
TEST_F(LynkTest, LinkLossByFaultReachesTheDisconnectSlot)
{
    devicesim::Faults drop;
    drop.dropAfterFrames = 8;
    drop.dropReason = 4;
    devicesim::Faults garbage;
    garbage.garbageAfterFrames = 5;
    const struct {
        devicesim::Faults faults;
        int reason;
        int frames;  // frames delivered before the loss
    } rows[] = {{drop, 4, 8}, {garbage, LYNK_REASON_LOST, 5}};
    // The first row delivers 8 frames and passes on the device's own reason 4. In the second,
    // unreadable data after 5 frames makes the SDK report a lost link itself.
    for (const auto& row : rows) {
        ASSERT_TRUE(sim_->setFaults("NVR1", row.faults));
        Events events;
        lynk_handle_t h = open("NVR1", &events);
        ASSERT_EQ(lynk_open_stream(h, 0, 0), 0);
        ASSERT_TRUE(events.waitFor([&] { return events.disconnects.size() == 1; }));
        EXPECT_EQ(events.disconnects[0], row.reason);
        // Read after the disconnect has arrived, so the count is final and can be compared
        // exactly.
        EXPECT_EQ(events.liveCount, row.frames);
        EXPECT_EQ(lynk_open_stream(h, 0, 0), LYNK_ERR_FAILED) << "the link is down";
        // Losing the link does not end the handle: it still has to be closed, and that succeeds.
        EXPECT_EQ(lynk_close(h), 0);
    }
    sim_->setFaults("NVR1", devicesim::Faults{});
}

TEST_F(LynkTest, VanishingDeviceIsALostLink)
{
    Events events;
    lynk_handle_t h = open("CAM1", &events);
    ASSERT_EQ(lynk_open_stream(h, 0, 0), 0);
    // Two frames prove that the stream is running before the links are cut.
    ASSERT_TRUE(events.waitFor([&] { return events.liveCount >= 2; }));
    sim_->dropAllLinks();
    ASSERT_TRUE(events.waitFor([&] { return events.disconnects.size() == 1; }));
    EXPECT_EQ(events.disconnects[0], LYNK_REASON_LOST);
    lynk_close(h);
}

TEST_F(LynkTest, CorruptAndTruncatedFramesStillArriveWellFormed)
{
    devicesim::Faults f;
    f.corruptEvery = 2;
    f.truncateEvery = 3;
    ASSERT_TRUE(sim_->setFaults("NVR1", f));
    Events events;
    lynk_handle_t h = open("NVR1", &events);
    ASSERT_EQ(lynk_open_stream(h, 0, 0), 0);
    // Six frames take in both faults, with the truncation falling on frames 3 and 6.
    ASSERT_TRUE(events.waitFor([&] { return events.liveCount >= 6; }));
    lynk_close(h);
    sim_->setFaults("NVR1", devicesim::Faults{});
    EXPECT_TRUE(events.disconnects.empty()) << "damaged media is not a protocol error";
    // The frame list is filled by callbacks under this mutex, so it is read under it too.
    std::lock_guard<std::mutex> lock(events.mutex);
    // Frame 3 (and 6) lost its second half.
    EXPECT_LT(events.live[2].data.size(), events.live[1].data.size() + events.live[0].data.size());
}

TEST_F(LynkTest, StalledDeviceKeepsTheLink)
{
    devicesim::Faults f;
    f.stallAfterFrames = 4;
    ASSERT_TRUE(sim_->setFaults("NVR1", f));
    Events events;
    lynk_handle_t h = open("NVR1", &events);
    ASSERT_EQ(lynk_open_stream(h, 3, 0), 0);
    ASSERT_TRUE(events.waitFor([&] { return events.liveCount >= 4; }));
    ASSERT_EQ(lynk_ptz_ctrl(h, 3, 1, 1, 0), 0);  // the link still answers
    ASSERT_TRUE(events.waitFor([&] { return events.ptzResults.size() == 1; }));
    // Checked after the PTZ round trip: the device answered in the meantime but sent no fifth
    // frame.
    EXPECT_EQ(events.liveCount, 4);
    EXPECT_TRUE(events.disconnects.empty());
    lynk_close(h);
    sim_->setFaults("NVR1", devicesim::Faults{});
}

}  // namespace
}  // namespace lynk_test
