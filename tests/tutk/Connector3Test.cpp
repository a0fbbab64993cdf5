// The TUTK connector built directly, with an event table of the test's own, against the
// simulator: live frames that decode through VXMedia, record search, playback, the
// status event, and the operations it does not offer.
#include "CounterDecoder.h"
#include "Network/ConnectorRegistry.h"
#include "Network/VXP2PConnector3.h"
#include "TutkSessions.h"
#include "TutkSim.h"
#include "media/VXMedia.h"
#include "tutk/tutksdk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using tutk_test::WaitFor;

namespace {

constexpr const char* kRec = "TUTKCONNREC000000004";    // 4 channels, recordings on 0 and 1
constexpr const char* kLost = "TUTKCONNLOST00000001";   // drops the session after 40 frames
constexpr const char* kPassword = "conn-pw";

struct Event {
    VXP2PManager* connector;
    VXConnect* connection;
    // True for frames that came through OnRecvFrameEx (playback), false for those of OnRecvFrame
    // (live).
    bool recorded;
    int type, length;
    uint64_t timestamp;
    // The callback's u arguments in order, so values[0] is u1. Live frames have five of them and
    // leave the last at 0.
    int values[6];
    int extra;
    std::string codec;
    // A copy of the payload, so a test can decode it after the callback has returned. Empty for
    // recorded frames.
    std::vector<uint8_t> data;
};

// What reached the test's event table.
struct Events {
    // Guards the three lists below, which callbacks fill while the test reads them.
    std::mutex mutex;
    std::vector<Event> frames;
    std::vector<std::pair<VXP2PManager*, int>> disconnects;
    std::vector<std::string> log;

    // Returns copies, so the caller can walk them without the lock while more frames arrive. A
    // negative type matches every type.
    std::vector<Event> Of(VXP2PManager* c, bool recorded, int type = -1)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Event> out;
        for (const Event& e : frames)
            if (e.connector == c && e.recorded == recorded && (type < 0 || e.type == type))
                out.push_back(e);
        return out;
    }
    // Goes through Of, which takes the mutex, so it must not be called with the mutex held.
    size_t Count(VXP2PManager* c, bool recorded, int type = -1) { return Of(c, recorded, type).size(); }
    // Counts lines that contain part, not occurrences: a line that has it twice counts once.
    int Logged(const std::string& part)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const std::string& l : log)
            n += l.find(part) != std::string::npos;
        return n;
    }
};

Events& Seen()
{
    // Allocated once and never freed, so a callback that comes while the process exits still finds
    // a live object.
    static Events* e = new Events;
    return *e;
}

void OnRecvFrame(VXP2PManager* c, uint16_t type, const uint8_t* payload, int length, uint64_t timestamp, int u1,
                 int u2, int u3, int u4, int u5, const char* codec, VXConnect* conn)
{
    std::lock_guard<std::mutex> lock(Seen().mutex);
    Seen().frames.push_back({c, conn, false, type, length, timestamp, {u1, u2, u3, u4, u5, 0}, 0, codec ? codec : "",
                             std::vector<uint8_t>(payload, payload + length)});
}

// The order differs from OnRecvFrame: length comes before type, and the timestamp near the end.
// The payload is dropped, since the playback test looks only at the frame's description.
void OnRecvFrameEx(VXP2PManager* c, const uint8_t*, int length, int type, int u1, int u2, const char* codec, int u3,
                   int u4, int u5, int u6, uint64_t timestamp, int extra, VXConnect* conn)
{
    std::lock_guard<std::mutex> lock(Seen().mutex);
    Seen().frames.push_back(
        {c, conn, true, type, length, timestamp, {u1, u2, u3, u4, u5, u6}, extra, codec ? codec : "", {}});
}

void OnDisconnect(VXP2PManager* c, int reason, VXConnect*)
{
    std::lock_guard<std::mutex> lock(Seen().mutex);
    Seen().disconnects.emplace_back(c, reason);
}

void OnLog(const char* line)
{
    std::lock_guard<std::mutex> lock(Seen().mutex);
    Seen().log.emplace_back(line);
}

int g_marker;  // the "connection" of the test's table: compared, never used
VXConnect* const kConnection = reinterpret_cast<VXConnect*>(&g_marker);

