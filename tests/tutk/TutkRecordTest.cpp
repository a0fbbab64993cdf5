// Record search, playback and the device queries of the TUTK client over the stand-in
// and the simulator.
#include "TutkRig.h"
#include "Utils/ThreadStart.h"

#include "AVAPIs.h"
#include "IOTCAPIs.h"

using namespace tutk_rig;

namespace {

class TutkRecordTest : public TutkRigTest {
protected:
    // Every batch of a search until "search complete": records per batch, all records.
    static std::vector<std::vector<tutk_record>> Batches(tutk_search* s)
    {
        std::vector<std::vector<tutk_record>> out;
        for (int guard = 0; guard < 20; ++guard) {
            const tutk_record_block* b = tutk_rec_find_file_next(s);
            if (!b)
                break;
            out.emplace_back(b->records, b->records + b->count);
        }
        return out;
    }
    static uint32_t EndOfDay(uint32_t t)
    {
        return t - t % 86400 + 86399;  // the suite runs in UTC
    }
    std::vector<uint32_t> Commands(const char* uid)
    {
        std::vector<uint32_t> out;
        for (const auto& r : IoCtrls(uid, 794)) {
            uint32_t c = 0;
            std::memcpy(&c, r.data.data() + 4, 4);
            out.push_back(c);
        }
        return out;
    }
    // Waits until the clock stream (a live channel) has sent n more frames.
    static bool Tick(tutk_handle* clock, int n)
    {
        const int from = Upcalls::instance().count(clock, false, 2);
        return WaitFor([&] { return Upcalls::instance().count(clock, false, 2) >= from + n; }, 10000);
    }
};

}  // namespace

// Over two channels of 13 events each: the count, ten events a page, the type filters
// (15 every kind, 1 kind 0 as type 1, 2 kind 1 as type 2), "search complete" at the end.
TEST_F(TutkRecordTest, SearchCountsPagesAndFilters)
{
    ASSERT_TRUE(Online(tutk_rig::kNvr));
    tutk_handle* h = Handle(tutk_rig::kNvr);
    const uint8_t channels[] = {0, 1};
    const auto recordings = NvrRecordings(now_);
    const struct {
        int type;
        std::vector<size_t> batches;  // records per batch
    } rows[] = {
        {15, {10, 3, 10, 3}},
        {1, {5, 5}},   // recordings 0, 3, 6, 9, 12 of each channel: timed
        {2, {4, 4}},   // 1, 4, 7, 10: alarm
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        tutk_search* s = tutk_rec_find_file_start2(h, 2, channels, int64_t(now_) - 2 * 86400, now_, row.type);
        ASSERT_NE(s, nullptr);
        if (row.type == 15) {
            EXPECT_EQ(tutk_rec_find_file_count(s), 2 * kEventsPerChannel);
        }
        const auto batches = Batches(s);
        std::vector<size_t> sizes;
        std::vector<tutk_record> all;
        for (const auto& b : batches) {
            sizes.push_back(b.size());
            all.insert(all.end(), b.begin(), b.end());
        }
        EXPECT_EQ(sizes, row.batches);
        std::vector<tutk_record> expected;
        for (const auto& r : recordings) {
            const int kind = r.type == 2 ? 1 : r.type == 4 ? 5 : 0;
            if ((row.type == 1 && kind != 0) || (row.type == 2 && kind != 1))
                continue;
            tutk_record e{};
            e.channel = uint32_t(r.channel);
            e.type = kind == 1 ? 2 : 1;
            e.begin = r.begin;
            e.end = EndOfDay(r.begin);
            expected.push_back(e);
        }
        ASSERT_EQ(all.size(), expected.size());
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i].channel, expected[i].channel) << i;
            EXPECT_EQ(all[i].type, expected[i].type) << i;
            EXPECT_EQ(all[i].begin, expected[i].begin) << i;
            EXPECT_EQ(all[i].end, expected[i].end) << i;
        }
        EXPECT_EQ(tutk_rec_find_file_next(s), nullptr);
        EXPECT_TRUE(Upcalls::instance().logged("search complete"));
        EXPECT_EQ(tutk_rec_find_file_stop2(s), 0);
        EXPECT_EQ(tutk_rec_find_file_stop2(s), kTutkErrNullSearch);  // compared, never read
    }
    // Every request went on the device's last logged-in channel.
    EXPECT_EQ(IoCtrlChannels(tutk_rig::kNvr, 792), std::vector<int>(IoCtrls(tutk_rig::kNvr, 792).size(), 3));
    EXPECT_EQ(tutk_rec_find_file_count(nullptr), kTutkErrNullSearch);
    EXPECT_EQ(tutk_rec_find_file_next(nullptr), nullptr);
}

