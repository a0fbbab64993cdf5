/*
 * Exercises the hlnet client API against one simulator that the whole suite shares. SetUpTestSuite
 * starts it with six devices, each set up for a different outcome, points the library at it
 * through the environment and registers the harness callbacks. Tests then open a handle, drive it
 * and compare three things: the return codes, the events recorded by the harness and, for
 * commands, what the simulator says it received. Because the simulator is shared, a test that
 * changes a device has to put it back. Times are relative to now_, which is also the time the
 * recorder's recordings are built from.
 */
#include "CounterDecoder.h"
#include "HlnetHarness.h"
#include "support/TestDevices.h"
#include "devicesim/Simulator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace hlnet_test {
namespace {

// Reply timeout handed to the library through the environment. It stays well below the 5000 ms
// default of Events::waitFor, so a timed-out request is reported before the test's own wait gives
// up.
constexpr int kReplyTimeoutMs = 1500;

class HlnetTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        using namespace devicesim;
        now_ = uint32_t(std::time(nullptr));
        SimConfig cfg;
        DeviceConfig cam = devicesim_test::plainCamera("HLCAM00000000001");  // a 16-character id
        cam.lynk = false;
        cam.uid = "TUTKUID000000000001A";
        cfg.devices.push_back(cam);
        cfg.devices.push_back(devicesim_test::recorder("HLNVR00000000001", 4, now_));
        DeviceConfig off = devicesim_test::plainCamera("HLOFF00000000001");
        off.uid = "TUTKUIDOFFLINE000001";
        off.faults.offline = true;
        cfg.devices.push_back(off);
        DeviceConfig slow = devicesim_test::plainCamera("HLSLOW0000000001");
        // Four times the timeout, 6000 ms against 1500 ms, so the login reply cannot arrive in
        // time and VX_P2P_ERR_TIMEOUT is the expected result.
        slow.faults.loginDelayMs = 4 * kReplyTimeoutMs;
        cfg.devices.push_back(slow);
        DeviceConfig tutkOnly = devicesim_test::plainCamera("HLTUTK0000000001");
        tutkOnly.hlnet = false;
        cfg.devices.push_back(tutkOnly);
        DeviceConfig tok = devicesim_test::plainCamera("HLTOK00000000001", "");
        tok.token = "secret-token";
        cfg.devices.push_back(tok);
        std::string error;
        // Ownership moves to the raw static pointer, and TearDownTestSuite deletes it after the
        // last test.
        sim_ = Simulator::start(cfg, "127.0.0.1:0", &error).release();
        ASSERT_NE(sim_, nullptr) << error;
        // The simulator is started on port 0, so its real address is known only now. It has to be
        // in the environment before the tests connect.
        setenv("DEVICESIM_ADDR", sim_->address().c_str(), 1);
        setenv("DEVICESIM_TIMEOUT_MS", std::to_string(kReplyTimeoutMs).c_str(), 1);
        ASSERT_EQ(vx_p2p_init(&callbacks()), 0);
    }
    static void TearDownTestSuite()
    {
        delete sim_;
        sim_ = nullptr;
    }

protected:
    // Returns a handle that is bound, connected and logged in. Binding comes first so that the
    // connect and login callbacks are recorded. EXPECT is used because ASSERT returns without a
    // value and does not compile in a function that returns one.
    VX_P2P_HANDLE open(const char* id, Events* e)
    {
        const VX_P2P_HANDLE h = vx_p2p_create_p2phandle();
        bind(h, e);
        EXPECT_EQ(vx_p2p_connect3(h, id, "", 0), 0);
        EXPECT_EQ(vx_p2p_login(h, "admin", "pw"), 0);
        return h;
    }
    // The Events object is usually a local of the test, so the handle is unbound only after
    // vx_p2p_close has returned and before the object goes out of scope.
    void close(VX_P2P_HANDLE h, Events* e)
    {
        EXPECT_EQ(vx_p2p_close(h), 0);
        e->closed = true;
        unbind(h);
    }

    static devicesim::Simulator* sim_;
    static uint32_t now_;
};

devicesim::Simulator* HlnetTest::sim_ = nullptr;
uint32_t HlnetTest::now_ = 0;

