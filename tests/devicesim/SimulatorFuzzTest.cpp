// Random and mutated client messages against the simulator: every link that receives
// one is closed or answered, the simulator never crashes, and it keeps serving.
#include "FakeSimulator.h"
#include "MessageSocket.h"
#include "support/TestDevices.h"
#include "devicesim/Simulator.h"
#include "devicesim/Wire.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

using namespace devicesim;
using namespace devicesim::wire;

namespace {

std::vector<std::vector<uint8_t>> validRequests()
{
    std::vector<std::vector<uint8_t>> out;
    auto add = [&](WireWriter& w) { out.push_back(w.finish()); };
    WireWriter hello(MsgType::Hello);
    hello.u32(1).str("lynk").str("FUZZCAM").str("").u16(0).str("");
    add(hello);
    WireWriter login(MsgType::Login);
    login.u32(2).str("admin").str("pw");
    add(login);
    WireWriter open(MsgType::OpenStream);
    open.u32(3).u16(0).u16(0);
    add(open);
    WireWriter ptz(MsgType::Ptz);
    ptz.u32(4).u16(0).i32(2).i32(1).i32(1).i32(0);
    add(ptz);
    WireWriter data(MsgType::Data);
    data.u32(5).u8(0).u32(0).str("").blob("hello", 5);
    add(data);
    const uint8_t ch = 0;
    WireWriter search(MsgType::RecSearch);
    search.u32(6).blob(&ch, 1).u64(0).u64(4000000000ull).u8(15);
    add(search);
    WireWriter play(MsgType::PlayStart);
    play.u32(7).u32(9).blob(&ch, 1).u64(0).u64(4000000000ull).u8(15).u8(1);
    add(play);
    WireWriter ctrl(MsgType::PlayCtrl);
    ctrl.u32(8).u32(9).u8(0);
    add(ctrl);
    WireWriter find(MsgType::FileFind);
    find.u32(9);
    for (int i = 0; i < 14; ++i)
        find.i32(i);
    add(find);
    WireWriter list(MsgType::ListDevices);
    list.u32(10);
    add(list);
    WireWriter talk(MsgType::TalkData);
    talk.u64(1).str("G711A").u32(8000).u8(16).u32(1).blob("abcd", 4);
    add(talk);
    return out;
}

// Reads what the simulator answers until it closes or stays quiet for a moment.
void drain(int fd)
{
    timeval tv{0, 50000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    uint8_t buf[65536];
    for (int i = 0; i < 64 && ::recv(fd, buf, sizeof buf, 0) > 0; ++i) {
    }
}

TEST(SimulatorFuzz, MutatedRequestsNeverBreakTheSimulator)
{
    SimConfig cfg;
    uint32_t now = 1700000000;
    cfg.devices.push_back(devicesim_test::recorder("FUZZCAM", 2, now));
    std::string error;
    auto sim = Simulator::start(cfg, "127.0.0.1:0", &error);
    ASSERT_NE(sim, nullptr) << error;
    const auto requests = validRequests();
    std::mt19937 rng(20240611);
    for (int round = 0; round < 150; ++round) {
        const int fd = connectTcp("127.0.0.1", sim->port(), 1000);
        ASSERT_GE(fd, 0);
        // A few valid requests first, so that mutations reach the later states too.
        const size_t valid = std::uniform_int_distribution<size_t>(0, 3)(rng);
        for (size_t i = 0; i < valid; ++i)
            writeAll(fd, requests[i].data(), requests[i].size());
        for (int k = 0; k < 4; ++k) {
            auto m = devicesim_test::mutate(requests[std::uniform_int_distribution<size_t>(0, requests.size() - 1)(rng)], rng);
            writeAll(fd, m.data(), m.size());
        }
        drain(fd);
        ::close(fd);
    }
    // Pure noise as well.
    for (int round = 0; round < 30; ++round) {
        const int fd = connectTcp("127.0.0.1", sim->port(), 1000);
        std::vector<uint8_t> noise(std::uniform_int_distribution<size_t>(1, 300)(rng));
        for (auto& b : noise)
            b = uint8_t(rng());
        writeAll(fd, noise.data(), noise.size());
        drain(fd);
        ::close(fd);
    }
    EXPECT_GT(sim->stats().malformedLinks, 0);

    // Still serving.
    const int fd = connectTcp("127.0.0.1", sim->port(), 1000);
    ASSERT_GE(fd, 0);
    WireWriter list(MsgType::ListDevices);
    list.u32(77);
    const auto msg = list.finish();
    ASSERT_TRUE(writeAll(fd, msg.data(), msg.size()));
    Header h;
    std::vector<uint8_t> payload;
    const char* why;
    ASSERT_TRUE(readMessage(fd, &h, &payload, &why)) << why;
    EXPECT_EQ(h.type, uint16_t(MsgType::DeviceList));
    ::close(fd);
}

}  // namespace

namespace {

// A client that sends requests and never reads the answers is cut off, not fed until
// the simulator runs out of memory.
TEST(SimulatorFuzz, ClientThatNeverReadsIsDropped)
{
    SimConfig cfg;
    DeviceConfig dev = devicesim_test::plainCamera("BIGREPLY");
    dev.setupReply.assign(60000, 'r');
    cfg.devices.push_back(dev);
    std::string error;
    auto sim = Simulator::start(cfg, "127.0.0.1:0", &error);
    ASSERT_NE(sim, nullptr) << error;
    const int fd = connectTcp("127.0.0.1", sim->port(), 1000);
    ASSERT_GE(fd, 0);
    // A small receive window, so that the kernel does not buffer what the client ignores.
    const int window = 64 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    WireWriter hello(MsgType::Hello);
    hello.u32(1).str("lynk").str("BIGREPLY").str("").u16(0).str("");
    auto m = hello.finish();
    ASSERT_TRUE(writeAll(fd, m.data(), m.size()));
    Header h;
    std::vector<uint8_t> payload;
    const char* why;
    ASSERT_TRUE(readMessage(fd, &h, &payload, &why)) << why;  // the link is up from here
    std::vector<uint8_t> all;
    WireWriter login(MsgType::Login);
    login.u32(2).str("admin").str("pw");
    m = login.finish();
    all.insert(all.end(), m.begin(), m.end());
    constexpr int kRequests = 1500;  // 90 MB of answers if all were kept
    for (int i = 0; i < kRequests; ++i) {
        WireWriter data(MsgType::Data);
        data.u32(uint32_t(3 + i)).u8(0).u32(0).str("").blob("q", 1);
        m = data.finish();
        all.insert(all.end(), m.begin(), m.end());
    }
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    writeAll(fd, all.data(), all.size());  // may fail once the simulator has cut us off
    // Not reading: the simulator's queue grows until it gives up on the link.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (sim->stats().links > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sim->stats().links, 0);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    size_t received = 0;
    uint8_t buf[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        received += size_t(n);
    }
    ::close(fd);
    EXPECT_LT(received, size_t(kRequests) * 60000 / 2) << "the link was closed early";
}

}  // namespace
