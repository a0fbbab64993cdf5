/*
 * Sends PTZ, setup, data-channel and talk calls over a logged-in handle and checks both ends: the
 * replies in Events and the records kept by the simulator. A test first waits for a reply or a
 * round trip, so that the device has handled its requests, and only then reads the records. The
 * simulator is shared by the suite, so records are filtered by device and protocol.
 */
#include "LynkFixture.h"

namespace lynk_test {
namespace {

TEST_F(LynkTest, PtzCommandsReachTheDeviceAsSent)
{
    Events events;
    lynk_handle_t h = open("CAM1", &events);
    // The last row has a negative value, which must arrive with its sign.
    const int actions[][3] = {{2, 2, 0}, {3, 2, 0}, {4, 5, 1}, {5, 7, -1}};  // action, value 1, value 2
    for (const auto& a : actions)
        ASSERT_EQ(lynk_ptz_ctrl(h, 0, a[0], a[1], a[2]), 0);
    // Four results mean the device has handled all four commands, so the records are complete.
    ASSERT_TRUE(events.waitFor([&] { return events.ptzResults.size() == 4; }));
    lynk_close(h);
    std::vector<devicesim::PtzRecord> mine;
    for (const auto& r : sim_->ptzRecords())
        if (r.device == "CAM1" && r.proto == "lynk")
            mine.push_back(r);
    // Stops the test before the indexing below if records are missing. An exact 4 also needs no
    // earlier test to have sent PTZ commands to CAM1.
    ASSERT_EQ(mine.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(mine[i].action, actions[i][0]);
        EXPECT_EQ(mine[i].p1, actions[i][1]);
        EXPECT_EQ(mine[i].p2, actions[i][2]);
        EXPECT_EQ(mine[i].channel, 0);
    }
}

TEST_F(LynkTest, RemoteSetupAndDataChannelGetTheirReplies)
{
    Events events;
    lynk_handle_t h = open("CAM1", &events);
    ASSERT_EQ(lynk_remote_setup(h, "Hello", 5), 0);
    ASSERT_EQ(lynk_vcon_send(h, 0, "start", 5), 0);
    // The two replies use separate slots, so one wait covers both in whichever order they come.
    ASSERT_TRUE(events.waitFor([&] { return events.setupReplies.size() == 1 && events.vconReplies.size() == 1; }));
    EXPECT_EQ(events.setupReplies[0], "reply:Hello");
    EXPECT_EQ(events.vconReplies[0], "reply:start");
    lynk_close(h);
    int seen = 0;
    // A record counts when kind and text both match: kind 0 for the setup text, kind 1 for the
    // data channel. One of each gives 2.
    for (const auto& r : sim_->dataRecords())
        if (r.device == "CAM1" && r.proto == "lynk")
            seen += (r.kind == 0 && r.data == "Hello") + (r.kind == 1 && r.data == "start");
    EXPECT_EQ(seen, 2);
}

TEST_F(LynkTest, TalkNeedsACall)
{
    Events events;
    lynk_handle_t h = open("CAM1", &events);
    const char pcm[320] = {};
    EXPECT_LT(lynk_vop2p_send(h, pcm, 320, 1, "G711A", 8000, 16, 2, 2.0f), 0) << "no call yet";
    ASSERT_EQ(lynk_vop2p_call(h, 0), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lynk_vop2p_send(h, pcm, 320, uint64_t(i), "G711A", 8000, 16, 2, 2.0f), 0);
    ASSERT_EQ(lynk_vop2p_hangup(h), 0);  // a round trip after the three sends
    // Refused like the send before the call. Neither may reach the device, so the record shows 3
    // packets and 3 * 320 = 960 bytes.
    EXPECT_LT(lynk_vop2p_send(h, pcm, 320, 9, "G711A", 8000, 16, 2, 2.0f), 0);
    EXPECT_TRUE(events.waitFor([&] { return events.callResults.size() == 1; }));
    lynk_close(h);
    bool found = false;
    for (const auto& t : sim_->talkRecords())
        if (t.device == "CAM1" && t.proto == "lynk") {
            found = true;
            EXPECT_EQ(t.calls, 1);
            EXPECT_EQ(t.hangups, 1);
            EXPECT_EQ(t.packets, 3u);
            EXPECT_EQ(t.bytes, 960u);
            EXPECT_EQ(t.lastEncoding, "G711A");
        }
    // Without this the test would pass when no talk record matched, as the checks in the loop
    // would not run.
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace lynk_test
