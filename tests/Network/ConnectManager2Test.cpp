// The connection table's adaptors against the recording fake connector: what a
// connection reports on its own threads reaches the engine's slots with the window the
// table holds for it. Run under TSan, the first test also checks that the window is
// shared safely between the thread that sets it and the threads that report. Also the
// side events' slots (12 to 17), the decoder's view state and the other queries as the
// table answers them.
#include "support/FakeConnector.h"
#include "support/FakeMedia.h"
#include "VXConnectAccess.h"

#include "Network/tables/ConnectManager2.h"
#include "Network/connection/ConnectStatus.h"
#include "Network/connection/MediaBuffer.h"
#include "Network/wire/MediaFrameHeader.h"
#include "Network/connection/VXConnect.h"
#include "Utils/ThreadStart.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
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

// What the engine's picture slots receive: one line per call.
struct PictureSink {
    static PictureSink* current;
    std::mutex mutex;
    std::vector<std::string> calls;

    static void Note(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(current->mutex);
        current->calls.push_back(line);
    }
    static void OnVideoFrame(int width, int height, VXConnect*, int size, int type, int, int window,
                             ConnectionHandle*, void*)
    {
        Note("frame " + std::to_string(width) + "x" + std::to_string(height) + " size " + std::to_string(size) +
             " type " + std::to_string(type) + " window " + std::to_string(window));
    }
    static void OnFirstFrame(int width, int height, VXConnect*, int, int, int, int window, void*)
    {
        Note("first " + std::to_string(width) + "x" + std::to_string(height) + " window " + std::to_string(window));
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};
PictureSink* PictureSink::current = nullptr;

// Rule: no picture is passed on while the connection knows no video width; after that
// every picture reaches the video slot with the connection's size and window, and the
// first-frame slot hears the first one only, until the next connect clears the mark.
TEST_F(ConnectManager2Test, PicturesNeedAWidthAndTheFirstIsReportedOncePerConnect)
{
    PictureSink pictures;
    PictureSink::current = &pictures;
    table.events().mOnVideoFrame = &PictureSink::OnVideoFrame;
    table.events().mOnFirstFrame = &PictureSink::OnFirstFrame;
    ConnectCallbacks* callbacks = VXConnectAccess::Callbacks(*conn);
    ASSERT_NE(callbacks->OnVideoFrame, nullptr);
    auto picture = [&] { callbacks->OnVideoFrame(conn, nullptr, 230400, 1, callbacks->mUser); };
    auto* media = static_cast<FakeMedia*>(conn->GetMedia());

    picture();
    EXPECT_TRUE(pictures.Calls().empty()) << "no width yet";

    media->SetVideoSize(320, 180);
    table.OpenChannel(0, 0, 6, id);
    picture();
    picture();
    const std::string frame = "frame 320x180 size 230400 type 1 window 6";
    EXPECT_EQ(pictures.Calls(), (std::vector<std::string>{frame, "first 320x180 window 6", frame}));

    table.Connect("ABCDEFGHIJ", "admin:pw", id);
    picture();
    EXPECT_EQ(pictures.Calls(),
              (std::vector<std::string>{frame, "first 320x180 window 6", frame, frame, "first 320x180 window 6"}));
    PictureSink::current = nullptr;
}

// Rule: the table's total bit rate is the sum of its connections' byte rates (each the
// bytes its ring buffer took per second since the first); an empty table has 0.
TEST_F(ConnectManager2Test, TotalBitrateIsTheSumOverTheConnections)
{
    const uint32_t other = table.CreateConnection();
    ASSERT_NE(other, 0u);
    MediaBuffer* buffers[] = {conn->GetBuffer(), table.GetConnect(other)->GetBuffer()};
    const std::vector<uint8_t> frame(3000, 0x5a);
    // A rate is known once more than a second has gone since the first frame: write
    // until both are (audio frames, which no decoder looks at), one a third the other.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while ((table.GetBitrate(id) <= 0 || table.GetBitrate(other) <= 0) && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(MB_WriteFrame(buffers[0], frame.data(), 1000, MEDIA_FRAME_AUDIO, 0, 0, "G711A"), MB_OK);
        ASSERT_EQ(MB_WriteFrame(buffers[1], frame.data(), 3000, MEDIA_FRAME_AUDIO, 0, 0, "G711A"), MB_OK);
        std::this_thread::sleep_for(20ms);
    }
    const int first = table.GetBitrate(id);
    const int second = table.GetBitrate(other);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    EXPECT_EQ(table.GetTotalBitrate(), first + second);
    ConnectManager2 empty(&owner);
    EXPECT_EQ(empty.GetTotalBitrate(), 0);
    table.Lock();
    table.DestroyConnection(other);
    table.Unlock();
    EXPECT_EQ(table.GetTotalBitrate(), first);
}

