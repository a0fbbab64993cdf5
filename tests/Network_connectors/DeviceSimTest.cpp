// Connections through the real connectors and the stand-in libraries against a device
// simulator on an ephemeral port.
#include "ConnectorOwner.h"

#include "Network/connection/ConnectStatus.h"
#include "Network/connection/ConnectionMedia.h"
#include "Network/connectors/DefaultConnectors.h"
#include "Network/connectors/VXP2PConnectorLYNKSDK.h"
#include "support/TestDevices.h"
#include "devicesim/Simulator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using namespace std::chrono_literals;
using devicesim::DeviceConfig;

constexpr int kReplyTimeoutMs = 1500;  // DEVICESIM_TIMEOUT_MS of these tests: a loaded machine answers in time
constexpr const char* kHlnetId = "HLNETCAMERA00001";  // 16 characters: the hlnet connector

class DeviceSimTest : public ::testing::Test {
public:
    // One simulator serves the whole suite, so its links, PTZ records and data records carry over
    // from test to test. Tests therefore compare with a count taken just before their own action
    // instead of expecting absolute numbers.
    static void SetUpTestSuite()
    {
        // Read once: the recordings in the roster and the times that the record test expects are
        // both derived from this value, so a slow run cannot shift one against the other.
        now_ = uint32_t(std::time(nullptr));
        devicesim::SimConfig cfg;
        cfg.devices = devicesim_test::connectionRoster(now_, 2, kReplyTimeoutMs);
        DeviceConfig lost = devicesim_test::plainCamera("LOST5");
        // The link drops after ten frames, so a test must open a channel before the fault shows.
        // The reason, 5 here and 4 for CLOSED4, is what LinkLossReportsItsReason expects as the
        // status's extra value.
        lost.faults.dropAfterFrames = 10;
        lost.faults.dropReason = 5;
        cfg.devices.push_back(lost);
        DeviceConfig closed = devicesim_test::plainCamera("CLOSED4");
        closed.faults.dropAfterFrames = 10;
        closed.faults.dropReason = 4;
        cfg.devices.push_back(closed);
        DeviceConfig hl = devicesim_test::recorder(kHlnetId, 2, now_);
        hl.lynk = false;
        cfg.devices.push_back(hl);
        std::string error;
        // Port 0 lets the system pick a free port. The fixture keeps the simulator as a raw static
        // pointer, which TearDownTestSuite deletes.
        sim_ = devicesim::Simulator::start(cfg, "127.0.0.1:0", &error).release();
        ASSERT_NE(sim_, nullptr) << error;
        // Set only after the start, since the chosen port is not known earlier. The final 1
        // overwrites a value inherited from the environment.
        setenv("DEVICESIM_ADDR", sim_->address().c_str(), 1);
        setenv("DEVICESIM_TIMEOUT_MS", std::to_string(kReplyTimeoutMs).c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        delete sim_;
        sim_ = nullptr;
    }

protected:
    void SetUp() override
    {
        VXConnect::InitP2PEvents("");
        InstallDefaultConnectors();
        SetConnectionMediaFactory(nullptr);
    }

    // Connects and waits for the connect's last status.
    std::unique_ptr<VXConnect> Connect(ConnectorOwner& owner, const char* address, const char* verify)
    {
        auto conn = owner.MakeConnection();
        conn->Connect(address, verify);
        // The connection stores its last status before it reports it: wait for the report.
        EXPECT_TRUE(owner.WaitUntil([&] {
            // Status 0 comes first and is not an outcome, so it does not end the wait. With a
            // wrong password the connection may already hold 10 while the owner has seen only {0};
            // the back is then 0, not 10, and the wait goes on until the owner has {0, 10}.
            const int last = conn->GetLastStatus();
            const std::vector<int> seen = owner.Statuses();
            return last != 0 && !seen.empty() && seen.back() == last;
        })) << address;
        // Returned even after a timeout: a fatal ASSERT needs a void function, so the helper only
        // records the failure and the caller's own checks follow.
        return conn;
    }

    static devicesim::Simulator* sim_;
    static uint32_t now_;
};

devicesim::Simulator* DeviceSimTest::sim_ = nullptr;
uint32_t DeviceSimTest::now_ = 0;

TEST_F(DeviceSimTest, ConnectOutcomes)
{
    // One row per outcome. The statuses are the complete sequence, compared exactly, so an extra
    // or repeated report fails the row too: a refused login must give 0 then 10 and nothing else.
    struct Row {
        const char* rule;
        const char* address;
        const char* verify;
        std::vector<int> statuses;
        int oldP2P;
    };
    // Named rather than built inside the table, because the row keeps only the c_str() pointer and
    // the string has to live as long as the rows. The name has 20 characters, and the expected {2}
    // has no leading 0, as connecting never begins.
    const std::string longUser = std::string(20, 'u') + ":pw";
    const Row rows[] = {
        {"right password", "CAM1", "admin:pw", {0, 3}, 0},
        {"wrong password", "CAM1", "admin:nope", {0, 10}, 0},
        {"login without answer", "SLOWL", "admin:pw", {0, 11}, 0},
        {"connect without answer", "SLOWC", "admin:pw", {0, 11}, 0},
        {"offline device", "OFF1", "admin:pw", {0, 2}, 0},
        {"unknown device", "NOSUCH", "admin:pw", {0, 2}, 0},
        {"device without the SDK's protocol: falls back to hlnet", "OLD1", "admin:pw", {0, 3}, 1},
        {"verify token", "TOK1", "tok-123", {0, 3}, 0},
        {"wrong verify token", "TOK1", "tok-999", {0, 10}, 0},
        {"16-character id: hlnet", kHlnetId, "admin:pw", {0, 3}, 0},
        {"address and port", "10.1.0.4:10000", "admin:pw", {0, 3}, 0},
        {"user name too long: no connect at all", "CAM1", longUser.c_str(), {2}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        // Declared before the connection, so it is destroyed after it and late callbacks still
        // find their owner. The other tests keep the same order.
        ConnectorOwner owner;
        auto conn = Connect(owner, row.address, row.verify);
        EXPECT_EQ(owner.Statuses(), row.statuses);
        EXPECT_EQ(conn->IsOldP2P(), row.oldP2P);
        // Ties the getter to the last report: a row ending in any status but NET_STATUS_CONNECTED
        // must leave the connection unconnected.
        EXPECT_EQ(conn->IsConnected(), row.statuses.back() == NET_STATUS_CONNECTED);
    }
}

TEST_F(DeviceSimTest, LiveFramesReachTheRingBufferUntilDisconnect)
{
    ConnectorOwner owner;
    auto conn = Connect(owner, "CAM1", "admin:pw");
    conn->OpenChannel(0, 1);
    ASSERT_TRUE(owner.WaitStatus(NET_STATUS_CHANNELOPENED));
    ASSERT_TRUE(Eventually([&] { return FramesOf(*conn) >= 5; }));
    EXPECT_EQ(conn->GetMode(), CONNECT_MODE_LIVE);
    conn->Disconnect();
    // The disconnect is awaited through its report, and the state is read only afterwards.
    ASSERT_TRUE(owner.WaitStatus(NET_STATUS_DISCONNECTED));
    EXPECT_FALSE(conn->IsConnected());
}

TEST_F(DeviceSimTest, LinkLossReportsItsReason)
{
    struct Row {
        const char* device;
        int status;
        int reason;
    };
    const Row rows[] = {{"LOST5", NET_STATUS_LINKLOST, 5}, {"CLOSED4", NET_STATUS_LINKCLOSED, 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device);
        ConnectorOwner owner;
        // Baseline for a process-wide count, which may include devices left from earlier tests.
        // The connect must raise it by exactly one, and the link loss must bring it back.
        const int devices = VXP2PConnectorLYNKSDK::DeviceCount();
        auto conn = Connect(owner, row.device, "admin:pw");
        EXPECT_EQ(VXP2PConnectorLYNKSDK::DeviceCount(), devices + 1);
        conn->OpenChannel(0, 1);
        ASSERT_TRUE(owner.WaitStatus(row.status));
        // Status and extra are stored together, so once the status has been seen its reason is in
        // the other list as well. Both are read from the back, which also checks that nothing was
        // reported after the loss.
        std::vector<int> statuses = owner.Statuses();
        std::vector<int> extras = owner.Extras();
        EXPECT_EQ(statuses.back(), row.status);
        EXPECT_EQ(extras.back(), row.reason);
        // The lost device is no longer shared; the next connect makes a new link.
        EXPECT_TRUE(Eventually([&] { return VXP2PConnectorLYNKSDK::DeviceCount() == devices; }));
    }
}

TEST_F(DeviceSimTest, LinkLossAfterWrongPasswordReportsNothing)
{
    // Three views of one event: a refused login and a working viewer on the same camera, and a
    // viewer through the other connector.
    ConnectorOwner refused, viewer, hlnetViewer;
    auto bad = Connect(refused, "CAM1", "admin:nope");
    ASSERT_EQ(refused.Statuses(), (std::vector<int>{0, 10}));
    auto good = Connect(viewer, "CAM1", "admin:pw");
    auto old = Connect(hlnetViewer, kHlnetId, "admin:pw");
    good->OpenChannel(0, 1);
    old->OpenChannel(0, 1);
    // Frames can flow before the task thread reports the opening; a drop in between would
    // put that report after the link loss that this test reads last.
    ASSERT_TRUE(viewer.WaitStatus(NET_STATUS_CHANNELOPENED));
    ASSERT_TRUE(hlnetViewer.WaitStatus(NET_STATUS_CHANNELOPENED));
    // Both streams must be running before the drop, so that each viewer loses a live link and not
    // one still being opened.
    ASSERT_TRUE(Eventually([&] { return FramesOf(*good) > 0 && FramesOf(*old) > 0; }));
    sim_->dropAllLinks();
    ASSERT_TRUE(viewer.WaitStatus(NET_STATUS_LINKLOST));
    EXPECT_EQ(viewer.Extras().back(), 5);
    ASSERT_TRUE(hlnetViewer.WaitStatus(NET_STATUS_LINKLOST));
    EXPECT_EQ(hlnetViewer.Extras().back(), -11);  // libhlnet's own reason for a lost link
    // Checked last, after both viewers have seen the loss. The unchanged list shows that the
    // connection whose login was refused got no link status on top of its 10.
    EXPECT_EQ(refused.Statuses(), (std::vector<int>{0, 10}));
}

TEST_F(DeviceSimTest, TwoConnectionsShareOneSdkConnection)
{
    ConnectorOwner ownerA, ownerB;
    // Compared below with "at most one more", not "exactly one more": an earlier test may have
    // left a shared device for CAM1, and then this test adds none.
    const int devices = VXP2PConnectorLYNKSDK::DeviceCount();
    auto a = Connect(ownerA, "CAM1", "admin:pw");
    const int links = sim_->stats().links;  // other tests' links may still be closing
    auto b = Connect(ownerB, "CAM1", "admin:pw");
    ASSERT_EQ(ownerB.Statuses(), (std::vector<int>{0, 3}));
    EXPECT_LE(VXP2PConnectorLYNKSDK::DeviceCount(), devices + 1);
    // No second link stays open (a closing one may take a moment to be counted out).
    EXPECT_TRUE(Eventually([&] { return sim_->stats().links <= links; }));
    a->OpenChannel(0, 1);
    b->OpenChannel(0, 1);
    ASSERT_TRUE(Eventually([&] { return FramesOf(*a) >= 5 && FramesOf(*b) >= 5; }));

    a->Disconnect();
    ASSERT_TRUE(ownerA.WaitStatus(NET_STATUS_DISCONNECTED));
    // Frames already buffered prove nothing about the time after a's disconnect, so b has to gain
    // five more: from 12, for example, it must reach 17.
    const int before = FramesOf(*b);
    EXPECT_TRUE(Eventually([&] { return FramesOf(*b) >= before + 5; })) << "the other connection stopped";
    // The shared link outlives its connections and is reused.
    b->Disconnect();
    ASSERT_TRUE(ownerB.WaitStatus(NET_STATUS_DISCONNECTED));
    EXPECT_LE(VXP2PConnectorLYNKSDK::DeviceCount(), devices + 1);
    ConnectorOwner ownerC;
    // A third connect after both others have gone. The link count must settle at or below the
    // value read while only a was connected, so no additional link may remain.
    auto c = Connect(ownerC, "CAM1", "admin:pw");
    EXPECT_EQ(ownerC.Statuses(), (std::vector<int>{0, 3}));
    EXPECT_TRUE(Eventually([&] { return sim_->stats().links <= links; }));
}

TEST_F(DeviceSimTest, SecondConnectionWithWrongCredentialsIsRefused)
{
    struct Row {
        const char* device;
        const char* good;
        const char* bad;
    };
    // The same check for both kinds of credentials, user with password and token. Each bad value
    // is tried while a viewer with the good one is streaming, when a shared link could let the
    // second connection in unproved.
    const Row rows[] = {{"CAM1", "admin:pw", "admin:guess"}, {"TOK1", "tok-123", "tok-guess"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device);
        ConnectorOwner viewer, intruder;
        auto a = Connect(viewer, row.device, row.good);
        a->OpenChannel(0, 1);
        ASSERT_TRUE(Eventually([&] { return FramesOf(*a) > 0; }));
        auto b = Connect(intruder, row.device, row.bad);
        EXPECT_EQ(intruder.Statuses(), (std::vector<int>{0, 10}));
        b->OpenChannel(0, 1);  // dropped: not connected
        const int before = FramesOf(*a);
        ASSERT_TRUE(Eventually([&] { return FramesOf(*a) >= before + 5; })) << "the refused login logged the viewer out";
        // Read after the viewer gained five frames, which gives a wrongly opened stream time to
        // deliver something to b as well.
        EXPECT_EQ(FramesOf(*b), 0);
        a->Disconnect();
        ASSERT_TRUE(viewer.WaitStatus(NET_STATUS_DISCONNECTED));
    }
}

TEST_F(DeviceSimTest, RecordSearchPlaybackAndDownload)
{
    ConnectorOwner owner;
    auto conn = Connect(owner, "NVR1", "admin:pw");
    // The window reaches back 4000 seconds, far enough for the recordings starting 3600 and 1800
    // seconds before now_.
    conn->SearchRec(int(now_ - 4000), int(now_), 0);
    // Three rows for two recordings: the search ends with a row of zeros whose last field is 1,
    // and waiting for it shows that the list is complete.
    ASSERT_TRUE(owner.WaitUntil([&] { return owner.Records().size() >= 3; }));
    const int begin = int(now_ - 3600), end = int(now_ - 3598);
    EXPECT_EQ(owner.Records(), (std::vector<RecordRow>{{0, 1, begin, end, 0, 0},
                                                        {0, 4, int(now_ - 1800), int(now_ - 1798), 0, 0},
                                                        {0, 0, 0, 0, 0, 1}}));

    conn->StartPlayback(begin, end, 0);
    // Mode and frames are awaited together, since neither alone shows that playback is delivering.
    ASSERT_TRUE(Eventually([&] { return conn->GetMode() == CONNECT_MODE_PLAYBACK && FramesOf(*conn) > 0; }));
    conn->PausePlayback(0);
    ASSERT_TRUE(Eventually([&] { return conn->GetPlayState() == PLAY_STATE_PAUSED; }));
    conn->ContinuePlayback(0);
    ASSERT_TRUE(Eventually([&] { return conn->GetPlayState() == PLAY_STATE_PLAYING; }));
    conn->StopPlayback(0);
    ASSERT_TRUE(owner.WaitStatus(NET_STATUS_CHANNELCLOSED));
    // Read without polling: the mode must already be idle when the closing is reported.
    EXPECT_EQ(conn->GetMode(), CONNECT_MODE_IDLE);

    // NET_STATUS_CONNECTED was already reported by the connect, so WaitStatus would return at
    // once. Counting past the statuses seen so far catches the new report made by the download.
    const size_t seen = owner.Statuses().size();
    conn->StartDownloadPlayback(0, begin, end);
    ASSERT_TRUE(owner.WaitStatuses(seen + 1));
    EXPECT_EQ(owner.Statuses().back(), NET_STATUS_CONNECTED);
    EXPECT_EQ(conn->GetMode(), NET_PLAY_LOADDOWN);
    ASSERT_TRUE(Eventually([&] { return FramesOf(*conn) > 0; }));
    conn->StopDownloadPlayback(0);
    // No status is awaited here; the end of the download is observed by polling the mode.
    ASSERT_TRUE(Eventually([&] { return conn->GetMode() == CONNECT_MODE_IDLE; }));
}

TEST_F(DeviceSimTest, PtzCodesAsTheDeviceRecordedThem)
{
    struct Row {
        const char* device;
        const char* proto;
        int action;
        int code;  // what the device receives
    };
    // The hlnet connector maps the action; the LynkClient connector passes it on.
    const Row rows[] = {{kHlnetId, "hlnet", 0, 15}, {kHlnetId, "hlnet", 2, 0}, {kHlnetId, "hlnet", 15, 29},
                        {"CAM1", "lynk", 3, 3}, {"CAM1", "lynk", 12, 12}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.device) + " " + std::to_string(row.action));
        ConnectorOwner owner;
        auto conn = Connect(owner, row.device, "admin:pw");
        // The simulator's list spans tests, so growth beyond this count marks the new command and
        // back() is then the record to check.
        const size_t before = sim_->ptzRecords().size();
        conn->CtrlPTZ(row.action, 0);
        ASSERT_TRUE(Eventually([&] { return sim_->ptzRecords().size() > before; }));
        devicesim::PtzRecord rec = sim_->ptzRecords().back();
        EXPECT_EQ(rec.proto, row.proto);
        // On hlnet, action 0 must arrive as 15, 2 as 0 and 15 as 29; on lynk, 3 and 12 must arrive
        // unchanged.
        EXPECT_EQ(rec.action, row.code);
        EXPECT_EQ(rec.start, 1);
    }
}

