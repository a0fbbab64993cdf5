// Mistakes of the page and hostile answers of devices that spoil nothing: a command that
// names a handle the element does not hold acts on no window; a request that cannot
// start ends in its event; a refused record file name stops the download it was for;
// data replies of any bytes make valid JSON events; and no run leaves the audio device
// open at its exit.
#include "support/PageScript.h"
#include "support/ScreenPictures.h"
#include "support/TestDevices.h"
#include "devicesim/Simulator.h"
#include "support/WallhostRun.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using devicesim::DeviceConfig;

constexpr int kReplyTimeoutMs = 1500;  // the libraries' wait for an answer in these runs

// Replies of the data devices, one device each ("MDATA0", ...): bytes that are no
// UTF-8 in a JSON value, in a text that is no JSON, a lone surrogate escape, a zero
// byte inside; and two a page must get as they stand.
const std::vector<std::string>& HostileReplies()
{
    static const std::vector<std::string> replies = {
        "{\"a\":\"\xE0\x98\x82\"}",         // an overlong form
        "{\"a\":\"\xED\xA0\x80\"}",         // a surrogate, UTF-8 encoded
        "{\"a\":\"\xF4\x90\x80\x80\"}",     // beyond U+10FFFF
        "{\"a\":\"\xff\xfe\"}",
        "status \xE0\x98\x82 \xF4\x90 ok",  // not JSON either
        "[\"\\ud800\"]",
        std::string("{\"a\":1}\0{\"b\":2}!", 17),
        "{\"name\":\"\xE4\xB8\xAD\"}",
        "[1,2,3]",
    };
    return replies;
}

class PageMistakesTest : public WallhostTest {
protected:
    static void SetUpTestSuite()
    {
        now_ = uint32_t(std::time(nullptr));
        devicesim::SimConfig config;
        config.devices.push_back(devicesim_test::plainCamera("MCAM"));
        config.devices.push_back(devicesim_test::recorder("MREC", 2, now_));
        for (size_t i = 0; i < HostileReplies().size(); ++i) {
            DeviceConfig d = devicesim_test::plainCamera("MDATA" + std::to_string(i));
            d.setupReply = HostileReplies()[i];
            config.devices.push_back(d);
        }
        std::string error;
        sim_ = devicesim::Simulator::start(config, "127.0.0.1:0", &error);
        ASSERT_NE(sim_, nullptr) << error;
    }
    static void TearDownTestSuite() { sim_.reset(); }

    // The script on a 320 x 240 view of four windows, and the checks every run passes:
    // it ran to its end, without a sanitizer's report, and closed the audio device.
    HostRun RunPage(std::vector<std::string> script)
    {
        script.insert(script.begin(), R"({"host":"view","w":320,"h":240})");
        script.push_back(R"({"host":"quit"})");
        HostRun run = Run(script, {"--plugin", VideowallPluginPath(), "--fps", "30"},
                          {"ALSOFT_DRIVERS=null", "DEVICESIM_ADDR=" + sim_->address(),
                           "DEVICESIM_TIMEOUT_MS=" + std::to_string(kReplyTimeoutMs)});
        EXPECT_EQ(run.exitCode, 0) << run.errors << "\n" << [&] {
            std::string all;
            for (const std::string& line : run.events) all += line + "\n";
            return all;
        }();
        EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("alc_cleanup"), std::string::npos) << run.errors;
        return run;
    }

    // Window w (0..3) of a 320 x 240 screenshot of four windows.
    Picture Window(const std::string& file, int w)
    {
        Picture shot;
        EXPECT_TRUE(ReadPicture(Path(file), &shot)) << file;
        if (shot.width != 320 || shot.height != 240) {
            return Picture{};
        }
        return CropPicture(shot, (w % 2) * 160, (w / 2) * 120, 160, 120);
    }

    static uint32_t now_;
    static std::unique_ptr<devicesim::Simulator> sim_;
};

uint32_t PageMistakesTest::now_ = 0;
std::unique_ptr<devicesim::Simulator> PageMistakesTest::sim_;

// How far (mean per channel) a window showing the camera is at least from an idle one:
// a window blanked differs from an idle one by a few units, the camera's red pattern
// on the dark logo background by far more.
constexpr double kCameraShown = 30;

}  // namespace

