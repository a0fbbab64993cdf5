// The connect thread's steps for its records and the stream change, against the
// recording fake connector: what each record does to its window and connection, that
// records run in the order they were queued, what the two queueing helpers nothing
// calls append, which stream calls a stream change makes, and how closing a window's
// video or stopping its playback resets the window. The wall has no GL: its
// windows 2 and 5 have managers that no thread ticks.
#include "ConnectedManager.h"
#include "support/DecodeHarness.h"

#include "Utils/Atomic.h"
#include "engine/GLES_V2_ConnectionEvents.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "render/window/ParametricManagerV2.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kNotHeld = 0x7ffffff0u;

std::unique_ptr<ParametricManagerV2> BareWindow()
{
    return std::make_unique<ParametricManagerV2>(1.0f, nullptr, "", nullptr, nullptr, nullptr,
                                                 ManagerTiming{nullptr, false});
}

// The stream calls the fake connector logged ("openChannel CHANNEL STREAM OPEN").
std::vector<std::string> StreamCalls()
{
    std::vector<std::string> calls;
    for (const std::string& line : FakeConnector::log.Lines()) {
        if (line.rfind("openChannel ", 0) == 0) {
            calls.push_back(line);
        }
    }
    return calls;
}

GlesCommand* Record(int command, int window, int channel, int stream, uint32_t conn)
{
    GlesCommand* record = NewGlesCommand(command, window);
    record->channel = channel;
    record->StreamID = stream;
    record->conn = conn;
    return record;
}

class ConnectThreadTest : public ConnectedManagerTest {
protected:
    void SetUp() override
    {
        ConnectedManagerTest::SetUp();
        wall.mLockReady = true;
        wall.mWindows[2] = windows[0].get();
        wall.mWindows[5] = windows[1].get();
        GLES_V2_RegisterContext(manager, &wall);
    }
    void TearDown() override
    {
        ConnectedManagerTest::TearDown();  // the connect thread is joined first
        GLES_V2_ClearDrawQueue(&wall);
        wall.mWindows[2] = nullptr;
        wall.mWindows[5] = nullptr;
    }
    // One record run as the connect thread runs it (table lock held), printing captured.
    std::string RunRecord(GlesCommand* record)
    {
        testing::internal::CaptureStdout();
        table->Lock();
        GLES_V2_RunConnectCommand(manager, record);
        table->Unlock();
        delete record;
        return testing::internal::GetCapturedStdout();
    }
    // Queues a record behind whatever is queued and waits until the connection has
    // carried it out: everything queued before it has then reached the connector.
    void Barrier(uint32_t id)
    {
        GLES_V2_QueueConnectCommand(manager, Record(GLES_COMMAND_OPENSTREAM, -1, 7, 0, id));
        ASSERT_TRUE(FakeConnector::log.WaitFor("openChannel 7 0 1"));
    }

    std::unique_ptr<ParametricManagerV2> windows[2] = {BareWindow(), BareWindow()};
    GLES_V2_Context wall;
};

}  // namespace

// Rule: a close-channel record without a connection only logs (its window keeps its
// loading picture); with one it closes the channel, disconnects and stops the window's
// loading picture.
TEST_F(ConnectThreadTest, CloseChannelWithoutAConnectionOnlyLogs)
{
    ParametricManagerV2* window = wall.mWindows[5];
    window->StartLoadingAnimation(5);
    const std::string printed = RunRecord(Record(GLES_COMMAND_CLOSECHANNEL, 5, 1, 0, 0));
    EXPECT_NE(printed.find("CloseChannel cmd->conn=0\n"), std::string::npos) << printed;
    EXPECT_TRUE(window->LoadingSpinOn());

    FakeConnector::log.Clear();
    RunRecord(Record(GLES_COMMAND_CLOSECHANNEL, 5, 1, 0, conn));
    EXPECT_FALSE(window->LoadingSpinOn());
    ASSERT_TRUE(FakeConnector::log.WaitFor("closeP2P"));
    EXPECT_EQ(StreamCalls(), (std::vector<std::string>{"openChannel 1 0 0"}));
}