TEST_F(DeviceSimTest, RemoteSetupReplyReachesTheOwner)
{
    const std::string request = "cmd=get_config&user=admin&pwd=pw";
    for (const char* device : {"CAM1", kHlnetId}) {
        SCOPED_TRACE(device);
        ConnectorOwner owner;
        auto conn = Connect(owner, device, "admin:pw");
        const size_t before = sim_->dataRecords().size();
        conn->SendData(request.data(), int(request.size()));
        ASSERT_TRUE(owner.WaitUntil([&] { return !owner.Replies().empty(); }));
        // The device answers with the request behind a fixed prefix, so an exact match shows that
        // neither direction cut or altered the text.
        EXPECT_EQ(owner.Replies().front(), "reply:" + request);
        // Not polled: the reply has arrived, so the device must have recorded the request by now.
        ASSERT_GT(sim_->dataRecords().size(), before);
        EXPECT_EQ(sim_->dataRecords().back().data, request);
    }
}

TEST_F(DeviceSimTest, TokensPasswordsAndRequestsStayOutOfTheLog)
{
    const std::string request = "cmd=set&user=admin&pwd=Hunter2Secret";
    // Capturing starts before the first connect, so that login output is covered as well as the
    // requests.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        // The inner block destroys the connections before the capture is read, which puts their
        // closing output under the check too.
        ConnectorOwner owner, wrong, other;
        auto conn = Connect(owner, "TOK1", "tok-123");
        auto refused = Connect(wrong, "TOK1", "tok-Guess77");  // proved on its own link
        auto hl = Connect(other, kHlnetId, "admin:pw");
        conn->SendData(request.data(), int(request.size()));
        hl->SendData(request.data(), int(request.size()));
        // EXPECT, not ASSERT: a fatal failure would leave the test with both streams still
        // captured.
        EXPECT_TRUE(owner.WaitUntil([&] { return !owner.Replies().empty(); }));
        EXPECT_TRUE(other.WaitUntil([&] { return !other.Replies().empty(); }));
    }
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find("tok-123"), std::string::npos);
    EXPECT_EQ(out.find("tok-Guess77"), std::string::npos);
    EXPECT_EQ(out.find("Hunter2Secret"), std::string::npos);
}

