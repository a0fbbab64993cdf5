// The second LynkClient connector against a device simulator through the LynkClient
// stand-in, with an event table that records what reaches it.
#include "Network/connectors/VXP2PConnector2.h"

#include "Network/connectors/P2PEventTable.h"
#include "Network/connectors/VXP2PConnectorLYNKSDK.h"
#include "support/TestDevices.h"
#include "SuiteSimulator.h"
#include "devicesim/Simulator.h"
#include "lynk_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Drives a VXP2PConnector2 against a device simulator that serves one camera and one recorder for
// the whole suite. SetUp gives each test a fresh connector whose event table points at the test's
// Recorder, and many tests first check the result without a handle, then call Open, which creates
// the handle, connects and logs in, in that order. Commands are checked by their return values and
// by what the simulator recorded. Events arrive through the table's callbacks, which count them
// under a mutex, so tests wait for a count rather than read it at once.
constexpr const char* kCamera = "C2CAM1";
constexpr const char* kRecorder = "C2NVR1";
constexpr int kRecordings = 350;

// What the connector's event table receives. The table's connection word carries this
// recorder; the event functions never treat it as a connection.
class Recorder {
public:
    // kCount must stay last: it sizes the array of counters that the other values index.
    enum Event { kConnect, kDisconnect, kLogin, kPtz, kLiveFrame, kRecordedFrame, kReply, kRawFrame, kCount };

    // The table holds a raw pointer to this recorder, so the recorder must outlive every connector
    // that uses the table. The lambdas capture nothing, as they must to become plain function
    // pointers, and find the recorder through the connection argument.
    P2PEventTable Table()
    {
        P2PEventTable t{};
        t.connection = reinterpret_cast<VXConnect*>(this);
        t.OnConnect = [](VXP2PManager*, VXConnect* c) { Of(c)->Bump(kConnect); };
        t.OnDisconnect = [](VXP2PManager*, int, VXConnect* c) { Of(c)->Bump(kDisconnect); };
        t.OnLoginResult = [](VXP2PManager*, VXConnect* c) { Of(c)->Bump(kLogin); };
        t.OnPtzResult = [](VXP2PManager*, VXConnect* c) { Of(c)->Bump(kPtz); };
        t.OnRecvFrame = [](VXP2PManager*, uint16_t, const uint8_t*, int, uint64_t, int, int, int, int, int,
                           const char*, VXConnect* c) { Of(c)->Bump(kLiveFrame); };
        t.OnRecvFrameEx = [](VXP2PManager*, const uint8_t*, int, int, int, int, const char*, int, int, int, int,
                             uint64_t, int, VXConnect* c) { Of(c)->Bump(kRecordedFrame); };
        t.OnRemoteSetup = [](VXP2PManager*, const char* data, int length, VXConnect* c) {
            // Built from the length, so the text need not end in a zero byte.
            Of(c)->Reply(std::string(data, size_t(length)));
        };
        t.OnRecvData = [](VXP2PManager*, intptr_t value, uint16_t type, const uint8_t*, int length, VXConnect* c) {
            Of(c)->Raw(int(value), type, length);
        };
        return t;
    }

    int Count(Event e)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return counts_[e];
    }
    // Counts are totals since the recorder was made and are never reset, so atLeast is a total
    // too, not a number of new events. Returns false if the total is not reached within 30
    // seconds.
    bool WaitCount(Event e, int atLeast)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 30s, [&] { return counts_[e] >= atLeast; });
    }
    std::vector<std::string> Replies()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return replies_;
    }
    std::vector<int> LastRaw()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return raw_;
    }

private:
    static Recorder* Of(VXConnect* c) { return reinterpret_cast<Recorder*>(c); }
    void Bump(Event e)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++counts_[e];
        }
        // Notified after the lock is released, so a woken waiter does not block on it straight
        // away.
        changed_.notify_all();
    }
    // The text is stored before the count goes up: once WaitCount(kReply, 1) succeeds, Replies()
    // holds at least one entry. The lock is released in between because Bump takes the same mutex,
    // which is not recursive.
    void Reply(const std::string& text)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            replies_.push_back(text);
        }
        Bump(kReply);
    }
    // Keeps just the latest frame's three values, stored before the count goes up, as in Reply.
    void Raw(int value, int type, int length)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            raw_ = {value, type, length};
        }
        Bump(kRawFrame);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int counts_[kCount] = {};
    std::vector<std::string> replies_;
    std::vector<int> raw_;
};

