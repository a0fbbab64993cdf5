// A hostile simulator: after a good Hello reply it sends valid and mutated messages.
// The SDK must deliver what is well-formed, close the link on the rest (reporting a lost
// link), and never crash or overrun.
#include "FakeSimulator.h"
#include "LynkFixture.h"
#include "MessageSocket.h"
#include "devicesim/Wire.h"

#include <random>

namespace lynk_test {
namespace {

using namespace devicesim::wire;

std::vector<std::vector<uint8_t>> validMessages()
{
    std::vector<std::vector<uint8_t>> out;
    FrameMsg f;
    f.tag = 1 << 16;
    f.type = 1;
    f.codec = "H264";
    const uint8_t data[6] = {0, 0, 0, 1, 0x65, 0x88};
    f.data = data;
    f.size = 6;
    out.push_back(encodeFrame(f));
    f.live = 0;
    out.push_back(encodeFrame(f));
    WireWriter reply(MsgType::DataReply);
    reply.u8(0).u32(0).str("").blob("ok", 2);
    out.push_back(reply.finish());
    WireWriter vcon(MsgType::DataReply);
    vcon.u8(1).u32(3).str("").blob("vc", 2);
    out.push_back(vcon.finish());
    WireWriter r(MsgType::Reply);
    r.u32(999).u8(0).i32(0).str("late");
    out.push_back(r.finish());
    WireWriter list(MsgType::RecList);
    list.u32(998).u8(0).u32(1).u32(0).u32(1).u32(2).u32(3);
    out.push_back(list.finish());
    return out;
}

TEST_F(LynkTest, HostileSimulatorMessages)
{
    const auto valid = validMessages();
    std::mt19937 rng(7);
    std::mutex rngMutex;
    devicesim_test::FakeSimulator fake([&](int fd) {
        std::vector<std::vector<uint8_t>> script;
        {
            std::lock_guard<std::mutex> lock(rngMutex);
            const int n = std::uniform_int_distribution<int>(1, 12)(rng);
            for (int i = 0; i < n; ++i) {
                const auto& base = valid[std::uniform_int_distribution<size_t>(0, valid.size() - 1)(rng)];
                script.push_back(std::uniform_int_distribution<int>(0, 2)(rng) ? devicesim_test::mutate(base, rng) : base);
            }
        }
        for (const auto& m : script)
            if (!writeAll(fd, m.data(), m.size()))
                break;
    });
    const std::string saved = getenv("DEVICESIM_ADDR");
    setenv("DEVICESIM_ADDR", fake.address().c_str(), 1);
    int delivered = 0;
    for (int round = 0; round < 120; ++round) {
        Events events;
        events.keepData = false;
        lynk_handle_t h = lynk_create(&events);
        ASSERT_EQ(lynk_connect(h, "ANY", "", 0), 0);
        // The fake closes every link after its script: the loss must be reported.
        EXPECT_TRUE(events.waitFor([&] { return events.disconnects.size() == 1; }, 5000)) << round;
        EXPECT_EQ(events.disconnects.size(), 1u);
        delivered += events.liveCount + int(events.setupReplies.size() + events.vconReplies.size());
        lynk_close(h);
    }
    setenv("DEVICESIM_ADDR", saved.c_str(), 1);
    EXPECT_GT(delivered, 0) << "well-formed messages still get through";
}

}  // namespace
}  // namespace lynk_test
