// The devicesim program: the default device set without --config, one line per device
// served, its command line and the reasons it gives when it cannot start.
#include "MessageSocket.h"
#include "devicesim/ConfigJson.h"
#include "devicesim/Wire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace devicesim::wire;

namespace {

// build/bin/devicesim with its standard output and error on pipes. Every read has a
// deadline; the destructor kills a program still running.
class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& args)
    {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        const std::string program = VW_BUILD_DIR "/bin/devicesim";
        std::vector<std::string> words = {program};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~SimProcess()
    {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }
    // The next line of its standard output; "" at the deadline or the end.
    std::string Line(int timeoutMs) { return ReadLine(out_, timeoutMs); }
    // Its exit code once it ended by itself, -1 at the deadline; its standard error in *errors.
    int Wait(int timeoutMs, std::string* errors = nullptr)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string text;
        while (std::chrono::steady_clock::now() < deadline) {  // to the end of its standard error
            pollfd p{err_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = ::read(err_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, size_t(n));
        }
        if (errors)
            *errors = text;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    int Stop(int timeoutMs, std::string* errors = nullptr)
    {
        ::kill(pid_, SIGTERM);
        return Wait(timeoutMs, errors);
    }

private:
    std::string ReadLine(int fd, int timeoutMs)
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

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool ended_ = false;
};

// A socket listening on an ephemeral loopback port, to make a port busy.
struct BusyPort {
    BusyPort()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && ::listen(fd, 1) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
            port = ntohs(sa.sin_port);
    }
    ~BusyPort() { ::close(fd); }
    int fd = -1;
    int port = 0;
};

// Sends a request and reads the message that answers it; empty (and a failure) when none
// comes.
std::vector<uint8_t> Ask(int fd, WireWriter& w)
{
    const auto msg = w.finish();
    std::vector<uint8_t> payload;
    if (!writeAll(fd, msg.data(), msg.size())) {
        ADD_FAILURE() << "the simulator is gone";
        return payload;
    }
    Header h;
    const char* why = nullptr;
    if (!readMessage(fd, &h, &payload, &why))
        ADD_FAILURE() << why;
    return payload;
}

}  // namespace

// Without --config it serves the default set: it prints where it listens, then a line
// for every device of devices.json, and answers the device list with all of them.
TEST(Program, ServesTheDefaultDevicesAndPrintsThem)
{
    devicesim::SimConfig config;
    std::string error;
    // A real time: stored files and recordings are given as ages.
    const auto now = static_cast<uint32_t>(std::time(nullptr));
    ASSERT_TRUE(devicesim::loadConfigFile(VW_SOURCE_DIR "/platform/devicesim/devices.json", now, &config, &error))
        << error;
    SimProcess sim({});
    // The whole set is encoded first, at full size: under the thread checker on a loaded
    // machine that takes minutes. The bound only tells a hang, inside ctest's own.
    const std::string first = sim.Line(280000);
    const std::string portLine = sim.Line(60000);
    ASSERT_EQ(first.rfind("devicesim listening on 127.0.0.1:", 0), 0u) << first;
    EXPECT_EQ(first, "devicesim listening on 127.0.0.1:" + portLine);
    for (const auto& d : config.devices) {
        const std::string line = sim.Line(60000);
        const std::string name = d.id.empty() ? "UID " + d.uid : d.id;
        EXPECT_EQ(line.rfind("device " + name + " ", 0), 0u) << line;
        const bool hevc = !d.channels[0].streams.empty() && d.channels[0].streams[0].codec == devicesim::VideoCodec::H265;
        EXPECT_NE(line.find(hevc ? "H.265" : "H.264"), std::string::npos) << line;
    }
    const std::string ready = sim.Line(60000);
    EXPECT_EQ(ready.rfind("devicesim: " + std::to_string(config.devices.size()) + " devices ready in ", 0), 0u)
        << ready;

    const int fd = connectTcp("127.0.0.1", uint16_t(std::stoi(portLine)), 2000);
    ASSERT_GE(fd, 0);
    WireWriter w(MsgType::ListDevices);
    w.u32(1);
    const std::vector<uint8_t> payload = Ask(fd, w);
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
    EXPECT_EQ(n, config.devices.size());
    EXPECT_EQ(offline, 1);
    EXPECT_EQ(ids[0], "VWCAM0001");
    EXPECT_EQ(sim.Stop(60000), 0) << "it ends by itself on SIGTERM";
}

