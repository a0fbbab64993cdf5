/*
 * Serves one link at a time on a background thread that starts in the constructor and ends in the
 * destructor. For each accepted socket it reads one message, replies with that message's sequence
 * number and hands the socket to the script; afterwards it closes the socket itself. The separate
 * mutate function damages a valid message in one of five randomly chosen ways, drawing only on the
 * caller's generator, so a fixed seed repeats the same damage.
 */
#include "FakeSimulator.h"

#include "MessageSocket.h"
#include "devicesim/Wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace devicesim_test {

FakeSimulator::FakeSimulator(Script script) : script_(std::move(script))
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(listenFd_, 16);
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
    // sa asked for port 0, so the kernel picked a free one and getsockname wrote it back.
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] { run(); });
}

FakeSimulator::~FakeSimulator()
{
    // Must come before the join: run looks at the flag between links and at least every 50 ms
    // while idle. A script still running delays the join until it returns.
    stop_ = true;
    thread_.join();
    ::close(listenFd_);
}

std::string FakeSimulator::address() const { return "127.0.0.1:" + std::to_string(port_); }

void FakeSimulator::run()
{
    while (!stop_) {
        pollfd pfd{listenFd_, POLLIN, 0};
        if (::poll(&pfd, 1, 50) <= 0)
            continue;
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0)
            continue;
        // A silent peer makes a read fail after two seconds instead of blocking the thread, and
        // with it the destructor.
        timeval tv{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        devicesim::wire::Header h;
        std::vector<uint8_t> payload;
        const char* why;
        if (devicesim::wire::readMessage(fd, &h, &payload, &why) && payload.size() >= 4) {
            devicesim::wire::WireReader r(payload.data(), payload.size());
            const uint32_t seq = r.u32();
            devicesim::wire::WireWriter w(devicesim::wire::MsgType::Reply);
            w.u32(seq).u8(0).i32(1).str("LAN");
            const auto msg = w.finish();
            devicesim::wire::writeAll(fd, msg.data(), msg.size());
            script_(fd);
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

// msg must not be empty, because pick(0) has no valid range.
std::vector<uint8_t> mutate(std::vector<uint8_t> msg, std::mt19937& rng)
{
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    switch (pick(5)) {
    case 0:
        for (size_t i = 0, n = 1 + pick(8); i < n; ++i)
            msg[pick(msg.size())] ^= uint8_t(1u << pick(8));
        break;
    case 1: {
        // Keeps the four-byte window inside the message: with 10 bytes, pick(7) gives 0 to 6, and
        // 6 covers bytes 6 to 9.
        const size_t at = pick(msg.size() > 4 ? msg.size() - 3 : 1);
        const uint32_t v = std::uniform_int_distribution<uint32_t>()(rng);
        for (size_t i = 0; i < 4 && at + i < msg.size(); ++i)
            msg[at + i] = uint8_t(v >> (8 * i));
        break;
    }
    case 2:
        // The new length is 0 to size - 1, so at least one byte goes.
        msg.resize(pick(msg.size()));
        break;
    case 3:
        for (size_t i = 0, n = 1 + pick(64); i < n; ++i)
            msg.push_back(uint8_t(pick(256)));
        break;
    default:
        if (msg.size() > 7) {
            msg[6] = uint8_t(pick(256));
            msg[7] = uint8_t(pick(2));
        }
        break;
    }
    return msg;
}

}  // namespace devicesim_test
