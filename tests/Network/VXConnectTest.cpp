// The connection object against the recording fake connector and the fake decoder.
#include "support/FakeConnector.h"
#include "support/FakeMedia.h"
#include "VXConnectAccess.h"

#include "Network/connection/ConnectStatus.h"
#include "Network/connectors/ConnectorRegistry.h"
#include "Network/connection/MediaBuffer.h"
#include "Network/wire/MediaFrameHeader.h"
#include "Network/wire/P2PChunk.h"
#include "Network/wire/StreamSideData.h"
#include "Network/connection/VXConnect.h"
#include "Network/connectors/VXP2PConnector3.h"
#include "Utils/ThreadStart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the owner table receives.
struct Owner {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> statuses;
    std::vector<int> extras;  // the extra value of each status
    std::vector<int> lensFlags;
    std::vector<std::string> chunkMessages;
    std::vector<int> searchLastFlags;  // one entry per OnRecordSearchData call

    template <typename F>
    bool WaitUntil(F condition, std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, condition);
    }
    bool WaitStatuses(size_t count) { return WaitUntil([&] { return statuses.size() >= count; }); }
    std::vector<int> Statuses()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return statuses;
    }
    void Note(std::vector<int>& list, int value)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            list.push_back(value);
        }
        changed.notify_all();
    }
};

void OnStatus(VXConnect*, void* user, int status, int extra)
{
    Owner* owner = static_cast<Owner*>(user);
    {
        std::lock_guard<std::mutex> lock(owner->mutex);
        owner->extras.push_back(extra);
    }
    owner->Note(owner->statuses, status);
}
void OnLensDataFlag(VXConnect*, int flag, void* user) { static_cast<Owner*>(user)->Note(static_cast<Owner*>(user)->lensFlags, flag); }
void OnChunkMessage(VXConnect*, P2PChunk* chunk, void* user)
{
    Owner* owner = static_cast<Owner*>(user);
    std::lock_guard<std::mutex> lock(owner->mutex);
    owner->chunkMessages.emplace_back(reinterpret_cast<const char*>(chunk->data), size_t(chunk->totalLength));
}

void OnRecordSearchData(VXConnect*, int, int, int, int, int, int last, void* user)
{
    static_cast<Owner*>(user)->Note(static_cast<Owner*>(user)->searchLastFlags, last);
}

class VXConnectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VXConnect::InitP2PEvents("");
        SetConnectorFactory(&FakeConnector::Create);
        SetConnectionMediaFactory(&FakeMedia::Create);
        FakeConnector::log.Clear();
        FakeConnector::script = ConnectorScript{};
        auto* callbacks = new ConnectCallbacks{};
        callbacks->mUser = &owner;
        callbacks->OnStatus = OnStatus;
        callbacks->OnLensDataFlag = OnLensDataFlag;
        callbacks->OnChunkMessage = OnChunkMessage;
        callbacks->OnRecordSearchData = OnRecordSearchData;
        conn.reset(new VXConnect(callbacks));
        ASSERT_TRUE(conn->IsUsable());
    }

    void TearDown() override
    {
        FakeConnector::connectGate.Open();  // a failed test must not leave the task thread held
        conn.reset();
        EXPECT_EQ(FakeConnector::live.load(), 0) << "a connector outlived its connection";
        SetConnectorFactory(nullptr);
        SetConnectionMediaFactory(nullptr);
    }

    void ConnectOk()
    {
        conn->Connect("ABCDEFGHIJ", "admin:pw");
        ASSERT_TRUE(owner.WaitStatuses(2));
        ASSERT_EQ(owner.Statuses(), (std::vector<int>{NET_STATUS_CONNECTING, NET_STATUS_CONNECTED}));
    }

    // The event table the fake connector would call from its library thread.
    P2PEventTable* LibraryEvents(VXP2PManager** connector)
    {
        *connector = FindConnectorByHandle(FakeConnector::lastHandle.load());
        return *connector ? (*connector)->getCallbacks() : nullptr;
    }

    Owner owner;
    std::unique_ptr<VXConnect> conn;
};

TEST_F(VXConnectTest, CommandWithNegativeChannelNeverRuns)
{
    ConnectOk();
    EXPECT_FALSE(conn->PostCommand(CMD_PTZ, nullptr, nullptr, 0, 0, -1, 0, 5));
    conn->CtrlPTZ(6, -1);
    conn->CtrlPTZ(7, 0);
    ASSERT_TRUE(FakeConnector::log.WaitFor("ptzCtrl 0 7 1"));
    EXPECT_EQ(FakeConnector::log.IndexOf("ptzCtrl -1 6 1"), -1);
    EXPECT_EQ(FakeConnector::log.IndexOf("ptzCtrl -1 5 1"), -1);
}

TEST_F(VXConnectTest, ConnectWhileConnectedDisconnectsFirst)
{
    ConnectOk();
    conn->Connect("ABCDEFGHIJ", "admin:pw");
    ASSERT_TRUE(owner.WaitStatuses(5));
    EXPECT_EQ(owner.Statuses(), (std::vector<int>{NET_STATUS_CONNECTING, NET_STATUS_CONNECTED, NET_STATUS_DISCONNECTED,
                                                  NET_STATUS_CONNECTING, NET_STATUS_CONNECTED}));
    std::vector<std::string> lines = FakeConnector::log.Lines();
    const std::vector<std::string> expected = {"new lynk",  "createP2PHandel owner", "connect3 ABCDEFGHIJ  0",
                                               "loginP2P admin pw", "closeP2P", "delete", "new lynk",
                                               "createP2PHandel owner", "connect3 ABCDEFGHIJ  0", "loginP2P admin pw"};
    EXPECT_EQ(lines, expected);
}

TEST_F(VXConnectTest, OpenDuringPlaybackStopsThePlaybackFirst)
{
    ConnectOk();
    conn->StartPlayback(100, 200, 1);
    ASSERT_TRUE(FakeConnector::log.WaitFor("playBackStart 1 1 100 200 15"));
    ASSERT_TRUE(owner.WaitUntil([&] { return conn->GetMode() == CONNECT_MODE_PLAYBACK; }));
    conn->OpenChannel(2, 1);
    ASSERT_TRUE(owner.WaitStatuses(4));
    EXPECT_EQ(owner.Statuses()[2], NET_STATUS_CHANNELCLOSED);
    EXPECT_EQ(owner.Statuses()[3], NET_STATUS_CHANNELOPENED);
    int stop = FakeConnector::log.IndexOf("playBackStop 77");
    int open = FakeConnector::log.IndexOf("openChannel 2 1 1");
    ASSERT_GE(stop, 0);
    EXPECT_GT(open, stop);
    EXPECT_EQ(conn->GetMode(), CONNECT_MODE_LIVE);
    EXPECT_TRUE(conn->IsDecodeRunning());
}

