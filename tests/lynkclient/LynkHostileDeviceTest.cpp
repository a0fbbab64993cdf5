// The simulator's misbehaving devices as the SDK sees them: one that hangs with its link
// up, one that stamps every frame with the same time, one that answers twice.
#include "LynkFixture.h"

#include <chrono>

namespace lynk_test {
namespace {

class LynkHostileDeviceTest : public LynkTest {
protected:
    void TearDown() override { sim_->setFaults("CAM1", devicesim::Faults{}); }
};

// After the frames it was allowed, the device sends nothing more and answers nothing:
// a request times out and the link is not reported lost.
TEST_F(LynkHostileDeviceTest, HungDeviceSendsAndAnswersNothing)
{
    devicesim::Faults hang;
    hang.hangAfterFrames = 5;
    ASSERT_TRUE(sim_->setFaults("CAM1", hang));
    Events events;
    lynk_handle_t h = open("CAM1", &events);
    ASSERT_EQ(lynk_open_stream(h, 0, 0), 0);
    ASSERT_TRUE(events.waitFor([&] { return events.liveCount >= 5; }));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(lynk_ptz_ctrl(h, 0, 1, 1, 0), 0) << "no answer";
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kReplyTimeoutMs))
        << "it waited for the answer that never came";
    EXPECT_EQ(events.liveCount.load(), 5);
    EXPECT_TRUE(events.disconnects.empty());
    lynk_close(h);
}

TEST_F(LynkHostileDeviceTest, EveryFrameCarriesTheForcedTimestamp)
{
    devicesim::Faults stamp;
    stamp.frameTimestamp = uint64_t(1) << 63;
    ASSERT_TRUE(sim_->setFaults("CAM1", stamp));
    Events events;
    lynk_handle_t h = open("CAM1", &events);
    ASSERT_EQ(lynk_open_stream(h, 0, 0), 0);
    ASSERT_TRUE(events.waitFor([&] { return events.live.size() >= 3; }));
    lynk_close(h);
    std::lock_guard<std::mutex> lock(events.mutex);
    for (const Frame& f : events.live) {
        EXPECT_EQ(f.time, uint64_t(1) << 63);
    }
}

// A wrong password answered "wrong password" and then "ok": the first answer counts.
TEST_F(LynkHostileDeviceTest, DeviceThatAnswersTwiceIsTakenAtItsFirstWord)
{
    devicesim::Faults twice;
    twice.answerTwice = true;
    ASSERT_TRUE(sim_->setFaults("CAM1", twice));
    for (int round = 0; round < 10; ++round) {
        Events events;
        lynk_handle_t h = lynk_create(&events);
        ASSERT_EQ(lynk_connect(h, "CAM1", "", 0), 0);
        EXPECT_EQ(lynk_login(h, "admin", "wrong"), LYNK_ERR_AUTH) << round;
        EXPECT_NE(lynk_open_stream(h, 0, 0), LYNK_OK) << round;
        lynk_close(h);
    }
}

}  // namespace
}  // namespace lynk_test
