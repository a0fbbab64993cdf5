// The two connectors against recording fakes of their libraries.
#include "FakeLibraries.h"

#include "Network/connectors/ConnectorRegistry.h"
#include "Network/connectors/LynkShared.h"
#include "Network/wire/RecordCopy.h"
#include "Network/connection/VXConnect.h"
#include "Network/connectors/VXP2PConnector.h"
#include "Network/connectors/VXP2PConnectorLYNKSDK.h"
#include "Utils/ThreadStart.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>
#include <functional>
#include <thread>
#include <future>
#include <memory>
#include <utility>

namespace {

using namespace std::chrono_literals;

class FakeLibrariesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VXConnect::InitP2PEvents("");
        events = VXConnect::GlobalP2PEvents();
        FakeLibraries::Reset();
    }

    // A LynkClient connector bound and logged in to `id`.
    std::unique_ptr<VXP2PConnectorLYNKSDK> LynkLoggedIn(const char* id, const char* password = "pw")
    {
        auto c = std::make_unique<VXP2PConnectorLYNKSDK>(&events);
        c->createP2PHandel(nullptr);
        EXPECT_EQ(c->connect3(id, "", 0), 0);
        EXPECT_EQ(c->loginP2P("admin", password), 0);
        return c;
    }
    // Two connectors of the connections a and b, both bound and logged in to `id`.
    void LynkPair(const char* id, VXP2PConnectorLYNKSDK& first, VXConnect* a, VXP2PConnectorLYNKSDK& second,
                  VXConnect* b)
    {
        first.createP2PHandel(a);
        second.createP2PHandel(b);
        for (VXP2PConnectorLYNKSDK* c : {&first, &second}) {
            ASSERT_EQ(c->connect3(id, "", 0), 0);
            ASSERT_EQ(c->loginP2P("admin", "pw"), 0);
        }
    }

    P2PEventTable events{};
};

// The connection's PTZ action to libhlnet's code; outside 0..15 nothing is called.
TEST_F(FakeLibrariesTest, HlnetPtzCodeMap)
{
    const int codes[] = {15, 8, 0, 1, 2, 3, 9, 10, 11, 12, 13, 14, 26, 28, 30, 29};
    VXP2PConnector c(&events);
    c.createP2PHandel(nullptr);
    for (int action = -1; action <= 16; ++action) {
        SCOPED_TRACE(action);
        FakeLibraries::Reset();
        const int result = c.ptzCtrl(2, action, 1, 1, 0);
        if (action < 0 || action > 15) {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(FakeLibraries::Calls().empty());
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(FakeLibraries::Calls(),
                      (std::vector<std::string>{"vx_p2p_ptz_ctrl 2 " + std::to_string(codes[action]) + " 1"}));
        }
    }
    c.closeP2P();
}

// A library batch is copied into the 300-record block, never past it.
TEST_F(FakeLibrariesTest, RecordCopy)
{
    struct Row {
        uint32_t reported;
        uint32_t copied;  // 0: no block returned
    };
    const Row rows[] = {{0, 0}, {3, 3}, {301, 300}};
    auto lynk = LynkLoggedIn("REC1");
    VXP2PConnector hlnet(&events);
    hlnet.createP2PHandel(nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reported);
        FakeLibraries::Script().recordCount = row.reported;
        const uint8_t channel = 0;
        intptr_t task = lynk->findFileTaskStart(&channel, 1, 100, 200, 15);
        ASSERT_NE(task, 0);
        RecordSearchBlock* block = lynk->findFileNext(task);
        if (row.copied == 0) {
            EXPECT_EQ(block, nullptr);
        } else {
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(block->count, row.copied);
            const RecordSearchEntry& last = block->records[row.copied - 1];
            EXPECT_EQ(last.channel, row.copied - 1);
            EXPECT_EQ(last.beginTime, 1000 + row.copied - 1);
            EXPECT_EQ(last.extra, 7u);  // the SDK's 20-byte records are copied whole
        }
        task = hlnet.findFileTaskStart(&channel, 1, 100, 200, 15);
        block = hlnet.findFileNext(task);
        if (row.copied == 0) {
            EXPECT_EQ(block, nullptr);
        } else {
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(block->count, row.copied);
            const RecordSearchEntry& last = block->records[row.copied - 1];
            EXPECT_EQ(last.endTime, 4000 + row.copied - 1);
            EXPECT_EQ(last.extra, 0u);  // libhlnet's records have four words
        }
    }
    lynk->closeP2P();
    hlnet.closeP2P();
}

TEST_F(FakeLibrariesTest, ClampAndPrintableLengths)
{
    EXPECT_EQ(ClampRecordCount(0, "t"), 0u);
    EXPECT_EQ(ClampRecordCount(300, "t"), 300u);
    EXPECT_EQ(ClampRecordCount(0xFFFFFFFFu, "t"), 300u);
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(PrintableLength(unterminated, 4), 4);
    EXPECT_EQ(PrintableLength("ab\0cd", 5), 2);
    EXPECT_EQ(PrintableLength(nullptr, 5), 0);
    EXPECT_EQ(PrintableLength("abcdef", 6, 3), 3);
}