TEST_F(VXConnectTest, ClosingReportsChannelClosedEvenWhenTheDeviceRefuses)
{
    ConnectOk();
    FakeConnector::script.openChannelResult = -5;
    conn->CloseChannel(1, 0);
    ASSERT_TRUE(owner.WaitStatuses(3));
    EXPECT_EQ(owner.Statuses()[2], NET_STATUS_CHANNELCLOSED);
    EXPECT_FALSE(conn->IsVideoOpen());
    EXPECT_FALSE(conn->IsDecodeRunning());
}

TEST_F(VXConnectTest, RecordSearchThatFindsNothingStillSendsTheEndMarker)
{
    ConnectOk();
    conn->SearchRec(1000, 2000, 1);
    ASSERT_TRUE(owner.WaitUntil([&] { return !owner.searchLastFlags.empty(); }));
    EXPECT_EQ(owner.searchLastFlags, (std::vector<int>{1}));
}

TEST_F(VXConnectTest, DestroyWithQueuedCommandsAndGatedDecodeReturnsPromptly)
{
    // Not connected: the data commands are dropped one by one, each freeing its payload.
    const char data[] = "set config";
    for (int i = 0; i < 30; ++i) {
        conn->SendData(data, int(sizeof(data)));
    }
    ASSERT_FALSE(conn->IsDecodeRunning());
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread destroyer([&] {
        conn.reset();
        done.set_value();
    });
    EXPECT_EQ(finished.wait_for(10s), std::future_status::ready);
    destroyer.join();
}

TEST_F(VXConnectTest, DestroyRunsEveryQueuedCommandFirst)
{
    ConnectOk();
    for (int channel = 0; channel < 8; ++channel) {
        conn->CtrlPTZ(3, channel);
    }
    conn->QueueCommand10();
    conn->QueueCommand11();
    conn.reset();
    int close = FakeConnector::log.IndexOf("closeP2P");
    ASSERT_GE(close, 0);
    for (int channel = 0; channel < 8; ++channel) {
        int ptz = FakeConnector::log.IndexOf("ptzCtrl " + std::to_string(channel) + " 3 1");
        EXPECT_GE(ptz, 0) << channel;
        EXPECT_LT(ptz, close) << channel;
    }
}

TEST_F(VXConnectTest, DestroyWhileTheLibraryIsSendingFrames)
{
    FakeConnector::script.pumpFrames = true;
    ConnectOk();
    conn->OpenChannel(1, 0);
    ASSERT_TRUE(owner.WaitUntil([&] { return conn->IsDecodeRunning() && MB_GetFrameCount(conn->GetBuffer()) > 20; }));
    // The decode thread drains while the library thread writes; destroying now must
    // stop the library before the buffer goes (ASan and TSan watch this).
    conn.reset();
    EXPECT_EQ(FakeConnector::live.load(), 0);
}

TEST_F(VXConnectTest, DestroyClosesTheConnectorBeforeFreeing)
{
    ConnectOk();
    intptr_t handle = FakeConnector::lastHandle.load();
    conn.reset();
    std::vector<std::string> lines = FakeConnector::log.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "closeP2P");
    EXPECT_EQ(lines.back(), "delete");
    EXPECT_EQ(FindConnectorByHandle(handle), nullptr);
}

TEST_F(VXConnectTest, StringsThatDoNotFitAreRefusedWithConnectFail)
{
    conn->Connect(std::string(80, 'a').c_str(), "admin:pw");
    ASSERT_TRUE(owner.WaitStatuses(1));
    EXPECT_EQ(owner.Statuses(), (std::vector<int>{NET_STATUS_CONNECTFAIL}));
    conn->Connect("ABCDEFGHIJ", std::string(200, 't').c_str());
    ASSERT_TRUE(owner.WaitStatuses(2));
    // A 20-character device id fits the command but not the device-id field.
    conn->Connect("ABCDEFGHIJKLMNOPQRST", "admin:pw");
    ASSERT_TRUE(owner.WaitStatuses(3));
    EXPECT_EQ(owner.Statuses(), (std::vector<int>{NET_STATUS_CONNECTFAIL, NET_STATUS_CONNECTFAIL, NET_STATUS_CONNECTFAIL}));
    EXPECT_EQ(FakeConnector::log.IndexOf("new lynk"), -1);
    EXPECT_EQ(FakeConnector::log.IndexOf("new hlnet"), -1);
}

TEST_F(VXConnectTest, PasswordAndTokenNeverReachTheLog)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    conn->Connect("ABCDEFGHIJ", "admin:Secret123");
    ASSERT_TRUE(owner.WaitStatuses(2));
    conn->Connect("ABCDEFGHIJ", "TokenXYZ987");
    ASSERT_TRUE(owner.WaitStatuses(5));
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find("Secret123"), std::string::npos);
    EXPECT_EQ(out.find("TokenXYZ987"), std::string::npos);
    EXPECT_GE(FakeConnector::log.IndexOf("connect2 ABCDEFGHIJ  0 TokenXYZ987"), 0);
}

TEST_F(VXConnectTest, LibraryFramesReachTheRingBufferOnlyWhileVideoIsOpen)
{
    const uint8_t frame[16] = {1, 2, 3};
    P2PEventTable global = VXConnect::GlobalP2PEvents();
    // Before a connect the video-open byte is clear: dropped.
    global.OnRecvFrame(nullptr, MEDIA_FRAME_KEY, frame, 16, 40, 0, 0, 0, 0, 0, "H264", conn.get());
    EXPECT_EQ(MB_GetFrameCount(conn->GetBuffer()), 0);

    ConnectOk();
    VXP2PManager* connector = nullptr;
    P2PEventTable* events = LibraryEvents(&connector);
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->connection, conn.get());
    events->OnRecvFrame(connector, MEDIA_FRAME_KEY, frame, 16, 40, 0, 0, 0, 0, 0, "H264", events->connection);
    events->OnRecvFrame(connector, MEDIA_FRAME_DROPPED, frame, 16, 80, 0, 0, 0, 0, 0, "H264", events->connection);
    events->OnRecvFrame(connector, MEDIA_FRAME_AUDIO, frame, 16, 80, 0, 0, 0, 0, 0, "G711A", events->connection);
    EXPECT_EQ(MB_GetFrameCount(conn->GetBuffer()), 1);  // the key frame; type 3 dropped, audio not counted
    // A handle nobody registered reaches nothing.
    EXPECT_EQ(FindConnectorByHandle(-12345), nullptr);
}