TEST_F(HlnetTest, ConnectAndLoginResults)
{
    // A row whose connect fails never reaches the login, so its login value is not used.
    const struct {
        const char* id;
        const char* password;
        int connect, login;
    } rows[] = {
        {"HLCAM00000000001", "pw", 0, 0},
        {"HLCAM00000000001", "bad", 0, VX_P2P_ERR_AUTH},
        {"HLSLOW0000000001", "pw", 0, VX_P2P_ERR_TIMEOUT},
        {"HLOFF00000000001", "pw", VX_P2P_ERR_OFFLINE, 0},
        {"NOSUCHDEVICE0001", "pw", VX_P2P_ERR_UNKNOWN_DEVICE, 0},
        {"HLTUTK0000000001", "pw", VX_P2P_ERR_NOT_SUPPORTED, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.id) + " " + row.password);
        Events e;
        const VX_P2P_HANDLE h = vx_p2p_create_p2phandle();
        ASSERT_GT(h, 0);
        bind(h, &e);
        EXPECT_EQ(vx_p2p_connect3(h, row.id, "", 0), row.connect);
        if (row.connect == 0) {
            EXPECT_EQ(vx_p2p_getChannelCount(h), 1);
            EXPECT_STREQ(vx_p2p_GetConnectProto(h), "LAN");
            EXPECT_EQ(vx_p2p_login(h, "admin", row.password), row.login);
            // Each result is expected twice, as the return value and through the callback, and
            // exactly once per call.
            EXPECT_TRUE(e.waitFor([&] { return e.connects.size() == 1 && e.logins.size() == 1; }));
            EXPECT_EQ(e.logins[0], row.login);
        }
        // A handle whose connect failed still exists and has to close with 0.
        close(h, &e);
    }
    EXPECT_EQ(vx_p2p_close(12345), VX_P2P_ERR_FAILED);
    EXPECT_EQ(vx_p2p_login(0, "a", "b"), VX_P2P_ERR_FAILED);
}

TEST_F(HlnetTest, VerifyTokenNeedsNoLogin)
{
    // The refused token differs from the accepted one in its last letter only, so a comparison
    // that stops early would let it pass.
    const struct {
        const char* token;
        int result;
    } rows[] = {{"secret-token", 0}, {"secret-tokem", VX_P2P_ERR_AUTH}};
    for (const auto& row : rows) {
        Events e;
        const VX_P2P_HANDLE h = vx_p2p_create_p2phandle();
        bind(h, &e);
        EXPECT_EQ(vx_p2p_connect2(h, "HLTOK00000000001", "", 0, row.token), row.result);
        // No vx_p2p_login comes before this: the token given to vx_p2p_connect2 alone decides
        // whether the channel opens.
        EXPECT_EQ(vx_p2p_open_channel(h, 0, 0, 1), row.result == 0 ? 0 : VX_P2P_ERR_FAILED);
        close(h, &e);
    }
}

TEST_F(HlnetTest, LiveFramesDecodeInOrder)
{
    Events e;
    const VX_P2P_HANDLE h = open("HLCAM00000000001", &e);
    ASSERT_EQ(vx_p2p_open_channel(h, 0, 0, 1), 0);
    ASSERT_TRUE(e.waitFor([&] {
        int video = 0;
        for (const auto& f : e.live)
            video += f.type != 0;
        // The counters repeat after 25 frames, so 26 video frames are the fewest that show the
        // wrap: frame 24 carries 24 and frame 25 carries 0 again. Audio frames, type 0, are not
        // counted.
        return video >= 26;
    }));
    // Closing first ends the callbacks, so the loop below can walk e.live without the lock.
    close(h, &e);
    devicesim_test::CounterDecoder decoder(false);
    std::vector<int> counters;
    uint64_t last = 0;
    bool audio = false;
    for (const auto& f : e.live) {
        if (f.type == 0) {
            audio = true;
            EXPECT_EQ(f.codec, "G711A");
            continue;
        }
        // Video times must rise strictly. Audio frames were skipped above and are not compared.
        EXPECT_GT(f.time, last);
        last = f.time;
        ASSERT_TRUE(decoder.decode(f.data.data(), f.data.size(), &counters));
    }
    EXPECT_TRUE(audio);
    ASSERT_GE(counters.size(), 26u);
    for (size_t i = 0; i < counters.size(); ++i)
        EXPECT_EQ(counters[i], int(i % 25));
    // A present-day time in milliseconds needs more than 32 bits, so this fails if the high half
    // is lost.
    EXPECT_GT(last, uint64_t(now_) * 1000) << "milliseconds since 1970, both halves";
}

