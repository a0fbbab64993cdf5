// The TUTK page commands in the host against the default device set: the LAN search and
// the channel-number query.
#include "support/DeviceWallTest.h"

#include <algorithm>

namespace {

class TutkCommandsTest : public DeviceWallTest {};

}  // namespace

// One "OnSearchDevice" per TUTK device of the simulator, in its order, with the port as a
// quoted number; the search holds the main thread for its 3 seconds.
TEST_F(TutkCommandsTest, SearchDevicePostsEveryTutkDevice)
{
    const HostRun run = RunPage({R"({"command":"SearchDevice","type":0})"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::vector<std::string> expected = {
        R"({"cmd":"OnSearchDevice", "uid":"VWTUTKCAM00000000001", "port":"32761", "ip":"192.168.1.20", "DeviceName":"TUTK camera"})",
        R"({"cmd":"OnSearchDevice", "uid":"VWTUTKNVR00000000004", "port":"32761", "ip":"192.168.1.21", "DeviceName":"TUTK 4-channel recorder"})",
    };
    std::vector<std::string> found;
    for (const std::string& line : run.events)
        if (line.find("OnSearchDevice") != std::string::npos)
            found.push_back(line);
    EXPECT_EQ(found, expected);
    EXPECT_NE(run.output.find("SearchDevice SearchDevice 0000000000000000000000"), std::string::npos);
    EXPECT_NE(run.output.find("deviece uid is VWTUTKNVR00000000004"), std::string::npos);
}

// The query's result comes back as "OnTutkgetchannelnumber" with the channel count; a
// wrong password is answered with count 0, and no password reaches the output.
TEST_F(TutkCommandsTest, ChannelNumberQueryPostsTheCount)
{
    const HostRun run = RunPage({
        R"({"command":"tutk_get_channel_number","uid":"VWTUTKCAM00000000001","user":"admin","pwd":"not-it"})",
        R"({"command":"tutk_get_channel_number","uid":"VWTUTKNVR00000000004","user":"admin","pwd":"tutknvr"})",
        R"({"host":"wait_event","cmd":"OnTutkgetchannelnumber","timeout_ms":15000})",
        R"({"host":"wait_event","cmd":"OnTutkgetchannelnumber","timeout_ms":15000})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string expected = R"({"cmd":"OnTutkgetchannelnumber", "count":4, "id":"VWTUTKNVR00000000004"})";
    EXPECT_EQ(std::count(run.events.begin(), run.events.end(), expected), 1);
    const std::string refused = R"({"cmd":"OnTutkgetchannelnumber", "count":0, "id":"VWTUTKCAM00000000001"})";
    EXPECT_EQ(std::count(run.events.begin(), run.events.end(), refused), 1);
    EXPECT_TRUE(std::find(run.console.begin(), run.console.end(), "console[LOG] " + expected) != run.console.end());
    EXPECT_NE(run.output.find("CkeckDeviceOnline uid suid=VWTUTKNVR00000000004 status=1 channel_total=4"),
              std::string::npos);
    EXPECT_EQ(run.output.find("tutknvr"), std::string::npos);
    EXPECT_EQ(run.output.find("not-it"), std::string::npos);
}
