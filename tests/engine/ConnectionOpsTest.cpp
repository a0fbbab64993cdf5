// The engine's connection operations and the table's own forwarders that nothing on the
// page reaches: each must arrive at the connection library with its own arguments, and
// an id the table does not hold must arrive nowhere.
#include "ConnectedManager.h"

#include "Network/tables/ConnectManager2.h"
#include "Network/connectors/ConnectorRegistry.h"
#include "Network/connection/VXConnect.h"
#include "Utils/ThreadStart.h"
#include "engine/GLES_V2_Connections.h"
#include "engine/GLES_V2_ConnectorManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kUnheldIndex = 0x7ffffff0u;

class ConnectionOpsTest : public ConnectedManagerTest {
protected:
    // Starts a playback so that pause and continue have a library handle (77) to name.
    void StartPlayback()
    {
        table->StartPlayback(100, 200, 1, 0, conn);
        ASSERT_TRUE(FakeConnector::log.WaitFor("playBackStart 1 1 100 200 15"));
    }
};

// Rule: each forwarder reaches the library with its own arguments, the same call for an
// id the table does not hold reaches nothing, and a result the library gives comes back.
TEST_F(ConnectionOpsTest, ForwardersReachTheLibraryOnlyForAHeldConnection)
{
    struct Row {
        const char* what;
        bool needsPlayback;
        std::function<int(uint32_t)> call;  // the operation for one id; its result
        const char* line;                   // what the library logs
        int result;                         // for a held id
        int resultNotHeld;
    };
    ConnectManager2* t = table;
    GLES_V2_ConnectorManager* m = manager;
    const uint8_t talk[] = {'a', 'b', 'c'};
    const Row rows[] = {
        {"GLES_V2_PausePlaybackChannel", true,
         [m](uint32_t c) { GLES_V2_PausePlaybackChannel(m, 1, c); return 0; }, "playBackPause 77", 0, 0},
        {"GLES_V2_ContinuePlaybackChannel", true,
         [m](uint32_t c) { GLES_V2_ContinuePlaybackChannel(m, 1, c); return 0; }, "playBackContinue 77", 0, 0},
        {"GLES_V2_PTZControl2", false, [m](uint32_t c) { return GLES_V2_PTZControl2(m, 3, 6, c); }, "ptzCtrl 3 6 1",
         0, 0},
        {"PausePlayback2", true, [t](uint32_t c) { t->PausePlayback2(1, c); return 0; }, "playBackPause 77", 0, 0},
        {"ContinuePlayback2", true, [t](uint32_t c) { t->ContinuePlayback2(1, c); return 0; }, "playBackContinue 77",
         0, 0},
        {"Call", false, [t](uint32_t c) { return t->Call(2, c); }, "vop2pCall 2", 41, -1},
        {"HangUp", false, [t](uint32_t c) { return t->HangUp(c); }, "vop2pHangup", 42, -1},
        {"SendAudioPacket", false,
         [t, &talk](uint32_t c) { return t->SendAudioPacket(talk, 3, 1234, "G711A", 8000, 16, 1, 1.5f, c); },
         "vop2pTalkSend abc 1234 G711A 8000 16 1 15", 43, -1},
        {"PullAlarmMsg", false, [t](uint32_t c) { t->PullAlarmMsg(1, 2, 3, 4, c); return 0; }, "pullAlarmMsg 1 2 3 4",
         0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.needsPlayback) {
            StartPlayback();
        }
        FakeConnector::log.Clear();
        EXPECT_EQ(row.call(kUnheldIndex), row.resultNotHeld);
        EXPECT_EQ(row.call(conn), row.result);
        ASSERT_TRUE(FakeConnector::log.WaitFor(row.line));
        // The queued requests run in order on the connection's task thread: once the held
        // id's call is seen, one for the unheld id would already be there too.
        EXPECT_EQ(FakeConnector::log.Lines().size(), 1u) << "the id the table does not hold reached the library";
    }
}

TEST_F(ConnectionOpsTest, WithoutManagerNothingHappensAndNopReturnsItsValue)
{
    EXPECT_EQ(GLES_V2_PTZControl2(nullptr, 3, 6, conn), -1);
    GLES_V2_PausePlaybackChannel(nullptr, 1, conn);
    GLES_V2_StopRecord2(nullptr, conn);
    GLES_V2_UpdateCircleCenter(nullptr, 10, 20, 30, conn);
    EXPECT_EQ(GLES_V2_Nop(7), 7);
    EXPECT_EQ(GLES_V2_Nop(-3), -3);
    EXPECT_EQ(FakeConnector::log.IndexOf("ptzCtrl 3 6 1"), -1);
}