TEST_F(HlnetTest, PtzCodesAndDataChannel)
{
    Events e;
    const VX_P2P_HANDLE h = open("HLCAM00000000001", &e);
    const int codes[][3] = {{15, 1, 1}, {8, 1, 2}, {26, 0, 1}};  // code, start, p1
    for (const auto& c : codes)
        ASSERT_EQ(vx_p2p_ptz_ctrl(h, 0, c[0], c[1], c[2], 0), 0);
    const VX_VCON_HANDLE vcon = vx_p2p_vcon_create(h, "RemoteSetup");
    ASSERT_NE(vcon, -1);
    EXPECT_EQ(reinterpret_cast<vx_vcon_t*>(vcon)->p2p, h) << "word 1 is the connection";
    // The text is sent by length, without a terminator: 9 characters of JSON and the 2 after it
    // make 11, and the reply has to carry them all.
    ASSERT_EQ(vx_p2p_vcon_send(vcon, 11, "{\"get\":1}xx"), 0);
    ASSERT_TRUE(e.waitFor([&] { return e.vconReplies.size() == 1 && e.ptz.size() == 3; }));
    EXPECT_EQ(e.vconReplies[0], "reply:{\"get\":1}xx");
    EXPECT_EQ(e.vconOwners[0], h);
    EXPECT_EQ(vx_p2p_vcon_destroy(vcon), 0);
    EXPECT_EQ(vx_p2p_vcon_send(vcon, 1, "x"), VX_P2P_ERR_FAILED) << "a destroyed channel is rejected";
    EXPECT_EQ(vx_p2p_vcon_send(0, 1, "x"), VX_P2P_ERR_NULL);
    close(h, &e);
    std::vector<devicesim::PtzRecord> mine;
    // The simulator is shared, so records are filtered by protocol. The count of three expects no
    // other hlnet PTZ command before this test; RecordSearchPlaybackAndDownload sends one and is
    // declared later.
    for (const auto& r : sim_->ptzRecords())
        if (r.proto == "hlnet")
            mine.push_back(r);
    ASSERT_EQ(mine.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mine[i].action, codes[i][0]);
        EXPECT_EQ(mine[i].start, codes[i][1]);
        EXPECT_EQ(mine[i].p1, codes[i][2]);
    }
    bool named = false;
    for (const auto& d : sim_->dataRecords())
        named |= d.proto == "hlnet" && d.name == "RemoteSetup";
    EXPECT_TRUE(named);
}

