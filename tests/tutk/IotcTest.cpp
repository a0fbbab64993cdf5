// The IOTC and AV stand-in against the simulator: connects by UID, channel logins, the
// stream-capability IO control, the session-status callback and the LAN search.
#include "AVAPIs.h"
#include "IOTCAPIs.h"
#include "TutkSim.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

using namespace tutk_test;

namespace {

std::mutex g_statusMutex;
std::vector<std::pair<int, int>> g_status;  // (sid, error) as reported

void RecordStatus(int sid, int error)
{
    std::lock_guard<std::mutex> lock(g_statusMutex);
    g_status.emplace_back(sid, error);
}

size_t StatusCount()
{
    std::lock_guard<std::mutex> lock(g_statusMutex);
    return g_status.size();
}

class IotcTest : public TutkSimTest {
protected:
    void SetUp() override
    {
        IOTC_Initialize2(0);
        avInitialize(32);
        std::lock_guard<std::mutex> lock(g_statusMutex);
        g_status.clear();
    }
    // A connected session, or a negative error.
    static int Connect(const char* uid)
    {
        const int sid = IOTC_Get_SessionID();
        if (sid < 0)
            return sid;
        return IOTC_Connect_ByUID_Parallel(uid, sid);
    }
};

}  // namespace

TEST_F(IotcTest, InitialiseTwiceSaysSo)
{
    EXPECT_EQ(IOTC_Initialize2(0), IOTC_ER_ALREADY_INITIALIZED);
}

// Connects by UID: unknown, offline and non-TUTK names fail as unreachable devices do.
TEST_F(IotcTest, ConnectByUid)
{
    const struct {
        const char* uid;
        bool ok;
        int error;
    } rows[] = {
        {kNvr, true, 0},
        {kOffline, false, IOTC_ER_DEVICE_OFFLINE},
        {"TUTKNONE000000000000", false, IOTC_ER_CAN_NOT_FIND_DEVICE},
        {"PLAIN0001", false, IOTC_ER_CAN_NOT_FIND_DEVICE},
        {"TUTKTOOLONG000000000X", false, IOTC_ER_INVALID_ARG},  // 21 characters
        {"", false, IOTC_ER_INVALID_ARG},
    };
    for (const auto& row : rows) {
        const int sid = IOTC_Get_SessionID();
        ASSERT_GE(sid, 0);
        const int r = IOTC_Connect_ByUID_Parallel(row.uid, sid);
        if (row.ok) {
            EXPECT_EQ(r, sid) << row.uid;
            st_SInfo info{};
            EXPECT_EQ(IOTC_Session_Check(sid, &info), 0);
            EXPECT_EQ(info.Mode, IOTC_MODE_LAN);
            EXPECT_STREQ(info.UID, row.uid);
            IOTC_Session_Close(sid);
        } else {
            EXPECT_EQ(r, row.error) << row.uid;
            // A failed connect gives its id back: it is no session.
            st_SInfo info{};
            EXPECT_EQ(IOTC_Session_Check(sid, &info), IOTC_ER_INVALID_SID);
        }
    }
    EXPECT_EQ(IOTC_Connect_ByUID_Parallel(kNvr, 1000), IOTC_ER_INVALID_SID);
}

TEST_F(IotcTest, AvLoginChecksAccountAndChannel)
{
    const int sid = Connect(kNvr);
    ASSERT_GE(sid, 0);
    const struct {
        const char* user;
        const char* pwd;
        unsigned char channel;
        bool ok;
        int error;
    } rows[] = {
        {"admin", "pw", 0, true, 0},
        {"admin", "pw", 3, true, 0},
        {"admin", "bad", 1, false, AV_ER_WRONG_VIEWACCorPWD},
        {"root", "pw", 1, false, AV_ER_WRONG_VIEWACCorPWD},
        {"admin", "pw", 4, false, AV_ER_TIMEOUT},  // nobody answers on channel 4
    };
    std::vector<int> indexes;
    for (const auto& row : rows) {
        unsigned int serv = 99;
        int resend = 99;
        const int av = avClientStart2(sid, row.user, row.pwd, 5, &serv, row.channel, &resend);
        if (row.ok) {
            EXPECT_GE(av, 0) << int(row.channel);
            indexes.push_back(av);
        } else {
            EXPECT_EQ(av, row.error) << row.user << " " << row.pwd << " " << int(row.channel);
        }
    }
    ASSERT_EQ(indexes.size(), 2u);
    EXPECT_NE(indexes[0], indexes[1]);
    EXPECT_EQ(avClientStart2(-5, "admin", "pw", 5, nullptr, 0, nullptr), AV_ER_INVALID_SID);
    IOTC_Session_Close(sid);
    // The session's AV clients went with it.
    EXPECT_EQ(avSendIOCtrl(indexes[0], 808, "\0\0\0\0", 4), AV_ER_INVALID_ARG);
}