class VXP2PConnector2Test : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        // Read once for the suite, so that the recordings made here and the begin times the tests
        // expect start from the same second.
        now_ = uint32_t(std::time(nullptr));
        devicesim::SimConfig cfg;
        cfg.devices.push_back(devicesim_test::plainCamera(kCamera));
        devicesim::DeviceConfig nvr = devicesim_test::plainCamera(kRecorder);
        for (int i = 0; i < kRecordings; ++i) {
            // Recordings start 10 seconds apart and last 2 seconds each. The first begins at now_
            // - 100000 and the last, number 349, at now_ - 96510, so they do not overlap and all
            // lie in the past.
            const uint32_t begin = now_ - 100000 + uint32_t(i) * 10;
            nvr.recordings.push_back({0, 1, begin, begin + 2});
        }
        cfg.devices.push_back(nvr);
        sim_ = SuiteSimulator::Start(cfg);
    }
    static void TearDownTestSuite()
    {
        SuiteSimulator::Stop();
        // Stop has deleted the simulator, which this pointer only borrowed.
        sim_ = nullptr;
    }

protected:
    void SetUp() override
    {
        // The table is filled before the connector is given its address.
        table_ = recorder_.Table();
        connector_ = std::make_unique<VXP2PConnector2>(&table_);
    }
    void TearDown() override
    {
        // The connector is closed and destroyed while the recorder and the table it points to
        // still exist.
        if (connector_) connector_->closeP2P();
        connector_.reset();
    }
    // A connected, logged-in connector.
    void Open(const char* device)
    {
        ASSERT_NE(connector_->createP2PHandel(reinterpret_cast<VXConnect*>(&recorder_)), 0);
        ASSERT_EQ(connector_->connect3(device, "", 0), 0);
        ASSERT_EQ(connector_->loginP2P("admin", "pw"), 0);
    }

    static devicesim::Simulator* sim_;
    static uint32_t now_;
    Recorder recorder_;
    P2PEventTable table_{};
    std::unique_ptr<VXP2PConnector2> connector_;
};

devicesim::Simulator* VXP2PConnector2Test::sim_ = nullptr;
uint32_t VXP2PConnector2Test::now_ = 0;

// Each row uses a connector of its own, and connect3 gives -1 before there is a handle even for a
// port it would otherwise take.
TEST_F(VXP2PConnector2Test, Connect3TriesOnlyPorts0And10000)
{
    struct Row {
        int16_t port;
        int result;
        bool reachesSdk;
    };
    // The refused ports come first: no link to the simulator may exist after them.
    const Row rows[] = {{80, -1, false}, {554, -1, false}, {0, 0, true}, {10000, 0, true}};
    for (const Row& row : rows) {
        VXP2PConnector2 c(&table_);
        EXPECT_EQ(c.connect3(kCamera, "", row.port), -1) << "no handle yet";
        ASSERT_NE(c.createP2PHandel(nullptr), 0);
        EXPECT_EQ(c.connect3(kCamera, "", row.port), row.result) << row.port;
        if (!row.reachesSdk) {
            // A result of -1 alone would not tell a port refused by the connector from a
            // connection that failed; a link count of zero shows that nothing reached the
            // simulator.
            EXPECT_EQ(sim_->stats().links, 0) << row.port << ": the SDK was called";
        }
        c.closeP2P();
    }
}

// The handle is created with a null connection, so the login events can find the recorder only
// through the table's connection word.
TEST_F(VXP2PConnector2Test, LoginResults)
{
    EXPECT_EQ(connector_->loginP2P("admin", "pw"), 100) << "no handle";
    ASSERT_NE(connector_->createP2PHandel(nullptr), 0);
    ASSERT_EQ(connector_->connect3(kCamera, "", 10000), 0);
    EXPECT_EQ(connector_->loginP2P("admin", "wrong"), LYNK_ERR_AUTH);
    EXPECT_EQ(connector_->loginP2P("admin", "pw"), 0);
    // Two events, one for the wrong password and one for the right one; the login without a handle
    // adds none.
    EXPECT_TRUE(recorder_.WaitCount(Recorder::kLogin, 2)) << "the login-result callback reached the table";
}