// The camera in window 0 is conn 1, handed out again after a "disconnectall"; conn 2 was
// released by it after it showed in window 0 (the engine still keeps it, with that
// window); conn 77 was never handed out. Each command with one of them only warns on
// the console: the screenshot after it still shows the camera. It guards against a
// "stopplayback" that takes window 0 for a handle without a record and blanks it, and a
// "closevideo" of a released handle that resets the window the engine kept for it.
TEST_F(PageMistakesTest, AHandleNotHeldActsOnNoWindow)
{
    struct Row {
        std::string command;
        std::string warning;  // the console line
    };
    const std::vector<Row> rows = {
        {R"({"command":"stopplayback","conn":77,"channel":0})", "stopplayback: no connection 77"},
        {R"({"command":"stopplayback","conn":2,"channel":0})", "stopplayback: no connection 2"},
        {R"({"command":"closevideo","conn":2,"channel":0,"stream":1})", "closevideo: no connection 2"},
        {R"({"command":"closevideo","conn":77,"channel":0,"stream":1})", "closevideo: no connection 77"},
        {R"({"command":"changestreammode","conn":2,"channel":0,"oldstreamid":1,"streamid":0,"winindex":-1})",
         "changestreammode: no connection 2"},
        {R"({"command":"disconnectvideo","conn":2,"channel":0,"stream":1,"winindex":0})",
         "disconnectvideo: no connection 2"},
        {R"({"command":"disconnect","conn":77,"channel":0,"stream":1})", "disconnect: no connection 77"},
        {R"({"command":"disconnect","conn":2,"channel":0,"stream":1})", "disconnect: no connection 2"},
        {R"({"command":"openvideo","conn":77,"winindex":0,"channel":0,"stream":1})", "openvideo: no connection 77"},
        {R"({"command":"startplayback","conn":2,"winIndex":0,"channel":0,"starttime":1,"endtime":2})",
         "startplayback: no connection 2"},
        {R"({"command":"pauseplayback","conn":2,"winIndex":0,"channel":0})", "pauseplayback: no connection 2"},
    };
    std::vector<std::string> script = {
        ConnectLine("MCAM", 1), WaitConnectedLine(), ConnectLine("MCAM", 2), WaitConnectedLine(),
        R"({"command":"openvideo","winindex":0,"conn":2,"channel":0,"stream":0})",
        WaitWhereLine("OnFirstFrame", R"({"conn":2})", 30000),
        R"({"command":"disconnectall"})", WaitEventLine("OnDisconnectAll"), WaitEventLine("OnDisconnectAll"),
        ConnectLine("MCAM", 3), WaitWhereLine("OnConnected", R"({"conn":1})", 30000),
        R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})",
        WaitWhereLine("OnFirstFrame", R"({"conn":1})", 30000),
        R"({"host":"wait_swaps","count":3,"timeout_ms":30000})", R"({"host":"screenshot","file":"before.png"})",
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        script.push_back(rows[i].command);
        script.push_back(R"({"host":"wait_swaps","count":3,"timeout_ms":30000})");
        script.push_back(R"({"host":"screenshot","file":"row)" + std::to_string(i) + R"(.png"})");
    }
    const HostRun run = RunPage(script);
    ASSERT_EQ(run.exitCode, 0);

    const RgbMeans shown = MeanAbsoluteDifference(Window("before.png", 0), Window("before.png", 3), 2);
    ASSERT_GT(shown.Largest(), kCameraShown) << "the camera never showed";
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string shot = "row" + std::to_string(i) + ".png";
        EXPECT_GT(MeanAbsoluteDifference(Window(shot, 0), Window(shot, 3), 2).Largest(), kCameraShown)
            << rows[i].command << " blanked the camera's window";
        EXPECT_EQ(std::count(run.console.begin(), run.console.end(), "console[WARNING] " + rows[i].warning), 1)
            << rows[i].command;
    }
    // The released handle stays released: nothing was asked of it that brought it back.
    EXPECT_EQ(run.Events("OnBeforeConnect").size(), 3u);
}