TEST_F(IotcTest, StreamCapabilityAnswerAndBounds)
{
    const int sid = Connect(kNvr);
    ASSERT_GE(sid, 0);
    const int av = avClientStart2(sid, "admin", "pw", 5, nullptr, 0, nullptr);
    ASSERT_GE(av, 0);
    unsigned int type = 0;
    char buffer[1024];
    EXPECT_EQ(avRecvIOCtrl(av, &type, buffer, sizeof buffer, 20), AV_ER_TIMEOUT);  // nothing asked yet
    ASSERT_EQ(avSendIOCtrl(av, 808, "\0\0\0\0", 4), 0);
    // Received by the time the send returns: no wait needed.
    const int got = avRecvIOCtrl(av, &type, buffer, sizeof buffer, 0);
    ASSERT_GE(got, 4);
    EXPECT_EQ(type, 809u);
    int32_t count;
    std::memcpy(&count, buffer, 4);
    EXPECT_EQ(count, 4);
    // An answer that does not fit is refused, not cut.
    ASSERT_EQ(avSendIOCtrl(av, 808, "\0\0\0\0", 4), 0);
    char small[2];
    EXPECT_EQ(avRecvIOCtrl(av, &type, small, sizeof small, 2000), AV_ER_BUFPARA_MAXSIZE_INSUFF);
    std::vector<char> big(AV_MAX_IOCTRL_DATA_SIZE + 1, 0);
    EXPECT_EQ(avSendIOCtrl(av, 808, big.data(), int(big.size())), AV_ER_EXCEED_MAX_SIZE);
    EXPECT_EQ(avSendIOCtrl(av, 808, nullptr, 4), AV_ER_INVALID_ARG);
    avClientStop(av);
    EXPECT_EQ(avRecvIOCtrl(av, &type, buffer, sizeof buffer, 20), AV_ER_INVALID_ARG);
    IOTC_Session_Close(sid);
}

// A session dropped by the device side reports a negative error once, on the library's
// thread; a closed session reports nothing.
TEST_F(IotcTest, DroppedSessionReportsItsLoss)
{
    const int lost = Connect(kCam);
    const int closed = Connect(kNvr);
    ASSERT_GE(lost, 0);
    ASSERT_GE(closed, 0);
    ASSERT_EQ(IOTC_Session_Check_ByCallBackFn(lost, RecordStatus), 0);
    ASSERT_EQ(IOTC_Session_Check_ByCallBackFn(closed, RecordStatus), 0);
    IOTC_Session_Close(closed);
    const int av = avClientStart2(lost, "admin", "pw", 5, nullptr, 0, nullptr);
    ASSERT_GE(av, 0);
    sim_->dropAllLinks();
    ASSERT_TRUE(WaitFor([] { return StatusCount() >= 1; }));
    {
        std::lock_guard<std::mutex> lock(g_statusMutex);
        ASSERT_EQ(g_status.size(), 1u);
        EXPECT_EQ(g_status[0].first, lost);
        EXPECT_EQ(g_status[0].second, IOTC_ER_REMOTE_TIMEOUT_DISCONNECT);
    }
    st_SInfo info{};
    EXPECT_EQ(IOTC_Session_Check(lost, &info), IOTC_ER_REMOTE_TIMEOUT_DISCONNECT);
    unsigned int type = 0;
    char buffer[16];
    EXPECT_EQ(avRecvIOCtrl(av, &type, buffer, sizeof buffer, 1000), AV_ER_REMOTE_TIMEOUT_DISCONNECT);
    IOTC_Session_Close(lost);
}

// A loss that comes before any callback is registered is reported at the registration.
TEST_F(IotcTest, LossBeforeRegistrationIsReportedThen)
{
    const int sid = Connect(kCam);
    ASSERT_GE(sid, 0);
    sim_->dropAllLinks();
    st_SInfo info{};
    ASSERT_TRUE(WaitFor([&] { return IOTC_Session_Check(sid, &info) < 0; }));
    EXPECT_EQ(StatusCount(), 0u);
    ASSERT_EQ(IOTC_Session_Check_ByCallBackFn(sid, RecordStatus), 0);
    ASSERT_TRUE(WaitFor([] { return StatusCount() >= 1; }));
    {
        std::lock_guard<std::mutex> lock(g_statusMutex);
        EXPECT_EQ(g_status[0], std::make_pair(sid, IOTC_ER_REMOTE_TIMEOUT_DISCONNECT));
    }
    IOTC_Session_Close(sid);
}

