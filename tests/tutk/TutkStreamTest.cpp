// Live streams of the TUTK client over the stand-in and the simulator: IO controls in,
// frames and status up, threads stopped and joined, the device's faults.
#include "TutkRig.h"
#include "Utils/ThreadStart.h"
#include "TutkSessions.h"

#include "AVAPIs.h"
#include "IOTCAPIs.h"

#include <thread>

using namespace tutk_rig;

namespace {

class TutkStreamTest : public TutkRigTest {
protected:
    static uint32_t Word(const std::vector<uint8_t>& data, size_t at)
    {
        uint32_t v = 0;
        if (data.size() >= at + 4)
            std::memcpy(&v, data.data() + at, 4);
        return v;
    }
};

}  // namespace

// A channel opens by 1462, 511 and 768 on its own AV client; video comes up as H.264 key
// and other frames with the picture size, audio with the rate, bits and channels of its
// flags; a second open sends the controls again but starts no second pair of threads;
// closing sends 769 and 767 and joins both threads.
TEST_F(TutkStreamTest, AChannelOpensStreamsAndCloses)
{
    static const tutk_upcalls other{};
    EXPECT_EQ(tutk_init(&other), kTutkErrAlreadyInit);  // the first upcalls stay
    ASSERT_TRUE(Online(tutk_rig::kNvr));
    tutk_handle* h = Handle(tutk_rig::kNvr);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(tutk_open_stream2(h, 2, 0, 1), 0);
    Upcalls& up = Upcalls::instance();
    ASSERT_TRUE(WaitFor([&] { return up.count(h, false, 1) >= 2 && up.count(h, false, 0) >= 5; }, 10000));
    for (const Frame& f : up.frames(h, false)) {
        if (f.type == 0) {
            EXPECT_EQ(f.codec, "G711A");
            EXPECT_EQ((std::vector<int>{f.v[2], f.v[3], f.v[4]}), (std::vector<int>{8000, 16, 1}));
        } else {
            EXPECT_EQ(f.codec, "H264");
            EXPECT_EQ(f.v[0], 320);
            EXPECT_EQ(f.v[1], 240);
            EXPECT_GT(f.size, 0);
        }
    }
    tutk_session* s = tutk_test::SessionOf(tutk_rig::kNvr, 2);
    ASSERT_NE(s, nullptr);
    const std::thread::id first = tutk_test::VideoThreadOf(s);
    ASSERT_EQ(tutk_open_stream2(h, 2, 0, 1), 0);
    EXPECT_EQ(tutk_test::VideoThreadOf(s), first);
    EXPECT_EQ(IoCtrlChannels(tutk_rig::kNvr, 1462), (std::vector<int>{2, 2}));
    EXPECT_EQ(IoCtrlChannels(tutk_rig::kNvr, 511), (std::vector<int>{2, 2}));
    EXPECT_EQ(IoCtrlChannels(tutk_rig::kNvr, 768), (std::vector<int>{2, 2}));
    EXPECT_EQ(Word(IoCtrls(tutk_rig::kNvr, 511)[0].data, 0), 2u);
    ASSERT_EQ(tutk_open_stream2(h, 2, 0, 0), 0);
    EXPECT_TRUE(tutk_test::ThreadsJoined(s));
    EXPECT_EQ(IoCtrlChannels(tutk_rig::kNvr, 769), (std::vector<int>{2}));
    EXPECT_EQ(IoCtrlChannels(tutk_rig::kNvr, 767), (std::vector<int>{2}));
    EXPECT_TRUE(up.logged("tutk_session channel 2 tutk recv stream exit"));
}