class Connector3Test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The search test takes a day to begin at a multiple of 86400 seconds, which is local
        // midnight only in UTC.
        setenv("TZ", "UTC", 1);
        tzset();
        tutk_set_log_sink(OnLog);  // before the first connector: its tutk_init is seen
        // Read once, so the recordings made here and the ranges the tests search later are
        // measured from the same moment.
        now_ = uint32_t(std::time(nullptr));
        devicesim::SimConfig config;
        devicesim::DeviceConfig rec = tutk_test::TutkDevice(kRec, 4);
        rec.password = kPassword;
        for (auto& ch : rec.channels)
            ch.audio = devicesim::AudioCodec::G711A;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 13; ++i) {
                // Recordings start a day ago, ten minutes apart, with channel 1 a minute behind
                // channel 0. The last one (i = 12, channel 1) begins 7260 seconds after the first,
                // so all 26 lie well before now_.
                const uint32_t begin = now_ - 86400 + uint32_t(i) * 600 + uint32_t(channel) * 60;
                rec.recordings.push_back({channel, i % 2 ? 2 : 1, begin, begin + 120});
            }
        config.devices.push_back(rec);
        devicesim::DeviceConfig lost = tutk_test::TutkDevice(kLost, 1);
        lost.password = kPassword;
        lost.faults.dropAfterFrames = 40;
        config.devices.push_back(lost);
        std::string error;
        sim_ = tutk_test::StartTutkSimulator(config, &error);
        ASSERT_NE(sim_, nullptr) << error;
        tutk_set_login_wait(10, 5000);
    }
    static void TearDownTestSuite()
    {
        delete sim_;
        sim_ = nullptr;
    }
    void SetUp() override
    {
        {
            // Connectors of earlier tests may have had this one's address.
            std::lock_guard<std::mutex> lock(Seen().mutex);
            // The log is kept on purpose: the line about tutk_init is written once for the
            // process, perhaps in an earlier test, and UnofferedOperationsAndOneSetUp still has to
            // find it.
            Seen().frames.clear();
            Seen().disconnects.clear();
        }
        mTable = P2PEventTable{};
        mTable.connection = kConnection;
        mTable.OnDisconnect = OnDisconnect;
        mTable.OnRecvFrame = OnRecvFrame;
        mTable.OnRecvFrameEx = OnRecvFrameEx;
    }
    void TearDown() override
    {
        // Sessions belong to the process, not to a connector, so they are dropped and waited for
        // here; otherwise the next test could start with a device still listed.
        sim_->dropAllLinks();
        EXPECT_TRUE(WaitFor(tutk_test::NothingListed, 10000));
    }
    static bool Online(const char* uid)
    {
        tutk_online_request r{};
        // r starts zeroed and at most size - 1 bytes are copied, so each string keeps its
        // terminator even when cut.
        std::strncpy(r.uid, uid, sizeof r.uid - 1);
        std::strncpy(r.user, "admin", sizeof r.user - 1);
        std::strncpy(r.pwd, kPassword, sizeof r.pwd - 1);
        // A result of 0 only means that the request was accepted. The device counts as online once
        // its channel count can be read, which is polled for up to ten seconds.
        return tutk_get_channel_number(&r) == 0 &&
               WaitFor([&] { return tutk_get_device_channel_count(uid) >= 1; }, 10000);
    }
    // The connector with a handle, connected and logged in to uid.
    void Ready(VXP2PConnector3& c, const char* uid)
    {
        // The order matters: without a handle connect3 gives -1 and loginP2P 100. A failed ASSERT
        // leaves only this helper, though the test is still marked as failed.
        ASSERT_GT(c.createP2PHandel(kConnection), 0);
        ASSERT_EQ(c.connect3(uid, "", 0), 0);
        ASSERT_EQ(c.loginP2P("admin", kPassword), 0);
    }
    // Connectors keep a pointer to this table, so it must outlive them. It does: they are locals
    // of the test body, and the fixture is destroyed later.
    P2PEventTable mTable{};
    static inline devicesim::Simulator* sim_ = nullptr;
    static inline uint32_t now_ = 0;
};

}  // namespace