TEST_F(HlnetTest, RecordSearchPlaybackAndDownload)
{
    Events e;
    const VX_P2P_HANDLE h = open("HLNVR00000000001", &e);
    const uint8_t ch0 = 0;
    VX_TASK_HANDLE task = vx_p2p_rec_FindFileTaskStart(h, &ch0, 1, now_ - 86400, now_, 15);
    ASSERT_NE(task, 0);
    EXPECT_EQ(vx_p2p_rec_FindFileCount(task), 2);
    // One call hands out both records as a list, and the next returns null to mark the end.
    vx_rec_list_t* list = vx_p2p_rec_FindFileNext(task);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2u);
    EXPECT_EQ(list->records[0].begin_time, now_ - 3600);
    EXPECT_EQ(list->records[1].type, 4u);
    EXPECT_EQ(vx_p2p_rec_FindFileNext(task), nullptr);
    // Closing takes the address of the handle and sets it to 0, which is why the second close
    // reports VX_P2P_ERR_NULL.
    EXPECT_EQ(vx_p2p_rec_FindFileTaskClose(&task), 0);
    EXPECT_EQ(task, 0);
    EXPECT_EQ(vx_p2p_rec_FindFileTaskClose(&task), VX_P2P_ERR_NULL);

    VX_PLAY_HANDLE play = vx_p2p_rec_PlaybackStartV2(h, &ch0, 1, now_ - 3600, now_ - 3590, 15, 0,
                                                    onPlaybackFrame, &e);
    ASSERT_NE(play, 0);
    ASSERT_TRUE(e.waitFor([&] { return e.recorded.size() >= 3; }));
    EXPECT_EQ(vx_p2p_rec_PlaybackPause(play), 0);
    EXPECT_EQ(vx_p2p_rec_PlaybackContinue(play), 0);
    EXPECT_EQ(vx_p2p_rec_PlaybackStop(play), 0);
    // The number of frames when the stop returned, compared again at the end of the test.
    size_t atStop;
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        atStop = e.recorded.size();
        EXPECT_EQ(e.recorded[0].type, 1);
        EXPECT_EQ(e.recorded[0].extra, int(now_ - 3600));
    }
    EXPECT_EQ(vx_p2p_rec_PlaybackPause(play), VX_P2P_ERR_FAILED);

    // The download records into its own object, so e.recorded can grow only through a late frame
    // of the stopped playback.
    Events dl;
    play = vx_p2p_rec_PlaybackStartV2(h, &ch0, 1, now_ - 1800, now_ - 1790, 15, 1, onPlaybackFrame, &dl);
    ASSERT_NE(play, 0);
    // The wait ends when the newest record is one of 8 bytes. That record is counted too, so 50
    // others come before it.
    ASSERT_TRUE(dl.waitFor([&] { return !dl.recorded.empty() && dl.recorded.back().data.size() == 8; }));
    EXPECT_EQ(dl.recorded.size(), 51u);
    vx_p2p_rec_PlaybackStop(play);
    ASSERT_EQ(vx_p2p_ptz_ctrl(h, 0, 1, 1, 0, 0), 0);  // a round trip after the stop
    ASSERT_TRUE(e.waitFor([&] { return e.ptz.size() == 1; }));
    EXPECT_EQ(e.recorded.size(), atStop) << "no frame after PlaybackStop returned";
    close(h, &e);
}

TEST_F(HlnetTest, TutkOnlineCheckAndDeviceSearch)
{
    Events e;
    const struct {
        const char* uid;
        // 1 is online and 0 is offline. An unknown uid is also reported through the callback,
        // while the call itself still returns 0.
        int result;
    } rows[] = {{"TUTKUID000000000001A", 1}, {"TUTKUIDOFFLINE000001", 0}, {"NOSUCHUID", VX_P2P_ERR_UNKNOWN_DEVICE}};
    for (const auto& row : rows) {
        ASSERT_EQ(vx_p2p_check_tutk_dev_online(row.uid, 2000, onOnline, &e), 0);
        ASSERT_TRUE(e.waitFor([&] { return !e.onlineResults.empty(); }));
        EXPECT_EQ(e.onlineResults.back(), row.result) << row.uid;
        std::lock_guard<std::mutex> lock(e.mutex);
        // Emptied so that the next row waits for its own answer and not for this one.
        e.onlineResults.clear();
    }
    ASSERT_EQ(vx_p2p_search_device(onSearch, &e), 0);
    // All six configured devices answer the search, including the offline one and the one with
    // hlnet switched off.
    ASSERT_TRUE(e.waitFor([&] { return e.searchIds.size() == 6; }));
    EXPECT_EQ(e.searchIds[0], "HLCAM00000000001");
}

TEST_F(HlnetTest, LinkLossIsReportedWithTheDevicesReason)
{
    // The device breaks the link after 10 live frames and gives -10 as its reason. Both numbers
    // must arrive unchanged, in disconnects and in liveCount.
    devicesim::Faults drop;
    drop.dropAfterFrames = 10;
    drop.dropReason = -10;
    ASSERT_TRUE(sim_->setFaults("HLNVR00000000001", drop));
    Events e;
    const VX_P2P_HANDLE h = open("HLNVR00000000001", &e);
    ASSERT_EQ(vx_p2p_open_channel(h, 0, 0, 1), 0);
    ASSERT_TRUE(e.waitFor([&] { return e.disconnects.size() == 1; }));
    EXPECT_EQ(e.disconnects[0], -10);
    EXPECT_EQ(e.liveCount, 10);
    EXPECT_EQ(vx_p2p_open_channel(h, 0, 0, 1), VX_P2P_ERR_FAILED) << "the link is down";
    close(h, &e);
    // Default faults make the shared recorder usable again for other tests.
    sim_->setFaults("HLNVR00000000001", devicesim::Faults{});
}

}  // namespace
}  // namespace hlnet_test