// The older start searches over a session of its own, which its stop closes; the
// device's own session stays.
TEST_F(TutkRecordTest, OlderSearchUsesItsOwnSession)
{
    ASSERT_TRUE(Online(tutk_rig::kNvr));
    tutk_handle* h = Handle(tutk_rig::kNvr);
    const int sid = SidOf(tutk_rig::kNvr);
    const uint8_t channels[] = {1};
    tutk_search* s = tutk_rec_find_file_start(h, 1, channels, int64_t(now_) - 2 * 86400, now_, 15);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->sid, sid);
    EXPECT_EQ(tutk_rec_find_file_count(s), kEventsPerChannel);
    EXPECT_EQ(Batches(s).size(), 2u);
    EXPECT_EQ(tutk_rec_find_file_stop(s), 0);
    EXPECT_EQ(SidOf(tutk_rig::kNvr), sid);
    EXPECT_EQ(IoCtrlChannels(tutk_rig::kNvr, 792).front(), 0);  // its own channel 0
}

// A device that never answers: the count finds nothing, the one batch is empty, then
// the search is complete. Nothing waits for ever.
TEST_F(TutkRecordTest, SearchOfASilentDeviceEnds)
{
    ASSERT_TRUE(Online(kQuiet));
    ASSERT_TRUE(Silence(kQuiet, true));
    tutk_handle* h = Handle(kQuiet);
    tutk_set_timing({0, 0, 0, 0, 0, 1200, 0});
    const uint8_t channels[] = {0};
    tutk_search* s = tutk_rec_find_file_start2(h, 1, channels, int64_t(now_) - 86400, now_, 15);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(tutk_rec_find_file_count(s), 0);
    EXPECT_TRUE(Upcalls::instance().logged("revc fail ret"));
    const auto batches = Batches(s);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_TRUE(batches[0].empty());
    EXPECT_EQ(tutk_rec_find_file_stop2(s), 0);
    tutk_set_timing({0, 0, 0, 0, 0, 4000, 0});
    Silence(kQuiet, false);
}

// Frames flow from the playback's own channel with the picture size, the channel and 99;
// pause stops them, continue resumes them, stop ends the playback; all three go to the
// AV client that started it. A live channel of the same device is the clock.
TEST_F(TutkRecordTest, PlaybackPausesContinuesAndStops)
{
    ASSERT_TRUE(Online(tutk_rig::kNvr));
    tutk_handle* h = Handle(tutk_rig::kNvr);
    tutk_handle* clock = Handle(tutk_rig::kNvr);
    ASSERT_EQ(tutk_open_stream2(clock, 2, 0, 1), 0);
    const uint8_t channels[] = {0};
    tutk_playback* play = tutk_rec_play_start(h, 1, channels, int64_t(now_) - 86400 - 60, now_, 15);
    ASSERT_NE(play, nullptr);
    Upcalls& up = Upcalls::instance();
    ASSERT_TRUE(WaitFor([&] { return up.count(h, true, 1) >= 1 && up.count(h, true, 0) >= 3; }, 10000));
    for (const Frame& f : up.frames(h, true)) {
        EXPECT_EQ(f.extra, 99);
        if (f.type == 0) {
            EXPECT_EQ(f.codec, "G711A");
            EXPECT_EQ(f.v[2], 8000);
        } else {
            EXPECT_EQ(f.codec, "H264");
            EXPECT_EQ((std::vector<int>{f.v[0], f.v[1], f.v[2]}), (std::vector<int>{320, 240, 0}));
        }
    }
    ASSERT_EQ(tutk_rec_play_pause(play), 0);
    ASSERT_TRUE(Tick(clock, 10));  // what was on its way has come
    const int paused = up.count(h, true);
    ASSERT_TRUE(Tick(clock, 10));
    EXPECT_EQ(up.count(h, true), paused);
    ASSERT_EQ(tutk_rec_play_continue(play), 0);
    ASSERT_TRUE(WaitFor([&] { return up.count(h, true) > paused + 5; }, 10000));
    ASSERT_EQ(tutk_rec_play_stop2(play), 0);
    const int stopped = up.count(h, true);
    ASSERT_TRUE(Tick(clock, 10));
    EXPECT_EQ(up.count(h, true), stopped);
    EXPECT_EQ(Commands(tutk_rig::kNvr), (std::vector<uint32_t>{16, 0, 0, 1}));
    const std::vector<int> on = IoCtrlChannels(tutk_rig::kNvr, 794);
    EXPECT_EQ(on, std::vector<int>(4, on.front()));
    {
        std::lock_guard<std::mutex> lock(g_tutk_mutex);
        EXPECT_EQ(g_tutk_playback_list.count(), 0);
    }
    EXPECT_EQ(tutk_rec_play_stop2(play), kTutkErrNullSearch);  // compared, never read
    EXPECT_EQ(tutk_rec_play_pause(nullptr), kTutkErrNullSearch);
}