// The device's audio comes in 20 ms frames, 50 a second beside 25 video frames: the
// audio thread takes them as fast as they come (a wait before every read would cap it at
// 40 a second), and a read that finds nothing yet is logged as another error.
TEST_F(TutkStreamTest, LiveAudioKeepsPaceWithTheDevice)
{
    ASSERT_TRUE(Online(tutk_rig::kNvr));
    tutk_handle* h = Handle(tutk_rig::kNvr);
    ASSERT_EQ(tutk_open_stream2(h, 1, 0, 1), 0);
    Upcalls& up = Upcalls::instance();
    auto audio = [&] { return up.count(h, false, 0); };
    auto video = [&] { return up.count(h, false) - up.count(h, false, 0); };
    ASSERT_TRUE(WaitFor([&] { return audio() > 0 && video() > 0; }, 10000));
    const int audio0 = audio(), video0 = video();
    ASSERT_TRUE(WaitFor([&] { return video() >= video0 + 50; }, 30000));
    // Two audio frames a video frame, give or take the few each thread may have waiting:
    // an audio thread that a busy machine held up catches up, one that waits before every
    // read falls further behind with every second.
    EXPECT_TRUE(WaitFor([&] { return audio() - audio0 >= 2 * (video() - video0) - 10; }, 10000))
        << "audio fell behind the device: " << audio() - audio0 << " audio frames beside " << video() - video0
        << " video frames";
    EXPECT_TRUE(WaitFor([&] { return up.logged("1111  audio Other error[-20012]!!!"); }, 10000));
    ASSERT_EQ(tutk_open_stream2(h, 1, 0, 0), 0);
}

// Opened without its receive thread, a stream would flow to nobody: the open fails and
// the stream is stopped again; the next open starts it.
TEST_F(TutkStreamTest, OpenWhoseReceiveThreadCannotStartFails)
{
    ASSERT_TRUE(Online(tutk_rig::kNvr));
    tutk_handle* h = Handle(tutk_rig::kNvr);
    FailThreadStarts("tutk_recv_stream", 1);
    EXPECT_EQ(tutk_open_stream2(h, 1, 0, 1), kTutkErrNoThread);
    EXPECT_EQ(IoCtrlChannels(tutk_rig::kNvr, 769), (std::vector<int>{1}));
    EXPECT_EQ(IoCtrlChannels(tutk_rig::kNvr, 767), (std::vector<int>{1}));
    ASSERT_EQ(tutk_open_stream2(h, 1, 0, 1), 0);
    Upcalls& up = Upcalls::instance();
    EXPECT_TRUE(WaitFor([&] { return up.count(h, false, 1) >= 1; }, 10000));
    ASSERT_EQ(tutk_open_stream2(h, 1, 0, 0), 0);
}