// What each operation returns without a library handle (or on a null handle), and that
// none of them calls the library.
TEST_F(FakeLibrariesTest, ReturnConventions)
{
    using Op = std::function<intptr_t(VXP2PManager&)>;
    struct Row {
        const char* op;
        Op call;
        intptr_t hlnet;       // VXP2PConnector without handle
        intptr_t lynkBare;    // VXP2PConnectorLYNKSDK without context
        intptr_t lynkLoose;   // with a context bound to no device
    };
    const uint8_t ch = 0;
    const Row rows[] = {
        {"connect", [](VXP2PManager& c) { return c.connect(0, 0); }, 0, -1, -1},
        {"connect2", [](VXP2PManager& c) { return intptr_t(c.connect2("D", "", 0, "")); }, -1, -1, -1},
        {"loginP2P", [](VXP2PManager& c) { return intptr_t(c.loginP2P("a", "b")); }, -1, -1, 100},
        {"openChannel", [](VXP2PManager& c) { return intptr_t(c.openChannel(0, 1, 1, nullptr)); }, -1, -1, -2},
        {"ptzCtrl", [](VXP2PManager& c) { return intptr_t(c.ptzCtrl(0, 3, 1, 1, 0)); }, -1, -1, 100},
        {"getChannelCount", [](VXP2PManager& c) { return intptr_t(c.getChannelCount()); }, -1, -1, 0},
        {"vconSend", [](VXP2PManager& c) { return intptr_t(c.vconSend(0, "x", 1)); }, -2, -1, 100},
        {"vconDestroy", [](VXP2PManager& c) { return intptr_t(c.vconDestroy(0)); }, -2, 0, 0},
        {"findFileTaskStart", [&ch](VXP2PManager& c) { return c.findFileTaskStart(&ch, 1, 0, 1, 15); }, -1, 0, 0},
        {"findFileNext", [](VXP2PManager& c) { return intptr_t(c.findFileNext(0)); }, 0, 0, 0},
        {"findFileTaskClose", [](VXP2PManager& c) { return intptr_t(c.findFileTaskClose(0)); }, -2, -2, -2},
        {"playBackStart", [&ch](VXP2PManager& c) { return c.playBackStart(&ch, 1, 0, 1, 15, nullptr, nullptr); }, -1,
         0, 0},
        {"playBackPause", [](VXP2PManager& c) { return intptr_t(c.playBackPause(0)); }, -2, -2, -2},
        {"playBackContinue", [](VXP2PManager& c) { return intptr_t(c.playBackContinue(0)); }, -2, -2, -2},
        {"playBackSeek 0", [](VXP2PManager& c) { return intptr_t(c.playBackSeek(0, 0, 0, 0)); }, -2, -2, -2},
        {"playBackStop 0", [](VXP2PManager& c) { return intptr_t(c.playBackStop(0)); }, -2, -2, -2},
        {"playBackStop unknown", [](VXP2PManager& c) { return intptr_t(c.playBackStop(-5)); }, 0, -1, -1},
        {"searchDevice", [](VXP2PManager& c) { return intptr_t(c.searchDevice(nullptr, nullptr)); }, -1, -1, -1},
        {"vop2pCall", [](VXP2PManager& c) { return intptr_t(c.vop2pCall(0)); }, -1, -1, -1},
        {"vop2pHangup", [](VXP2PManager& c) { return intptr_t(c.vop2pHangup()); }, -1, -1, -1},
        {"pullAlarmMsg", [](VXP2PManager& c) { return intptr_t(c.pullAlarmMsg(0, 0, 0, 0)); }, -1, -1, -1},
        {"reservedOp", [](VXP2PManager& c) { return intptr_t(c.reservedOp(0, 0, 0, 0)); }, 0, 0, 0},
    };
    VXP2PConnector hlnet(&events);
    VXP2PConnectorLYNKSDK bare(&events);
    VXP2PConnectorLYNKSDK loose(&events);
    loose.createP2PHandel(nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.op);
        FakeLibraries::Reset();
        if (std::string(row.op) != "playBackStop unknown") {
            EXPECT_EQ(row.call(hlnet), row.hlnet);
        }
        EXPECT_EQ(row.call(bare), row.lynkBare);
        EXPECT_EQ(row.call(loose), row.lynkLoose);
        for (const std::string& call : FakeLibraries::Calls()) {
            EXPECT_EQ(call.rfind("vx_p2p_connect", 0), 0u) << "called the library: " << call;
        }
    }
    loose.closeP2P();
}

