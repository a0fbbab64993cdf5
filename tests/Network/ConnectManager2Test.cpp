// The connection table's adaptors against the recording fake connector: what a
// connection reports on its own threads reaches the engine's slots with the window the
// table holds for it. Run under TSan, the first test also checks that the window is
// shared safely between the thread that sets it and the threads that report.
#include "support/FakeConnector.h"
#include "FakeMedia.h"

#include "Network/ConnectManager2.h"
#include "Network/ConnectStatus.h"
#include "Network/VXConnect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the engine's status slot receives: (status, window) pairs.
struct StatusSink {
    static StatusSink* current;
    std::mutex mutex;
    std::vector<std::pair<int, int>> reports;

    static void OnStatus(VXConnect*, void*, int status, int, int window, ConnectionHandle*)
    {
        std::lock_guard<std::mutex> lock(current->mutex);
        current->reports.emplace_back(status, window);
    }
    std::vector<std::pair<int, int>> Reports()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return reports;
    }
    // The window of the last link-closed report, -1 when there is none.
    int LastLinkClosedWindow()
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = reports.rbegin(); it != reports.rend(); ++it) {
            if (it->first == NET_STATUS_LINKCLOSED) {
                return it->second;
            }
        }
        return -1;
    }
};
StatusSink* StatusSink::current = nullptr;

class ConnectManager2Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseFakeConnectorAndMedia();
        StatusSink::current = &sink;
        table.events().mOnStatus = &StatusSink::OnStatus;
        id = table.CreateConnection();
        ASSERT_NE(id, 0u);
        conn = table.GetConnect(id);
        ASSERT_NE(conn, nullptr);
    }

    void TearDown() override
    {
        table.Lock();
        table.DestroyConnection(id);
        table.Unlock();
        StatusSink::current = nullptr;
        StopFakeConnectorAndMedia();
    }

    // A link-closed report as the connection library gives it, on the calling thread.
    void ReportLinkClosed() { VXConnect::OnDisconnect(nullptr, 4, conn); }

    StatusSink sink;
    int owner = 0;
    ConnectManager2 table{&owner};
    uint32_t id = 0;
    VXConnect* conn = nullptr;
};

// The connect thread stores the window (opening a channel, starting a playback) while
// the connection library may be reporting the link's state on a thread of its own.
// Nothing orders the two, so the window must be shared safely; once the store is done,
// every report names the new window.
TEST_F(ConnectManager2Test, StatusFromALibraryThreadCarriesTheWindowTheConnectThreadSet)
{
    struct Row {
        const char* what;
        int window;
        std::function<void(ConnectManager2&, uint32_t)> store;
    };
    const Row rows[] = {
        {"OpenChannel", 7, [](ConnectManager2& t, uint32_t conn) { t.OpenChannel(0, 0, 7, conn); }},
        {"StartPlayback", 9, [](ConnectManager2& t, uint32_t conn) { t.StartPlayback(100, 200, 0, 9, conn); }},
    };
    ReportLinkClosed();
    EXPECT_EQ(sink.LastLinkClosedWindow(), 0) << "a connection never opened in a window reports window 0";

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A relaxed flag on purpose: it lets the library thread go without ordering its
        // read of the window after the store, which is the case the checker must see.
        std::atomic<bool> stored{false};
        std::atomic<bool> reported{false};
        std::thread library([&] {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!stored.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            ReportLinkClosed();
            reported = true;
        });
        row.store(table, id);
        stored.store(true, std::memory_order_relaxed);
        library.join();
        ASSERT_TRUE(reported);

        ReportLinkClosed();
        EXPECT_EQ(sink.LastLinkClosedWindow(), row.window);
        EXPECT_EQ(table.GetWindowIndex(id), row.window);
    }
}

}  // namespace
