// Devices that fail or misbehave, each row a simulator fault: every one of them ends in
// an event to the page, and the host runs to its end (a sanitizer report would fail it).
#include "support/DeviceWallTest.h"
#include "support/TestDevices.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using devicesim::DeviceConfig;
using devicesim::Faults;

struct Row {
    const char* id;
    Faults faults;
    const char* verify;
    // What the page hears about this connection, in order (other events may come between).
    std::vector<std::string> events;
    std::optional<int> disconnectError;  // "error" of its "OnDisconnected"
    const char* never = nullptr;         // an event it must not hear
    bool playback = false;               // "connectandplayback" of its recordings, not live video
};

constexpr const char* kEchoedPassword = "s3cret-admin";

Faults With(void (*set)(Faults&))
{
    Faults f;
    set(f);
    return f;
}

// Four walls' worth of rows: connects that fail, damaged media, links that end, and a
// recording.
std::vector<Row> GroupRows(int group)
{
    const std::vector<std::vector<Row>> groups = {
        {
            {"HREFUSE", With([](Faults& f) { f.refuse = true; }), "admin:pw", {"OnDisconnected"}, 3},
            {"HOFFLINE", With([](Faults& f) { f.offline = true; }), "admin:pw", {"OnDisconnected"}, 3},
            {"HCODE", With([](Faults& f) { f.connectResult = -333; }), "admin:pw", {"OnDisconnected"}, 3},
            {"HLOGINCODE", With([](Faults& f) { f.loginResult = 7; }), "admin:pw", {"OnDisconnected"}, 3},
            // "wrong password", then "ok" to the same login: the first answer counts.
            {"HTWICE", With([](Faults& f) { f.answerTwice = true; }), "admin:wrong", {"OnDisconnected"}, 10,
             "OnConnected"},
            {"HNOSUCH", Faults{}, "admin:pw", {"OnDisconnected"}, 3},  // not in the simulator at all
        },
        {
            {"HCORRUPT", With([](Faults& f) { f.corruptEvery = 3; }), "admin:pw", {"OnFirstFrame"}, std::nullopt,
             "OnDisconnected"},
            {"HTRUNC", With([](Faults& f) { f.truncateEvery = 2; }), "admin:pw", {"OnFirstFrame"}, std::nullopt,
             "OnDisconnected"},
            // Every frame sent at the end of time (2^63 ms).
            {"HSTAMP", With([](Faults& f) { f.frameTimestamp = uint64_t(1) << 63; }), "admin:pw", {"OnFirstFrame"},
             std::nullopt, "OnDisconnected"},
            {"HSLOW", With([](Faults& f) {
                 f.connectDelayMs = 300;
                 f.loginDelayMs = 300;
                 f.slowReaderMs = 200;
             }),
             "admin:pw", {"OnConnected", "OnFirstFrame"}, std::nullopt, "OnDisconnected"},
        },
        {
            // The link ends with frames still to decode: the first picture may come after
            // the loss is reported.
            {"HDROP", With([](Faults& f) { f.dropAfterFrames = 40; }), "admin:pw", {"OnDisconnected"}, 5},
            {"HGARBAGE", With([](Faults& f) { f.garbageAfterFrames = 40; }), "admin:pw", {"OnDisconnected"}, 5},
            // Frames stop, the link stays up: reported after the stall bound, as a link that
            // stopped answering.
            {"HSTALL", With([](Faults& f) { f.stallAfterFrames = 40; }), "admin:pw",
             {"OnFirstFrame", "OnDisconnected"}, -11},
            {"HHANG", With([](Faults& f) { f.hangAfterFrames = 40; }), "admin:pw", {"OnFirstFrame", "OnDisconnected"},
             -11},
            // A reason of the device's own is not reported as such; the silence after it is.
            {"HODDREASON", With([](Faults& f) {
                 f.dropAfterFrames = 40;
                 f.dropReason = INT32_MIN;
             }),
             "admin:pw", {"OnFirstFrame", "OnDisconnected"}, -11},
        },
        {
            // Recorded frames at the end of time: paced and timed as any others.
            {"HSTAMPREC", With([](Faults& f) { f.frameTimestamp = uint64_t(1) << 63; }), "admin:pw",
             {"OnConnected", "OnPlaybackUpdateTime"}, std::nullopt, "OnDisconnected", true},
        },
    };
    return groups[size_t(group)];
}

class HostileDevicesTest : public DeviceWallTest {
public:
    uint32_t now_ = 0;  // the recorders' recordings are counted back from it