// LynkClient has no client settings, relay server or transfer reset: the LynkClient
// connectors accept them with 0 (the interface's default is -1) and call nothing, with
// or without a context; reservedOp is 0 and a data channel needs no closing.
TEST_F(FakeLibrariesTest, LynkClientConnectorsAcceptTheSettingsTheSdkLacks)
{
    using Op = std::function<int(VXP2PManager&)>;
    const std::pair<const char*, Op> rows[] = {
        {"setClientType", [](VXP2PManager& c) { return c.setClientType(1); }},
        {"setClientInfoType", [](VXP2PManager& c) { return c.setClientInfoType(1); }},
        {"setClientInfoImei", [](VXP2PManager& c) { return c.setClientInfoImei("imei"); }},
        {"setClientInfoIsp", [](VXP2PManager& c) { return c.setClientInfoIsp("isp"); }},
        {"setClientInfoBundleId", [](VXP2PManager& c) { return c.setClientInfoBundleId("id"); }},
        {"setClientInfoVersion", [](VXP2PManager& c) { return c.setClientInfoVersion("1"); }},
        {"setTcptServer", [](VXP2PManager& c) { return c.setTcptServer("127.0.0.1", 1); }},
        {"resetTransfer", [](VXP2PManager& c) { return c.resetTransfer(); }},
        {"reservedOp", [](VXP2PManager& c) { return c.reservedOp(1, 2, 3, 4); }},
        {"vconDestroy", [](VXP2PManager& c) { return c.vconDestroy(7); }},
    };
    VXP2PConnectorLYNKSDK bare(&events);
    VXP2PConnectorLYNKSDK loose(&events);
    loose.createP2PHandel(nullptr);
    for (const auto& [op, call] : rows) {
        SCOPED_TRACE(op);
        FakeLibraries::Reset();
        EXPECT_EQ(call(bare), 0);
        EXPECT_EQ(call(loose), 0);
        EXPECT_TRUE(FakeLibraries::Calls().empty());
    }
    loose.closeP2P();
}

TEST_F(FakeLibrariesTest, FailedConnectLeavesNoDeviceAndTheNextOneTriesAgain)
{
    const int devices = VXP2PConnectorLYNKSDK::DeviceCount();
    FakeLibraries::Script().connectResult = -381;
    VXP2PConnectorLYNKSDK c(&events);
    c.createP2PHandel(nullptr);
    EXPECT_EQ(c.connect3("GONE1", "", 0), -381);
    EXPECT_EQ(VXP2PConnectorLYNKSDK::DeviceCount(), devices);
    EXPECT_EQ(FakeLibraries::Count("lynk_close"), 1);
    FakeLibraries::Script().connectResult = 0;
    EXPECT_EQ(c.connect3("GONE1", "", 0), 0);
    EXPECT_EQ(FakeLibraries::Count("lynk_connect "), 2);
    c.closeP2P();
}

// A second connection with other credentials is checked on a separate SDK connection;
// the shared one is logged in once, with the first connection's credentials.
TEST_F(FakeLibrariesTest, OtherCredentialsAreProvedOnTheirOwnConnection)
{
    auto first = LynkLoggedIn("SHARE1");
    auto same = LynkLoggedIn("SHARE1");
    EXPECT_EQ(FakeLibraries::Count("lynk_create"), 1);
    EXPECT_EQ(FakeLibraries::Count("lynk_login"), 1);

    FakeLibraries::Script().loginResult = 2;
    VXP2PConnectorLYNKSDK other(&events);
    other.createP2PHandel(nullptr);
    EXPECT_EQ(other.connect3("SHARE1", "", 0), 0);
    EXPECT_EQ(other.loginP2P("admin", "guess"), 2);
    EXPECT_EQ(FakeLibraries::Count("lynk_create"), 2);  // the probe
    EXPECT_EQ(FakeLibraries::Count("lynk_login"), 2);
    EXPECT_EQ(FakeLibraries::Calls().back().rfind("lynk_close", 0), 0u);
    // Refused: it may not use the device.
    EXPECT_EQ(other.openChannel(0, 1, 1, nullptr), -2);
    EXPECT_EQ(other.ptzCtrl(0, 3, 1, 1, 0), 100);
    EXPECT_EQ(first->openChannel(0, 1, 1, nullptr), 0);
    other.closeP2P();
    first->closeP2P();
    same->closeP2P();
}

// One device's stream stays open while another connection still watches it.
TEST_F(FakeLibrariesTest, StreamClosesWithItsLastViewer)
{
    auto a = LynkLoggedIn("VIEW1");
    auto b = LynkLoggedIn("VIEW1");
    EXPECT_EQ(a->openChannel(0, 1, 1, nullptr), 0);
    EXPECT_EQ(b->openChannel(0, 1, 1, nullptr), 0);
    EXPECT_EQ(FakeLibraries::Count("lynk_open_stream"), 1);
    EXPECT_EQ(a->openChannel(0, 1, 0, nullptr), 0);
    EXPECT_EQ(FakeLibraries::Count("lynk_close_stream"), 0);
    b->closeP2P();  // the last viewer goes without closing its channel
    EXPECT_EQ(FakeLibraries::Count("lynk_close_stream"), 1);
    a->closeP2P();
}

// A connect that blocks in the SDK holds up no other device's connection.
TEST_F(FakeLibrariesTest, BlockedConnectDoesNotStallOtherDevices)
{
    FakeLibraries::Script().blockConnect = true;
    VXP2PConnectorLYNKSDK slow(&events);
    slow.createP2PHandel(nullptr);
    auto blocked = std::async(std::launch::async, [&] { return slow.connect3("BLOCK", "", 0); });
    ASSERT_TRUE(FakeLibraries::WaitBlocked());
    auto other = std::async(std::launch::async, [&] {
        auto c = LynkLoggedIn("FREE1");
        const int opened = c->openChannel(0, 1, 1, nullptr);
        c->closeP2P();
        return opened;
    });
    const bool done = other.wait_for(3s) == std::future_status::ready;
    FakeLibraries::Release();
    EXPECT_TRUE(done) << "another device's connect waited for the blocked one";
    EXPECT_EQ(blocked.get(), 0);
    if (done) {
        EXPECT_EQ(other.get(), 0);
    }
    slow.closeP2P();
}