TEST_F(VXConnectTest, RecordedFrameLosesItsAccessUnitDelimiter)
{
    ConnectOk();
    const uint8_t frame[12] = {0x00, 0x00, 0x00, 0x01, 0x09, 0x10, 0x00, 0x00, 'a', 'b', 'c', 'd'};
    P2PEventTable* events = conn->GetP2PEvents();
    events->OnRecvFrameEx(nullptr, frame, 12, MEDIA_FRAME_KEY, 0, 0, "H264", 0, 0, 0, 0, 500, 9, conn.get());
    int reader = MB_OpenReader(conn->GetBuffer());
    const uint8_t* data = nullptr;
    int size = 100, type = 0, extra = 0;
    uint64_t timestamp = 0;
    ASSERT_EQ(MB_ReadFrame(conn->GetBuffer(), reader, &data, &size, &type, &timestamp, &extra, nullptr), MB_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size_t(size)), "abcd");
    EXPECT_EQ(extra, 9);
    MB_ReleaseReader(conn->GetBuffer(), reader);
    MB_CloseReader(conn->GetBuffer(), reader);
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words, size_t totalBytes)
{
    std::vector<uint8_t> bytes(totalBytes, 0);
    size_t i = 0;
    for (uint32_t w : words) {
        for (int b = 0; b < 4 && i < totalBytes; ++b) bytes[i++] = uint8_t(w >> (8 * b));
    }
    return bytes;
}

TEST_F(VXConnectTest, CircleSideDataSetsTheDecodersCircle)
{
    ConnectOk();
    // Sub-type 0, fields at offset 8: x 960, y 540, radius 500, lens type 0 at +48, view marker at +52.
    std::vector<uint8_t> record = Words({0, 0, 960, 540, 500}, 64);
    std::memcpy(&record[8 + 48], "\0\0\0\0", 4);
    const uint32_t marker = kSideDataViewMarker;
    std::memcpy(&record[8 + 52], &marker, 4);
    P2PEventTable* events = conn->GetP2PEvents();
    events->OnRecvFrame(nullptr, MEDIA_FRAME_SIDE_DATA, record.data(), int(record.size()), 0, 0, 0, 0, 0, 0, "H264",
                        conn.get());
    FakeMedia::Circle circle = static_cast<FakeMedia*>(conn->GetMedia())->circle();
    EXPECT_EQ(circle.updates, 1);
    EXPECT_EQ(circle.sets, 2);  // the device circle, then the one with the wall mode
    EXPECT_EQ(circle.x, 960.0f);
    EXPECT_EQ(circle.y, 540.0f);
    EXPECT_EQ(circle.radius, 500.0f);
    EXPECT_EQ(circle.wallMode, 1);
    EXPECT_EQ(conn->GetViewStateWord(), 3);
    EXPECT_EQ(owner.lensFlags, (std::vector<int>{0}));
    EXPECT_EQ(MB_GetFrameCount(conn->GetBuffer()), 0);  // side data is not a frame

    // Truncated: nothing changes, no flag is sent.
    events->OnRecvFrame(nullptr, MEDIA_FRAME_SIDE_DATA, record.data(), 40, 0, 0, 0, 0, 0, 0, "H264", conn.get());
    EXPECT_EQ(static_cast<FakeMedia*>(conn->GetMedia())->circle().updates, 1);
    EXPECT_EQ(owner.lensFlags.size(), 1u);
}

TEST_F(VXConnectTest, LensSideDataFillsTheLensStore)
{
    ConnectOk();
    std::vector<uint8_t> record(84, 0);
    record[0] = 1;
    const float lens[12] = {100, 110, 90, 1, 2, 3, 300, 310, 95, 4, 5, 6};
    std::memcpy(&record[8], lens, sizeof(lens));
    for (int i = 68; i < 84; ++i) record[size_t(i)] = uint8_t(i);
    conn->GetP2PEvents()->OnRecvFrame(nullptr, MEDIA_FRAME_SIDE_DATA, record.data(), 84, 0, 0, 0, 0, 0, 0, "H264",
                                      conn.get());
    float v[6];
    conn->getFishEyeParameter(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], 1);
    EXPECT_EQ(std::vector<float>(v, v + 6), std::vector<float>(lens + 6, lens + 12));
    EXPECT_EQ(conn->GetLensData(), std::vector<uint8_t>(record.begin() + 68, record.end()));
    EXPECT_EQ(static_cast<FakeMedia*>(conn->GetMedia())->lensFlag(), 1);
    EXPECT_EQ(owner.lensFlags, (std::vector<int>{1}));
}

TEST_F(VXConnectTest, ChunkedMessageArrivesOnceWhole)
{
    const char* parts[] = {"hello ", "chunked ", "world"};
    P2PEventTable* events = conn->GetP2PEvents();
    for (const char* part : parts) {
        P2PChunk chunk{19, int32_t(std::strlen(part)), reinterpret_cast<const uint8_t*>(part)};
        events->OnRecvChunk(nullptr, &chunk, conn.get());
    }
    EXPECT_EQ(owner.chunkMessages, (std::vector<std::string>{"hello chunked world"}));
}

}  // namespace

