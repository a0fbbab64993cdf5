// The connect thread's steps for its records and the stream change, against the
// recording fake connector: what each record does to its window and connection, that
// records run in the order they were queued, and which stream calls a stream change
// makes. The wall has no GL: its windows 2 and 5 have managers that no thread ticks.
#include "ConnectedManager.h"

#include "Utils/Atomic.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "render/ParametricManagerV2.h"

#include <gtest/gtest.h>

#include <cstring>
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