TEST_F(VXP2PConnector2Test, PtzReachesTheDevice)
{
    EXPECT_EQ(connector_->ptzCtrl(1, 7, 1, 3, 9), -1) << "no handle";
    Open(kCamera);
    EXPECT_EQ(connector_->ptzCtrl(1, 7, 0, 3, 9), 0);
    const auto records = sim_->ptzRecords();
    // Just one record: the call made without a handle left nothing. The simulator is shared by the
    // suite, and this is the only test here that sends PTZ commands.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].device, kCamera);
    EXPECT_EQ(records[0].proto, "lynk");
    EXPECT_EQ(records[0].channel, 1);
    EXPECT_EQ(records[0].action, 7);
    EXPECT_EQ(records[0].p1, 3) << "the speed";
    EXPECT_EQ(records[0].p2, 9) << "the extra value";
    EXPECT_TRUE(recorder_.WaitCount(Recorder::kPtz, 1));
}

TEST_F(VXP2PConnector2Test, RecordSearchCopiesAtMost300RecordsABatch)
{
    EXPECT_EQ(connector_->findFileTaskStart(nullptr, 0, 0, 0, 0), -1) << "no handle";
    Open(kRecorder);
    const uint8_t channel = 0;
    // The window from now_ - 200000 to now_ covers all 350 recordings.
    const intptr_t search = connector_->findFileTaskStart(&channel, 1, int32_t(now_ - 200000), int32_t(now_), 0);
    ASSERT_NE(search, 0);
    EXPECT_EQ(connector_->findFileCount(search), kRecordings);
    struct Row {
        uint32_t count;
        uint32_t firstBegin;
    };
    // 350 recordings come as 300 and then 50. The second batch starts with recording 300, which
    // begins 300 * 10 = 3000 seconds after the first.
    const Row batches[] = {{300, now_ - 100000}, {50, now_ - 100000 + 3000}};
    for (const Row& row : batches) {
        RecordSearchBlock* block = connector_->findFileNext(search);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->count, row.count);
        EXPECT_EQ(block->records[0].beginTime, row.firstBegin);
        EXPECT_EQ(block->records[0].endTime, row.firstBegin + 2);
    }
    // Both batches have been read, so a third call finds nothing left; a zero search gives null as
    // well.
    EXPECT_EQ(connector_->findFileNext(search), nullptr);
    EXPECT_EQ(connector_->findFileNext(0), nullptr);
    EXPECT_EQ(connector_->findFileTaskClose(search), 0);
    // -2 stands for a zero task, apart from the -1 for a connector without a handle. The playback
    // calls below make the same distinction.
    EXPECT_EQ(connector_->findFileTaskClose(0), -2);
}

TEST_F(VXP2PConnector2Test, PlaybackStartPauseContinueStop)
{
    EXPECT_EQ(connector_->playBackStart(nullptr, 0, 0, 0, 0, nullptr, nullptr), -1) << "no handle";
    Open(kRecorder);
    const uint8_t channel = 0;
    // These 1000 seconds take in the first hundred recordings, with gaps of 8 seconds between
    // them.
    const int32_t begin = int32_t(now_ - 100000), end = int32_t(now_ - 99000);
    struct Row {
        const char* rule;
        // Held as a function so that a row's playback starts only when the loop reaches it, after
        // the one before has been stopped.
        std::function<intptr_t()> start;
    };
    const Row rows[] = {
        {"playback", [&] { return connector_->playBackStart(&channel, 1, begin, end, 0, nullptr, nullptr); }},
        {"download-paced playback", [&] { return connector_->PlayBackStartDownload(&channel, 1, begin, end, 0); }},
    };
    int frames = 0;
    for (const Row& row : rows) {
        const intptr_t play = row.start();
        ASSERT_NE(play, 0) << row.rule;
        // The counter runs on from one row to the next, so the wait is for five frames above the
        // present total: with 12 counted so far, it waits for 17.
        frames = recorder_.Count(Recorder::kRecordedFrame);
        EXPECT_TRUE(recorder_.WaitCount(Recorder::kRecordedFrame, frames + 5)) << row.rule;
        EXPECT_EQ(connector_->playBackPause(play), 0) << row.rule;
        EXPECT_EQ(connector_->playBackContinue(play), 0) << row.rule;
        // Seek is refused with -1 even on a running playback; a zero playback gives -2 instead.
        EXPECT_EQ(connector_->playBackSeek(play, 0, 0, 0), -1) << row.rule;
        EXPECT_EQ(connector_->playBackStop(play), 0) << row.rule;
    }
    EXPECT_EQ(connector_->playBackPause(0), -2);
    EXPECT_EQ(connector_->playBackContinue(0), -2);
    EXPECT_EQ(connector_->playBackSeek(0, 0, 0, 0), -2);
    EXPECT_EQ(connector_->playBackStop(0), -2);
}