// After the online check the connector logs in and opens channel 2: its H.264 frames
// reach OnRecvFrame and decode through VXMedia to pictures whose counter advances, its
// audio carries rate, bits and channels; a second open starts no second pair of
// threads, closing ends both (joined).
TEST_F(Connector3Test, LiveChannelDecodesThroughTheMediaObject)
{
    ASSERT_TRUE(Online(kRec));
    VXP2PConnector3 c(&mTable);
    Ready(c, kRec);
    ASSERT_EQ(c.openChannel(2, 0, 1, kConnection), 0);
    Events& seen = Seen();
    // Type 1 is the frame a group starts with and type 0 is audio. Waiting for the second type 1
    // frame ensures one whole group of 25 pictures, which the count of decoded pictures below
    // relies on.
    ASSERT_TRUE(WaitFor([&] { return seen.Count(&c, false, 1) >= 2 && seen.Count(&c, false, 0) >= 5; }, 15000));
    tutk_session* s = tutk_test::SessionOf(kRec, 2);
    ASSERT_NE(s, nullptr);
    // Taken before the second open, so that a replaced thread would show as a different id.
    const std::thread::id first = tutk_test::VideoThreadOf(s);
    ASSERT_EQ(c.openChannel(2, 0, 1, kConnection), 0);
    EXPECT_EQ(tutk_test::VideoThreadOf(s), first);
    // The third argument closes the channel when 0. Closing before the frames are examined means
    // the list no longer grows, so both later readings see the same stream.
    ASSERT_EQ(c.openChannel(2, 0, 0, kConnection), 0);
    EXPECT_TRUE(tutk_test::ThreadsJoined(s));

    std::vector<Event> video;
    for (const Event& e : seen.Of(&c, false))
        if (e.type != 0)
            video.push_back(e);
    VXMedia media;
    std::vector<int> counters;
    bool open = false;
    for (const Event& e : video) {
        EXPECT_EQ(e.connection, kConnection);
        EXPECT_EQ(e.codec, "H264");
        // The decoder is opened from the data of a type 1 frame, so frames before the first
        // successful opening are skipped. Later type 1 frames call InitVideoDecoder again, but a
        // failure there does not clear open.
        if (e.type == 1) {
            const int r = media.InitVideoDecoder(AV_CODEC_ID_H264, e.data.data(), e.length, AV_PIX_FMT_YUV420P);
            open = open || r == 0;
        }
        if (!open || media.DecodeVideo(e.data.data(), e.length, e.type) != 0)
            continue;
        ASSERT_EQ(media.GetVideoWidth(), 320);
        // The counter is drawn into the picture and read back from the first plane, so it proves
        // that the pixels were decoded and not just that the call succeeded.
        counters.push_back(devicesim_test::readCounter(media.GetPicturePlane(0), media.GetVideoWidth()));
    }
    ASSERT_GE(counters.size(), 25u);
    // The counter wraps within the group: 24 is followed by 0. A lost, repeated or reordered
    // picture breaks the chain at index i.
    for (size_t i = 1; i < counters.size(); ++i)
        EXPECT_EQ(counters[i], (counters[i - 1] + 1) % 25) << i;  // 25 pictures to a group
    // values[2] to values[4] are u3 to u5: sample rate, bits and channels.
    for (const Event& e : seen.Of(&c, false, 0)) {
        EXPECT_EQ(e.codec, "G711A");
        EXPECT_EQ((std::vector<int>{e.values[2], e.values[3], e.values[4]}), (std::vector<int>{8000, 16, 1}));
    }
    c.closeP2P();
    EXPECT_EQ(c.getHandle(), -1);
}