// A playback whose frames stop coming ends its receive loop by its time-out.
TEST_F(TutkRecordTest, PlaybackThatSendsNothingEndsByItsTimeOut)
{
    ASSERT_TRUE(Online(tutk_rig::kNvr));
    tutk_handle* h = Handle(tutk_rig::kNvr);
    const uint8_t channels[] = {1};
    tutk_set_timing({0, 0, 0, 1, 0, 0, 0});
    tutk_playback* play = tutk_rec_play_start(h, 1, channels, int64_t(now_) - 86400, now_, 15);
    tutk_set_timing({0, 0, 0, 10, 0, 0, 0});
    ASSERT_NE(play, nullptr);
    Upcalls& up = Upcalls::instance();
    ASSERT_TRUE(WaitFor([&] { return up.count(h, true, 1) >= 1; }, 10000));
    const int before = tutk_playback_timeouts();
    ASSERT_EQ(tutk_rec_play_pause(play), 0);
    EXPECT_TRUE(WaitFor([&] { return tutk_playback_timeouts() == before + 1; }, 10000));
    EXPECT_TRUE(WaitFor([&] { return up.logged("tutk_session channel 1 tutk recv plyaback stream exit"); }));
    EXPECT_EQ(tutk_rec_play_stop2(play), 0);
}

// A device busy with another viewer: the start asks it to stop that playback and starts
// again (bounded when it stays busy).
TEST_F(TutkRecordTest, BusyDeviceGetsStopAndRetry)
{
    const struct {
        const char* uid;
        std::vector<uint32_t> commands;
        bool frames;
    } rows[] = {
        {kBusy, {16, 1, 16}, true},
        {kBusier, {16, 1, 16, 1, 16, 1, 16, 1, 16, 1, 16, 1, 16, 1}, false},
    };
    Upcalls& up = Upcalls::instance();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.uid);
        ASSERT_TRUE(Online(row.uid));
        tutk_handle* h = Handle(row.uid);
        const uint8_t channels[] = {0};
        tutk_playback* play = tutk_rec_play_start2(h, 1, channels, int64_t(now_) - 3600, now_, 15);
        ASSERT_NE(play, nullptr);
        EXPECT_TRUE(up.logged("mean someone  in the playback"));
        EXPECT_EQ(Commands(row.uid), row.commands);
        if (row.frames) {
            EXPECT_TRUE(WaitFor([&] { return up.count(h, true, 1) >= 1; }, 10000));
        }
        ASSERT_EQ(tutk_rec_play_stop2(play), 0);
        if (!row.frames) {
            EXPECT_EQ(up.count(h, true), 0);
        }
    }
}