TEST_F(VXP2PConnector2Test, TalkReachesTheDevice)
{
    EXPECT_EQ(connector_->vop2pCall(0), -1) << "no handle";
    Open(kCamera);
    const uint8_t pcm[320] = {};
    EXPECT_EQ(connector_->vop2pCall(0), 0);
    EXPECT_EQ(connector_->vop2pTalkSend(pcm, sizeof pcm, 1, "G711A", 8000, 16, 1, 0.0f), 0);
    EXPECT_EQ(connector_->vop2pHangup(), 0);
    const auto talk = sim_->talkRecords();
    ASSERT_EQ(talk.size(), 1u);
    // One call, though vop2pCall ran twice: the one without a handle never got to the device.
    EXPECT_EQ(talk[0].calls, 1);
    EXPECT_EQ(talk[0].hangups, 1);
    // A lower bound, so the test does not depend on how many packets one send becomes.
    EXPECT_GE(talk[0].packets, 1u);
}

TEST_F(VXP2PConnector2Test, DataChannelReplyReachesTheTable)
{
    EXPECT_EQ(connector_->vconSend(0, "x", 1), -1) << "no handle";
    Open(kCamera);
    EXPECT_EQ(connector_->vconCreate("RemoteSetup"), 0);
    EXPECT_EQ(connector_->vconSend(0, "hello", 5), 0);
    // An ASSERT, because front() on an empty list of replies is undefined.
    ASSERT_TRUE(recorder_.WaitCount(Recorder::kReply, 1));
    EXPECT_EQ(recorder_.Replies().front(), "reply:hello");
    EXPECT_EQ(connector_->vconDestroy(0), 0);
}

TEST_F(VXP2PConnector2Test, LiveStreamRoutineOpensAndCloses)
{
    EXPECT_EQ(connector_->OpenStream(0, 0, 1), -1) << "no handle";
    Open(kCamera);
    EXPECT_EQ(connector_->openChannel(0, 0, 1, nullptr), -1) << "not through the interface";
    ASSERT_EQ(connector_->OpenStream(0, 0, 1), 0);
    EXPECT_TRUE(recorder_.WaitCount(Recorder::kLiveFrame, 5));
    // The last argument selects the action: 1 opened the stream above, 0 closes it.
    EXPECT_EQ(connector_->OpenStream(0, 0, 0), 0);
}

TEST_F(VXP2PConnector2Test, ClosedConnectorHasNoHandle)
{
    Open(kCamera);
    // With a handle the count is 0, and after closeP2P it is -1, so the two states can be told
    // apart.
    EXPECT_EQ(connector_->getChannelCount(), 0);
    connector_->closeP2P();
    EXPECT_EQ(connector_->getHandle(), -1);
    EXPECT_EQ(connector_->loginP2P("admin", "pw"), 100);
    EXPECT_EQ(connector_->connect3(kCamera, "", 0), -1);
    EXPECT_EQ(connector_->getChannelCount(), -1);
    connector_->closeP2P();  // twice: nothing
}