// The last created SDK handle, from the fake's log.
lynk_handle_t LastCreated()
{
    std::string created;
    for (const std::string& call : FakeLibraries::Calls()) {
        if (call.rfind("lynk_create ", 0) == 0) created = call.substr(12);
    }
    return created.empty() ? nullptr : reinterpret_cast<lynk_handle_t>(std::stoull(created));
}

// SDK threads deliver frames while connectors of the same device come and go.
TEST_F(FakeLibrariesTest, FanOutWhileConnectorsClose)
{
    auto anchor = LynkLoggedIn("BUSY1");
    lynk_handle_t sdk = LastCreated();
    ASSERT_NE(sdk, nullptr);
    std::atomic<bool> stop{false};
    const char frame[32] = {};
    auto pump = [&] {
        while (!stop.load()) {
            FakeLibraries::LynkCallbacks().on_recv_frame(sdk, nullptr, 1, frame, sizeof frame, 0, 40, 320, 240, 25, 0,
                                                         0, "H264");
            FakeLibraries::LynkCallbacks().on_remote_setup(sdk, nullptr, frame, 4);
        }
    };
    std::thread a(pump), b(pump);
    for (int i = 0; i < 1000; ++i) {
        auto c = LynkLoggedIn("BUSY1");
        EXPECT_EQ(c->openChannel(0, 1, 1, nullptr), 0);
        if (i % 2) c->closeP2P();  // or only the destructor
    }
    stop.store(true);
    a.join();
    b.join();
    anchor->closeP2P();
}

// The SDK reports a link down: every connection of the device is unbound, the device
// leaves the list and its SDK handle is closed; later events for it reach nobody.
TEST_F(FakeLibrariesTest, DisconnectEventUnbindsAndClosesTheDevice)
{
    const int devices = VXP2PConnectorLYNKSDK::DeviceCount();
    auto a = LynkLoggedIn("DOWN1");
    std::string created;
    for (const std::string& call : FakeLibraries::Calls()) {
        if (call.rfind("lynk_create ", 0) == 0) created = call.substr(12);
    }
    ASSERT_FALSE(created.empty());
    lynk_handle_t sdk = reinterpret_cast<lynk_handle_t>(std::stoull(created));
    FakeLibraries::LynkCallbacks().on_disconnect(sdk, nullptr, 5);
    EXPECT_EQ(VXP2PConnectorLYNKSDK::DeviceCount(), devices);
    EXPECT_EQ(FakeLibraries::Count("lynk_close " + created), 1);
    EXPECT_EQ(a->ptzCtrl(0, 1, 1, 1, 0), 100);
    FakeLibraries::LynkCallbacks().on_disconnect(sdk, nullptr, 5);  // dropped
    a->closeP2P();
}

// libhlnet's device search: each report reaches the searching connector's callback as a
// copy of the record, and nothing once that connector is gone.
struct SearchSink {
    int reports = 0;
    std::string lastId;
    uint32_t lastPort = 0;
    const void* lastRecord = nullptr;
    static void Record(intptr_t value, void* user)
    {
        auto* sink = static_cast<SearchSink*>(user);
        const auto* record = reinterpret_cast<const vx_search_result_t*>(value);
        ++sink->reports;
        sink->lastId = record->dev_id;
        sink->lastPort = record->port;
        sink->lastRecord = record;
    }
};

TEST_F(FakeLibrariesTest, HlnetDeviceSearchReportsCopiesToALiveConnectorOnly)
{
    SearchSink sink;
    vx_search_result_t device{};
    std::strcpy(device.dev_id, "HLDEVICE0000000001");
    device.port = 80;
    {
        VXP2PConnector c(&events);
        EXPECT_EQ(c.SearchDeviceStart(&SearchSink::Record, &sink), 0);
        EXPECT_EQ(FakeLibraries::Count("vx_p2p_search_device"), 1);
        FakeLibraries::ReportSearchResult(device);
        ASSERT_EQ(sink.reports, 1);
        EXPECT_EQ(sink.lastId, "HLDEVICE0000000001");
        EXPECT_EQ(sink.lastPort, 80u);
        EXPECT_NE(sink.lastRecord, static_cast<const void*>(&device)) << "the callee gets a copy";
    }
    FakeLibraries::ReportSearchResult(device);  // the library is still searching
    EXPECT_EQ(sink.reports, 1) << "a report after the connector was destroyed reached its callback";

    EXPECT_EQ(VXP2PConnector::SetDebugLevel(3), 0);
    EXPECT_EQ(FakeLibraries::Count("vx_p2p_set_debug_level 3"), 1);
}