// Without its audio thread a stream still shows: the open succeeds with video only, the
// failure is logged, and closing joins what runs.
TEST_F(TutkStreamTest, OpenWhoseAudioThreadCannotStartReceivesVideoOnly)
{
    ASSERT_TRUE(Online(tutk_rig::kNvr));
    tutk_handle* h = Handle(tutk_rig::kNvr);
    FailThreadStarts("tutk_recv_audio", 1);
    ASSERT_EQ(tutk_open_stream2(h, 3, 0, 1), 0);
    Upcalls& up = Upcalls::instance();
    EXPECT_TRUE(up.logged("pthread_create tutk_recv_audio fail"));
    ASSERT_TRUE(WaitFor([&] { return up.count(h, false, 1) >= 2 && up.count(h, false, 2) >= 10; }, 10000));
    EXPECT_EQ(up.count(h, false, 0), 0) << "no audio without its thread";
    ASSERT_EQ(tutk_open_stream2(h, 3, 0, 0), 0);
    tutk_session* s = tutk_test::SessionOf(tutk_rig::kNvr, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(tutk_test::ThreadsJoined(s));
}

// A channel the device did not report has no session: the open sends nothing.
TEST_F(TutkStreamTest, AChannelTheDeviceDidNotReportSendsNothing)
{
    ASSERT_TRUE(Online(kTwo));
    EXPECT_EQ(tutk_get_device_channel_count(kTwo), 2);
    tutk_handle* h = Handle(kTwo);
    const size_t before = IoCtrls(kTwo).size();  // the online check's 808
    EXPECT_EQ(tutk_open_stream2(h, 3, 0, 1), kTutkErrBadArgument);
    EXPECT_EQ(IoCtrls(kTwo).size(), before);
    EXPECT_EQ(tutk_test::SessionOf(kTwo, 3), nullptr);
}

// Bad arguments, unknown handles and devices not listed.
TEST_F(TutkStreamTest, ArgumentsHandlesAndUnlistedDevices)
{
    static int context;
    EXPECT_EQ(tutk_create_p2phandle(nullptr), nullptr);
    EXPECT_EQ(tutk_close_p2phandle(nullptr), kTutkErrNullHandle);
    tutk_handle* h = tutk_create_p2phandle(&context);
    ASSERT_NE(h, nullptr);
    handles_.push_back(h);
    const struct {
        const char* rule;
        int result, expected;
    } rows[] = {
        {"connect without handle", tutk_connect3_2(nullptr, tutk_rig::kNvr), kTutkErrNullHandle},
        {"connect without uid", tutk_connect3_2(h, nullptr), kTutkErrBadUid},
        {"connect to a device not listed", tutk_connect3_2(h, tutk_rig::kNvr), -1},
        {"login without handle", tutk_login2(nullptr, "admin", kPassword), kTutkErrNullHandle},
        {"login to a device not listed", tutk_login2(h, "admin", kPassword), kTutkErrNotLoggedIn},
        {"open without handle", tutk_open_stream2(nullptr, 0, 0, 1), kTutkErrBadArgument},
        {"open a negative channel", tutk_open_stream2(h, -1, 0, 1), kTutkErrBadArgument},
        {"open stream 2", tutk_open_stream2(h, 0, 2, 1), kTutkErrBadArgument},
        {"open flag 2", tutk_open_stream2(h, 0, 0, 2), kTutkErrBadArgument},
        {"open on a device not listed", tutk_open_stream2(h, 0, 0, 1), kTutkErrNotLoggedIn},
        {"PTZ without handle", tutk_ptz_ctrl(nullptr, 0, 1, 0, 5), kTutkErrNullHandle},
        {"PTZ on a negative index", tutk_ptz_ctrl(h, -1, 1, 0, 5), kTutkErrBadArgument},
        {"PTZ on an AV client that does not exist", tutk_ptz_ctrl(h, 200, 1, 0, 5), kTutkErrBadArgument},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.result, row.expected) << row.rule;
    // The table holds 256 handles.
    std::vector<tutk_handle*> more;
    while (tutk_handle* extra = tutk_create_p2phandle(&context))
        more.push_back(extra);
    EXPECT_EQ(more.size(), size_t(kTutkHandleSlots - 1));
    for (tutk_handle* extra : more)
        EXPECT_EQ(tutk_close_p2phandle(extra), 0);
    EXPECT_EQ(tutk_close_p2phandle(more[0]), kTutkErrNotRegistered);  // compared, never read
}

// A session that ends under a stream ends its receive threads with the lines that name
// the end and one status upcall carrying the AV code: dropped by the device, the device
// gone silent at the link (remote time-out), the session closed on this side.
TEST_F(TutkStreamTest, SessionEndsReportTheirCodeOnce)
{
    const struct {
        const char* uid;
        int code;
        const char* line;
    } rows[] = {
        {kDrop, AV_ER_SESSION_CLOSE_BY_REMOTE, "[thread_ReceiveVideo] AV_ER_SESSION_CLOSE_BY_REMOTE"},
        {kGone, AV_ER_REMOTE_TIMEOUT_DISCONNECT, "[thread_ReceiveVideo] AV_ER_REMOTE_TIMEOUT_DISCONNECT"},
        {kShut, IOTC_ER_INVALID_SID, "[thread_ReceiveVideo] Session cant be used anymore"},
    };
    Upcalls& up = Upcalls::instance();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.uid);
        up.clear();
        ASSERT_TRUE(Online(row.uid));
        tutk_handle* h = Handle(row.uid);
        ASSERT_EQ(tutk_open_stream2(h, 0, 0, 1), 0);
        ASSERT_TRUE(WaitFor([&] { return up.count(h, false) > 0; }, 10000));
        const int sid = SidOf(row.uid);
        if (row.code == IOTC_ER_INVALID_SID)
            IOTC_Session_Close(sid);
        ASSERT_TRUE(WaitFor([&] { return !up.statuses(h).empty(); }, 10000));
        EXPECT_EQ(up.statuses(h), (std::vector<int>{row.code}));
        EXPECT_TRUE(up.logged(row.line));
        EXPECT_TRUE(up.logged("recv video data disconnect need reconnect!"));
        EXPECT_TRUE(WaitFor([&] { return up.logged("tutk_session channel 0 tutk recv stream exit"); }));
        if (row.code == IOTC_ER_INVALID_SID)
            set_session_status(sid, 0);  // the clean-up of a session that is no more
        ASSERT_TRUE(WaitFor([&] { return SidOf(row.uid) < 0; }, 10000));
        EXPECT_EQ(up.statuses(h).size(), 1u);
    }
}