// Rule: the queries of one connection answer from the connection (channel of its open
// channel, recording byte) and its decoder (wall mode); an id the table does not hold
// answers -2, false and false. The owner is the one the table was made with.
TEST_F(ConnectManager2Test, ChannelRecordingAndWallModeOfAConnection)
{
    EXPECT_EQ(table.GetOwner(), &owner);
    table.OpenChannel(1, 6, 3, id);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (table.GetChannelNo(id) != 6 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(table.GetChannelNo(id), 6);

    EXPECT_FALSE(table.IsRecording(id));
    ASSERT_NE(table.StartRecord("unwritten.mov", id), 0);
    EXPECT_TRUE(table.IsRecording(id)) << "armed";
    table.StopRecord(id);
    EXPECT_FALSE(table.IsRecording(id));

    auto* media = static_cast<FakeMedia*>(conn->GetMedia());
    EXPECT_FALSE(table.GetWallMode(id));
    media->SetCircleParameter(1, 960, 540, 500, 1);
    EXPECT_TRUE(table.GetWallMode(id));
    media->SetCircleParameter(1, 960, 540, 500, 0);
    EXPECT_FALSE(table.GetWallMode(id));

    for (const uint32_t unheld : {0u, id + 100}) {
        SCOPED_TRACE(unheld);
        EXPECT_EQ(table.GetChannelNo(unheld), -2);
        EXPECT_FALSE(table.IsRecording(unheld));
        EXPECT_FALSE(table.GetWallMode(unheld));
    }
}

// Rule: the view state is the decoder's; a connection without a decoder answers true
// (set and clear change nothing), an id the table does not hold answers false.
TEST(ConnectManager2ViewState, TheDecodersStateTrueWithoutOneFalseWithoutAConnection)
{
    UseFakeConnectorAndMedia();
    SetConnectionMediaFactory(nullptr);  // connections made now have no decoder
    int owner = 0;
    ConnectManager2 table(&owner);
    const uint32_t bare = table.CreateConnection();
    SetConnectionMediaFactory(&FakeMedia::Create);
    const uint32_t decoded = table.CreateConnection();
    ASSERT_EQ(table.GetConnect(bare)->GetMedia(), nullptr);
    ASSERT_NE(table.GetConnect(decoded)->GetMedia(), nullptr);

    EXPECT_TRUE(table.GetViewState(bare));
    table.ClearViewState(bare);
    EXPECT_TRUE(table.GetViewState(bare));

    EXPECT_FALSE(table.GetViewState(decoded));
    table.SetViewState(decoded);
    EXPECT_TRUE(table.GetViewState(decoded));
    table.ClearViewState(decoded);
    EXPECT_FALSE(table.GetViewState(decoded));

    EXPECT_FALSE(table.GetViewState(0));
    EXPECT_FALSE(table.GetViewState(decoded + 100));

    table.Lock();
    table.DestroyConnection(bare);
    table.DestroyConnection(decoded);
    table.Unlock();
    StopFakeConnectorAndMedia();
}

// A connection one of whose threads cannot start would take commands and never run
// them: none is made, and the table is as before.
TEST_F(ConnectManager2Test, ConnectionWhoseThreadCannotStartIsNotMade)
{
    testing::internal::CaptureStdout();
    for (const char* thread : {"HandleTaskThread", "DecodeThread"}) {
        SCOPED_TRACE(thread);
        const int before = table.Count();
        FailThreadStarts(thread, 1);
        EXPECT_EQ(table.CreateConnection(), 0u);
        EXPECT_EQ(table.Count(), before);
        const uint32_t next = table.CreateConnection();
        ASSERT_NE(next, 0u) << "made once threads start again";
        EXPECT_NE(table.GetConnect(next), nullptr);
        table.Lock();
        table.DestroyConnection(next);
        table.Unlock();
    }
    testing::internal::GetCapturedStdout();
}

// What the engine's slots of the connection events 12 to 17 receive: one line per
// call, naming the table's handle, the connection and the owner when they are the ones
// the test made.
struct SideSlotSink {
    static SideSlotSink* current;
    ConnectionHandle* handle = nullptr;
    VXConnect* conn = nullptr;
    void* owner = nullptr;
    const void* data = nullptr;  // the record, chunk or points passed through
    std::mutex mutex;
    std::vector<std::string> calls;

    static void Note(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(current->mutex);
        current->calls.push_back(line);
    }
    static std::string H(const ConnectionHandle* h) { return h == current->handle ? "h" : "?"; }
    static std::string C(const VXConnect* c) { return c == current->conn ? "conn" : "?"; }
    static std::string O(const void* o) { return o == current->owner ? "owner" : "?"; }
    static std::string D(const void* d) { return d == current->data ? "data" : "?"; }
    static std::string N(long long v) { return std::to_string(v); }

    static void OnCaptureDone(uint8_t success, ConnectionHandle* h, const char* file)
    {
        Note("capture " + N(success) + " " + H(h) + " " + file);
    }
    static void OnRecordEvent(uint8_t flag, ConnectionHandle* h, int value)
    {
        Note("record " + N(flag) + " " + H(h) + " " + N(value));
    }
    static void OnTimeStamp(VXConnect* c, uint32_t seconds, VXConnect* same, void* owner)
    {
        Note("timestamp " + C(c) + " " + N(seconds) + " " + C(same) + " " + O(owner));
    }
    static void OnChunkMessage(VXConnect* c, const void* chunk, void* owner)
    {
        Note("chunk " + C(c) + " " + D(chunk) + " " + O(owner));
    }
    static void OnFishEyeType(ConnectionHandle* h, int installMode, int window, void* owner)
    {
        Note("type " + H(h) + " " + N(installMode) + " window " + N(window) + " " + O(owner));
    }
    static void OnFishEyeParameter(ConnectionHandle* h, const void* record, const void* points, int count,
                                   int window, int lenses, void* owner)
    {
        Note("parameter " + H(h) + " " + D(record) + " " + D(points) + " " + N(count) + " window " + N(window) +
             " lenses " + N(lenses) + " " + O(owner));
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(calls, {});
    }
};
SideSlotSink* SideSlotSink::current = nullptr;

// Rule: the connection's slots 12 to 17 carry the table's adaptors, which pass the event on
// to the engine's slot with the handle (the window the table stored for it, the owner)
// in place of the connection's user word: the capture and record flags as bytes, the time
// stamp in seconds (its low word), the chunk, install mode and parameter record as they
// came. An engine slot left empty takes nothing.
TEST_F(ConnectManager2Test, EventSlotsTwelveToSeventeenReachTheEnginesSlots)
{
    SideSlotSink sink;
    SideSlotSink::current = &sink;
    ConnectCallbacks* cb = VXConnectAccess::Callbacks(*conn);
    for (const void* slot : {reinterpret_cast<const void*>(cb->OnCaptureDone),
                             reinterpret_cast<const void*>(cb->OnRecordEvent),
                             reinterpret_cast<const void*>(cb->OnTimeStamp),
                             reinterpret_cast<const void*>(cb->OnChunkMessage),
                             reinterpret_cast<const void*>(cb->OnFishEyeType),
                             reinterpret_cast<const void*>(cb->OnFishEyeParameter)}) {
        ASSERT_NE(slot, nullptr) << "the connection's slots 12 to 17 are filled";
    }
    sink.handle = static_cast<ConnectionHandle*>(cb->mUser);
    sink.conn = conn;
    sink.owner = &owner;
    int record = 0;
    sink.data = &record;
    table.OpenChannel(0, 0, 6, id);  // the stored window
    const uint64_t stamp = (uint64_t(5) << 32) * 1000 + 7300999;  // 5 x 2^32 + 7300 seconds
    const struct {
        const char* slot;
        std::function<void()> fill;  // the engine's slot
        std::function<void()> call;  // the event, as the connection makes it
        const char* line;
    } rows[] = {
        {"12 capture done", [&] { table.events().mOnCaptureDone = &SideSlotSink::OnCaptureDone; },
         [&] { cb->OnCaptureDone(conn, 1, "snap.png", cb->mUser); }, "capture 1 h snap.png"},
        {"13 record event", [&] { table.events().mOnRecordEvent = &SideSlotSink::OnRecordEvent; },
         [&] { cb->OnRecordEvent(conn, 2, -5, cb->mUser); }, "record 2 h -5"},
        {"14 time stamp", [&] { table.events().mOnTimeStamp = &SideSlotSink::OnTimeStamp; },
         [&] { cb->OnTimeStamp(conn, stamp, cb->mUser); }, "timestamp conn 7300 conn owner"},
        {"15 chunk message", [&] { table.events().mOnChunkMessage = &SideSlotSink::OnChunkMessage; },
         [&] { cb->OnChunkMessage(conn, reinterpret_cast<P2PChunk*>(&record), cb->mUser); }, "chunk conn data owner"},
        {"16 fisheye type", [&] { table.events().mOnFishEyeType = &SideSlotSink::OnFishEyeType; },
         [&] { cb->OnFishEyeType(conn, 2, cb->mUser); }, "type h 2 window 6 owner"},
        {"17 fisheye parameter", [&] { table.events().mOnFishEyeParameter = &SideSlotSink::OnFishEyeParameter; },
         [&] { cb->OnFishEyeParameter(conn, &record, &record, 9, 2, cb->mUser); },
         "parameter h data data 9 window 6 lenses 2 owner"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.slot);
        row.call();
        EXPECT_TRUE(sink.Take().empty()) << "the engine's slot is empty";
        row.fill();
        row.call();
        EXPECT_EQ(sink.Take(), (std::vector<std::string>{row.line}));
    }
    ConnectManager2Events& events = table.events();
    events.mOnCaptureDone = nullptr;
    events.mOnRecordEvent = nullptr;
    events.mOnTimeStamp = nullptr;
    events.mOnChunkMessage = nullptr;
    events.mOnFishEyeType = nullptr;
    events.mOnFishEyeParameter = nullptr;
    SideSlotSink::current = nullptr;
}

struct YuvSink {
    static int frames, infos;
    static VXConnect* lastConn;
    static void* lastOwner;
    static void OnFrame(VXConnect* c, void* owner) { ++frames; lastConn = c; lastOwner = owner; }
    static void OnInfo(VXConnect* c, void* owner) { ++infos; lastConn = c; lastOwner = owner; }
};
int YuvSink::frames = 0;
int YuvSink::infos = 0;
VXConnect* YuvSink::lastConn = nullptr;
void* YuvSink::lastOwner = nullptr;

// The slots are filled before any connection exists, so this table has none: the
// adaptors only pass the connection pointer on, and the handle is the table's record.
TEST(ConnectManager2Yuv, AdaptorsPassTheConnectionAndOwnerToTheirSlots)
{
    int owner = 0;
    ConnectManager2 table(&owner);
    ConnectionHandle h;
    h.manager = &table;
    h.owner = &owner;
    auto* connection = reinterpret_cast<VXConnect*>(uintptr_t(0x1234));  // never dereferenced
    ConnectManager2::OnYUVFrameAdaptor(connection, nullptr, nullptr, nullptr, 0, 1, &h);  // empty slot: skipped
    EXPECT_EQ(YuvSink::frames, 0);
    table.events().mOnYUVFrame = &YuvSink::OnFrame;
    table.events().mOnYUVInfo = &YuvSink::OnInfo;
    ConnectManager2::OnYUVFrameAdaptor(connection, nullptr, nullptr, nullptr, 0, 1, &h);
    EXPECT_EQ(YuvSink::frames, 1);
    EXPECT_EQ(YuvSink::lastConn, connection);
    EXPECT_EQ(YuvSink::lastOwner, &owner);
    ConnectManager2::OnYUVInfoAdaptor(connection, nullptr, nullptr, nullptr, 0, &h);
    EXPECT_EQ(YuvSink::infos, 1);
}

}  // namespace