// Of two connectors the library gives the same handle, the one registered first gets
// the events, whichever of them was given the handle first.
TEST_F(FakeLibrariesTest, SameHandleTheFirstRegisteredConnectorGetsTheEvents)
{
    FakeLibraries::Script().hlnetHandle = 0x5150;
    VXP2PConnector first(&events);
    VXP2PConnector second(&events);
    second.createP2PHandel(nullptr);
    first.createP2PHandel(nullptr);
    EXPECT_EQ(FindConnectorByHandle(0x5150), &first);
    first.closeP2P();
    EXPECT_EQ(FindConnectorByHandle(0x5150), &second);
    second.closeP2P();
    EXPECT_EQ(FindConnectorByHandle(0x5150), nullptr);
}

// A connector leaves the registry as its destruction starts: while the destructor waits
// for a search report under way, a library callback with its handle finds nothing.
TEST_F(FakeLibrariesTest, HlnetConnectorLeavesTheRegistryFirstWhenDestroyed)
{
    struct Held {
        std::promise<void> inside;
        std::promise<void> release;
        static void Record(intptr_t, void* user)
        {
            auto* held = static_cast<Held*>(user);
            held->inside.set_value();
            held->release.get_future().wait();
        }
    } held;
    auto* c = new VXP2PConnector(&events);
    c->createP2PHandel(nullptr);
    const intptr_t handle = c->getHandle();
    ASSERT_EQ(FindConnectorByHandle(handle), c);
    ASSERT_EQ(c->SearchDeviceStart(&Held::Record, &held), 0);
    vx_search_result_t device{};
    std::thread report([&] { FakeLibraries::ReportSearchResult(device); });
    held.inside.get_future().wait();
    std::thread destroy([c] { delete c; });  // without closeP2P, as a replaced connector goes
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (FindConnectorByHandle(handle) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(FindConnectorByHandle(handle), nullptr) << "found while its destructor waited";
    held.release.set_value();
    report.join();
    destroy.join();
}

// The online check's answer comes on a library thread, maybe after the connector is
// gone: it reaches the callback of the check it answers while the connector lives, and
// nothing once the connector is destroyed (under ASan a dangling connector shows).
TEST_F(FakeLibrariesTest, HlnetOnlineCheckAnswersReachOnlyALiveConnector)
{
    struct Answers {
        std::vector<std::pair<int, std::string>> got;
        static void Record(const char*, int result, void* user)
        {
            auto* self = static_cast<std::pair<Answers*, std::string>*>(user);
            self->first->got.emplace_back(result, self->second);
        }
    } answers;
    std::pair<Answers*, std::string> first{&answers, "first"}, second{&answers, "second"}, gone{&answers, "gone"};
    P2PEventTable events{};
    VXP2PConnector kept(&events);
    EXPECT_EQ(kept.checkTutkDevOnline("UID1", 1000, &Answers::Record, &first), 0);
    EXPECT_EQ(kept.checkTutkDevOnline("UID2", 1000, &Answers::Record, &second), 0);
    {
        auto destroyed = std::make_unique<VXP2PConnector>(&events);
        EXPECT_EQ(destroyed->checkTutkDevOnline("UID3", 1000, &Answers::Record, &gone), 0);
    }
    EXPECT_EQ(FakeLibraries::Count("vx_p2p_check_tutk_dev_online"), 3);
    FakeLibraries::AnswerOnlineChecks(1);
    const std::vector<std::pair<int, std::string>> expected{{1, "first"}, {1, "second"}};
    EXPECT_EQ(answers.got, expected) << "each answer goes to its own check, none to a destroyed connector";
}

struct RecvDataSink {
    static std::mutex mutex;
    static std::vector<std::string> lines;
    static void Record(VXP2PManager*, intptr_t value, uint16_t type, const uint8_t* payload, int length, VXConnect*)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::to_string(value) + " " + std::to_string(type) + " " +
                        std::string(reinterpret_cast<const char*>(payload), size_t(length)));
    }
};
std::mutex RecvDataSink::mutex;
std::vector<std::string> RecvDataSink::lines;

// The first-generation frame forwarder: the two values, data and length reach every
// connection of the device; bad lengths and unknown SDK handles reach nobody.
TEST_F(FakeLibrariesTest, LynkFirstGenerationFramesGoToRecvDataOfTheDevice)
{
    events.OnRecvData = &RecvDataSink::Record;
    RecvDataSink::lines.clear();
    auto c = LynkLoggedIn("KFRAME1");
    lynk_handle_t sdk = LastCreated();
    ASSERT_NE(sdk, nullptr);
    VXP2PConnectorLYNKSDK::OnKRecvFrame(sdk, nullptr, 3, 7, "abc", 3);
    VXP2PConnectorLYNKSDK::OnKRecvFrame(sdk, nullptr, 3, 7, "abc", -1);
    VXP2PConnectorLYNKSDK::OnKRecvFrame(sdk, nullptr, 3, 7, nullptr, 5);
    VXP2PConnectorLYNKSDK::OnKRecvFrame(reinterpret_cast<lynk_handle_t>(0x7777), nullptr, 3, 7, "xyz", 3);
    EXPECT_EQ(RecvDataSink::lines, (std::vector<std::string>{"3 7 abc"}));
    c->closeP2P();
}