namespace {

// Which connector a connection string gets, what it is asked and what is reported.
TEST_F(VXConnectTest, ConnectorChoiceAndConnectSteps)
{
    struct Row {
        const char* rule;
        const char* address;
        const char* verify;
        std::vector<int> connect3First;
        int loginResult;
        std::vector<std::string> calls;
        std::vector<int> statuses;
        int oldP2P;
        const char* deviceId;  // GetDeviceID and GetIP afterwards
        const char* ip;
    };
    const Row rows[] = {
        {"address with port 80 and a user name: hlnet, connect3, login with an empty password",
         "10.0.0.5:80", "admin:", {}, 0,
         {"new hlnet", "createP2PHandel owner", "connect3  10.0.0.5 80", "loginP2P admin "}, {0, 3}, 0, "", "10.0.0.5"},
        {"other port with a token: no connect at all", "10.0.0.5:8000", "TOKEN", {}, 0,
         {"new lynk", "createP2PHandel owner", "closeP2P", "delete"}, {0, 2}, 0, "", "10.0.0.5"},
        {"other port with a user name: falls back to hlnet", "10.0.0.5:8000", "admin:pw", {}, 0,
         {"new lynk", "createP2PHandel owner", "closeP2P", "delete", "new hlnet", "createP2PHandel",
          "connect3  10.0.0.5 8000", "loginP2P admin pw"},
         {0, 3}, 1, "", "10.0.0.5"},
        {"first connector says -13: one retry on hlnet", "DEVICE123", "admin:pw", {-13}, 0,
         {"new lynk", "createP2PHandel owner", "connect3 DEVICE123  0", "closeP2P", "delete", "new hlnet",
          "createP2PHandel", "connect3 DEVICE123  0", "loginP2P admin pw"},
         {0, 3}, 1, "DEVICE123", ""},
        {"16-character id: hlnet whatever the verify string", "ABCDEFGHIJKLMNOP", "TOKEN", {}, 0,
         {"new hlnet", "createP2PHandel owner", "connect3 ABCDEFGHIJKLMNOP  0", "loginP2P  "}, {0, 3}, 0,
         "ABCDEFGHIJKLMNOP", ""},
        {"15-character id with a token: connect2, no login", "ABCDEFGHIJKLMNO", "TOKEN", {}, 0,
         {"new lynk", "createP2PHandel owner", "connect2 ABCDEFGHIJKLMNO  0 TOKEN"}, {0, 3}, 0, "ABCDEFGHIJKLMNO", ""},
        {"login times out", "DEVICE123", "admin:pw", {}, 1,
         {"new lynk", "createP2PHandel owner", "connect3 DEVICE123  0", "loginP2P admin pw", "closeP2P", "delete"},
         {0, 11}, 0, "DEVICE123", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        conn.reset();
        FakeConnector::log.Clear();
        FakeConnector::script = ConnectorScript{};
        FakeConnector::script.connect3First = row.connect3First;
        FakeConnector::script.loginResult = row.loginResult;
        {
            std::lock_guard<std::mutex> lock(owner.mutex);
            owner.statuses.clear();
        }
        auto* callbacks = new ConnectCallbacks{};
        callbacks->mUser = &owner;
        callbacks->OnStatus = OnStatus;
        conn.reset(new VXConnect(callbacks));
        EXPECT_EQ(conn->GetDeviceID(), "");
        EXPECT_EQ(conn->GetIP(), "");
        conn->Connect(row.address, row.verify);
        ASSERT_TRUE(owner.WaitStatuses(row.statuses.size()));
        EXPECT_EQ(owner.Statuses(), row.statuses);
        // A failed connect reports first and closes its connector after.
        ASSERT_TRUE(FakeConnector::log.WaitFor(row.calls.back()));
        EXPECT_EQ(FakeConnector::log.Lines(), row.calls);
        EXPECT_EQ(conn->IsOldP2P(), row.oldP2P);
        EXPECT_EQ(conn->GetDeviceID(), row.deviceId);
        EXPECT_EQ(conn->GetIP(), row.ip);
    }
}

TEST_F(VXConnectTest, LinkLossReasons)
{
    struct Row {
        int reason;
        std::vector<int> statuses;
    };
    const Row rows[] = {{5, {8}}, {-11, {8}}, {4, {12}}, {-10, {12}}, {3, {}}, {0, {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        {
            std::lock_guard<std::mutex> lock(owner.mutex);
            owner.statuses.clear();
        }
        conn->GetP2PEvents()->OnDisconnect(nullptr, row.reason, conn.get());
        EXPECT_EQ(owner.Statuses(), row.statuses);
    }
}

TEST_F(VXConnectTest, LinkLossAfterWrongPasswordIsNotReported)
{
    FakeConnector::script.loginResult = 2;
    conn->Connect("DEVICE123", "admin:wrong");
    ASSERT_TRUE(owner.WaitStatuses(2));
    EXPECT_EQ(owner.Statuses(), (std::vector<int>{NET_STATUS_CONNECTING, NET_STATUS_AUTHOFAIL}));
    conn->GetP2PEvents()->OnDisconnect(nullptr, 5, conn.get());
    EXPECT_EQ(owner.Statuses().size(), 2u);
}

}  // namespace

// A connection whose connect failed, once it has cleaned up, holds nothing: the instance
// may hand it out again. One that connected, or has a connect waiting, is not idle.
TEST_F(VXConnectTest, IdleOnlyAfterAFailedConnect)
{
    EXPECT_FALSE(conn->IsIdleAfterFailedConnect()) << "never connected";
    auto becomesIdle = [&] {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!conn->IsIdleAfterFailedConnect() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
        }
        return conn->IsIdleAfterFailedConnect();
    };
    struct Row {
        int connectResult, loginResult, status;
        bool idle;
    };
    const Row rows[] = {{-5, 0, NET_STATUS_CONNECTFAIL, true},
                        {1, 0, NET_STATUS_TIMEOUT, true},
                        {0, 2, NET_STATUS_AUTHOFAIL, true},
                        {0, 0, NET_STATUS_CONNECTED, false}};
    for (const Row& row : rows) {
        FakeConnector::script.connect3Result = row.connectResult;
        FakeConnector::script.loginResult = row.loginResult;
        {
            std::lock_guard<std::mutex> lock(owner.mutex);
            owner.statuses.clear();
        }
        FakeConnector::log.Clear();
        FakeConnector::connectGate.Shut();
        conn->Connect("ABCDEFGHIJ", "admin:pw");
        EXPECT_FALSE(conn->IsIdleAfterFailedConnect()) << "a connect is queued";
        ASSERT_TRUE(FakeConnector::log.WaitFor("connect3 ABCDEFGHIJ  0"));
        EXPECT_FALSE(conn->IsIdleAfterFailedConnect()) << "a connect is under way";
        FakeConnector::connectGate.Open();
        ASSERT_TRUE(owner.WaitUntil([&] {
            return std::find(owner.statuses.begin(), owner.statuses.end(), row.status) != owner.statuses.end();
        })) << row.status;
        if (row.idle) {
            EXPECT_TRUE(becomesIdle()) << row.status;
        } else {
            EXPECT_FALSE(conn->IsIdleAfterFailedConnect());
        }
    }
}

// A release ends what the link streams before it reports status 16: a LynkClient link
// is closed whole; a libhlnet link stays open and has its channel closed or its playback
// stopped. Either way decoding has stopped and nothing of the stream is left to decode.
TEST_F(VXConnectTest, ReleaseStopsWhatTheLinkStreamsBeforeItReports)
{
    struct Row {
        const char* id;
        bool playback;
        const char* ends;   // the connector call that ends the stream
        bool linkStays;     // closeP2P is not called
    };
    const Row rows[] = {{"ABCDEFGHIJ", false, "closeP2P", false},
                        {"ABCDEFGHIJ", true, "closeP2P", false},
                        {"ABCDEFGHIJKLMNOP", false, "openChannel 0 1 0", true},
                        {"ABCDEFGHIJKLMNOP", true, "playBackStop 77", true}};
    auto eventually = [](const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        return condition();
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.id) + (row.playback ? " playback" : " live"));
        conn.reset();
        FakeConnector::log.Clear();
        FakeConnector::script = ConnectorScript{};
        FakeConnector::script.pumpFrames = true;
        {
            std::lock_guard<std::mutex> lock(owner.mutex);
            owner.statuses.clear();
        }
        auto* callbacks = new ConnectCallbacks{};
        callbacks->mUser = &owner;
        callbacks->OnStatus = OnStatus;
        conn.reset(new VXConnect(callbacks));
        conn->Connect(row.id, "admin:pw");
        ASSERT_TRUE(owner.WaitStatuses(2));
        if (row.playback) {
            conn->StartPlayback(100, 200, 0);
            ASSERT_TRUE(eventually([&] { return conn->GetMode() == CONNECT_MODE_PLAYBACK; }));
        } else {
            conn->OpenChannel(0, 1);
            ASSERT_TRUE(eventually([&] { return MB_GetFrameCount(conn->GetBuffer()) > 0; }));
        }
        // The playback's mode is set a moment before its decode gate opens.
        ASSERT_TRUE(eventually([&] { return conn->IsDecodeRunning(); }));
        conn->ReleaseP2P();
        ASSERT_TRUE(owner.WaitUntil([&] {
            return std::count(owner.statuses.begin(), owner.statuses.end(), NET_STATUS_RELEASED) == 1;
        }));
        EXPECT_GE(FakeConnector::log.IndexOf(row.ends), 0);
        EXPECT_EQ(FakeConnector::log.IndexOf("closeP2P") < 0, row.linkStays);
        EXPECT_EQ(conn->GetMode(), CONNECT_MODE_IDLE);
        EXPECT_FALSE(conn->IsDecodeRunning());
        EXPECT_FALSE(conn->IsVideoOpen());
        // A kept link's library may be writing one last frame as the channel closes.
        EXPECT_LE(MB_GetFrameCount(conn->GetBuffer()), row.linkStays ? 1 : 0);
    }
}

