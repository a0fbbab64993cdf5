// Requests that end without what the page asked for: the device takes the login and then
// ignores or refuses the stream, a playback's device stops answering, a file name the
// plug-in refuses. Each row ends in its documented event within its bound; and a quit
// with devices that no longer answer does not wait for them.
#include "support/PageScript.h"
#include "support/ProcessFigures.h"
#include "support/TestDevices.h"
#include "devicesim/Simulator.h"
#include "support/WallhostRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using devicesim::DeviceConfig;
using devicesim::Faults;

constexpr int kReplyTimeoutMs = 1500;  // the libraries' wait for an answer in these runs
constexpr int kStallLimitMs = 10000;   // a stream without frames for this long is lost

class UnansweredRequestsTest : public WallhostTest {
protected:
    static void SetUpTestSuite()
    {
        now_ = uint32_t(std::time(nullptr));
        devicesim::SimConfig config;
        const auto add = [&](DeviceConfig d, void (*set)(Faults&)) {
            if (set) set(d.faults);
            config.devices.push_back(d);
        };
        add(devicesim_test::plainCamera("UIGNORE"), [](Faults& f) { f.ignoreStreamOpen = true; });
        add(devicesim_test::plainCamera("UREFUSE"), [](Faults& f) { f.streamOpenResult = -40; });
        add(devicesim_test::recorder("UPBHANG", 2, now_), [](Faults& f) { f.hangAfterFrames = 20; });
        add(devicesim_test::plainCamera("USNAP"), nullptr);
        add(devicesim_test::recorder("UDOWN", 2, now_), nullptr);
        for (int i = 1; i <= 5; ++i) {
            add(devicesim_test::plainCamera("UQUIT" + std::to_string(i)), nullptr);
        }
        std::string error;
        sim_ = devicesim::Simulator::start(config, "127.0.0.1:0", &error).release();
        ASSERT_TRUE(sim_) << error;
    }
    static void TearDownTestSuite()
    {
        delete sim_;
        sim_ = nullptr;
    }

    std::vector<std::string> Environment(int replyTimeoutMs) const
    {
        return {"ALSOFT_DRIVERS=null", "DEVICESIM_ADDR=" + sim_->address(),
                "DEVICESIM_TIMEOUT_MS=" + std::to_string(replyTimeoutMs)};
    }

    static uint32_t now_;
    static devicesim::Simulator* sim_;
};

uint32_t UnansweredRequestsTest::now_ = 0;
devicesim::Simulator* UnansweredRequestsTest::sim_ = nullptr;

// One row per way a request fails; each row has its own device and connection (conn =
// row + 1) and waits for its event, with the bound it must come within.
TEST_F(UnansweredRequestsTest, EveryFailureEndsInItsEvent)
{
    const std::string folder = Path("a-folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string missing = Path("no-such-folder/snap.png");
    const std::string target = Path("elsewhere.png");
    std::ofstream(target) << "keep";
    const std::string link = Path("link.png");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string range = R"("starttime":)" + std::to_string(now_ - 3600) + R"(,"endtime":)" +
                              std::to_string(now_ - 3598);

    struct Row {
        const char* what;
        std::string device;
        std::vector<std::string> ask;  // once its connection is up
        std::string event;             // what ends it
        std::string where;             // the fields it carries
        int boundMs;
    };
    const std::vector<Row> rows = {
        {"stream open ignored", "UIGNORE",
         {R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})"}, "OnRequestFailed",
         R"({"conn":1,"request":"openvideo","error":-1})", kReplyTimeoutMs},
        {"stream open refused", "UREFUSE",
         {R"({"command":"openvideo","winindex":1,"conn":2,"channel":0,"stream":0})"}, "OnRequestFailed",
         R"({"conn":2,"request":"openvideo","error":-40})", kReplyTimeoutMs},
        {"playback whose device stops answering", "UPBHANG",
         {R"({"command":"startplayback","conn":3,"channel":0,"winIndex":2,)" + range + "}"}, "OnDisconnected",
         R"({"conn":3,"error":-11})", kStallLimitMs},
        {"snapshot into a folder, a missing folder, a link", "USNAP",
         {R"({"command":"openvideo","winindex":3,"conn":4,"channel":0,"stream":0})",
          WaitWhereLine("OnFirstFrame", R"({"conn":4})", 30000),
          R"({"command":"capturepicture","conn":4,"filename":")" + folder + R"("})",
          WaitWhereLine("OnRequestFailed", R"({"conn":4,"request":"capturepicture"})", BoundDeadlineMs(1000)),
          R"({"command":"capturepicture","conn":4,"filename":")" + missing + R"("})",
          WaitWhereLine("OnRequestFailed", R"({"conn":4,"request":"capturepicture"})", BoundDeadlineMs(1000)),
          R"({"command":"capturepicture","conn":4,"filename":")" + link + R"("})"},
         "OnRequestFailed", R"({"conn":4,"request":"capturepicture","error":-1})", 1000},
        {"download into a folder: the recording fails, the download stops", "UDOWN",
         {R"({"command":"startdownloadplayback","conn":5,"channel":0,)" + range + "}",
          R"({"command":"startrecord","conn":5,"filename":")" + folder + R"("})",
          WaitWhereLine("OnRecordEvent", R"({"conn":5,"event":0})", BoundDeadlineMs(1000))},
         "OnRequestFailed", R"({"conn":5,"request":"startdownloadplayback","error":-1})", kReplyTimeoutMs},
    };

    std::vector<std::string> script = {R"({"host":"view","w":320,"h":240})",
                                       R"({"command":"splitscreen","mode":2})"};  // 4 windows
    // Row after row: a wait takes the first event that fits and forgets those before it,
    // and each wait's time-out then counts from its own request.
    for (size_t i = 0; i < rows.size(); ++i) {
        script.push_back(ConnectLine(rows[i].device, int(i)));
        script.push_back(WaitWhereLine("OnConnected", R"({"conn":)" + std::to_string(i + 1) + "}", 30000));
        script.insert(script.end(), rows[i].ask.begin(), rows[i].ask.end());
        script.push_back(WaitWhereLine(rows[i].event, rows[i].where, BoundDeadlineMs(rows[i].boundMs)));
    }
    script.push_back(R"({"host":"quit"})");

    const HostRun run = Run(script, {"--plugin", VideowallPluginPath(), "--fps", "10"}, Environment(kReplyTimeoutMs));
    ASSERT_EQ(run.exitCode, 0) << run.errors << "\n" << [&] {
        std::string all;
        for (const std::string& line : run.events) all += line + "\n";
        return all;
    }();
    EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << run.errors;
    // Nothing was written where the names pointed, and the link's target is untouched.
    struct stat st {};
    EXPECT_NE(stat(missing.c_str(), &st), 0);
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
    // The windows of the streams that did not come stopped their loading spin; the
    // connections that failed a request are still connected (no "OnDisconnected" for them).
    for (const auto& event : run.Events("OnDisconnected")) {
        EXPECT_EQ(event["conn"], 3) << event.dump();
    }
    // Five requests, and the download whose file was refused: it stopped.
    const auto failed = run.Events("OnRequestFailed");
    EXPECT_EQ(failed.size(), 6u);
    EXPECT_EQ(std::count_if(failed.begin(), failed.end(),
                            [](const auto& e) { return e["conn"] == 5 && e["request"] == "startdownloadplayback"; }),
              1);
}