// A device that takes the controls and sends nothing: the video thread gives up after
// its time-out, without a status upcall.
TEST_F(TutkStreamTest, SilentDeviceEndsTheStreamByItsTimeOut)
{
    ASSERT_TRUE(Online(kQuiet));
    ASSERT_TRUE(Silence(kQuiet, true));
    tutk_handle* h = Handle(kQuiet);
    tutk_set_timing({0, 0, 1, 0, 0, 0, 0});
    const int opened = tutk_open_stream2(h, 0, 0, 1);
    tutk_set_timing({0, 0, 10, 0, 0, 0, 0});
    ASSERT_EQ(opened, 0);
    Upcalls& up = Upcalls::instance();
    EXPECT_TRUE(WaitFor([&] { return up.logged("recv video data time out large than 10s!"); }, 10000));
    EXPECT_TRUE(WaitFor([&] { return tutk_test::ThreadsJoined(tutk_test::SessionOf(kQuiet, 0)) || !tutk_test::SessionOf(kQuiet, 0)->receiving.load(); }));
    EXPECT_EQ(up.count(h, false), 0);
    EXPECT_TRUE(up.statuses(h).empty());
    Silence(kQuiet, false);
}

// Frames the client cannot take are dropped with a line and the stream goes on: one
// larger than the 1 MB buffer, one with an unknown video codec id.
TEST_F(TutkStreamTest, FramesItCannotTakeAreDroppedWithALine)
{
    Upcalls& up = Upcalls::instance();
    ASSERT_TRUE(Online(kHuge));
    tutk_handle* huge = Handle(kHuge);
    ASSERT_EQ(tutk_open_stream2(huge, 0, 0, 1), 0);
    ASSERT_TRUE(WaitFor([&] { return up.loggedCount("larger than its 1048576-byte buffer: dropped") >= 2; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return up.count(huge, false, 2) >= 10; }, 10000));
    for (const Frame& f : up.frames(huge, false))
        EXPECT_LE(f.size, kTutkFrameBufferSize);

    ASSERT_TRUE(Online(kOdd));
    tutk_handle* odd = Handle(kOdd);
    ASSERT_EQ(tutk_open_stream2(odd, 0, 0, 1), 0);
    ASSERT_TRUE(WaitFor([&] { return up.loggedCount("Unknow videocode, uiWidth:320, uiHeight:240") >= 5; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return up.count(odd, false, 0) >= 3; }, 10000));  // audio is not touched
    EXPECT_EQ(up.count(odd, false, 1) + up.count(odd, false, 2), 0);
}

// Closing a handle stops and joins the threads of the channels it opened; no upcall
// reaches it afterwards, while another handle's stream of the same channel flows.
TEST_F(TutkStreamTest, AClosedHandleGetsNoMoreUpcalls)
{
    ASSERT_TRUE(Online(tutk_rig::kNvr));
    static int context;
    tutk_handle* first = tutk_create_p2phandle(&context);
    // Made while the first lives, so that it cannot get the first one's address.
    tutk_handle* second = Handle(tutk_rig::kNvr);
    ASSERT_EQ(tutk_connect3_2(first, tutk_rig::kNvr), 0);
    ASSERT_EQ(tutk_open_stream2(first, 1, 0, 1), 0);
    Upcalls& up = Upcalls::instance();
    ASSERT_TRUE(WaitFor([&] { return up.count(first, false) >= 5; }, 10000));
    ASSERT_EQ(tutk_close_p2phandle(first), 0);
    const int seen = up.count(first, false);
    EXPECT_TRUE(tutk_test::ThreadsJoined(tutk_test::SessionOf(tutk_rig::kNvr, 1)));
    EXPECT_TRUE(up.logged("tutk_sesion channel 1 kill"));
    ASSERT_EQ(tutk_open_stream2(second, 1, 0, 1), 0);
    ASSERT_TRUE(WaitFor([&] { return up.count(second, false) >= 20; }, 10000));
    EXPECT_EQ(up.count(first, false), seen);
    EXPECT_EQ(tutk_close_p2phandle(first), kTutkErrNotRegistered);  // compared, never read
}

