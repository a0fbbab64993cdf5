// The devicesim program serves the default device set standalone and prints its port.
#include "MessageSocket.h"
#include "devicesim/Wire.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

extern char** environ;

using namespace devicesim::wire;

namespace {

// Reads from fd until a newline or the deadline.
std::string readLine(int fd, int timeoutMs)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char c;
        if (::read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line += c;
    }
    return line;
}

TEST(Program, ServesTheDefaultDevicesAndPrintsItsPort)
{
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = VW_BUILD_DIR "/bin/devicesim";
    const std::string config = VW_SOURCE_DIR "/platform/devicesim/devices.json";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--config"),
                    const_cast<char*>(config.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    const std::string first = readLine(out[0], 30000);
    const std::string portLine = readLine(out[0], 1000);
    ASSERT_EQ(first.rfind("devicesim listening on 127.0.0.1:", 0), 0u) << first;
    const int port = std::stoi(portLine);
    EXPECT_EQ(first, "devicesim listening on 127.0.0.1:" + portLine);

    const int fd = connectTcp("127.0.0.1", uint16_t(port), 2000);
    ASSERT_GE(fd, 0);
    WireWriter w(MsgType::ListDevices);
    w.u32(1);
    const auto msg = w.finish();
    ASSERT_TRUE(writeAll(fd, msg.data(), msg.size()));
    Header h;
    std::vector<uint8_t> payload;
    const char* why;
    ASSERT_TRUE(readMessage(fd, &h, &payload, &why)) << why;
    ::close(fd);
    WireReader r(payload.data(), payload.size());
    r.u32();
    r.u8();
    const uint32_t n = r.count(15, 100);
    std::vector<std::string> ids;
    int offline = 0;
    for (uint32_t i = 0; i < n; ++i) {
        ids.push_back(r.str());
        r.str();
        r.str();
        r.u16();
        r.str();
        offline += r.u8() == 0;
        r.u16();
    }
    EXPECT_TRUE(r.done());
    EXPECT_EQ(n, 8u);  // six cameras and recorders, two TUTK devices
    EXPECT_EQ(offline, 1);
    EXPECT_EQ(ids[0], "VWCAM0001");

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 100 && done == 0; ++i) {
        done = ::waitpid(pid, &status, WNOHANG);
        if (done == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "devicesim did not stop on SIGTERM";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(out[0]);
}

}  // namespace