TEST_F(VXP2PConnector2Test, ASecondConnectorDoesNotInitialiseTheSdkAgain)
{
    // SetUp has already constructed a connector, so the SDK table is expected to be in place by
    // now.
    const lynk_callback_t* installed = VXP2PConnector2::SdkTable();
    ASSERT_NE(installed, nullptr);
    // A table of the test's own: if a later connector installed its table again, the
    // connect below would reach the connector instead of this table. The connector's
    // table goes back afterwards, or every later test in the process would hear nothing.
    struct PutBack {
        const lynk_callback_t* table;
        // As a destructor it runs on every way out of the test, including the early return of a
        // failed ASSERT.
        ~PutBack() { lynk_init(table); }
    } putBack{installed};
    // Static, so that the lambda below can count without a capture and still convert to the SDK's
    // function pointer.
    static std::atomic<int> connects{0};
    lynk_callback_t mine{};
    mine.on_connect = [](lynk_handle_t, void*, const char*) { ++connects; };
    ASSERT_EQ(lynk_init(&mine), 0);
    VXP2PConnector2 second(&table_);
    ASSERT_NE(second.createP2PHandel(nullptr), 0);
    ASSERT_EQ(second.connect3(kCamera, "", 0), 0);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The connect event may come after connect3 has returned, so the counter is polled for up to
    // 10 seconds.
    while (connects.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(connects.load(), 1);
    // The event went to the test's table alone; had the second connector installed its own again,
    // this recorder would have counted it.
    EXPECT_EQ(recorder_.Count(Recorder::kConnect), 0);
    second.closeP2P();
}

TEST_F(VXP2PConnector2Test, TheSharedDeviceConnectorStillHearsItsEvents)
{
    // Installed after this kind's table: its events pass through the forwarders here.
    Recorder other;
    P2PEventTable otherTable = other.Table();
    VXP2PConnectorLYNKSDK shared(&otherTable);
    ASSERT_NE(shared.createP2PHandel(reinterpret_cast<VXConnect*>(&other)), 0);
    ASSERT_EQ(shared.connect3(kCamera, "", 0), 0);
    ASSERT_EQ(shared.loginP2P("admin", "pw"), 0);
    ASSERT_EQ(shared.openChannel(0, 0, 1, nullptr), 0);
    EXPECT_TRUE(other.WaitCount(Recorder::kLiveFrame, 5));
    // The fixture's connector exists but has no handle, and frames of the other connector must not
    // end up in its table.
    EXPECT_EQ(recorder_.Count(Recorder::kLiveFrame), 0);
    shared.closeP2P();
}

// Calls the static relay functions directly, as the SDK would, with the connector as the user
// pointer or its handle as the key. Results are checked right after each call, without waiting, so
// the relays must deliver before they return.
TEST_F(VXP2PConnector2Test, RelaysNoSlotCalls)
{
    Open(kCamera);
    // Device search: the stored callback gets this connector's copy of the result.
    static std::vector<uint8_t> seen;
    // Static for the same reason as seen: the callback has no captures and must still hand its
    // values to the test.
    static void* seenUser = nullptr;
    EXPECT_EQ(connector_->SearchDeviceStart(
                  [](intptr_t value, void* user) {
                      const auto* p = reinterpret_cast<const uint8_t*>(value);
                      seen.assign(p, p + 104);
                      seenUser = user;
                  },
                  &seen),
              0);
    uint8_t result[104];
    // The bytes run from 1 to 104, all different and none zero, so a shifted or shortened copy
    // would not compare equal.
    for (int i = 0; i < 104; ++i) result[i] = uint8_t(i + 1);
    VXP2PConnector2::OnSearchDeviceResult(result, connector_.get());
    EXPECT_EQ(seen, std::vector<uint8_t>(result, result + 104));
    EXPECT_EQ(seenUser, &seen);
    EXPECT_EQ(lynk_search_device_stop(), 0);  // the SDK's search ends here

    // Online check: checkTutkDevOnline only stores; the relay answers.
    static int online = -9;
    // The callback is stored here and not yet called; online keeps its -9 until the relay passes
    // on the 1.
    EXPECT_EQ(connector_->checkTutkDevOnline("UID", 10, [](const char*, int r, void*) { online = r; }, nullptr), 0);
    VXP2PConnector2::OnTutkOnlineResult(1, connector_.get());
    EXPECT_EQ(online, 1);

    // A first-generation raw frame goes to the table's OnRecvData; an unknown handle to nobody.
    const char data[12] = {};
    VXP2PConnector2::OnKRecvRawFrame(reinterpret_cast<lynk_handle_t>(connector_->getHandle()), nullptr, 3, 2, data,
                                     12);
    EXPECT_EQ(recorder_.LastRaw(), (std::vector<int>{3, 2, 12}));
    VXP2PConnector2::OnKRecvRawFrame(reinterpret_cast<lynk_handle_t>(intptr_t(0x7777)), nullptr, 1, 1, data, 12);
    // Still one: the frame for the unknown handle 0x7777 reached no table.
    EXPECT_EQ(recorder_.Count(Recorder::kRawFrame), 1);
}

}  // namespace