// A channel whose receive thread cannot start ends as one whose login failed: its
// playback client is stopped at once, and the playback stops as usual.
TEST_F(TutkRecordTest, PlaybackChannelWhoseThreadCannotStartIsLetGo)
{
    ASSERT_TRUE(Online(tutk_rig::kNvr));
    tutk_handle* h = Handle(tutk_rig::kNvr);
    const uint8_t channels[] = {1};
    FailThreadStarts("tutk_playback_recv_stream", 1);
    tutk_playback* play = tutk_rec_play_start(h, 1, channels, int64_t(now_) - 86400, now_, 15);
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(Upcalls::instance().logged("pthread_create tuek_playback_recv_stream fail"));
    EXPECT_EQ(play->play_list[0].playback_index.load(), -1);
    EXPECT_EQ(tutk_rec_play_stop2(play), 0);
}

// Without its audio thread a playback channel still plays its video; the failure is
// logged.
TEST_F(TutkRecordTest, PlaybackWhoseAudioThreadCannotStartPlaysVideoOnly)
{
    ASSERT_TRUE(Online(tutk_rig::kNvr));
    tutk_handle* h = Handle(tutk_rig::kNvr);
    const uint8_t channels[] = {0};
    FailThreadStarts("tutk_playback_recv_audio", 1);
    tutk_playback* play = tutk_rec_play_start(h, 1, channels, int64_t(now_) - 86400 - 60, now_, 15);
    ASSERT_NE(play, nullptr);
    Upcalls& up = Upcalls::instance();
    EXPECT_TRUE(up.logged("pthread_create tutk_playback_recv_audio fail"));
    ASSERT_TRUE(WaitFor([&] { return up.count(h, true, 1) >= 1 && up.count(h, true, 2) >= 10; }, 10000));
    EXPECT_EQ(up.count(h, true, 0), 0) << "no audio without its thread";
    EXPECT_EQ(tutk_rec_play_stop2(play), 0);
}

// A device that never answers the start: the start gives up after its receive retries.
TEST_F(TutkRecordTest, SilentDeviceGivesThePlaybackUp)
{
    ASSERT_TRUE(Online(kQuiet));
    ASSERT_TRUE(Silence(kQuiet, true));
    tutk_handle* h = Handle(kQuiet);
    const uint8_t channels[] = {0};
    tutk_playback* play = tutk_rec_play_start(h, 1, channels, int64_t(now_) - 3600, now_, 15);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(Upcalls::instance().loggedCount("AVIOCTRL_RECORD_PLAY_START fail"), 5);
    EXPECT_EQ(play->play_list[0].playback_index.load(), -1);
    EXPECT_EQ(tutk_rec_play_stop2(play), 0);
    Silence(kQuiet, false);
}

// A stop that can no longer reach the device is sent a bounded number of times; the
// playback still ends and is freed.
TEST_F(TutkRecordTest, StopThatCannotBeSentIsBounded)
{
    ASSERT_TRUE(Online(kShut));
    tutk_handle* h = Handle(kShut);
    const uint8_t channels[] = {0};
    tutk_playback* play = tutk_rec_play_start2(h, 1, channels, int64_t(now_) - 3600, now_, 15);
    ASSERT_NE(play, nullptr);
    const int sid = SidOf(kShut);
    ASSERT_GE(sid, 0);
    IOTC_Session_Close(sid);
    EXPECT_EQ(tutk_rec_play_stop2(play), 0);
    EXPECT_EQ(Upcalls::instance().loggedCount("tutk play back channel 0: stop not taken after 20 requests"), 1);
    {
        std::lock_guard<std::mutex> lock(g_tutk_mutex);
        EXPECT_EQ(g_tutk_playback_list.count(), 0);
    }
    set_session_status(sid, 0);  // the clean-up of a session that is no more
    EXPECT_TRUE(WaitFor([] { return SidOf(kShut) < 0; }, 10000));
}

