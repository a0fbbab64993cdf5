// Which connector a connection string gets, what the connect asks of it and what it
// reports, against the recording fake connector.
#include "support/FakeConnector.h"
#include "ConnectorOwner.h"

#include "Network/connection/ConnectStatus.h"
#include "Network/connection/ConnectionMedia.h"

#include <gtest/gtest.h>

namespace {

// One scripted connect and what it must leave behind. The first three values feed the connect and
// its failure trace, the next three set the fake's answers, and calls and statuses are compared
// whole, so an extra entry fails as much as a missing one.
struct Row {
    const char* rule;
    const char* address;
    const char* verify;
    std::vector<int> connect3First;  // results of the first connect3 calls
    // One answer for each connect2, unlike the list for connect3. With -12 the fallback connector
    // is refused as well, so that row ends in status 2 and not 3.
    int connect2Result;
    int loginResult;
    // Must not be empty: Check waits for its last entry through back().
    std::vector<std::string> calls;
    std::vector<int> statuses;
    int oldP2P;
};

class ConnectorChoiceTest : public ::testing::Test {
protected:
    // The factory makes every connector a FakeConnector. Its log and script are static and outlive
    // a test, so they are reset where they are used, not here.
    void SetUp() override
    {
        VXConnect::InitP2PEvents("");
        SetConnectorFactory(&FakeConnector::Create);
        SetConnectionMediaFactory(nullptr);
    }
    void TearDown() override { SetConnectorFactory(nullptr); }

