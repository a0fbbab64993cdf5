// A page that keeps connecting without disconnecting: the instance keeps at most its
// limit of connections and tells the page when it has none left. (That failed
// connections are handed out again, and what 300 failed connects hold, is pinned in
// process: tests/plugin/ConnectionPickTest.cpp, tests/Network_connectors/FailedConnectsTest.cpp.)
#include "support/WallhostRun.h"

#include "support/TestDevices.h"
#include "devicesim/Simulator.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string>

namespace {

constexpr int kLimit = 64;

class ConnectionLimitTest : public WallhostTest {};

TEST_F(ConnectionLimitTest, OneConnectTooManyIsRefusedWithAnError)
{
    devicesim::SimConfig config;
    config.devices.push_back(devicesim_test::plainCamera("LIMITCAM"));
    std::string error;
    auto sim = devicesim::Simulator::start(config, "127.0.0.1:0", &error);
    ASSERT_TRUE(sim) << error;
    std::vector<std::string> script = {R"({"host":"view","w":320,"h":240})"};
    // Connections that connect fine are all in use: none can be taken back.
    for (int i = 0; i <= kLimit; ++i) {
        script.push_back(R"({"command":"connect","connstr":"LIMITCAM","verify":"admin:pw","ctx":)" +
                         std::to_string(i) + "}");
    }
    script.push_back(R"({"host":"wait_event","cmd":"OnError","timeout_ms":20000})");
    // 65 page messages and 64 links to take down: on a loaded machine under a sanitizer
    // that is more than the usual two minutes.
    const HostRun run = Run(script, {"--plugin", VideowallPluginPath(), "--fps", "10"},
                            {"ALSOFT_DRIVERS=null", "DEVICESIM_ADDR=" + sim->address()}, std::chrono::seconds(270));
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    const auto before = run.Events("OnBeforeConnect");
    ASSERT_EQ(before.size(), size_t(kLimit + 1)) << "every connect is answered";
    std::set<uint32_t> handles;
    for (int i = 0; i < kLimit; ++i) {
        handles.insert(before[size_t(i)]["conn"].get<uint32_t>());
    }
    EXPECT_EQ(handles.size(), size_t(kLimit));
    EXPECT_EQ(handles.count(0), 0u);
    EXPECT_EQ(before[size_t(kLimit)]["conn"], 0);
    EXPECT_EQ(before[size_t(kLimit)]["usrdata"], kLimit);
    EXPECT_EQ(std::count(run.events.begin(), run.events.end(),
                         R"({"cmd":"OnError", "err_code":"2", "err_msg":"Too many connections"})"),
              1);
    const std::string line = "ConnectManager2: closing ";
    const size_t at = run.output.find(line);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(std::stoi(run.output.substr(at + line.size())), kLimit);
}

}  // namespace