// Requests that cannot start: a stream, a playback, a download and a snapshot on a
// connection the element does not hold, and a recording on a connection that shows no
// video, stopped before any picture came. Each ends in its event at once (the bound is
// a second: the fault is an event that never comes), and the window asked for shows no
// loading spin.
TEST_F(PageMistakesTest, RequestsThatCannotStartEndInTheirEvent)
{
    struct Row {
        std::vector<std::string> ask;
        std::string event;
        std::string where;
    };
    const std::vector<Row> rows = {
        {{R"({"command":"openvideo","winindex":2,"conn":77,"channel":0,"stream":0})"}, "OnRequestFailed",
         R"({"conn":77,"request":"openvideo","error":-1,"usrdata":0})"},
        {{R"({"command":"startplayback","conn":78,"winIndex":2,"channel":0,"starttime":1,"endtime":2})"},
         "OnRequestFailed", R"({"conn":78,"request":"startplayback","error":-1})"},
        {{R"({"command":"startdownloadplayback","conn":79,"channel":0,"starttime":1,"endtime":2})"},
         "OnRequestFailed", R"({"conn":79,"request":"startdownloadplayback","error":-1})"},
        {{R"({"command":"capturepicture","conn":80,"filename":"snap.png"})"}, "OnRequestFailed",
         R"({"conn":80,"request":"capturepicture","error":-1})"},
        {{R"({"command":"startrecord","conn":1,"filename":"novideo.mov"})", R"({"command":"stoprecord","conn":1})"},
         "OnRecordEvent", R"({"conn":1,"event":0,"value":-1})"},
    };
    std::vector<std::string> script = {ConnectLine("MCAM", 1), WaitConnectedLine(),
                                       R"({"host":"wait_swaps","count":3,"timeout_ms":30000})",
                                       R"({"host":"screenshot","file":"before.png"})"};
    for (const Row& row : rows) {
        script.insert(script.end(), row.ask.begin(), row.ask.end());
        script.push_back(WaitWhereLine(row.event, row.where, BoundDeadlineMs(1000)));
    }
    script.push_back(R"({"host":"wait_swaps","count":3,"timeout_ms":30000})");
    script.push_back(R"({"host":"screenshot","file":"after.png"})");
    const HostRun run = RunPage(script);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.Events("OnRequestFailed").size(), 4u);
    EXPECT_EQ(run.Events("OnRecordEvent").size(), 1u);
    // Window 2 looks as it did before.
    EXPECT_LT(MeanAbsoluteDifference(Window("after.png", 2), Window("before.png", 2), 0).Largest(), 0.5);
    struct stat st {};
    EXPECT_NE(stat(Path("snap.png").c_str(), &st), 0);
    EXPECT_NE(stat(Path("novideo.mov").c_str(), &st), 0);
}

// A "startrecord" whose name is refused (at once, or by the recorder when the download's
// first frames come) before a "startdownloadplayback": the download it was to go into
// stops. After "OnRecordEvent" with "event":0 the page hears "OnRequestFailed" for the
// download and nothing more of it: no position, no end (29401), where a download that
// ran on would end as if kept and keep nothing. A good name on the last connection shows
// downloads still run to their end and keep their file.
TEST_F(PageMistakesTest, ARefusedFileNameStopsItsDownload)
{
    const std::string range =
        R"("starttime":)" + std::to_string(now_ - 4000) + R"(,"endtime":)" + std::to_string(now_) + "}";
    const auto download = [&](int conn) {
        return R"({"command":"startdownloadplayback","channel":0,"conn":)" + std::to_string(conn) + "," + range;
    };
    const auto record = [](int conn, const std::string& name) {
        return R"({"command":"startrecord","conn":)" + std::to_string(conn) + R"(,"filename":")" + name + "\"}";
    };
    const std::string longName = std::string(200, 'a') + ".mov";
    struct Row {
        std::string name;
        bool recordFirst;  // the startrecord before the startdownloadplayback
    };
    const std::vector<Row> rows = {
        {"", true}, {longName, true}, {"http://127.0.0.1:9/a.mov", true}, {"/proc/self/fd/2", true}, {"", false},
    };
    std::vector<std::string> script;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int conn = int(i) + 1;
        const std::string where = R"({"conn":)" + std::to_string(conn);
        script.push_back(ConnectLine("MREC", conn));
        script.push_back(WaitWhereLine("OnConnected", where + "}", 30000));
        if (rows[i].recordFirst) {
            script.push_back(record(conn, rows[i].name));
            script.push_back(download(conn));
        } else {
            script.push_back(download(conn));
            script.push_back(record(conn, rows[i].name));
        }
        script.push_back(WaitWhereLine("OnRequestFailed", where + R"(,"request":"startdownloadplayback","error":-1})",
                                   BoundDeadlineMs(kReplyTimeoutMs)));
    }
    const int good = int(rows.size()) + 1;
    script.push_back(ConnectLine("MREC", good));
    script.push_back(WaitWhereLine("OnConnected", R"({"conn":)" + std::to_string(good) + "}", 30000));
    script.push_back(record(good, "good.mov"));
    script.push_back(download(good));
    script.push_back(WaitWhereLine("OnDownLoadProgressUpdate", R"({"progressnum":29401})", 60000));
    const HostRun run = RunPage(script);
    ASSERT_EQ(run.exitCode, 0);

    for (size_t i = 0; i < rows.size(); ++i) {
        const int conn = int(i) + 1;
        bool refused = false, failed = false, after = false;
        for (const std::string& line : run.events) {
            const auto event = nlohmann::json::parse(line);
            if (event.value("conn", 0) != conn) continue;
            if (event["cmd"] == "OnRecordEvent") refused = refused || event["event"] == 0;
            if (event["cmd"] == "OnRequestFailed") failed = refused;
            after = after || (failed && event["cmd"] == "OnDownLoadProgressUpdate");
            EXPECT_NE(event.value("progressnum", 0), 29401) << rows[i].name.substr(0, 20) << ": " << line;
        }
        EXPECT_TRUE(refused && failed) << rows[i].name.substr(0, 20);
        EXPECT_FALSE(after) << rows[i].name.substr(0, 20) << ": progress after the download failed";
    }
    struct stat st {};
    EXPECT_NE(stat(Path(longName.substr(0, 199)).c_str(), &st), 0);
    ASSERT_EQ(stat(Path("good.mov").c_str(), &st), 0);
    EXPECT_GT(st.st_size, 0);
}

