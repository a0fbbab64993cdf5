// A device that answers one request twice: the first answer is the one the caller gets.
#include "FakeSimulator.h"
#include "LynkFixture.h"
#include "MessageSocket.h"
#include "devicesim/Wire.h"

namespace lynk_test {
namespace {

using namespace devicesim::wire;

std::vector<uint8_t> ReplyTo(uint32_t seq, Status status)
{
    WireWriter w(MsgType::Reply);
    w.u32(seq).u8(uint8_t(status)).i32(0).str("");
    return w.finish();
}

// Login answered "wrong password" and then, at once, "ok": the login failed. Both
// answers go out in one write, so the second is read before the caller wakes up.
TEST_F(LynkTest, SecondReplyToOneRequestIsDropped)
{
    devicesim_test::FakeSimulator fake([](int fd) {
        Header h;
        std::vector<uint8_t> payload;
        const char* why = nullptr;
        if (!readMessage(fd, &h, &payload, &why) || MsgType(h.type) != MsgType::Login)
            return;
        WireReader r(payload.data(), payload.size());
        const uint32_t seq = r.u32();
        std::vector<uint8_t> both = ReplyTo(seq, Status::AuthFailed);
        const std::vector<uint8_t> ok = ReplyTo(seq, Status::Ok);
        both.insert(both.end(), ok.begin(), ok.end());
        writeAll(fd, both.data(), both.size());
        // Keep the link up until the client is done with it.
        readMessage(fd, &h, &payload, &why);
    });
    const std::string saved = getenv("DEVICESIM_ADDR");
    setenv("DEVICESIM_ADDR", fake.address().c_str(), 1);
    for (int round = 0; round < 20; ++round) {
        Events events;
        lynk_handle_t h = lynk_create(&events);
        ASSERT_EQ(lynk_connect(h, "ANY", "", 0), 0);
        EXPECT_EQ(lynk_login(h, "admin", "wrong"), LYNK_ERR_AUTH) << round;
        lynk_close(h);
    }
    setenv("DEVICESIM_ADDR", saved.c_str(), 1);
}

}  // namespace
}  // namespace lynk_test
