// Connections that stop when told and start in the order the page asked: "disconnectall"
// over live views, a playback and a download; "disconnect" and "connect" of the same
// handle back to back; "connectandplayback"; tear-down while a connect completes.
#include "support/DeviceWallTest.h"
#include "support/ScreenPictures.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kW = 640, kH = 480;  // four windows of 320 x 240 (the strip 640 / 12 leaves aside)
constexpr const char* kHlnetRecorder = "VWHLNETREC000001";

// Window i of the four-window layout, inside the frame a cell draws around itself.
Picture Cell(const Picture& wall, int window)
{
    return CropPicture(wall, (window % 2) * 320 + 16, (window / 2) * 240 + 16, 280, 200);
}

std::string Wait(const std::string& cmd, int timeoutMs = 30000)
{
    return R"({"host":"wait_event","cmd":")" + cmd + R"(","timeout_ms":)" + std::to_string(timeoutMs) + "}";
}

// A connect that fails the script at once when the device refuses it.
std::string WaitConnected()
{
    return R"({"host":"wait_event","cmd":["OnConnected","OnDisconnected"],"timeout_ms":30000})";
}

std::string Range(uint32_t begin, uint32_t end)
{
    return R"("starttime":)" + std::to_string(begin) + R"(,"endtime":)" + std::to_string(end);
}

class ConnectionLifecycleTest : public DeviceWallTest {
protected:
    // A recorder whose channel 0 holds kRecordedSeconds of recording ending `now`: a
    // playback of it runs at its own pace and a download eight times faster, so both
    // are still running when the page releases them.
    // An id of 16 characters or more is reached over libhlnet, whose link a release
    // keeps open.
    static constexpr uint32_t kRecordedSeconds = 240;
    uint32_t AddLongRecorder(const std::string& id)
    {
        const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
        devicesim::DeviceConfig recorder;
        recorder.id = id;
        recorder.lynk = id.size() < 16;
        recorder.ip = "10.0.3.1";
        recorder.password = "rec";
        recorder.channels[0].streams.push_back(devicesim::StreamConfig{});  // 320 x 240
        recorder.recordings.push_back(devicesim::Recording{0, 1, now - kRecordedSeconds, now});
        std::string error;
        EXPECT_TRUE(sim_->addDevice(recorder, &error)) << error;
        return now;
    }
};

}  // namespace