TEST_F(ConnectionOpsTest, UpdateCircleCenterReachesTheDecoderOfTheHeldConnectionOnly)
{
    auto* media = static_cast<FakeMedia*>(table->GetConnect(conn)->GetMedia());
    GLES_V2_UpdateCircleCenter(manager, 300, 640, 360, kUnheldIndex);
    EXPECT_EQ(media->circle().updates, 0);
    GLES_V2_UpdateCircleCenter(manager, 300, 640, 360, conn);
    const FakeMedia::Circle circle = media->circle();
    EXPECT_EQ(circle.updates, 1);
    EXPECT_FLOAT_EQ(circle.radius, 300);
    EXPECT_FLOAT_EQ(circle.x, 640);
    EXPECT_FLOAT_EQ(circle.y, 360);
}

TEST_F(ConnectionOpsTest, SearchDeviceAsksTheFirstConnectionOnly)
{
    ConnectManager2 empty(nullptr);
    empty.SearchDevice();  // no connection: nothing to ask
    table->SearchDevice();
    ASSERT_TRUE(FakeConnector::log.WaitFor("searchDevice"));
}

// Rule: the all-channel operations visit every connection with its own channel, and
// return the table's length; an unconnected connection has nothing to close or open.
TEST_F(ConnectionOpsTest, AllChannelOperationsVisitEveryConnectionWithItsOwnChannel)
{
    const uint32_t idle = GLES_V2_CreateConnector(manager);  // never connected
    ASSERT_NE(idle, 0u);
    table->OpenChannel(1, 2, 0, conn);
    ASSERT_TRUE(FakeConnector::log.WaitFor("openChannel 2 1 1"));

    // The stream passed is the connection's IsOldP2P value: 0 for this library.
    EXPECT_EQ(table->CloseAllChannels(), 2);
    ASSERT_TRUE(FakeConnector::log.WaitFor("openChannel 2 0 0"));
    table->ReopenAllChannels();
    ASSERT_TRUE(FakeConnector::log.WaitFor("openChannel 2 0 1"));

    auto* connected = static_cast<FakeMedia*>(table->GetConnect(conn)->GetMedia());
    auto* other = static_cast<FakeMedia*>(table->GetConnect(idle)->GetMedia());
    EXPECT_EQ(table->SetAllFrameOutputOff(1), 2);
    EXPECT_EQ(connected->GetSkipFrameCallback(), 1);
    EXPECT_EQ(other->GetSkipFrameCallback(), 1);
    EXPECT_EQ(table->SetAllFrameOutputOff(0), 2);
    EXPECT_EQ(connected->GetSkipFrameCallback(), 0);

    EXPECT_FALSE(table->MediaOpFirst(1));
    EXPECT_EQ(table->GetBitrateUnchecked(conn), table->GetBitrate(conn));
    EXPECT_EQ(table->GetBitrateUnchecked(kUnheldIndex), -1);
    EXPECT_EQ(table->Call(2, idle), -1) << "not connected";
}

// The engine's own thread and a connection's: without them nothing the page asks for
// would run, so none is made, and the next try makes it.
TEST(ConnectorManagerThreads, ManagerOrConnectionWhoseThreadCannotStartIsNotMade)
{
    UseFakeConnectorAndMedia();
    testing::internal::CaptureStdout();
    GLES_V2_ConnectorCallbacks callbacks;
    std::memset(&callbacks, 0, sizeof callbacks);
    FailThreadStarts("GLES_V2_ConnectorThread", 1);
    EXPECT_EQ(GLES_V2_CreateConnectorManager(nullptr, &callbacks), nullptr);
    GLES_V2_ConnectorManager* manager = GLES_V2_CreateConnectorManager(nullptr, &callbacks);
    ASSERT_NE(manager, nullptr);
    FailThreadStarts("DecodeThread", 1);
    EXPECT_EQ(GLES_V2_CreateConnector(manager), 0u);
    EXPECT_EQ(manager->mTable->Count(), 0);
    EXPECT_NE(GLES_V2_CreateConnector(manager), 0u);
    GLES_V2_DestroyConnectorManager(manager);
    testing::internal::GetCapturedStdout();
    StopFakeConnectorAndMedia();
}

}  // namespace