struct RecFrameSink {
    static std::mutex mutex;
    static std::vector<std::pair<VXConnect*, std::string>> frames;  // (connection, payload)
    static void Record(VXP2PManager*, const uint8_t* payload, int length, int, int, int, const char*, int, int, int,
                       int, uint64_t, int, VXConnect* conn)
    {
        std::lock_guard<std::mutex> lock(mutex);
        frames.emplace_back(conn, std::string(reinterpret_cast<const char*>(payload), size_t(length)));
    }
};
std::mutex RecFrameSink::mutex;
std::vector<std::pair<VXConnect*, std::string>> RecFrameSink::frames;

// Rule: lynk_find_context finds the context whose playback runs on an SDK connection
// (the playback's own, not the shared device's), and a recorded frame of that SDK
// connection reaches that context's connection only.
TEST_F(FakeLibrariesTest, RecordedFramesGoToTheContextOfTheirPlayback)
{
    events.OnRecvFrameEx = &RecFrameSink::Record;
    RecFrameSink::frames.clear();
    // Two connections of one device; owners are only handed back, never used here.
    int ownerA = 0, ownerB = 0;
    VXConnect* a = reinterpret_cast<VXConnect*>(&ownerA);
    VXConnect* b = reinterpret_cast<VXConnect*>(&ownerB);
    VXP2PConnectorLYNKSDK first(&events), second(&events);
    LynkPair("RECPLAY1", first, a, second, b);
    const lynk_handle_t device = LastCreated();
    const uint8_t channel = 0;
    const intptr_t play = second.playBackStart(&channel, 1, 100, 200, 15, nullptr, nullptr);
    ASSERT_GT(play, 0);
    const lynk_handle_t playback = LastCreated();
    ASSERT_NE(playback, device);
    {
        std::lock_guard<std::mutex> lock(LynkListLock());
        const int position = lynk_find_context(playback);
        ASSERT_GE(position, 0);
        EXPECT_EQ(reinterpret_cast<intptr_t>(LynkContextList().at(position)->value), second.getHandle());
        EXPECT_EQ(lynk_find_context(device), -1) << "the device's own connection carries no playback";
        EXPECT_EQ(lynk_find_context(nullptr), -1);
        EXPECT_EQ(lynk_find_context(reinterpret_cast<lynk_handle_t>(0x7777)), -1);
    }
    const lynk_callback_t& sdk = FakeLibraries::LynkCallbacks();
    sdk.on_recv_rec_frame(playback, nullptr, 1, "rec", 3, 0, 0, 320, 240, 0, 0, 0, 0, "H264");
    sdk.on_recv_rec_frame(device, nullptr, 1, "dev", 3, 0, 0, 320, 240, 0, 0, 0, 0, "H264");
    EXPECT_EQ(RecFrameSink::frames, (std::vector<std::pair<VXConnect*, std::string>>{{b, "rec"}}));
    EXPECT_EQ(second.playBackStop(play), 0);
    {
        std::lock_guard<std::mutex> lock(LynkListLock());
        EXPECT_EQ(lynk_find_context(playback), -1) << "a stopped playback is no context's";
    }
    first.closeP2P();
    second.closeP2P();
}

struct LiveFrameSink {
    static std::mutex mutex;
    static std::vector<VXConnect*> owners;  // the connection of each delivery
    static void Record(VXP2PManager*, uint16_t, const uint8_t*, int, uint64_t, int, int, int, int, int, const char*,
                       VXConnect* conn)
    {
        std::lock_guard<std::mutex> lock(mutex);
        owners.push_back(conn);
    }
};
std::mutex LiveFrameSink::mutex;
std::vector<VXConnect*> LiveFrameSink::owners;

// Two connections watch one channel of a device over its one stream; the one that
// closes the channel gets none of the frames the stream goes on bringing the other.
TEST_F(FakeLibrariesTest, ClosedChannelGetsNoFramesOfTheSharedStream)
{
    events.OnRecvFrame = &LiveFrameSink::Record;
    LiveFrameSink::owners.clear();
    int ownerA = 0, ownerB = 0;
    VXConnect* a = reinterpret_cast<VXConnect*>(&ownerA);
    VXConnect* b = reinterpret_cast<VXConnect*>(&ownerB);
    VXP2PConnectorLYNKSDK first(&events), second(&events);
    LynkPair("SHARED1", first, a, second, b);
    const lynk_handle_t sdk = LastCreated();
    ASSERT_EQ(first.openChannel(0, 1, 1, a), 0);
    ASSERT_EQ(second.openChannel(0, 1, 1, b), 0);
    const char frame[8] = {};
    const lynk_callback_t& callbacks = FakeLibraries::LynkCallbacks();
    callbacks.on_recv_frame(sdk, nullptr, 1, frame, sizeof frame, 0, 40, 320, 240, 0, 0, 0, "H264");
    ASSERT_EQ(first.openChannel(0, 1, 0, a), 0);
    EXPECT_EQ(FakeLibraries::Count("lynk_close_stream"), 0) << "the other connection still watches";
    callbacks.on_recv_frame(sdk, nullptr, 2, frame, sizeof frame, 0, 80, 320, 240, 0, 0, 0, "H264");
    EXPECT_EQ(LiveFrameSink::owners, (std::vector<VXConnect*>{a, b, b}));
    first.closeP2P();
    second.closeP2P();
}

