// A page connecting again and again to a device that is not there, through the engine
// and the instance's choice of connection: 300 failed connects never hold more than the
// limit's connections and threads.
#include "engine/GLES_V2_ConnectionLimit.h"
#include "engine/GLES_V2_Connections.h"
#include "engine/GLES_V2_ConnectorManager.h"
#include "plugin/ConnectionPick.h"
#include "support/ConnectionCosts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kConnects = 300;

TEST(FailedConnects, StayWithinTheLimit)
{
    FailureCount failures;
    GLES_V2_ConnectorCallbacks callbacks;
    PrepareFailingConnects(&failures, &callbacks);
    const int threadsBefore = ProcessThreadCount();
    GLES_V2_ConnectorManager* manager = GLES_V2_CreateConnectorManager(nullptr, &callbacks);
    const ConnectionEngine engine = EngineConnections(manager);
    std::vector<ConnItem> items;
    std::set<uint32_t> handles;
    int mostThreads = 0;
    for (int i = 0; i < kConnects; ++i) {
        // Each connect once the one before has failed, as a page that retries would.
        ConnectionPick pick = PickConnection(&items, engine);
        for (int retry = 0; pick.conn == 0 && retry < 1000; ++retry) {
            std::this_thread::sleep_for(2ms);  // the last failure is still cleaning up
            pick = PickConnection(&items, engine);
        }
        ASSERT_NE(pick.conn, 0u) << "connect " << i;
        EXPECT_EQ(pick.wasFailed, i >= kMaxConnections) << i;
        handles.insert(pick.conn);
        GLES_V2_ConnectDevice(manager, pick.conn, "NOSUCHDEVICE", "admin:pw");
        ASSERT_TRUE(failures.WaitFor(i + 1)) << i;
        mostThreads = std::max(mostThreads, ProcessThreadCount());
    }
    EXPECT_EQ(GLES_V2_ConnectorCount(manager), kMaxConnections);
    EXPECT_EQ(handles.size(), size_t(kMaxConnections));
    // Two threads a connection and the connect thread; the libraries' link threads end
    // with each failed attempt (a few may still be on their way out).
    EXPECT_LE(mostThreads - threadsBefore, 2 * kMaxConnections + 1 + 8);
    GLES_V2_DestroyConnectorManager(manager);
}

}  // namespace