// Data replies of any bytes: every event of the run parses as JSON (strict UTF-8), a
// reply that is one JSON value of well-formed UTF-8 comes as it stands, and "len" counts
// the bytes "buf" carries: up to the zero byte of a reply that holds one.
TEST_F(PageMistakesTest, HostileDataRepliesMakeValidJsonEvents)
{
    const std::vector<std::string>& replies = HostileReplies();
    std::vector<std::string> script;
    for (size_t i = 0; i < replies.size(); ++i) {
        const std::string conn = std::to_string(i + 1);
        script.push_back(ConnectLine("MDATA" + std::to_string(i), int(i)));
        script.push_back(WaitWhereLine("OnConnected", R"({"conn":)" + conn + "}", 30000));
        script.push_back(R"({"command":"senddata","conn":)" + conn + R"(,"data":"{\"get\":1}","type":0})");
        script.push_back(WaitWhereLine("OnVconData", R"({"conn":)" + conn + "}", 30000));
    }
    const HostRun run = RunPage(script);
    ASSERT_EQ(run.exitCode, 0);
    for (const std::string& line : run.events) {
        EXPECT_TRUE(nlohmann::json::accept(line)) << line;
    }
    const auto events = run.Events("OnVconData");
    ASSERT_EQ(events.size(), replies.size());
    for (const auto& event : events) {
        const std::string& reply = replies[event["conn"].get<size_t>() - 1];
        const size_t len = std::min(reply.find('\0'), reply.size());
        EXPECT_EQ(event["len"], len) << event.dump();
        const bool whole = reply == "[1,2,3]" || reply.find("\xE4\xB8\xAD") != std::string::npos || len < reply.size();
        EXPECT_EQ(!event["buf"].is_string(), whole) << event.dump();
    }
}

// No run leaves the audio device open, not an empty page's, not one that played a
// camera's sound and lost its 3D context (its wall was destroyed and built again).
TEST_F(PageMistakesTest, TheAudioDeviceIsClosedAtExit)
{
    const std::vector<std::vector<std::string>> pages = {
        {},
        {ConnectLine("MCAM", 1), WaitConnectedLine(),
         R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})", WaitEventLine("OnFirstFrame"),
         R"({"command":"openaudio","conn":1})",
         R"({"host":"wait_swaps","count":10,"timeout_ms":30000})", R"({"host":"lose_context"})",
         R"({"host":"wait_swaps","count":3,"timeout_ms":30000})"},
    };
    for (const auto& page : pages) {
        const HostRun run = RunPage(page);  // it checks the standard error
        EXPECT_EQ(run.exitCode, 0);
    }
}