// Record search and playback through the connector's slots.
TEST_F(Connector3Test, RecordSearchAndPlayback)
{
    ASSERT_TRUE(Online(kRec));
    VXP2PConnector3 c(&mTable);
    Ready(c, kRec);
    const uint8_t channels[] = {0, 1};
    // The range reaches back two days, so it takes in the oldest recording, which began exactly
    // one day before now_.
    const intptr_t task = c.findFileTaskStart(channels, 2, int32_t(now_ - 2 * 86400), int32_t(now_), 15);
    ASSERT_NE(task, 0);
    // 13 recordings on each of the two channels.
    EXPECT_EQ(c.findFileCount(task), 26);
    std::vector<uint32_t> sizes;
    for (RecordSearchBlock* b = c.findFileNext(task); b; b = c.findFileNext(task)) {
        sizes.push_back(b->count);
        for (uint32_t i = 0; i < b->count; ++i) {
            EXPECT_LE(b->records[i].channel, 1u);
            EXPECT_EQ(b->records[i].extra, 0u);
            // The end is not the recording's own (begin + 120) but the last second of the day it
            // began in: a begin of 90000 gives 90000 - 3600 + 86399 = 172799.
            EXPECT_EQ(b->records[i].endTime, b->records[i].beginTime - b->records[i].beginTime % 86400 + 86399);
        }
    }
    // A block holds records of one channel, ten at most, so 13 recordings split into 10 and 3 for
    // each channel; filling blocks across channels would give 10, 10, 6.
    EXPECT_EQ(sizes, (std::vector<uint32_t>{10, 3, 10, 3}));
    EXPECT_EQ(c.findFileTaskClose(task), 0);
    EXPECT_EQ(c.findFileTaskClose(0), -2);
    EXPECT_EQ(c.findFileNext(0), nullptr);

    Events& seen = Seen();
    for (bool second : {false, true}) {
        SCOPED_TRACE(second);
        // Frames of the first round stay in the list, so the second round has to add more than ten
        // of its own to pass.
        const size_t before = seen.Count(&c, true);
        // The count of 1 selects only channels[0]. Both start functions are held to the same
        // results.
        const intptr_t play = second ? c.playBackStart2(channels, 1, int32_t(now_ - 86400), int32_t(now_), 15,
                                                        nullptr, nullptr)
                                     : c.playBackStart(channels, 1, int32_t(now_ - 86400), int32_t(now_), 15,
                                                       nullptr, nullptr);
        ASSERT_NE(play, 0);
        ASSERT_TRUE(WaitFor([&] { return seen.Count(&c, true, 1) >= 1 && seen.Count(&c, true) > before + 10; },
                            10000));
        EXPECT_EQ(c.playBackPause(play), 0);
        EXPECT_EQ(c.playBackContinue(play), 0);
        EXPECT_EQ(c.playBackStop(play), 0);
    }
    for (const Event& e : seen.Of(&c, true)) {
        EXPECT_EQ(e.connection, kConnection);
        EXPECT_EQ(e.extra, 99);
        // Audio frames are left out, since only video carries a picture size in its first two
        // values.
        if (e.type != 0) {
            EXPECT_EQ((std::vector<int>{e.values[0], e.values[1]}), (std::vector<int>{320, 240}));
        }
    }
    // Zero is no task, and the answers differ: pause gives -1, continue and stop give -2.
    EXPECT_EQ(c.playBackPause(0), -1);
    EXPECT_EQ(c.playBackContinue(0), -2);
    EXPECT_EQ(c.playBackStop(0), -2);
    c.closeP2P();
}

// A session dropped under a stream reaches the table as one OnDisconnect with the AV code.
TEST_F(Connector3Test, DroppedSessionIsOneDisconnect)
{
    ASSERT_TRUE(Online(kLost));
    VXP2PConnector3 c(&mTable);
    Ready(c, kLost);
    ASSERT_EQ(c.openChannel(0, 0, 1, kConnection), 0);
    // The lock is taken anew at each poll and released in between, so OnDisconnect can get in to
    // record the event.
    ASSERT_TRUE(WaitFor(
        [&] {
            std::lock_guard<std::mutex> lock(Seen().mutex);
            return !Seen().disconnects.empty();
        },
        10000));
    // Also waits until the device is no longer known as online. A second report made while the
    // loss is handled would thus already be in the list when it is counted.
    ASSERT_TRUE(WaitFor([] { return tutk_get_device_channel_count(kLost) < 0; }, 10000));
    // Declared after c, so it is released before c is destroyed, and a callback made during that
    // destruction would not block on it.
    std::lock_guard<std::mutex> lock(Seen().mutex);
    ASSERT_EQ(Seen().disconnects.size(), 1u);
    // Events hold the base pointer, so &c is cast to that type for the pair to compare.
    EXPECT_EQ(Seen().disconnects[0], std::make_pair(static_cast<VXP2PManager*>(&c), -20015));
    Seen().disconnects.clear();
}