// A stream the device refuses ends the window's wait: its loading picture stops, as
// after a failed connect, instead of spinning on for a picture that will not come.
TEST_F(ConnectThreadTest, AStreamThatDoesNotOpenStopsTheLoadingPicture)
{
    FakeConnector::script.openChannelResult = -40;
    const uint32_t fresh = GLES_V2_CreateConnector(manager);
    ASSERT_NE(fresh, 0u);
    GlesCommand* record = Record(GLES_COMMAND_CONNECT, 2, 3, 1, fresh);
    SetGlesCommandText(record, "ABCDEFGHIJ");
    std::strncpy(record->verify, "admin:pw", sizeof record->verify - 1);
    FakeConnector::log.Clear();
    RunRecord(record);
    ASSERT_TRUE(FakeConnector::log.WaitFor("openChannel 3 1 1"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (wall.mWindows[2]->LoadingSpinOn() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(wall.mWindows[2]->LoadingSpinOn());
}

// Rule: a connect record starts the window's loading picture, connects and opens the
// channel in that window, and frees the window's frame record, so the first picture of
// the new connection is taken even while one of the old is still queued.
TEST_F(ConnectThreadTest, ConnectRecordOpensTheChannelAndFreesTheFrameRecord)
{
    const uint32_t fresh = GLES_V2_CreateConnector(manager);  // not connected yet
    ASSERT_NE(fresh, 0u);
    // A picture of the old connection is still queued in the window's frame record.
    GlesCommand* slot = wall.mDrawQueue.ClaimFrameSlot(2);
    ASSERT_NE(slot, nullptr);
    wall.mDrawQueue.Append(slot);
    GlesCommand* record = Record(GLES_COMMAND_CONNECT, 2, 3, 1, fresh);
    SetGlesCommandText(record, "ABCDEFGHIJ");
    std::strncpy(record->verify, "admin:pw", sizeof record->verify - 1);
    FakeConnector::log.Clear();
    RunRecord(record);
    EXPECT_EQ(wall.mDrawQueue.FrameSlotBusy(2), 0) << "the new connection's first picture can claim it";
    EXPECT_FALSE(wall.mDrawQueue.Remove(slot)) << "the old picture left the queue";
    EXPECT_TRUE(wall.mWindows[2]->LoadingSpinOn());
    EXPECT_EQ(table->GetWindowIndex(fresh), 2);
    ASSERT_TRUE(FakeConnector::log.WaitFor("openChannel 3 1 1"));
    const int login = FakeConnector::log.IndexOf("loginP2P admin pw");
    ASSERT_GE(login, 0);
    EXPECT_LT(login, FakeConnector::log.IndexOf("openChannel 3 1 1")) << "connected before the open";
}

// Rule: records run in the order they were queued. The manager's thread starts only
// once all are queued, so one pass finds them all.
TEST_F(ConnectThreadTest, RecordsRunInTheOrderTheyWereQueued)
{
    auto* idle = new GLES_V2_ConnectorManager();
    idle->mTable = new ConnectManager2(idle);
    const uint32_t id = idle->mTable->CreateConnection();
    idle->mTable->Connect("ABCDEFGHIJ", "admin:pw", id);
    ASSERT_TRUE(WaitConnected(idle->mTable->GetConnect(id)));
    FakeConnector::log.Clear();
    for (int channel : {3, 1, 4, 2}) {
        GLES_V2_QueueConnectCommand(idle, Record(GLES_COMMAND_OPENSTREAM, -1, channel, 0, id));
    }
    idle->mThread = std::thread(&GLES_V2_ConnectorThread, idle);
    EXPECT_TRUE(FakeConnector::log.WaitFor("openChannel 2 0 1"));
    EXPECT_EQ(StreamCalls(), (std::vector<std::string>{"openChannel 3 0 1", "openChannel 1 0 1", "openChannel 4 0 1",
                                                       "openChannel 2 0 1"}));
    GLES_V2_DestroyConnectorManager(idle);
}

// Rule: a stream change closes the old stream first only on a connection that fell back
// to the hlnet connector; it opens the new stream at once and, for a window the layout
// shows, queues the open once more. A connection the table does not hold changes nothing.
TEST_F(ConnectThreadTest, StreamChangeClosesTheOldStreamOnlyOnTheFallbackConnector)
{
    const uint32_t fallback = ConnectNew("10.0.0.5:8000", "admin:pw");
    ASSERT_NE(fallback, 0u);
    ASSERT_EQ(table->IsOldP2P(fallback), 1);
    ASSERT_EQ(table->IsOldP2P(conn), 0);
    const struct {
        const char* what;
        uint32_t id;
        int window;
        std::vector<std::string> calls;
    } rows[] = {
        {"lynk, a shown window", conn, 2, {"openChannel 0 1 1", "openChannel 0 1 1", "openChannel 7 0 1"}},
        {"hlnet, a shown window", fallback, 2,
         {"openChannel 0 0 0", "openChannel 0 1 1", "openChannel 0 1 1", "openChannel 7 0 1"}},
        {"lynk, a window the four-window layout does not show", conn, 30,
         {"openChannel 0 1 1", "openChannel 7 0 1"}},
        {"hlnet, a window the layout does not show", fallback, 30,
         {"openChannel 0 0 0", "openChannel 0 1 1", "openChannel 7 0 1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        table->OpenChannel(0, 0, row.window, row.id);  // the stored window
        ASSERT_TRUE(FakeConnector::log.WaitFor("openChannel 0 0 1"));
        FakeConnector::log.Clear();
        GLES_V2_ChangeStreamMode(manager, 0, 0, 1, row.window, row.id);
        Barrier(row.id);
        EXPECT_EQ(StreamCalls(), row.calls);
        FakeConnector::log.Clear();
    }
    GLES_V2_ChangeStreamMode(manager, 0, 0, 1, 2, kNotHeld);
    Barrier(conn);
    EXPECT_EQ(StreamCalls(), (std::vector<std::string>{"openChannel 7 0 1"}));
}

// Rule: the two queueing helpers that nothing calls append one auto-delete record each:
// a connect with copies of both strings, the channel, the stream and the window and no
// connection; a disconnect of the connection. Without a manager they queue nothing.
TEST_F(ConnectThreadTest, QueueConnectAndQueueDisconnectAppendTheirRecords)
{
    auto* idle = new GLES_V2_ConnectorManager();  // no connect thread: the records stay queued
    idle->mTable = new ConnectManager2(idle);
    GLES_V2_QueueConnect(idle, "ABCDEFGHIJ", "admin:pw", 3, 1, 2);
    GLES_V2_QueueDisconnect(idle, 77);
    GLES_V2_QueueConnect(nullptr, "ABCDEFGHIJ", "admin:pw", 3, 1, 2);
    GLES_V2_QueueDisconnect(nullptr, 77);
    ASSERT_EQ(idle->mConnectQueue.count(), 2);
    const GlesCommand* connect = idle->mConnectQueue.at(0)->value;
    EXPECT_EQ(connect->command, GLES_COMMAND_CONNECT);
    EXPECT_STREQ(connect->ConnStr, "ABCDEFGHIJ");
    EXPECT_STREQ(connect->verify, "admin:pw");
    EXPECT_EQ((std::vector<int>{connect->channel, connect->StreamID, connect->index}), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(connect->conn, 0u);
    EXPECT_EQ(connect->autoDelete, 1);
    const GlesCommand* disconnect = idle->mConnectQueue.at(1)->value;
    EXPECT_EQ(disconnect->command, GLES_COMMAND_DISCONNECT);
    EXPECT_EQ(disconnect->conn, 77u);
    EXPECT_EQ(disconnect->autoDelete, 1);
    GLES_V2_DestroyConnectorManager(idle);  // frees what is still queued
}

// Rule: run by the connect thread, a queued connect (which names no connection) starts
// its window's loading picture and frees the window's frame record, and contacts no
// device; a queued disconnect ends its connection's link.
TEST_F(ConnectThreadTest, QueuedConnectReachesItsWindowOnlyAndQueuedDisconnectEndsTheLink)
{
    GlesCommand* slot = wall.mDrawQueue.ClaimFrameSlot(2);
    ASSERT_NE(slot, nullptr);
    wall.mDrawQueue.Append(slot);
    const int connections = table->Count();
    FakeConnector::log.Clear();
    testing::internal::CaptureStdout();
    GLES_V2_QueueConnect(manager, "ABCDEFGHIJ", "admin:pw", 3, 1, 2);
    GLES_V2_FlushConnectQueue(manager);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(wall.mWindows[2]->LoadingSpinOn());
    EXPECT_EQ(wall.mDrawQueue.FrameSlotBusy(2), 0);
    EXPECT_EQ(table->Count(), connections);
    EXPECT_TRUE(FakeConnector::log.Lines().empty()) << "no connection was asked for anything";

    GLES_V2_QueueDisconnect(manager, conn);
    ASSERT_TRUE(FakeConnector::log.WaitFor("closeP2P"));
    VXConnect* connection = table->GetConnect(conn);
    EXPECT_TRUE(Eventually([&] { return !connection->IsConnected(); }));
}

// Rule: a connect-only record connects and logs its connection in and opens nothing; a
// pause record stops the connection's decoding of an open channel; a disconnect record
// ends the link.
TEST_F(ConnectThreadTest, ConnectOnlyPauseAndDisconnectRecords)
{
    const uint32_t fresh = GLES_V2_CreateConnector(manager);  // not connected yet
    ASSERT_NE(fresh, 0u);
    VXConnect* connection = table->GetConnect(fresh);
    GlesCommand* record = Record(GLES_COMMAND_CONNECTONLY, 2, 3, 1, fresh);
    SetGlesCommandText(record, "ABCDEFGHIJ");
    std::strncpy(record->verify, "admin:pw", sizeof record->verify - 1);
    FakeConnector::log.Clear();
    RunRecord(record);
    ASSERT_TRUE(WaitConnected(connection));
    EXPECT_GE(FakeConnector::log.IndexOf("loginP2P admin pw"), 0);
    Barrier(fresh);
    EXPECT_EQ(StreamCalls(), (std::vector<std::string>{"openChannel 7 0 1"})) << "no channel opened but the barrier's";
    EXPECT_FALSE(wall.mWindows[2]->LoadingSpinOn()) << "the window is not touched";

    table->OpenChannel(0, 0, 5, fresh);
    ASSERT_TRUE(Eventually([&] { return connection->IsDecodeRunning(); }));
    RunRecord(Record(GLES_COMMAND_PAUSEPLAYBACK, 5, 0, 0, fresh));
    EXPECT_FALSE(connection->IsDecodeRunning());
    EXPECT_TRUE(connection->IsConnected()) << "only the decoding stops";

    FakeConnector::log.Clear();
    RunRecord(Record(GLES_COMMAND_DISCONNECT, 5, 0, 0, fresh));
    ASSERT_TRUE(FakeConnector::log.WaitFor("closeP2P"));
    EXPECT_TRUE(Eventually([&] { return !connection->IsConnected(); }));
}

// Rule: closing the video of a connection (in the window the table stored for it) and
// stopping a window's playback tell the device and reset that window: its animations
// stop, it shows mode 0 without a picture and keeps no video. An id the table does not
// hold, or a window outside the wall, resets nothing.
TEST_F(ConnectThreadTest, CloseVideoAndStopPlaybackResetTheWindow)
{
    ParametricManagerV2* window = wall.mWindows[5];
    const auto shown = [&] {
        table->OpenChannel(0, 1, 5, conn);
        return FakeConnector::log.WaitFor("openChannel 1 0 1");
    };
    const auto playing = [&] {
        table->StartPlayback(100, 200, 1, 5, conn);
        return FakeConnector::log.WaitFor("playBackStart 1 1 100 200 15");
    };
    const struct {
        const char* what;
        std::function<bool()> prepare;
        std::function<void()> call;
        const char* told;  // what the device is told; null: nothing
    } rows[] = {
        {"CloseVideo", shown, [&] { GLES_V2_CloseVideo(manager, 1, 0, conn); }, "openChannel 1 0 0"},
        {"CloseVideo of an id not held", shown, [&] { GLES_V2_CloseVideo(manager, 1, 0, kNotHeld); }, nullptr},
        {"StopPlayback", playing, [&] { GLES_V2_StopPlayback(manager, 1, 5, conn); }, "playBackStop 77"},
        {"StopPlayback of window 64", playing, [&] { GLES_V2_StopPlayback(manager, 1, 64, conn); }, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        FakeConnector::log.Clear();
        ASSERT_TRUE(row.prepare());
        wall.mHasVideo[5] = 1;
        window->SwitchMode(5, false);
        window->SetTexture(77, 0);
        testing::internal::CaptureStdout();
        ASSERT_NE(window->StartAnimation(window, 0, 0, 1, 1, 10, 1, 2, false, 0, false, nullptr, nullptr), 0u);
        testing::internal::GetCapturedStdout();
        row.call();
        const bool reset = row.told != nullptr;
        if (reset) {
            EXPECT_TRUE(FakeConnector::log.WaitFor(row.told));
        }
        EXPECT_EQ(wall.mHasVideo[5], reset ? 0 : 1);
        EXPECT_EQ(window->GetMode(), reset ? 0 : 5);
        EXPECT_EQ(window->GetTexture(0), reset ? 0u : 77u);
        EXPECT_EQ(window->AnimationCount(), reset ? 0 : 1);
        window->StopAllAnimations();
    }
}

// Rule: a connection that was never opened in a window reports its status through window
// 0 but shows nothing there: closing its video, changing its stream or its status leaves
// window 0 as another connection made it. Once it is opened in a window, its status acts
// on that window.
TEST_F(ConnectThreadTest, AConnectionNeverOpenedInAWindowLeavesWindowZeroAlone)
{
    ParametricManagerV2* window = windows[0].get();
    wall.mWindows[0] = window;
    const uint32_t fresh = GLES_V2_CreateConnector(manager);
    ASSERT_NE(fresh, 0u);
    EXPECT_EQ(table->GetWindowIndex(fresh), 0) << "window 0 is the route of its events";
    EXPECT_EQ(table->GetBoundWindow(fresh), -1);
    wall.mHasVideo[0] = 1;
    window->SwitchMode(5, false);
    window->SetTexture(77, 0);
    FakeConnector::log.Clear();
    ConnectionHandle handle;
    handle.id = fresh;
    handle.owner = manager;
    testing::internal::CaptureStdout();
    GLES_V2_CloseVideo(manager, 1, 0, fresh);
    GLES_V2_ChangeStreamMode(manager, 1, 0, 1, 0, fresh);
    GLES_V2_OnStatus(nullptr, manager, 9, 0, 0, &handle);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(StreamCalls().empty());
    EXPECT_EQ(wall.mHasVideo[0], 1);
    EXPECT_EQ(window->GetMode(), 5);
    EXPECT_EQ(window->GetTexture(0), 77u);

    handle.windowBound.store(1);
    testing::internal::CaptureStdout();
    GLES_V2_OnStatus(nullptr, manager, 9, 0, 0, &handle);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(window->GetTexture(0), 0u) << "a link closed on request drops the picture of its window";
    wall.mWindows[0] = nullptr;
}