    HostRun RunScript(const std::vector<std::string>& script)
    {
        return Run(script, {"--plugin", VideowallPluginPath(), "--fps", "10"},
                   {"ALSOFT_DRIVERS=null", "DEVICESIM_ADDR=" + sim_->address(), "DEVICESIM_TIMEOUT_MS=1500"});
    }

protected:
    bool Devices(devicesim::SimConfig* config, std::string*) override
    {
        now_ = uint32_t(std::time(nullptr));
        for (int group = 0; group < 4; ++group) {
            for (const Row& row : GroupRows(group)) {
                if (std::string(row.id) == "HNOSUCH") continue;
                DeviceConfig d =
                    row.playback ? devicesim_test::recorder(row.id, 2, now_) : devicesim_test::plainCamera(row.id);
                d.faults = row.faults;
                config->devices.push_back(d);
            }
        }
        DeviceConfig echo = devicesim_test::plainCamera("HECHO");
        echo.setupReply = std::string(R"({"user":"admin","password":")") + kEchoedPassword + R"("})";
        config->devices.push_back(echo);
        return true;
    }
};

std::string WaitLine(const std::string& cmd, int timeoutMs)
{
    return R"({"host":"wait_event","cmd":")" + cmd + R"(","timeout_ms":)" + std::to_string(timeoutMs) + "}";
}

// Runs the rows on one wall (row i in window i, "ctx" i naming it in "OnBeforeConnect")
// and checks what each was heard to do; the echo device, when asked for, first answers
// a data request with a password in it. A wait takes the first event of its kind and
// forgets those before it, so the script waits for one kind at a time: the reply, the
// pictures of the rows that keep their links, then the disconnects of the others.
HostRun RunRows(HostileDevicesTest& test, const std::vector<Row>& rows, bool echo)
{
    std::vector<std::string> script = {R"({"host":"view","w":320,"h":240})",
                                       R"({"command":"splitscreen","mode":6})"};  // 16 windows
    if (echo) {
        script.push_back(R"({"command":"connect","connstr":"HECHO","verify":"admin:pw","ctx":100})");
        script.push_back(WaitLine("OnConnected", 30000));
        script.push_back(R"({"command":"senddata","conn":1,"data":"{\"get\":\"user\"}","type":0})");
        script.push_back(WaitLine("OnVconData", 30000));
    }
    auto connect = [&](size_t i) {
        if (rows[i].playback) {
            script.push_back(std::string(R"({"command":"connectandplayback","channel":0,"ctx":)") +
                             std::to_string(i) + R"(,"starttime":)" + std::to_string(test.now_ - 4000) +
                             R"(,"endtime":)" + std::to_string(test.now_) + R"(,"connstr":")" + rows[i].id +
                             R"(","verify":")" + rows[i].verify + "\"}");
            return;
        }
        script.push_back(std::string(R"({"command":"connectvideo","winindex":)") + std::to_string(i) +
                         R"(,"channel":0,"streamid":0,"ctx":)" + std::to_string(i) + R"(,"connstr":")" + rows[i].id +
                         R"(","verify":")" + rows[i].verify + "\"}");
    };
    int disconnects = 0;
    std::vector<std::string> pictureWaits;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].disconnectError) {
            connect(i);
            pictureWaits.push_back(WaitLine(rows[i].playback ? "OnPlaybackUpdateTime" : "OnFirstFrame", 30000));
        }
    }
    script.insert(script.end(), pictureWaits.begin(), pictureWaits.end());
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].disconnectError) {
            connect(i);
            ++disconnects;
        }
    }
    // A stalled or hung device needs the stall bound (10 s) on top of its frames.
    for (int i = 0; i < disconnects; ++i) script.push_back(WaitLine("OnDisconnected", 40000));
    script.push_back(R"({"host":"quit"})");

    HostRun run = test.RunScript(script);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("runtime error"), std::string::npos) << run.errors;

    std::map<int, uint32_t> connOfRow;
    for (const auto& before : run.Events("OnBeforeConnect")) {
        connOfRow[before["usrdata"].get<int>()] = before["conn"].get<uint32_t>();
    }
    EXPECT_EQ(connOfRow.size(), rows.size() + (echo ? 1 : 0));
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const uint32_t conn = connOfRow[int(i)];
        std::vector<std::string> heard;
        std::optional<int> error;
        for (const std::string& line : run.events) {
            const auto event = nlohmann::ordered_json::parse(line);
            if (!event.contains("conn") || event["conn"] != conn || event["cmd"] == "OnBeforeConnect") continue;
            heard.push_back(event["cmd"]);
            if (event["cmd"] == "OnDisconnected" && !error) error = event["error"].get<int>();
        }
        // The expected events, in order, among what was heard.
        size_t next = 0;
        for (const std::string& cmd : heard) {
            if (next < row.events.size() && cmd == row.events[next]) ++next;
        }
        EXPECT_EQ(next, row.events.size()) << row.id << ": heard " << nlohmann::json(heard).dump();
        EXPECT_EQ(error, row.disconnectError) << row.id;
        if (row.never) {
            EXPECT_EQ(std::count(heard.begin(), heard.end(), row.never), 0) << row.id << " heard " << row.never;
        }
    }
    return run;
}

// Devices that fail to connect, one way or another.
TEST_F(HostileDevicesTest, RefusalsAndWrongAnswers)
{
    RunRows(*this, GroupRows(0), false);
}

// Devices whose media is damaged or odd: pictures still come, no link is lost, and the
// data request's reply reaches the page as sent while its console copy hides the secret.
TEST_F(HostileDevicesTest, DamagedMediaAndAnEchoedSecret)
{
    const HostRun run = RunRows(*this, GroupRows(1), true);
    const auto vcon = run.Events("OnVconData");
    ASSERT_EQ(vcon.size(), 1u);
    EXPECT_EQ(vcon[0]["buf"]["password"], kEchoedPassword);
    std::string console;
    for (const std::string& line : run.console) console += line + "\n";
    EXPECT_EQ(CountLinesWith(console + run.output + run.errors, kEchoedPassword), 0);
    int maskedLines = 0;
    for (const std::string& line : run.console) {
        maskedLines += line.find("OnVconData") != std::string::npos && line.find("\"******\"") != std::string::npos;
    }
    EXPECT_EQ(maskedLines, 1);
}

// Links that end, or go quiet with the link up (a stall, a hang): each is reported.
TEST_F(HostileDevicesTest, LinksThatEndOrGoQuiet)
{
    RunRows(*this, GroupRows(2), false);
}

TEST_F(HostileDevicesTest, RecordingsAtTheEndOfTime)
{
    RunRows(*this, GroupRows(3), false);
}

}  // namespace