// Rule: the one-shot stop sends the stop request once, ends and frees the playback,
// and closes the session that carried it, which ends its device (the form that repeats
// the request keeps the session). A stop that cannot be sent is not repeated.
TEST_F(TutkRecordTest, OneShotStopEndsThePlaybackAndItsSession)
{
    ASSERT_TRUE(Online(tutk_rig::kNvr));
    tutk_handle* h = Handle(tutk_rig::kNvr);
    ASSERT_GE(SidOf(tutk_rig::kNvr), 0);
    const uint8_t channels[] = {0};
    tutk_playback* play = tutk_rec_play_start(h, 1, channels, int64_t(now_) - 86400 - 60, now_, 15);
    ASSERT_NE(play, nullptr);
    Upcalls& up = Upcalls::instance();
    ASSERT_TRUE(WaitFor([&] { return up.count(h, true, 1) >= 1; }, 10000));
    ASSERT_EQ(tutk_rec_play_stop(play), 0);
    EXPECT_EQ(Commands(tutk_rig::kNvr), (std::vector<uint32_t>{16, 1})) << "one start, one stop";
    {
        std::lock_guard<std::mutex> lock(g_tutk_mutex);
        EXPECT_EQ(g_tutk_playback_list.count(), 0);
    }
    EXPECT_EQ(SidOf(tutk_rig::kNvr), -1) << "the device went with its session";
    EXPECT_EQ(tutk_rec_play_stop(play), kTutkErrNullSearch);  // compared, never read
    EXPECT_EQ(tutk_rec_play_stop(nullptr), kTutkErrNullSearch);

    ASSERT_TRUE(Online(kShut));
    tutk_handle* shut = Handle(kShut);
    play = tutk_rec_play_start2(shut, 1, channels, int64_t(now_) - 3600, now_, 15);
    ASSERT_NE(play, nullptr);
    IOTC_Session_Close(SidOf(kShut));
    EXPECT_EQ(tutk_rec_play_stop(play), 0);
    EXPECT_EQ(up.loggedCount("tutk play back channel 0: stop not taken after 1 requests"), 1);
    EXPECT_EQ(SidOf(kShut), -1);
}

// The one-shot start logs in the playback channel it is given.
TEST_F(TutkRecordTest, OneShotPlayControlLogsThePlaybackChannelIn)
{
    ASSERT_TRUE(Online(tutk_rig::kNvr));
    const int index = tutk_rec_play_control(tutk_rig::kNvr, int64_t(now_) - 86400);
    ASSERT_GE(index, 0);
    EXPECT_TRUE(Upcalls::instance().logged("RECORD_PLAYCONTROL_RESP*******:16, 64, 0;"));
    avClientStop(index);
    EXPECT_EQ(tutk_rec_play_control("TUTKNONE000000000000", 0), kTutkErrNotLoggedIn);
}

// The NVR channel count on a session of its own, from 1444/1445.
TEST_F(TutkRecordTest, NvrChannelCount)
{
    const struct {
        const char* uid;
        const char* pwd;
        int expected;
    } rows[] = {
        {tutk_rig::kNvr, kPassword, 4},
        {kTwo, kPassword, 4},  // the NVR answer, not the stream capability's
        {tutk_rig::kNvr, "wrong", -1},
        {"TUTKNONE000000000000", kPassword, -1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(tutk_get_nvr_channel_number(row.uid, "admin", row.pwd), row.expected) << row.uid << row.pwd;
    EXPECT_EQ(IoCtrls(tutk_rig::kNvr, 1444).size(), 1u);
}

// The LAN search fills the 174-byte entries; the playback device list stays empty.
TEST_F(TutkRecordTest, LanSearchAndThePlaybackDeviceList)
{
    std::vector<uint8_t> block(kTutkSearchBlockSize, 0xA5);
    const int n = tutk_search_device(block.data());
    ASSERT_EQ(n, 10);
    uint32_t count = 0;
    std::memcpy(&count, block.data(), 4);
    EXPECT_EQ(count, 10u);
    bool found = false;
    for (int i = 0; i < n; ++i) {
        const char* e = reinterpret_cast<const char*>(block.data()) + 4 + i * kTutkSearchEntrySize;
        if (std::string(e) != tutk_rig::kNvr)
            continue;
        found = true;
        EXPECT_STREQ(e + 21, "10.3.0.4");
        uint16_t port = 0;
        std::memcpy(&port, e + 38, 2);
        EXPECT_EQ(port, 32761);
        EXPECT_EQ(std::string(e + 40), std::string("camera ") + tutk_rig::kNvr);
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(tutk_search_device(nullptr), kTutkErrNullArgument);
    EXPECT_EQ(get_tutk_device(tutk_rig::kNvr), nullptr);
    set_session_status_playback(0, -1);  // no device of that list: nothing happens
    EXPECT_TRUE(Upcalls::instance().logged(" set_session_status_playback"));
}