    // Runs one row against a fresh owner and connection. A failed ASSERT leaves only this
    // function, so the rows after it still run.
    void Check(const Row& row)
    {
        SCOPED_TRACE(row.rule);
        FakeConnector::log.Clear();
        FakeConnector::script = ConnectorScript{};
        FakeConnector::script.connect3First = row.connect3First;
        FakeConnector::script.connect2Result = row.connect2Result;
        FakeConnector::script.loginResult = row.loginResult;
        // Declared before conn, so an early return from an ASSERT destroys the connection first,
        // while the owner it reports to still exists.
        ConnectorOwner owner;
        auto conn = owner.MakeConnection();
        conn->Connect(row.address, row.verify);
        ASSERT_TRUE(owner.WaitStatuses(row.statuses.size()));
        // Statuses and calls are recorded apart, so the expected number of statuses does not prove
        // that the last call, such as the login, is already logged.
        ASSERT_TRUE(FakeConnector::log.WaitFor(row.calls.back()));
        // Destroyed before the log and the statuses are read, so that both are compared with the
        // connection gone.
        conn.reset();
        std::vector<std::string> calls = FakeConnector::log.Lines();
        // What the destruction closes is not part of the connect.
        while (calls.size() > row.calls.size() && (calls.back() == "closeP2P" || calls.back() == "delete")) {
            // A successful row expects 4 calls, so a closeP2P and a delete after them are dropped.
            // A failed row lists its own pair, and the size check keeps it. Any other surplus call
            // stops the loop and makes the comparison fail.
            calls.pop_back();
        }
        EXPECT_EQ(calls, row.calls);
        EXPECT_EQ(owner.Statuses(), row.statuses);
    }
};

const char* kLynk[] = {"new lynk", "createP2PHandel owner"};

TEST_F(ConnectorChoiceTest, ChoiceAndFallback)
{
    const Row rows[] = {
        {"port 10000 with a user: LynkClient, connect3 then login", "10.0.0.5:10000", "admin:pw", {}, 0, 0,
         {"new lynk", "createP2PHandel owner", "connect3  10.0.0.5 10000", "loginP2P admin pw"}, {0, 3}, 0},
        {"port 0 (empty after the colon): LynkClient", "10.0.0.5:", "admin:pw", {}, 0, 0,
         {"new lynk", "createP2PHandel owner", "connect3  10.0.0.5 0", "loginP2P admin pw"}, {0, 3}, 0},
        {"a leading colon: the second piece is the address", ":10.0.0.5", "admin:pw", {}, 0, 0,
         {"new lynk", "createP2PHandel owner", "connect3  10.0.0.5 0", "loginP2P admin pw"}, {0, 3}, 0},
        {"a password with a colon keeps its part before it", "CAM7", "admin:pa:ss", {}, 0, 0,
         {"new lynk", "createP2PHandel owner", "connect3 CAM7  0", "loginP2P admin pa"}, {0, 3}, 0},
        {"-12 without a token falls back", "CAM7", "admin:pw", {-12}, 0, 0,
         {"new lynk", "createP2PHandel owner", "connect3 CAM7  0", "closeP2P", "delete", "new hlnet", "createP2PHandel",
          "connect3 CAM7  0", "loginP2P admin pw"},
         {0, 3}, 1},
        {"-1 without a token falls back", "CAM7", "admin:pw", {-1}, 0, 0,
         {"new lynk", "createP2PHandel owner", "connect3 CAM7  0", "closeP2P", "delete", "new hlnet", "createP2PHandel",
          "connect3 CAM7  0", "loginP2P admin pw"},
         {0, 3}, 1},
        {"-2 without a token is a plain failure", "CAM7", "admin:pw", {-2}, 0, 0,
         {"new lynk", "createP2PHandel owner", "connect3 CAM7  0", "closeP2P", "delete"}, {0, 2}, 0},
        {"connect times out: status 11, no login", "CAM7", "admin:pw", {1}, 0, 0,
         {"new lynk", "createP2PHandel owner", "connect3 CAM7  0", "closeP2P", "delete"}, {0, 11}, 0},
        {"wrong password at login: status 10", "CAM7", "admin:bad", {}, 0, 2,
         {"new lynk", "createP2PHandel owner", "connect3 CAM7  0", "loginP2P admin bad", "closeP2P", "delete"},
         {0, 10}, 0},
        {"-12 with a token falls back with connect2", "CAM7", "TOKEN", {}, -12, 0,
         {"new lynk", "createP2PHandel owner", "connect2 CAM7  0 TOKEN", "closeP2P", "delete", "new hlnet",
          "createP2PHandel", "connect2 CAM7  0 TOKEN", "closeP2P", "delete"},
         {0, 2}, 1},
        {"-13 with a token does not fall back", "CAM7", "TOKEN", {}, -13, 0,
         {"new lynk", "createP2PHandel owner", "connect2 CAM7  0 TOKEN", "closeP2P", "delete"}, {0, 2}, 0},
        {"wrong token: status 10", "CAM7", "TOKEN", {}, 2, 0,
         {"new lynk", "createP2PHandel owner", "connect2 CAM7  0 TOKEN", "closeP2P", "delete"}, {0, 10}, 0},
        {"port 80 with a token: hlnet, connect2", "10.0.0.5:80", "TOKEN", {}, 0, 0,
         {"new hlnet", "createP2PHandel owner", "connect2  10.0.0.5 80 TOKEN"}, {0, 3}, 0},
        {"an empty verify string is an empty token: connect3 and a login with nothing", "CAM7", "", {}, 0, 0,
         {"new lynk", "createP2PHandel owner", "connect3 CAM7  0", "loginP2P  "}, {0, 3}, 0},
        {"19-character id fits: hlnet", "ABCDEFGHIJKLMNOPQRS", "admin:pw", {}, 0, 0,
         {"new hlnet", "createP2PHandel owner", "connect3 ABCDEFGHIJKLMNOPQRS  0", "loginP2P admin pw"}, {0, 3}, 0},
    };
    (void)kLynk;
    for (const Row& row : rows) {
        Check(row);
    }
}

// Strings that do not fit their fields end in status 2 without any connector.
TEST_F(ConnectorChoiceTest, OversizedFieldsNeverConnect)
{
    // Each string is one character over its limit. ip80 counts as a whole: 74 digits plus the 6
    // characters of ":10000" make 80.
    const std::string id20(20, 'd'), ip80 = std::string(80 - 6, '1') + ":10000", user20 = std::string(20, 'u') + ":pw",
                      password40 = "admin:" + std::string(40, 'p'), token200(200, 't');
    // The first entry is an address, the other three are verify strings; the loop at the end
    // depends on this order.
    const std::string fits[] = {std::string(19, 'd'), std::string(19, 'u') + ":pw", "admin:" + std::string(39, 'p'),
                                std::string(199, 't')};
    struct Case {
        std::string address, verify;
    };
    // Each case has one oversized string beside a partner that connects elsewhere in these tests,
    // so the refusal can only come from the long one.
    const Case cases[] = {{id20, "admin:pw"}, {ip80, "admin:pw"}, {"CAM7", user20}, {"CAM7", password40},
                          {"CAM7", token200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + " / " + std::to_string(c.verify.size()));
        FakeConnector::log.Clear();
        ConnectorOwner owner;
        auto conn = owner.MakeConnection();
        conn->Connect(c.address.c_str(), c.verify.c_str());
        ASSERT_TRUE(owner.WaitStatuses(1));
        conn.reset();
        // The failure is the only status. A connect that reaches a connector and fails reports 0
        // first, as in {0, 2}.
        EXPECT_EQ(owner.Statuses(), (std::vector<int>{NET_STATUS_CONNECTFAIL}));
        EXPECT_TRUE(FakeConnector::log.Lines().empty());
    }
    // One character less fits.
    for (size_t i = 0; i < 4; ++i) {
        ConnectorOwner owner;
        auto conn = owner.MakeConnection();
        // Only round 0 varies the address; rounds 1 to 3 keep CAM7 and vary the verify string.
        conn->Connect(i == 0 ? fits[0].c_str() : "CAM7", i == 0 ? "admin:pw" : fits[i].c_str());
        ASSERT_TRUE(owner.WaitStatuses(2)) << i;
        EXPECT_EQ(owner.Statuses().back(), NET_STATUS_CONNECTED) << i;
    }
}

// A reused object connects again by the new strings: a token first, then a password.
TEST_F(ConnectorChoiceTest, ReusedObjectFollowsTheNewVerifyString)
{
    FakeConnector::log.Clear();
    FakeConnector::script = ConnectorScript{};
    ConnectorOwner owner;
    auto conn = owner.MakeConnection();
    conn->Connect("CAM7", "TOKEN");
    // The first connect must be complete before the second starts, or the order of the five
    // statuses would not be fixed.
    ASSERT_TRUE(owner.WaitStatuses(2));
    conn->Connect("CAM7", "admin:pw");
    ASSERT_TRUE(owner.WaitStatuses(5));  // 9, then 0 and 3 again
    ASSERT_TRUE(FakeConnector::log.WaitFor("loginP2P admin pw"));
    std::vector<std::string> calls = FakeConnector::log.Lines();
    const int second = FakeConnector::log.IndexOf("connect3 CAM7  0");
    ASSERT_GE(second, 0);
    // Exactly one connect2 shows that the second connect did not use the old token again.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "connect2 CAM7  0 TOKEN"), 1);
    EXPECT_EQ(owner.Statuses(), (std::vector<int>{0, 3, 9, 0, 3}));
}

// After a release the connector is gone: handlers check for it and a disconnect works.
TEST_F(ConnectorChoiceTest, CommandsAfterReleaseFindNoConnector)
{
    FakeConnector::log.Clear();
    FakeConnector::script = ConnectorScript{};
    ConnectorOwner owner;
    auto conn = owner.MakeConnection();
    conn->Connect("CAM7", "admin:pw");
    ASSERT_TRUE(owner.WaitStatuses(2));
    conn->ReleaseP2P();
    ASSERT_TRUE(owner.WaitStatus(NET_STATUS_RELEASED));
    // The count below is a baseline, so the release must have logged its delete first; a late
    // entry would look like a call made by one of the commands.
    ASSERT_TRUE(FakeConnector::log.WaitFor("delete"));
    const size_t calls = FakeConnector::log.Lines().size();
    conn->OpenChannel(0, 1);
    conn->SearchRec(0, 100, 0);
    conn->StartPlayback(0, 100, 0);
    conn->CtrlPTZ(3, 0);
    conn->SendData("x", 1);
    conn->StartDownloadPlayback(0, 0, 100);
    conn->Disconnect();
    // The disconnect is the last command issued, so its status is awaited before the log is
    // counted again.
    ASSERT_TRUE(owner.WaitStatus(NET_STATUS_DISCONNECTED));
    EXPECT_EQ(FakeConnector::log.Lines().size(), calls);
    EXPECT_FALSE(conn->IsConnected());
}

// A connector's negative code where a play handle was expected is a refusal.
TEST_F(ConnectorChoiceTest, NegativePlayHandleIsARefusal)
{
    FakeConnector::log.Clear();
    FakeConnector::script = ConnectorScript{};
    // The connect itself still succeeds; only the start of a playback gets the negative handle.
    FakeConnector::script.playbackHandle = -1;
    ConnectorOwner owner;
    auto conn = owner.MakeConnection();
    conn->Connect("CAM7", "admin:pw");
    ASSERT_TRUE(owner.WaitStatuses(2));
    conn->StartPlayback(0, 100, 0);
    conn->StopPlayback(0);
    conn->Disconnect();
    ASSERT_TRUE(owner.WaitStatus(NET_STATUS_DISCONNECTED));
    // Proves that the start did reach the connector. Without this, the loop below would also pass
    // if no playback had ever been asked for.
    EXPECT_GE(FakeConnector::log.IndexOf("playBackStart 0 1 0 100 15"), 0);
    // Neither the stop nor the disconnect found a playback to stop.
    for (const std::string& line : FakeConnector::log.Lines()) {
        // rfind with position 0 matches only at the start of the line, so a result of 0 means the
        // line begins with playBackStop, whatever its arguments.
        EXPECT_NE(line.rfind("playBackStop", 0), 0u) << line;
    }
    // The refusal reaches the owner as a playback that did not start.
    EXPECT_EQ(owner.Statuses(), (std::vector<int>{0, 3, 18, 9}));
}

}  // namespace