// A released connection stops everything it streams before its "OnDisconnectAll": no
// picture, playback time or download progress of it comes later, and every window that
// showed one goes back to the logo it showed before anything was opened. A live view on
// a LynkClient link (which the release closes), and on libhlnet links (which it keeps
// open, stopping their streams) a live view, a playback and a download.
TEST_F(ConnectionLifecycleTest, DisconnectAllStopsEveryStreamAndShowsTheLogos)
{
    const uint32_t now = AddLongRecorder(kHlnetRecorder);
    const HostRun run = RunPage(
        {
            R"({"host":"wait_swaps","count":2,"timeout_ms":30000})",
            R"({"host":"screenshot","file":"logos.png"})",
            R"({"command":"connect","connstr":"VWCAM0001","verify":"admin:admin123","ctx":1})",
            WaitConnected(),
            R"({"command":"connect","connstr":")" + std::string(kHlnetRecorder) + R"(","verify":"admin:rec","ctx":2})",
            WaitConnected(),
            R"({"command":"connect","connstr":"VWHLNETCAM000001","verify":"admin:old123","ctx":3})",
            WaitConnected(),
            R"({"command":"connect","connstr":")" + std::string(kHlnetRecorder) + R"(","verify":"admin:rec","ctx":4})",
            WaitConnected(),
            R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})",
            Wait("OnFirstFrame"),
            R"({"command":"openvideo","winindex":2,"conn":3,"channel":0,"stream":1})",
            Wait("OnFirstFrame"),
            R"({"command":"startdownloadplayback","conn":4,"channel":0,)" + Range(now - kRecordedSeconds, now) + "}",
            Wait("OnDownLoadProgressUpdate"),
            R"({"host":"wait_swaps","count":10,"timeout_ms":30000})",
            R"({"host":"screenshot","file":"playing.png"})",
            R"({"command":"startplayback","conn":2,"channel":0,"winIndex":1,)" + Range(now - kRecordedSeconds, now) +
                "}",
            Wait("OnPlaybackUpdateTime"),
            R"({"command":"disconnectall"})",
            Wait("OnDisconnectAll"),
            Wait("OnDisconnectAll"),
            Wait("OnDisconnectAll"),
            Wait("OnDisconnectAll"),
            // A released stream would go on for seconds; an idle wall draws twice a
            // second, so these frames take a second or more.
            R"({"host":"wait_swaps","count":3,"timeout_ms":30000})",
            R"({"host":"screenshot","file":"released.png"})",
        },
        kW, kH);
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    // Each connection's picture, time and progress events all come before its release.
    std::map<uint32_t, int> released;  // conn -> "OnDisconnectAll" events seen so far
    std::vector<std::string> late;
    for (const std::string& line : run.events) {
        const auto event = nlohmann::ordered_json::parse(line);
        if (!event.contains("conn")) {
            continue;
        }
        const uint32_t conn = event["conn"].get<uint32_t>();
        const std::string cmd = event["cmd"];
        if (cmd == "OnDisconnectAll") {
            ++released[conn];
        } else if (released.count(conn) &&
                   (cmd == "OnFirstFrame" || cmd == "OnPlaybackUpdateTime" || cmd == "OnDownLoadProgressUpdate")) {
            late.push_back(line);
        }
    }
    EXPECT_EQ(released, (std::map<uint32_t, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
    EXPECT_TRUE(late.empty()) << late.size() << " events after the release, the first: " << late.front();

    Picture logos, playing, after;
    ASSERT_TRUE(ReadPicture(Path("logos.png"), &logos));
    ASSERT_TRUE(ReadPicture(Path("playing.png"), &playing));
    ASSERT_TRUE(ReadPicture(Path("released.png"), &after));
    for (int window : {0, 2}) {
        // The reference tells a picture from a logo: the live windows showed their video.
        EXPECT_GT(MeanAbsoluteDifference(Cell(playing, window), Cell(logos, window), 0).Largest(), 20.0) << window;
    }
    for (int window = 0; window < 3; ++window) {
        // Each shows its logo again, as before anything was opened.
        EXPECT_LT(MeanAbsoluteDifference(Cell(after, window), Cell(logos, window), 0).Largest(), 2.0) << window;
    }
}

// "disconnect" and the "connect" that gets the same handle back, with nothing between
// them and the "openvideo" after: the close ends the old link, never the new one, and
// the new link's channel opens. Many rounds, each asked for as fast as the page can.
TEST_F(ConnectionLifecycleTest, DisconnectThenConnectAtOnceLeavesAPlayingConnection)
{
    constexpr int kRounds = 20;
    const std::string connect = R"({"command":"connect","connstr":"VWCAM0001","verify":"admin:admin123","ctx":5})";
    const std::string open = R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":1})";
    std::vector<std::string> script = {connect, WaitConnected(), open, Wait("OnFirstFrame")};
    for (int round = 0; round < kRounds; ++round) {
        script.push_back(R"({"command":"disconnect","conn":1,"channel":0,"stream":1})");
        script.push_back(connect);
        script.push_back(open);
        script.push_back(Wait("OnFirstFrame"));
    }
    const HostRun run = RunPage(script, kW, kH);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto before = run.Events("OnBeforeConnect");
    ASSERT_EQ(before.size(), size_t(kRounds + 1));
    for (const auto& event : before) {
        EXPECT_EQ(event["conn"], 1);  // always the handle handed back
    }
    EXPECT_EQ(run.Events("OnFirstFrame").size(), size_t(kRounds + 1));
    EXPECT_TRUE(run.Events("OnDisconnected").empty());
}

// "connectandplayback" plays the range in the selected window once the link is up.
TEST_F(ConnectionLifecycleTest, ConnectAndPlaybackPlaysInTheSelectedWindow)
{
    const uint32_t now = AddLongRecorder("VWLONGREC01");
    const HostRun run = RunPage(
        {
            R"({"command":"connectandplayback","connstr":"VWLONGREC01","verify":"admin:rec","ctx":6,"channel":0,)" +
                Range(now - kRecordedSeconds, now) + "}",
            Wait("OnPlaybackUpdateTime"),
        },
        kW, kH);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto times = run.Events("OnPlaybackUpdateTime");
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times[0]["conn"], 1);
    EXPECT_EQ(times[0]["usrdata"], 0);  // window 0, the selected one
    EXPECT_GE(times[0]["time"].get<long>(), long(now - kRecordedSeconds));
}

// A connect whose login completes while the engine is being torn down (its context was
// lost, then the host quits) reports itself connected to a playback waiting for it; the
// tear-down holds the connection table while it waits for the connection's thread, and
// must still finish.
TEST_F(ConnectionLifecycleTest, TearDownWhileAConnectCompletesFinishes)
{
    const uint32_t now = AddLongRecorder("VWLONGREC01");
    devicesim::Faults slowLogin;
    slowLogin.loginDelayMs = 1000;  // within the stand-ins' reply time-out (1500 ms)
    ASSERT_TRUE(sim_->setFaults("VWLONGREC01", slowLogin));
    const std::string connect =
        R"({"command":"connectandplayback","connstr":"VWLONGREC01","verify":"admin:rec","ctx":7,"channel":0,)" +
        Range(now - kRecordedSeconds, now) + "}";
    const HostRun run = RunPage({connect, R"({"host":"lose_context"})", connect, R"({"host":"quit"})"}, kW, kH);
    // A deadlocked host is killed at the run's limit (exit code -1).
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.Events("OnBeforeConnect").size(), 2u);
}