// What it says when it cannot start, and that it says it before it encodes anything.
TEST(Program, CommandLineAndStartFailures)
{
    const BusyPort busy;
    ASSERT_GT(busy.port, 0);
    // Named for this process: suites of other trees may run the same test at once.
    const std::string tiny = ::testing::TempDir() + "/devicesim-tiny-" + std::to_string(::getpid()) + ".json";
    std::ofstream(tiny) << R"({"devices":[{"id":"TINY1","address":"10.9.9.9:10000","password":"pw",
        "channels":[{"streams":[{"width":256,"height":144,"gop":2}]}]}]})";
    // Wrong files: each message names the file, and the device and place it is about.
    const std::string base = ::testing::TempDir() + "/devicesim-wrong-" + std::to_string(::getpid());
    const struct {
        const char* name;
        const char* text;
    } files[] = {
        {"notjson", "devices: [TINY1]\n"},
        {"width", R"({"devices":[{"id":"TINY1","channels":[{"streams":[{"width":"640"}]}]}]})"},
        {"codec", R"({"devices":[{"id":"TINY1"},{"uid":"UID2","channels":[{"streams":[{},{"codec":"mjpeg"}]}]}]})"},
        {"name", R"({"devices":[{"id":7}]})"},
    };
    for (const auto& f : files)
        std::ofstream(base + "-" + f.name + ".json") << f.text;
    const std::string notJson = base + "-notjson.json", width = base + "-width.json", codec = base + "-codec.json",
                      name = base + "-name.json";
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string says;  // on standard error
    } rows[] = {
        {{"--bogus"}, 2, "unknown option \"--bogus\""},
        {{"--config"}, 2, "--config wants a value"},
        {{"--listen", "127.0.0.1:99999"}, 2, "the port must be a number 0..65535"},
        {{"--listen", "127.0.0.1:http"}, 2, "the port must be a number 0..65535"},
        {{"--listen", "127.0.0.1"}, 2, "the port must be a number 0..65535"},
        {{"--listen", "10.0.0.1:17800"}, 1, "loopback"},
        {{"--listen", "127.0.0.1:" + std::to_string(busy.port)}, 1, "Address already in use"},
        {{"--config", "/nonexistent/devices.json"}, 1, "cannot read /nonexistent/devices.json: No such file"},
        {{"--config", ::testing::TempDir()}, 1, "it is a folder"},
        {{"--config", notJson}, 1, (notJson + ": not valid JSON: parse error at line 1, column 1")},
        {{"--config", width}, 1, (width + ": device TINY1: channel 0: stream 0: width must be an integer")},
        {{"--config", codec}, 1, (codec + ": device UID UID2: channel 0: stream 1: codec must be h264 or h265")},
        {{"--config", name}, 1, (name + ": device 1: id has the wrong type (number)")},
        {{"--config", tiny, "--listen", "127.0.0.1:" + std::to_string(busy.port)}, 1, "Address already in use"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.back());
        SimProcess sim(row.args);
        std::string errors;
        EXPECT_EQ(sim.Wait(20000, &errors), row.exitCode);
        EXPECT_NE(errors.find(row.says), std::string::npos) << errors;
    }
    SimProcess help({"--help"});
    std::string text;
    // The bounds only tell a hang: a sanitizer build on a loaded machine starts slowly.
    for (std::string l; !(l = help.Line(60000)).empty();)
        text += l + "\n";
    EXPECT_EQ(help.Wait(60000), 0);
    for (const char* word : {"--config", "--listen", "--verbose", "--help", "DEVICESIM_ADDR", "Exit codes"})
        EXPECT_NE(text.find(word), std::string::npos) << word;

    SimProcess one({"--config", tiny});
    EXPECT_EQ(one.Line(30000).rfind("devicesim listening on 127.0.0.1:", 0), 0u);
    one.Line(60000);
    EXPECT_EQ(one.Line(60000), "device TINY1 10.9.9.9:10000: lynk hlnet tutk; 1 channel: 256x144 H.264 25 fps");
    EXPECT_EQ(one.Line(60000).rfind("devicesim: 1 device ready in ", 0), 0u);
    std::string stopErrors;
    EXPECT_EQ(one.Stop(60000, &stopErrors), 0) << stopErrors;
    std::remove(tiny.c_str());
    for (const auto& f : files)
        std::remove((base + "-" + f.name + ".json").c_str());
}

// --verbose logs every request a client sends, with the fields a person watches for (a
// PTZ action, a talk call), never the password.
TEST(Program, VerboseLogsEveryRequest)
{
    const std::string config = ::testing::TempDir() + "/devicesim-verbose-" + std::to_string(::getpid()) + ".json";
    std::ofstream(config) << R"({"devices":[{"id":"TINY1","address":"10.9.9.9:10000","password":"Hush4Now",
        "channels":[{"streams":[{"width":256,"height":144,"gop":2}]}]}]})";
    SimProcess sim({"--config", config, "--verbose"});
    ASSERT_EQ(sim.Line(60000).rfind("devicesim listening on 127.0.0.1:", 0), 0u);
    const std::string portLine = sim.Line(60000);
    const int fd = connectTcp("127.0.0.1", uint16_t(std::stoi(portLine)), 2000);
    ASSERT_GE(fd, 0);
    uint32_t seq = 0;
    WireWriter hello(MsgType::Hello);
    hello.u32(++seq).str("lynk").str("TINY1").str("").u16(0).str("");
    Ask(fd, hello);
    WireWriter login(MsgType::Login);
    login.u32(++seq).str("admin").str("Hush4Now");
    Ask(fd, login);
    WireWriter ptz(MsgType::Ptz);
    ptz.u32(++seq).u16(0).i32(3).i32(1).i32(2).i32(0);
    Ask(fd, ptz);
    WireWriter talk(MsgType::TalkCall);
    talk.u32(++seq).u16(0);
    Ask(fd, talk);
    ::close(fd);
    std::string errors;
    EXPECT_EQ(sim.Stop(10000, &errors), 0);
    for (const char* line : {"devicesim: link 1: hello lynk id \"TINY1\" address \"\" port 0\n",
                             "devicesim: link 1 TINY1: login user \"admin\"\n",
                             "devicesim: link 1 TINY1: ptz channel 0 action 3 start 1 (2, 0)\n",
                             "devicesim: link 1 TINY1: talk call channel 0\n"})
        EXPECT_NE(errors.find(line), std::string::npos) << line << errors;
    EXPECT_EQ(errors.find("Hush4Now"), std::string::npos) << errors;
    std::remove(config.c_str());
}