TEST_F(DeviceSimTest, ClosingWhileFramesFlow)
{
    // Connections go away in every way while the library delivers frames to them.
    for (int round = 0; round < 3; ++round) {
        // Two connections to one camera in each round, so a goes away while b may still be
        // receiving.
        ConnectorOwner ownerA, ownerB;
        auto a = Connect(ownerA, "CAM1", "admin:pw");
        auto b = Connect(ownerB, "CAM1", "admin:pw");
        a->OpenChannel(0, 1);
        b->OpenChannel(0, 1);
        ASSERT_TRUE(Eventually([&] { return FramesOf(*a) > 0 && FramesOf(*b) > 0; }));
        if (round == 0) {
            a.reset();  // destroyed without a disconnect
        } else if (round == 1) {
            // The drop and the disconnect may overlap, so this round waits for no particular
            // status; it has only to come through without a crash or a hang.
            sim_->dropAllLinks();
            a->Disconnect();
        } else {
            a->ReleaseP2P();
            a->OpenChannel(0, 1);  // after the release: no connector, no crash
            a->Disconnect();
            ASSERT_TRUE(ownerA.WaitStatus(NET_STATUS_DISCONNECTED));
        }
        // Destroyed without a disconnect in every round, with its owner still alive.
        b.reset();
    }
}

}  // namespace