// Every PTZ action reaches the device as its control code, with the speed and the index,
// on the AV client that index names: the AV client of a channel whose number differs.
TEST_F(TutkStreamTest, PtzActionsArriveWithCodeSpeedAndIndex)
{
    ASSERT_TRUE(Online(tutk_rig::kTwo));  // its AV clients take the first indexes
    ASSERT_TRUE(Online(tutk_rig::kNvr));
    tutk_handle* h = Handle(tutk_rig::kNvr);
    int channel = -1, av = -1;
    for (int c = 1; c < 4 && channel < 0; ++c) {
        tutk_session* s = tutk_test::SessionOf(tutk_rig::kNvr, c);
        ASSERT_NE(s, nullptr);
        if (s->av_index.load() >= 0 && s->av_index.load() != c) {
            channel = c;
            av = s->av_index.load();
        }
    }
    ASSERT_GE(channel, 0) << "no AV index that differs from its channel";
    const int codes[] = {9, 1, 6, 2, 3, 26, 25, 23, 24, 21, 22, 0, 0};  // action 12: outside the table
    const size_t before = sim_->ptzRecords().size();
    for (int action = 0; action < 13; ++action)
        ASSERT_EQ(tutk_ptz_ctrl(h, av, action, 0, 40 + action), 0) << action;
    const auto records = sim_->ptzRecords();
    ASSERT_EQ(records.size(), before + 13);
    for (int action = 0; action < 13; ++action) {
        const devicesim::PtzRecord& r = records[before + size_t(action)];
        EXPECT_EQ(r.device, tutk_rig::kNvr);
        EXPECT_EQ(r.proto, "tutk");
        EXPECT_EQ(r.action, codes[action]) << action;
        EXPECT_EQ(r.p1, 40 + action);
        EXPECT_EQ(r.channel, av);
    }
    EXPECT_EQ(IoCtrlChannels(tutk_rig::kNvr, 4097), std::vector<int>(13, channel));
}

// The older forms: a session of the handle's own, channel 0 logged in by the login, the
// rest of the channels and the stream by the open; the session's loss lets it all go.
TEST_F(TutkStreamTest, OlderFormsMakeTheirOwnSession)
{
    static int context;
    tutk_handle* h = tutk_create_p2phandle(&context);
    ASSERT_NE(h, nullptr);
    handles_.push_back(h);
    ASSERT_EQ(tutk_connect3(h, tutk_rig::kNvr), 0);
    EXPECT_GE(SidOf(tutk_rig::kNvr), 0);
    EXPECT_EQ(h->sid, SidOf(tutk_rig::kNvr));
    EXPECT_EQ(tutk_get_device_channel_count(tutk_rig::kNvr), -1);  // not known before the open
    ASSERT_EQ(tutk_login(h, "admin", kPassword), 0);
    ASSERT_NE(tutk_test::SessionOf(tutk_rig::kNvr, 0), nullptr);
    EXPECT_GE(tutk_test::SessionOf(tutk_rig::kNvr, 0)->av_index.load(), 0);
    ASSERT_EQ(tutk_open_stream(h, 2, 0, 1), 0);
    EXPECT_EQ(tutk_get_device_channel_count(tutk_rig::kNvr), 4);
    Upcalls& up = Upcalls::instance();
    ASSERT_TRUE(WaitFor([&] { return up.count(h, false, 1) >= 1 && up.count(h, false, 2) >= 5; }, 10000));
    ASSERT_EQ(tutk_open_stream(h, 2, 0, 0), 0);
    EXPECT_TRUE(tutk_test::ThreadsJoined(tutk_test::SessionOf(tutk_rig::kNvr, 2)));
    EXPECT_EQ(tutk_open_stream(h, 2, 0, 1), 0);
    sim_->dropAllLinks();  // set_session_status lets the device go
    EXPECT_TRUE(WaitFor([] { return SidOf(tutk_rig::kNvr) < 0; }, 10000));
    EXPECT_TRUE(up.logged("set session_status"));
}