// A download is a playback of the SDK's own: lynk_rec_play_start on the context's
// playback connection, whose play handle its stop ends.
TEST_F(FakeLibrariesTest, LynkDownloadStartsTheSdksPlayback)
{
    int owner = 0;
    VXP2PConnectorLYNKSDK c(&events);
    c.createP2PHandel(reinterpret_cast<VXConnect*>(&owner));
    ASSERT_EQ(c.connect3("DOWNLOAD1", "", 0), 0);
    ASSERT_EQ(c.loginP2P("admin", "pw"), 0);
    FakeLibraries::Reset();
    const uint8_t channel = 0;
    testing::internal::CaptureStdout();
    const intptr_t play = c.playBackStart2(&channel, 1, 100, 200, 15, nullptr, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_GT(play, 0);
    const lynk_handle_t playback = LastCreated();
    EXPECT_EQ(FakeLibraries::Count("lynk_rec_play_start " + std::to_string(reinterpret_cast<uintptr_t>(playback))), 1);
    EXPECT_EQ(FakeLibraries::Count("lynk_rec_play_start2"), 0);
    EXPECT_NE(out.find("p2p_handle is " + std::to_string(unsigned(reinterpret_cast<uintptr_t>(playback))) + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("VXP2PConnector2::playBackStart ---->end:100,end:200 ret:0\n"), std::string::npos) << out;
    EXPECT_EQ(c.playBackStop(play), 0);
    EXPECT_EQ(FakeLibraries::Count("lynk_rec_play_stop"), 1);
    c.closeP2P();
}

// The record search logs the channels it asks for as numbers (the bytes end in no zero).
TEST_F(FakeLibrariesTest, LynkRecordSearchLogsItsChannels)
{
    auto c = LynkLoggedIn("CHANS1");
    const uint8_t channels[2] = {3, 5};
    testing::internal::CaptureStdout();
    const intptr_t task = c->findFileTaskStart(channels, 2, 100, 200, 15);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(task, 0);
    EXPECT_NE(out.find("findFileTaskStart xxxx chn=3,5"), std::string::npos) << out;
    c->findFileTaskClose(task);
    c->closeP2P();
}

// lynk_login_online: a device already listed needs no watch; an unlisted one is watched
// until it is listed, and a connector destroyed while watching stops its watcher.
TEST_F(FakeLibrariesTest, LoginOnlineWatchesAnUnlistedDeviceUntilItIsListed)
{
    VXP2PConnectorLYNKSDK::SetLoginOnlinePoll(5ms);
    auto record = [](const char* ip, const char* id) {
        std::vector<char> r(400, 0);
        std::strncpy(r.data(), ip, 15);
        std::strncpy(r.data() + 16, id, 100);
        return r;
    };
    auto waitWatching = [](VXP2PConnectorLYNKSDK& c, bool watching) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (c.IsLoginOnlineWatching() != watching && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        return c.IsLoginOnlineWatching() == watching;
    };
    VXP2PConnectorLYNKSDK watcher(&events);
    EXPECT_EQ(watcher.lynk_login_online(nullptr, 400), -1);
    EXPECT_EQ(watcher.lynk_login_online(record("", "X").data(), 399), -1) << "short record";

    auto listed = LynkLoggedIn("ONLINE1");
    EXPECT_EQ(watcher.lynk_login_online(record("", "ONLINE1").data(), 400), 0);
    EXPECT_FALSE(watcher.IsLoginOnlineWatching());

    EXPECT_EQ(watcher.lynk_login_online(record("", "ONLINE2").data(), 400), 0);
    EXPECT_TRUE(watcher.IsLoginOnlineWatching());
    auto later = LynkLoggedIn("ONLINE2");
    EXPECT_TRUE(waitWatching(watcher, false)) << "the watcher did not see the device listed";

    // The record holds no port: a device reached by its address alone, on its port, is
    // the record's whatever the port, listed before the watch or after it starts.
    auto byAddress = [this](const char* ip, int16_t port) {
        auto c = std::make_unique<VXP2PConnectorLYNKSDK>(&events);
        c->createP2PHandel(nullptr);
        EXPECT_EQ(c->connect3("", ip, port), 0);
        EXPECT_EQ(c->loginP2P("admin", "pw"), 0);
        return c;
    };
    auto atAddress = byAddress("10.0.0.21", 10000);
    EXPECT_EQ(watcher.lynk_login_online(record("10.0.0.21", "").data(), 400), 0);
    EXPECT_FALSE(watcher.IsLoginOnlineWatching()) << "a listed device was watched";
    EXPECT_EQ(watcher.lynk_login_online(record("10.0.0.22", "").data(), 400), 0);
    EXPECT_TRUE(watcher.IsLoginOnlineWatching());
    auto laterAtAddress = byAddress("10.0.0.22", 10000);
    EXPECT_TRUE(waitWatching(watcher, false)) << "the watcher did not see the device at its address";
    laterAtAddress->closeP2P();
    atAddress->closeP2P();

    {
        VXP2PConnectorLYNKSDK gone(&events);
        EXPECT_EQ(gone.lynk_login_online(record("10.0.0.9", "NEVER").data(), 400), 0);
        EXPECT_TRUE(gone.IsLoginOnlineWatching());
    }  // joins its watcher
    {
        testing::internal::CaptureStdout();
        VXP2PConnectorLYNKSDK refused(&events);
        FailThreadStarts("lynk_login_online", 1);
        EXPECT_EQ(refused.lynk_login_online(record("10.0.0.9", "NEVER").data(), 400), -1) << "no thread to watch";
        EXPECT_FALSE(refused.IsLoginOnlineWatching());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("lynk_login_online device id = NEVER, device ip = 10.0.0.9 pthread_create fail"),
                  std::string::npos)
            << out;
    }
    later->closeP2P();
    listed->closeP2P();
    VXP2PConnectorLYNKSDK::SetLoginOnlinePoll(8000ms);
}

struct RemoteSetupSink {
    static std::vector<std::string> lines;
    static void Record(VXP2PManager*, const char* data, int length, VXConnect*)
    {
        lines.emplace_back(data, size_t(length));
    }
};
std::vector<std::string> RemoteSetupSink::lines;

// libhlnet's forwarders of event table slots 3 and 7, which its table leaves out: they
// reach the table of the connector with the library handle; bad lengths, missing data
// and unknown handles reach nobody.
TEST_F(FakeLibrariesTest, HlnetForwardersOfRecvDataAndRemoteSetup)
{
    events.OnRecvData = &RecvDataSink::Record;
    events.OnRemoteSetup = &RemoteSetupSink::Record;
    RecvDataSink::lines.clear();
    RemoteSetupSink::lines.clear();
    VXP2PConnector c(&events);
    const intptr_t h = c.createP2PHandel(nullptr);
    ASSERT_GT(h, 0);
    VXP2PConnector::OnOldP2pRecvData(h, 3, 7, "abc", 3);
    VXP2PConnector::OnOldP2pRecvData(h, 3, 7, "abc", -1);
    VXP2PConnector::OnOldP2pRecvData(h, 3, 7, nullptr, 4);
    VXP2PConnector::OnOldP2pRecvData(h + 999, 3, 7, "xyz", 3);
    VXP2PConnector::OnOldP2pRemoteSetup(h, "reply", 5);
    VXP2PConnector::OnOldP2pRemoteSetup(h, "reply", -2);
    VXP2PConnector::OnOldP2pRemoteSetup(h + 999, "other", 5);
    EXPECT_EQ(RecvDataSink::lines, (std::vector<std::string>{"3 7 abc"}));
    EXPECT_EQ(RemoteSetupSink::lines, (std::vector<std::string>{"reply"}));
    c.closeP2P();
    VXP2PConnector::OnOldP2pRemoteSetup(h, "late", 4);  // a closed connector has no handle
    EXPECT_EQ(RemoteSetupSink::lines.size(), 1u);
}

// The LynkClient connector's members that nothing calls: the device search starts the
// SDK's and relays a copy of each record to the stored callback; the relay of the stored
// online-check callback; the SDK's name.
TEST_F(FakeLibrariesTest, LynkSearchOnlineRelayAndName)
{
    VXP2PConnectorLYNKSDK c(&events);
    struct Seen {
        std::vector<uint8_t> record;
        const void* address = nullptr;
        void* user = nullptr;
    };
    static Seen seen;
    seen = Seen{};
    EXPECT_EQ(c.SearchDeviceStart(
                  [](intptr_t value, void* user) {
                      const auto* p = reinterpret_cast<const uint8_t*>(value);
                      seen.record.assign(p, p + 104);
                      seen.address = p;
                      seen.user = user;
                  },
                  &seen),
              0);
    EXPECT_EQ(FakeLibraries::Count("lynk_search_device_start " + std::to_string(reinterpret_cast<uintptr_t>(&c))),
              1);
    uint8_t record[104];
    for (int i = 0; i < 104; ++i) record[i] = uint8_t(3 * i + 1);
    VXP2PConnectorLYNKSDK::OnSearchDeviceResult(record, &c);
    EXPECT_EQ(seen.record, std::vector<uint8_t>(record, record + 104));
    EXPECT_NE(seen.address, static_cast<const void*>(record)) << "the callee gets a copy";
    EXPECT_EQ(seen.user, &seen);
    VXP2PConnectorLYNKSDK::OnSearchDeviceResult(nullptr, &c);  // nothing to relay
    VXP2PConnectorLYNKSDK::OnSearchDeviceResult(record, nullptr);
    EXPECT_EQ(seen.user, &seen);

    static int online = -9;
    static void* onlineUser = nullptr;
    VXP2PConnectorLYNKSDK::OnTutkOnlineResult(1, &c);  // nothing stored yet
    EXPECT_EQ(online, -9);
    EXPECT_EQ(c.checkTutkDevOnline("UID", 10,
                                   [](const char*, int result, void* user) {
                                       online = result;
                                       onlineUser = user;
                                   },
                                   &online),
              0);
    VXP2PConnectorLYNKSDK::OnTutkOnlineResult(1, &c);
    EXPECT_EQ(online, 1);
    EXPECT_EQ(onlineUser, &online);

    EXPECT_STREQ(VXP2PConnectorLYNKSDK::GetSdkType(), "LYNK");
}

}  // namespace