// A link is released once: a second release of it (the page's next "disconnectall")
// reports nothing, while the next link's release reports again.
TEST_F(VXConnectTest, ReleaseIsReportedOncePerLink)
{
    ConnectOk();
    conn->ReleaseP2P();
    conn->ReleaseP2P();
    conn->Disconnect();  // runs after both releases: its status closes the first link's list
    ASSERT_TRUE(owner.WaitStatuses(4));
    conn->Connect("ABCDEFGHIJ", "admin:pw");
    conn->ReleaseP2P();
    ASSERT_TRUE(owner.WaitStatuses(7));
    EXPECT_EQ(owner.Statuses(), (std::vector<int>{NET_STATUS_CONNECTING, NET_STATUS_CONNECTED, NET_STATUS_RELEASED,
                                                  NET_STATUS_DISCONNECTED, NET_STATUS_CONNECTING,
                                                  NET_STATUS_CONNECTED, NET_STATUS_RELEASED}));
}

// A stream the connection cannot open or start is reported with the connector's result
// (-1 without a link), so the owner stops waiting for its pictures.
TEST_F(VXConnectTest, StreamsThatDoNotStartAreReported)
{
    struct Row {
        const char* what;
        bool connect;
        std::function<void(ConnectorScript&)> script;
        std::function<void(VXConnect&)> ask;
        int status;
        int extra;
    };
    const auto nothing = [](ConnectorScript&) {};
    const Row rows[] = {
        {"open refused", true, [](ConnectorScript& s) { s.openChannelResult = -40; },
         [](VXConnect& c) { c.OpenChannel(0, 1); }, NET_STATUS_OPENFAILED, -40},
        {"open without a link", false, nothing, [](VXConnect& c) { c.OpenChannel(0, 1); }, NET_STATUS_OPENFAILED, -1},
        {"playback refused", true, [](ConnectorScript& s) { s.playbackHandle = 0; },
         [](VXConnect& c) { c.StartPlayback(100, 200, 0); }, NET_STATUS_PLAYBACKFAILED, -2},
        {"playback without a link", false, nothing, [](VXConnect& c) { c.StartPlayback(100, 200, 0); },
         NET_STATUS_PLAYBACKFAILED, -1},
        {"download refused", true, nothing, [](VXConnect& c) { c.StartDownloadPlayback(0, 100, 200); },
         NET_STATUS_DOWNLOADFAILED, -2},
        {"download without a link", false, nothing, [](VXConnect& c) { c.StartDownloadPlayback(0, 100, 200); },
         NET_STATUS_DOWNLOADFAILED, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        conn.reset();
        FakeConnector::script = ConnectorScript{};
        row.script(FakeConnector::script);
        {
            std::lock_guard<std::mutex> lock(owner.mutex);
            owner.statuses.clear();
            owner.extras.clear();
        }
        auto* callbacks = new ConnectCallbacks{};
        callbacks->mUser = &owner;
        callbacks->OnStatus = OnStatus;
        conn.reset(new VXConnect(callbacks));
        if (row.connect) {
            ConnectOk();
        }
        row.ask(*conn);
        ASSERT_TRUE(owner.WaitUntil([&] {
            return std::find(owner.statuses.begin(), owner.statuses.end(), row.status) != owner.statuses.end();
        }));
        std::lock_guard<std::mutex> lock(owner.mutex);
        const size_t at = size_t(std::find(owner.statuses.begin(), owner.statuses.end(), row.status) -
                                 owner.statuses.begin());
        EXPECT_EQ(owner.extras[at], row.extra);
    }
}

// A disconnect drops what was asked of the link it closes, and keeps the connect queued
// behind it together with what was asked after that connect: that is the next link's.
TEST_F(VXConnectTest, DisconnectKeepsWhatWasQueuedForTheNextLink)
{
    FakeConnector::connectGate.Shut();
    conn->Connect("ABCDEFGHIJ", "admin:pw");
    ASSERT_TRUE(FakeConnector::log.WaitFor("connect3 ABCDEFGHIJ  0"));  // the task thread is held there
    conn->Disconnect();
    conn->CtrlPTZ(5, 0);  // for the link being closed
    conn->ConnectChannel("ABCDEFGHIJ", "admin:pw", 1);
    conn->CtrlPTZ(6, 0);  // for the next link
    FakeConnector::connectGate.Open();
    ASSERT_TRUE(FakeConnector::log.WaitFor("ptzCtrl 0 6 1", 30s));
    EXPECT_EQ(FakeConnector::log.IndexOf("ptzCtrl 0 5 1"), -1);
    EXPECT_EQ(owner.Statuses(), (std::vector<int>{NET_STATUS_CONNECTING, NET_STATUS_CONNECTED, NET_STATUS_DISCONNECTED,
                                                  NET_STATUS_CONNECTING, NET_STATUS_CONNECTED}));
}

// Torn down with the rest of the engine, a connection drops what it had queued for its
// device instead of running it; its link still closes.
TEST_F(VXConnectTest, StopBeforeDestroyDropsWhatIsQueued)
{
    ConnectOk();
    for (int channel = 0; channel < 8; ++channel) {
        conn->CtrlPTZ(3, channel);
    }
    conn->BeginStop(true);
    conn.reset();
    int ran = 0;
    for (int channel = 0; channel < 8; ++channel) {
        ran += FakeConnector::log.IndexOf("ptzCtrl " + std::to_string(channel) + " 3 1") >= 0;
    }
    EXPECT_LE(ran, 1) << "at most the one already under way";
    EXPECT_GE(FakeConnector::log.IndexOf("closeP2P"), 0);
}


namespace {

bool WaitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    return condition();
}

TEST_F(VXConnectTest, RestartPlaybackStopsAndStartsAgainAndCounts)
{
    ConnectOk();
    conn->StartPlayback(100, 200, 1);
    ASSERT_TRUE(FakeConnector::log.WaitFor("playBackStart 1 1 100 200 15"));
    conn->RestartPlayback(300, 400, 1);
    ASSERT_TRUE(FakeConnector::log.WaitFor("playBackStart 1 1 300 400 15"));
    const int stop = FakeConnector::log.IndexOf("playBackStop 77");
    ASSERT_GE(stop, 0);
    EXPECT_LT(stop, FakeConnector::log.IndexOf("playBackStart 1 1 300 400 15"));
    EXPECT_EQ(conn->GetRestartCount(), 1);
}

// The re-open step waits for more than four re-opens that nothing counts: it queues nothing.
TEST_F(VXConnectTest, ReOpenStepQueuesNothingWhileItsCountIsLow)
{
    ConnectOk();
    conn->ReOpenChannelStep(2);
    conn->CtrlPTZ(7, 0);  // runs after anything the step queued
    ASSERT_TRUE(FakeConnector::log.WaitFor("ptzCtrl 0 7 1"));
    EXPECT_EQ(FakeConnector::log.IndexOf("openChannel 2 1 0"), -1);
    EXPECT_EQ(FakeConnector::log.IndexOf("openChannel 2 1 1"), -1);
    EXPECT_EQ(conn->GetReOpenCount(), 0);
}

TEST_F(VXConnectTest, DisconnectThreadClosesTheLinkAndReportsDisconnected)
{
    ConnectOk();
    conn->StartDisconnectThread();
    ASSERT_TRUE(owner.WaitStatuses(3));
    EXPECT_EQ(owner.Statuses()[2], NET_STATUS_DISCONNECTED);
    EXPECT_GE(FakeConnector::log.IndexOf("closeP2P"), 0);
    EXPECT_FALSE(conn->IsConnected());
}

// The disconnect thread's close needs only a library handle: a link whose reconnect
// failed (handle and connector kept, not logged in) is closed too, where a page
// disconnect (command 9) does nothing.
TEST_F(VXConnectTest, DisconnectThreadClosesALinkThatIsNotLoggedIn)
{
    ConnectOk();
    FakeConnector::script.connect3Result = -5;
    VXConnectAccess::SetKeyFrameReceived(*conn);
    ASSERT_TRUE(conn->StartReConnect());
    ASSERT_TRUE(WaitFor([&] { return !conn->IsReConnecting(); }));
    ASSERT_FALSE(conn->IsConnected());
    ASSERT_EQ(conn->GetHandle(), 1);
    FakeConnector::log.Clear();
    conn->Disconnect();
    conn->StartDisconnectThread();
    ASSERT_TRUE(owner.WaitUntil([&] { return owner.statuses.back() == NET_STATUS_DISCONNECTED; }));
    EXPECT_EQ(FakeConnector::log.Lines(), (std::vector<std::string>{"closeP2P", "delete"}));
    EXPECT_TRUE(WaitFor([&] { return conn->GetHandle() == 0; }));  // cleared after the status
}

// The close waits for the command the task thread is running: here a connect held in
// the library, whose connector a close beside it would delete under it.
TEST_F(VXConnectTest, DisconnectThreadWaitsForTheRunningCommand)
{
    FakeConnector::connectGate.Shut();
    conn->Connect("ABCDEFGHIJ", "admin:pw");
    ASSERT_TRUE(FakeConnector::log.WaitFor("connect3 ABCDEFGHIJ  0"));
    ASSERT_EQ(conn->GetHandle(), 1);
    conn->StartDisconnectThread();
    // Looks for a close made while the connect is held; none comes, so this only bounds
    // how long it is looked for.
    EXPECT_FALSE(owner.WaitUntil([&] { return owner.statuses.size() > 1; }, 200ms)) << "closed under the connect";
    FakeConnector::connectGate.Open();
    ASSERT_TRUE(owner.WaitStatuses(3));
    EXPECT_EQ(owner.Statuses(),
              (std::vector<int>{NET_STATUS_CONNECTING, NET_STATUS_CONNECTED, NET_STATUS_DISCONNECTED}));
    EXPECT_LT(FakeConnector::log.IndexOf("loginP2P admin pw"), FakeConnector::log.IndexOf("closeP2P"));
}

// Rule: while a key frame has been received, the driver retries the connect up to six
// times; -88 starts the count again; success reopens the stored channel and stream.
TEST_F(VXConnectTest, ReConnectDriverRetriesAtMostSixTimesAndReopensOnSuccess)
{
    struct Row {
        const char* what;
        bool keyFrame;
        std::vector<int> results;  // connect3 results of the attempts in turn, then -5
        int attempts;
        int lastStatus;
    };
    const Row rows[] = {
        {"no key frame: nothing to recover", false, {}, 0, NET_STATUS_CHANNELOPENED},
        {"third attempt connects", true, {-5, 1, 0}, 3, NET_STATUS_CHANNELOPENED},
        {"every attempt fails", true, {}, 6, NET_STATUS_CONNECTFAIL},
        {"-88 starts the count again", true, {-5, -88}, 8, NET_STATUS_CONNECTFAIL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        {
            std::lock_guard<std::mutex> lock(owner.mutex);
            owner.statuses.clear();
        }
        SetUp();
        ConnectOk();
        conn->OpenChannel(2, 1);
        ASSERT_TRUE(owner.WaitStatuses(3));  // channel opened
        FakeConnector::log.Clear();
        FakeConnector::script.connect3First = row.results;
        FakeConnector::script.connect3Result = -5;
        if (row.keyFrame) {
            VXConnectAccess::SetKeyFrameReceived(*conn);
            // Held in its first connect, the driver is surely still running at the second
            // start; without a key frame it may have ended already, so that row skips it.
            FakeConnector::connectGate.Shut();
        }
        ASSERT_TRUE(conn->StartReConnect());
        if (row.keyFrame) {
            ASSERT_TRUE(FakeConnector::log.WaitFor("connect3 ABCDEFGHIJ  0"));
            EXPECT_FALSE(conn->StartReConnect()) << "one driver at a time";
            FakeConnector::connectGate.Open();
        }
        ASSERT_TRUE(WaitFor([&] { return !conn->IsReConnecting(); }));
        EXPECT_EQ(conn->GetReConnectAttempts(), row.attempts);
        EXPECT_EQ(FakeConnector::log.IndexOf("connect3 ABCDEFGHIJ  0") >= 0, row.attempts > 0);
        EXPECT_EQ(owner.Statuses().back(), row.lastStatus);
        if (row.lastStatus == NET_STATUS_CHANNELOPENED && row.attempts > 0) {
            EXPECT_TRUE(conn->IsConnected());
            EXPECT_GE(FakeConnector::log.IndexOf("openChannel 2 1 1"), 0) << "the stored channel is reopened";
        }
        TearDown();
    }
}

// A driver whose thread cannot start is not running: the next start may try again.
TEST_F(VXConnectTest, ReConnectDriverThatCannotStartIsRefused)
{
    ConnectOk();
    testing::internal::CaptureStdout();
    FailThreadStarts("ReConnectDriver", 1);
    EXPECT_FALSE(conn->StartReConnect());
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(conn->IsReConnecting());
    EXPECT_TRUE(conn->StartReConnect());  // no key frame: it ends at once
    EXPECT_TRUE(WaitFor([&] { return !conn->IsReConnecting(); }));
}

TEST_F(VXConnectTest, DestroyingTheConnectionStopsARunningReConnectDriver)
{
    ConnectOk();
    FakeConnector::script.connect3Result = -5;
    VXConnectAccess::SetKeyFrameReceived(*conn);
    ASSERT_TRUE(conn->StartReConnect());
    ASSERT_TRUE(WaitFor([&] { return conn->GetReConnectAttempts() >= 1; }));
    conn.reset();  // joins the driver, which waits between attempts
    SUCCEED();
}

// PTZ start and stop go through their own handlers: a stop passes 0 where a start
// passes 1, with the channel it was queued for.
TEST_F(VXConnectTest, PtzStartAndStop)
{
    ConnectOk();
    conn->CtrlPTZ(5, 2);
    conn->StopPTZ(3);
    ASSERT_TRUE(FakeConnector::log.WaitFor("ptzCtrl 3 0 0"));
    EXPECT_LT(FakeConnector::log.IndexOf("ptzCtrl 2 5 1"), FakeConnector::log.IndexOf("ptzCtrl 3 0 0"));
}

// Rule: the queued talk send runs only while a call is active; a call the connector
// accepts starts one, a hang-up ends it, and a refused call starts none.
TEST_F(VXConnectTest, QueuedTalkSendRunsOnlyWhileACallIsActive)
{
    static const uint8_t pcm[3] = {'p', 'c', 'm'};
    static const TalkPacket packet{pcm, 3, 77, "G711A", 8000, 16, 1, 0.5f};
    const std::string sent = "vop2pTalkSend pcm 77 G711A 8000 16 1 5";
    ConnectOk();
    auto post = [&](int command) {
        EXPECT_TRUE(conn->PostCommand(command, nullptr, nullptr, 0, 0, 2, 0, 0, nullptr, 0, 0, 0, 0,
                                      const_cast<TalkPacket*>(&packet)));
    };
    post(CMD_TALKSEND);                      // no call yet: dropped
    post(CMD_CALL);                          // refused (41): still none
    conn->CtrlPTZ(1, 0);
    ASSERT_TRUE(FakeConnector::log.WaitFor("ptzCtrl 0 1 1"));
    EXPECT_FALSE(conn->IsTalkActive());
    FakeConnector::script.callResult = 0;
    post(CMD_TALKSEND);                      // dropped
    post(CMD_CALL);                          // accepted
    post(CMD_TALKSEND);                      // sent
    post(CMD_HANGUP);
    post(CMD_TALKSEND);                      // dropped
    conn->CtrlPTZ(2, 0);
    ASSERT_TRUE(FakeConnector::log.WaitFor("ptzCtrl 0 2 1"));
    std::vector<std::string> talk;
    for (const std::string& line : FakeConnector::log.Lines()) {
        if (line.rfind("vop2p", 0) == 0) talk.push_back(line);
    }
    EXPECT_EQ(talk, (std::vector<std::string>{"vop2pCall 2", "vop2pCall 2", sent, "vop2pHangup"}));
    EXPECT_FALSE(conn->IsTalkActive());

    // The direct call and hang-up keep the same word.
    EXPECT_EQ(conn->Call(1), 0);
    EXPECT_TRUE(conn->IsTalkActive());
    EXPECT_EQ(conn->HangUp(), 42);
    EXPECT_FALSE(conn->IsTalkActive());
    EXPECT_EQ(conn->Call(1), 0);
    conn->Disconnect();  // the call ends with its link
    ASSERT_TRUE(FakeConnector::log.WaitFor("closeP2P"));
    EXPECT_FALSE(conn->IsTalkActive());
}

// Handlers and queries that nothing runs answer their fixed values.
TEST_F(VXConnectTest, UnrunHandlersAndQueries)
{
    EXPECT_EQ(VXConnectAccess::DoReserved10(*conn), -1);
    EXPECT_EQ(VXConnectAccess::DoReserved11(*conn), -1);
    EXPECT_EQ(conn->ReservedOp1(), 0);
    EXPECT_EQ(conn->ReservedOp2(), 0);
}

// The free openChannel passes its three values to the connector, which gets no owner.
TEST_F(VXConnectTest, FreeOpenChannelPassesThreeValues)
{
    FakeConnector::script.openChannelResult = 7;
    {
        FakeConnector connector(CONNECTOR_LYNK, nullptr);
        EXPECT_EQ(openChannel(&connector, 2, 1, 0), 7);
        EXPECT_GE(FakeConnector::log.IndexOf("openChannel 2 1 0"), 0);
    }
    EXPECT_EQ(openChannel(nullptr, 2, 1, 1), -1);
}

// The playback-size override replaces the decoder's picture size while it is set.
TEST_F(VXConnectTest, PlaybackSizeOverride)
{
    auto* media = static_cast<FakeMedia*>(conn->GetMedia());
    media->width = 320;
    media->height = 240;
    struct Row {
        uint8_t flag;
        int width, height;   // given with the flag
        int seenW, seenH;    // GetVideoWidth and GetVideoHeight after
    };
    const Row rows[] = {
        {1, 640, 360, 640, 360},
        {0, 1, 1, 320, 240},
        {1, 0, 0, 0, 0},
        {0, 0, 0, 320, 240},
    };
    EXPECT_EQ(conn->GetVideoWidth(), 320);
    for (const Row& row : rows) {
        conn->SetPlaybackSizeOverride(row.flag, row.width, row.height);
        EXPECT_EQ(conn->GetPlaybackSizeOverride(), row.flag);
        EXPECT_EQ(conn->GetVideoWidth(), row.seenW) << int(row.flag) << " " << row.width;
        EXPECT_EQ(conn->GetVideoHeight(), row.seenH) << int(row.flag) << " " << row.height;
    }
}

// The lens-data state for the owner layer: 1 pending, 2 taken; "taken or empty" holds
// while no block is held whatever the state.
TEST_F(VXConnectTest, LensDataStateStreamWordsAndCircle)
{
    EXPECT_TRUE(conn->IsLensDataTakenOrEmpty()) << "no block held";
    ConnectOk();
    std::vector<uint8_t> record(80, 0);
    record[0] = 1;  // two-lens parameters with a 12-byte distortion block
    conn->GetP2PEvents()->OnRecvFrame(nullptr, MEDIA_FRAME_SIDE_DATA, record.data(), 80, 0, 0, 0, 0, 0, 0, "H264",
                                      conn.get());
    EXPECT_EQ(conn->GetLensDataLength(), 12);
    struct Row {
        const char* step;
        std::function<void()> set;
        int state;
        bool pending, takenOrEmpty;
    };
    const Row rows[] = {
        {"as received", [] {}, 0, false, false},
        {"pending", [&] { conn->SetLensDataPending(true); }, 1, true, false},
        {"taken", [&] { conn->SetLensDataTaken(true); }, 2, false, true},
        {"not taken", [&] { conn->SetLensDataTaken(false); }, 0, false, false},
        {"pending again", [&] { conn->SetLensDataPending(true); }, 1, true, false},
        {"not pending", [&] { conn->SetLensDataPending(false); }, 0, false, false},
    };
    for (const Row& row : rows) {
        row.set();
        EXPECT_EQ(conn->GetLensDataState(), row.state) << row.step;
        EXPECT_EQ(conn->IsLensDataPending(), row.pending) << row.step;
        EXPECT_EQ(conn->IsLensDataTakenOrEmpty(), row.takenOrEmpty) << row.step;
    }

    // The decoder's circle.
    conn->SetDeviceCircle(10, 20, 30);
    float x = -1, y = -1, radius = -1;
    conn->GetCircleParameter(&x, &y, &radius);
    EXPECT_EQ(std::vector<float>({x, y, radius}), std::vector<float>({10, 20, 30}));

    // Nothing was written to the ring buffer, so its frame rate is 0.
    conn->SetStreamWords(0, 99);
    EXPECT_EQ(conn->GetStoredFrameRate(), 0);
    EXPECT_EQ(conn->GetStoredByteRate(), 99);
    EXPECT_FALSE(conn->IsFrameRateChanged());
    conn->SetStreamWords(25, 0);
    EXPECT_TRUE(conn->IsFrameRateChanged());
}

// The TUTK side's restart forwarder asks the connection given as the upcall context.
TEST_F(VXConnectTest, TutkRestartPlaybackForwardsToTheConnection)
{
    ConnectOk();
    conn->StartPlayback(100, 200, 1);
    ASSERT_TRUE(FakeConnector::log.WaitFor("playBackStart 1 1 100 200 15"));
    EXPECT_EQ(tutk_restart_playback(conn.get(), 300, 400, 1), 0);
    ASSERT_TRUE(FakeConnector::log.WaitFor("playBackStart 1 1 300 400 15"));
    EXPECT_EQ(conn->GetRestartCount(), 1);
    EXPECT_EQ(tutk_restart_playback(nullptr, 300, 400, 1), -2);
}

}  // namespace