// Five streaming connections whose devices then stop answering (their links stay up),
// and the page quits. The host reports how long its connections took to close; the
// fault took the libraries' reply time-out (5 s here), the bound is 3 s. That figure is
// the quit's own, so neither a slow start nor the sanitizer's exit work counts in it.
TEST_F(UnansweredRequestsTest, QuitDoesNotWaitForDevicesThatStoppedAnswering)
{
    std::vector<std::string> script = {R"({"host":"view","w":320,"h":240})",
                                       R"({"command":"splitscreen","mode":6})"};  // 16 windows
    for (int i = 1; i <= 5; ++i) {
        script.push_back(R"({"command":"connectvideo","winindex":)" + std::to_string(i - 1) +
                         R"(,"channel":0,"streamid":0,"ctx":)" + std::to_string(i) + R"(,"connstr":"UQUIT)" +
                         std::to_string(i) + R"(","verify":"admin:pw"})");
    }
    // The test counts the first pictures itself: they come in any order, and a wait
    // forgets the events before the one it takes.
    script.push_back(WaitFileLine("stopped"));
    script.push_back(R"({"host":"quit"})");
    const pid_t host = Start(script, {"--plugin", VideowallPluginPath()}, Environment(5000));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (CountEventLines(Path("events.txt"), "OnFirstFrame") < 5 && IsRunning(host) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The devices stop answering and sending; the simulator has stopped once no frame has
    // gone out for half a second.
    Faults hung;
    hung.hangAfterFrames = 0;
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(sim_->setFaults("UQUIT" + std::to_string(i), hung));
    }
    for (uint64_t sent = ~0ull; sim_->stats().framesSent != sent && std::chrono::steady_clock::now() < deadline;) {
        sent = sim_->stats().framesSent;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    std::ofstream(Path("stopped")) << "go";
    const HostRun run = Finish(host);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.Events("OnFirstFrame").size(), 5u);

    std::smatch closed;
    ASSERT_TRUE(std::regex_search(run.output, closed,
                                  std::regex(R"(closed (\d+) connections in (\d+) ms \((\d+) links ended unanswered\))")))
        << run.output.substr(run.output.size() > 4000 ? run.output.size() - 4000 : 0);
    std::printf("quit: %s\n", closed[0].str().c_str());
    EXPECT_EQ(std::stoi(closed[1]), 5);
    EXPECT_LT(std::stoi(closed[2]), 3000) << "the quit waited for devices that do not answer";
    EXPECT_GE(std::stoi(closed[3]), 1) << "no device was left unanswered: the test did not stop them";
}

}  // namespace
