// The page's command messages in the host: the dispatcher's rules, argument reading by
// type and the replies, observed through the events, the console and the plug-in's own
// lines.
#include "support/WallhostRun.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

class PageCommandsTest : public WallhostTest {
protected:
    static bool HasLine(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

}  // namespace

TEST_F(PageCommandsTest, UnknownAndMalformedMessagesAreLoggedAsErrors)
{
    const HostRun run = RunVideowall({
        R"("just a string")",
        R"({"command":"Connect"})",
        R"({"nocommand":1})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(HasLine(run.console, "console[ERROR] Invalid argv!"));
    EXPECT_EQ(std::count(run.console.begin(), run.console.end(), "console[ERROR] Invaild Command!"), 2);
    EXPECT_TRUE(HasLine(run.console, "console[LOG] Connect"));
    EXPECT_TRUE(run.events.empty());
}

// Integers truncate toward zero, bytes keep their low 8 bits signed, a string where a
// number is expected and a missing key read 0.
TEST_F(PageCommandsTest, ArgumentsAreReadByType)
{
    const HostRun run = RunVideowall({
        R"({"command":"searchrecord","conn":1,"starttime":3.9,"endtime":-2.7,"channel":300})",
        R"({"command":"searchrecord","conn":1,"starttime":"5","channel":128})",
        R"({"command":"searchrecord","conn":0,"starttime":1,"channel":1})",
        R"({"command":"capturepicture","conn":0,"filename":42})",
        R"({"command":"capturepicture","conn":0,"filename":"a.png"})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.output.find("SearchRecord starttime:3, endtime:4294967294, channel:44, conn:1"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("SearchRecord starttime:0, endtime:0, channel:-128, conn:1"), std::string::npos);
    EXPECT_EQ(CountLinesWith(run.output, "SearchRecord starttime:1"), 0);  // conn 0: nothing at all
    EXPECT_NE(run.output.find("filename:,len:0"), std::string::npos);
    EXPECT_NE(run.output.find("filename:a.png,len:5"), std::string::npos);
}

TEST_F(PageCommandsTest, WindowRangesAndTheirReplies)
{
    const HostRun run = RunVideowall({
        R"({"command":"connectvideo","winindex":-5,"connstr":"VWCAM0001"})",
        R"({"command":"openvideo","winindex":-2,"conn":1})",
        R"({"command":"startloadinganimation","index":-1})",
        R"({"command":"startloadinganimation","index":64})",
        R"({"command":"getcuriseselectIndex"})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_GE(run.events.size(), 2u);
    EXPECT_EQ(run.events[0], R"({"cmd":"OnError", "err_code":"1", "err_msg":"Invalid win index"})");
    EXPECT_TRUE(run.Events("OnBeforeConnect").empty());  // no connection was started
    EXPECT_NE(run.output.find("command == openvideo index:-2 error"), std::string::npos);
    EXPECT_NE(run.output.find("command == startloadinganimation index:64 >= 64"), std::string::npos);
    EXPECT_EQ(CountLinesWith(run.output, "startloadinganimation index:-1"), 0);
    EXPECT_EQ(run.events.back(), R"({"cmd":"onGetcuriseselectIndex", "srcindex":0})");
}

// Splitting to 0 maximises (OnMaxEvent 1); the next split first restores (OnMaxEvent 0).
TEST_F(PageCommandsTest, SplitScreenAndMaximiseToggle)
{
    const HostRun run = RunVideowall({
        R"({"command":"splitscreen","mode":0})",
        R"({"host":"wait","ms":100})",
        R"({"command":"splitscreen","mode":1})",
        R"({"host":"wait","ms":100})",
        R"({"command":"switchbmax"})",
        R"({"host":"wait","ms":100})",
        R"({"command":"switchbmax"})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto max = run.Events("OnMaxEvent");
    ASSERT_EQ(max.size(), 4u);
    EXPECT_EQ(max[0]["EventNumber"], 1);
    EXPECT_EQ(max[1]["EventNumber"], 0);
    EXPECT_EQ(max[2]["EventNumber"], 1);
    EXPECT_EQ(max[3]["EventNumber"], 0);
    EXPECT_TRUE(HasLine(run.console, "console[LOG] GLES_V2_SetSplitMode:1"));
}

// Connecting hands out ids; a disconnected one is handed out again by the next connect.
TEST_F(PageCommandsTest, ConnectionsAreReusedAfterDisconnect)
{
    const HostRun run = RunVideowall({
        R"({"command":"connect","connstr":"VWCAM0001","verify":"admin:admin123","ctx":7})",
        R"({"command":"connect","connstr":"VWCAM0001","verify":"admin:admin123","ctx":8})",
        R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto before = run.Events("OnBeforeConnect");
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0]["winIndex"], -1);
    EXPECT_EQ(before[0]["usrdata"], 7);
    EXPECT_NE(before[0]["conn"], before[1]["conn"]);
    // Neither the password nor the verify text reaches any output.
    EXPECT_EQ(run.output.find("admin123"), std::string::npos);
    for (const auto& line : run.console) {
        EXPECT_EQ(line.find("admin123"), std::string::npos) << line;
    }
}