// What the connector does not offer answers -1, before and after it has a handle; the
// TUTK client is set up once for the process, by the first connector.
TEST_F(Connector3Test, UnofferedOperationsAndOneSetUp)
{
    VXP2PConnector3 a(&mTable);
    VXP2PConnector3 b(&mTable);
    // Static because the log also survives when the test is repeated in one process. On a second
    // run the log holds two tutk_init lines, one of them from the call below, and 2 - 1 is again
    // 1.
    static int ownCalls = 0;  // this test's own calls below, once per run of it
    EXPECT_EQ(Seen().Logged("tutk_init") - ownCalls, 1);
    static const tutk_upcalls other{};
    ++ownCalls;
    // The connectors above have already set the client up, so a direct call with another table is
    // refused.
    EXPECT_EQ(tutk_init(&other), kTutkErrAlreadyInit);
    // Without a handle.
    EXPECT_EQ(a.loginP2P("admin", kPassword), 100);
    EXPECT_EQ(a.connect3(kRec, "", 0), -1);
    EXPECT_EQ(a.openChannel(0, 0, 1, kConnection), -1);
    const uint8_t channel = 0;
    EXPECT_EQ(a.findFileTaskStart(&channel, 1, 0, 1, 15), -1);
    EXPECT_EQ(a.playBackStart(&channel, 1, 0, 1, 15, nullptr, nullptr), -1);
    EXPECT_EQ(a.playBackStart2(&channel, 1, 0, 1, 15, nullptr, nullptr), -1);
    ASSERT_GT(a.createP2PHandel(kConnection), 0);
    // The two empty functions leave the handle and its registration as they were.
    const intptr_t handle = a.getHandle();
    a.Nop1();
    a.Nop2();
    EXPECT_EQ(a.getHandle(), handle);
    // The handle is also the key in the connector registry, so the lookup must still lead to this
    // object.
    EXPECT_EQ(FindConnectorByHandle(handle), &a);
    const uint8_t audio[4] = {};
    // The position in this list is the number a failure prints: operation 0 is connect, operation
    // 3 getChannelCount. New calls are best added at the end, so that the numbers keep their
    // meaning.
    const int results[] = {
        int(a.connect(0, 0)), a.connect2(kRec, "", 0, "token"), a.ptzCtrl(0, 1, 1, 0, 0), a.getChannelCount(),
        int(a.vconCreate("RemoteSetup")), a.vconSend(1, "x", 1), a.vconDestroy(1), a.playBackSeek(1, 0, 0, 0),
        a.searchDevice(nullptr, nullptr), a.vop2pCall(0), a.vop2pHangup(),
        a.vop2pTalkSend(audio, 4, 0, "G711A", 8000, 16, 1, 0.0f), a.pullAlarmMsg(0, 0, 0, 0), a.setClientType(1),
        a.setClientInfoType(1), a.setClientInfoImei("i"), a.setClientInfoIsp("i"), a.setClientInfoBundleId("b"),
        a.setClientInfoVersion("v"), a.setTcptServer("127.0.0.1", 1), a.resetTransfer(),
        a.checkTutkDevOnline(kRec, 1, nullptr, nullptr), a.reservedOp(0, 0, 0, 0),
    };
    for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i)
        EXPECT_EQ(results[i], -1) << "operation " << i;
    EXPECT_EQ(a.getConnectProto(), nullptr);
    EXPECT_EQ(a.getConnectStepStr(1), nullptr);
    EXPECT_EQ(a.getCallbacks(), &mTable);
    EXPECT_EQ(a.connect3("TUTKNONE000000000000", "", 0), -1);  // not online
    a.closeP2P();
    EXPECT_EQ(a.getHandle(), -1);
}

// The LAN search routine that nothing calls: one 104-byte record per online device.
TEST_F(Connector3Test, DeviceSearchHandsOutOneRecordPerDevice)
{
    // The search needs neither a handle nor a login, so the connector is used as constructed.
    VXP2PConnector3 c(&mTable);
    struct Found {
        std::vector<TutkSearchResult> results;
    } found;
    // The callback is a plain function pointer and can't capture, so the list travels through the
    // user argument. Its size is checked right after the call, so the callbacks must have run
    // before it returns.
    const int n = c.SearchTutkDevices(
        [](intptr_t value, void* user) {
            // value is the address of a record passed as an integer. The record is copied, so the
            // checks below don't depend on how long the original lives.
            static_cast<Found*>(user)->results.push_back(*reinterpret_cast<const TutkSearchResult*>(value));
        },
        &found);
    ASSERT_EQ(n, 2);
    // One record for each device of SetUpTestSuite, in the order in which they were added there.
    ASSERT_EQ(found.results.size(), 2u);
    EXPECT_STREQ(found.results[0].id, kRec);
    EXPECT_STREQ(found.results[0].address, "10.3.0.4:32761");
    EXPECT_EQ(std::string(found.results[0].name), std::string("camera ") + kRec);
    EXPECT_STREQ(found.results[1].id, kLost);
}