// The LAN search finds the online devices that have a UID, with their address, port
// and name; nothing before a search starts or after it stops.
TEST_F(IotcTest, LanSearchReportsTheTutkDevices)
{
    std::vector<st_SearchDeviceInfo> found(100);
    EXPECT_EQ(IOTC_Search_Device_Result(found.data(), 100, 0), IOTC_ER_NO_SEARCH);
    ASSERT_EQ(IOTC_Search_Device_Start(5000, 5000), 0);
    int n = 0;
    ASSERT_TRUE(WaitFor([&] {
        n = IOTC_Search_Device_Result(found.data(), 100, 0);
        return n > 0;
    }));
    ASSERT_EQ(n, 5);  // cam, nvr, reject, bad count, cut; not the offline one nor the plain one
    std::vector<std::string> uids;
    for (int i = 0; i < n; ++i)
        uids.push_back(found[size_t(i)].UID);
    EXPECT_EQ(uids, (std::vector<std::string>{kCam, kNvr, kReject, kBadCount, kTrunc}));
    EXPECT_STREQ(found[1].IP, "10.3.0.4");
    EXPECT_EQ(found[1].port, 32761);
    EXPECT_STREQ(found[1].DeviceName, (std::string("camera ") + kNvr).c_str());
    // The array's length bounds the copy.
    std::vector<st_SearchDeviceInfo> two(3);
    std::memset(&two[2], 0x5A, sizeof two[2]);
    EXPECT_EQ(IOTC_Search_Device_Result(two.data(), 2, 0), 2);
    EXPECT_EQ(two[2].UID[0], 0x5A);
    EXPECT_EQ(IOTC_Search_Device_Stop(), 0);
    EXPECT_EQ(IOTC_Search_Device_Result(found.data(), 100, 0), IOTC_ER_NO_SEARCH);
}

// The frame receives: nothing yet, whole frames with their information, frames that
// lost their tail (video: what came, audio: nothing), a frame larger than the buffer,
// and a session that can't be used any more.
TEST_F(IotcTest, FramesAndTheirResultCodes)
{
    const int sid = Connect(kTrunc);
    ASSERT_GE(sid, 0);
    const int av = avClientStart2(sid, "admin", "pw", 5, nullptr, 0, nullptr);
    ASSERT_GE(av, 0);
    std::vector<char> buffer(1 << 20);
    char info[16];
    int actual = -1, expected = -1, infoSize = 0;
    unsigned int frameNo = 0;
    auto video = [&](int size) {
        return avRecvFrameData2(av, buffer.data(), size, &actual, &expected, info, 16, &infoSize, &frameNo);
    };
    auto audio = [&] { return avRecvAudioData(av, buffer.data(), 1024, info, 16, &frameNo); };
    EXPECT_EQ(video(int(buffer.size())), AV_ER_DATA_NOREADY);
    EXPECT_EQ(audio(), AV_ER_DATA_NOREADY);
    const char start[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(avSendIOCtrl(av, 511, start, 8), 0);
    ASSERT_EQ(avSendIOCtrl(av, 768, start, 8), 0);
    bool whole = false, cut = false, audioWhole = false, audioLost = false;
    ASSERT_TRUE(WaitFor([&] {
        const int r = video(int(buffer.size()));
        if (r > 0) {
            whole = true;
            EXPECT_EQ(actual, r);
            EXPECT_EQ(expected, r);
            EXPECT_EQ(infoSize, 16);
            EXPECT_EQ(uint8_t(info[0]) | uint8_t(info[1]) << 8, 78);  // H.264
        } else if (r == AV_ER_INCOMPLETE_FRAME) {
            cut = true;
            EXPECT_LT(actual, expected);
        }
        const int a = audio();
        audioWhole = audioWhole || a > 0;
        audioLost = audioLost || a == AV_ER_LOSED_THIS_FRAME;
        return whole && cut && audioWhole && audioLost;
    }, 10000));
    // A frame larger than the buffer is dropped; its size is told.
    ASSERT_TRUE(WaitFor([&] {
        const int r = video(16);
        return r == AV_ER_BUFPARA_MAXSIZE_INSUFF && expected > 16;
    }, 10000));
    EXPECT_EQ(avClientCleanLocalBuf(av), 0);
    EXPECT_EQ(avRecvFrameData2(av, nullptr, 16, nullptr, nullptr, nullptr, 0, nullptr, nullptr), AV_ER_INVALID_ARG);
    IOTC_Session_Close(sid);
    EXPECT_EQ(video(int(buffer.size())), IOTC_ER_INVALID_SID);
    EXPECT_EQ(audio(), IOTC_ER_INVALID_SID);
}
