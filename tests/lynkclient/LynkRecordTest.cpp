/*
 * Checks what a client can do with recordings: search them by time and type, play them with pause
 * and continue, download them, and list them as files. Tests open a handle to the simulated
 * recorder NVR1 with an Events object, which callbacks fill with frames and results, so a test
 * waits for a condition before it looks. Time ranges are counted back from the fixture's now_ and
 * have to match the simulator's recordings. The handle is closed before its Events object goes
 * away.
 */
#include "LynkFixture.h"

#include <algorithm>
#include <cstring>

namespace lynk_test {
namespace {

struct Found {
    uint32_t channel, type, begin, end;
};

// Runs one search from start to stop. The count is taken before the first list is fetched and must
// equal the records gathered over all the lists. A refused start fails the test but still returns
// an empty vector.
std::vector<Found> search(lynk_handle_t h, uint8_t channel, uint64_t begin, uint64_t end, uint8_t mask)
{
    std::vector<Found> out;
    lynk_search_t s = lynk_rec_find_file_start(h, 1, &channel, begin, end, mask);
    EXPECT_NE(s, nullptr);
    if (!s)
        return out;
    const int count = lynk_rec_find_file_count(s);
    while (lynk_rec_list_t* list = lynk_rec_find_file_next(s))
        for (uint32_t i = 0; i < list->count; ++i)
            out.push_back({list->records[i].channel, list->records[i].type, list->records[i].begin_time,
                           list->records[i].end_time});
    EXPECT_EQ(count, int(out.size()));
    EXPECT_EQ(lynk_rec_find_file_stop(s), 0);
    EXPECT_EQ(lynk_rec_find_file_next(s), nullptr) << "a stopped search is gone";
    return out;
}

TEST_F(LynkTest, RecordSearchFindsTheConfiguredRecordings)
{
    Events events;
    lynk_handle_t h = open("NVR1", &events);
    // Channel 0 has recordings beginning 3600 s and 1800 s before now_. In the last row begin
    // equals end, one second into the older recording: overlap is enough for a match, the
    // recording need not lie within the range.
    const struct {
        uint8_t channel;
        uint64_t begin, end;
        uint8_t mask;
        size_t expected;
    } rows[] = {
        {0, now_ - 86400, now_, 15, 2},       // both channel-0 recordings
        {0, now_ - 86400, now_, 4, 1},        // the motion one only
        {0, now_ - 1000, now_, 15, 0},        // nothing in the last 1000 s
        {1, now_ - 86400, now_, 0, 1},        // mask 0: every type
        {3, now_ - 86400, now_, 15, 0},       // a channel without recordings
        {0, now_ - 3599, now_ - 3599, 15, 1}, // a range inside a recording
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.channel));
        const auto found = search(h, row.channel, row.begin, row.end, row.mask);
        ASSERT_EQ(found.size(), row.expected);
        for (const auto& f : found) {
            EXPECT_EQ(f.channel, row.channel);
            EXPECT_LT(f.begin, f.end);
        }
    }
    const auto all = search(h, 0, now_ - 86400, now_, 15);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].begin, now_ - 3600);  // in time order
    EXPECT_EQ(all[0].type, 1u);
    EXPECT_EQ(all[1].begin, now_ - 1800);
    lynk_close(h);
}

TEST_F(LynkTest, PlaybackPausesContinuesAndStops)
{
    Events events;
    lynk_handle_t h = open("NVR1", &events);
    const uint8_t channel = 0;
    // Two seconds at 40 ms a frame make about 50 frames, enough for 5 before the pause and 5 after
    // it.
    lynk_play_t play = lynk_rec_play_start(h, 1, &channel, now_ - 3600, now_ - 3598, 15);
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(events.waitFor([&] { return events.recorded.size() >= 5; }));
    ASSERT_EQ(lynk_rec_play_pause(play), 0);
    // After a round trip no more frames come while paused.
    ASSERT_EQ(lynk_ptz_ctrl(h, 0, 1, 1, 0), 0);
    ASSERT_TRUE(events.waitFor([&] { return events.ptzResults.size() == 1; }));
    size_t paused;
    {
        std::lock_guard<std::mutex> lock(events.mutex);
        paused = events.recorded.size();
    }
    // The second round trip gives a device that ignored the pause time to send: its frames would
    // raise the count above the one noted after the first.
    ASSERT_EQ(lynk_ptz_ctrl(h, 0, 1, 1, 0), 0);
    ASSERT_TRUE(events.waitFor([&] { return events.ptzResults.size() == 2; }));
    EXPECT_EQ(events.recorded.size(), paused);
    ASSERT_EQ(lynk_rec_play_continue(play), 0);
    ASSERT_TRUE(events.waitFor([&] { return events.recorded.size() >= paused + 5; }));
    ASSERT_EQ(lynk_rec_play_stop(play), 0);
    EXPECT_EQ(lynk_rec_play_pause(play), LYNK_ERR_FAILED) << "a stopped playback is gone";
    lynk_close(h);

    const Frame& first = events.recorded[0];
    EXPECT_EQ(first.type, unsigned(LYNK_FRAME_KEY));
    EXPECT_EQ(first.time, uint64_t(now_ - 3600) * 1000) << "recorded time in ms";
    EXPECT_EQ(first.value, now_ - 3600) << "playback position in s";
    // The 40 ms step must hold across the pause too, so continuing neither skips nor repeats a
    // frame.
    for (size_t i = 1; i < events.recorded.size(); ++i)
        EXPECT_EQ(events.recorded[i].time, events.recorded[i - 1].time + 40) << i;
}

TEST_F(LynkTest, DownloadEndsWithTheShortEndFrame)
{
    Events events;
    lynk_handle_t h = open("NVR1", &events);
    const uint8_t channel = 1;
    lynk_play_t play = lynk_rec_play_start2(h, 1, &channel, now_ - 7200, now_ - 7000, 15);
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(events.waitFor([&] { return !events.recorded.empty() && events.recorded.back().data.size() == 8; },
                               10000));
    lynk_rec_play_stop(play);
    lynk_close(h);
    // 2 s of recording at 25 fps, then the 8-byte video frame; the channel's audio beside.
    std::vector<const Frame*> video;
    size_t audio = 0;
    for (const auto& f : events.recorded) {
        if (f.type == LYNK_FRAME_AUDIO) {
            ++audio;
            EXPECT_EQ(f.codec, "G711U");
            EXPECT_LT(f.time, uint64_t(now_ - 7198) * 1000);
        } else {
            video.push_back(&f);
        }
    }
    // 50 pictures and the end frame. Index 49 is the last real picture, 49 * 40 = 1960 ms after
    // the start.
    ASSERT_EQ(video.size(), 51u);
    EXPECT_EQ(video.back()->data.size(), 8u) << "the end frame comes last";
    EXPECT_EQ(video[49]->time, uint64_t(now_ - 7200) * 1000 + 49 * 40);
    // 2 s of 20 ms frames, all of them before the end frame however late the link runs.
    EXPECT_EQ(audio, 100u);
}

TEST_F(LynkTest, PlaybackOfAnEmptyRangeIsRefused)
{
    Events events;
    lynk_handle_t h = open("NVR1", &events);
    const uint8_t channel = 3;
    // Refusal is a null handle in three cases: a channel without recordings, channel 9, and a
    // channel count of 0 although the pointer is valid.
    EXPECT_EQ(lynk_rec_play_start(h, 1, &channel, now_ - 86400, now_, 15), nullptr);
    const uint8_t missing = 9;
    EXPECT_EQ(lynk_rec_play_start(h, 1, &missing, now_ - 86400, now_, 15), nullptr);
    EXPECT_EQ(lynk_rec_play_start(h, 0, &missing, now_ - 86400, now_, 15), nullptr);
    lynk_close(h);
}

TEST_F(LynkTest, FileFindListsRecordingsAsFiles)
{
    Events events;
    lynk_handle_t h = open("NVR1", &events);
    std::time_t b = now_ - 86400, e = now_;
    std::tm tb{}, te{};
    gmtime_r(&b, &tb);
    gmtime_r(&e, &te);
    // Two leading values, then begin and end as six calendar fields each, in UTC. The additions
    // are needed because tm_year counts from 1900 and tm_mon from 0.
    const int cond[14] = {0, 0, tb.tm_year + 1900, tb.tm_mon + 1, tb.tm_mday, tb.tm_hour, tb.tm_min, tb.tm_sec,
                          te.tm_year + 1900, te.tm_mon + 1, te.tm_mday, te.tm_hour, te.tm_min, te.tm_sec};
    lynk_find_t find = lynk_find_file(h, cond, 5);
    ASSERT_NE(find, nullptr);
    lynk_file_info_t info;
    std::vector<lynk_file_info_t> files;
    while (lynk_find_next_file(find, &info, 5) == 0)
        files.push_back(info);
    EXPECT_EQ(lynk_find_stop(find, 5), 0);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].begin_time, now_ - 3600);
    EXPECT_EQ(files[0].size, 2u * 50000u);
    // Reads the raw bytes as well, so a shift in the struct's layout is caught even when access by
    // field name still works.
    uint32_t atByte48;
    std::memcpy(&atByte48, reinterpret_cast<const char*>(&files[0]) + 48, 4);
    EXPECT_EQ(atByte48, files[0].size) << "file size at byte 48";
    // The sdkprobe condition (an end before its begin) finds nothing, cleanly.
    const int probe[14] = {0, 0, 2017, 7, 24, 11, 30, 30, 2017, 7, 24, 11, 0, 30};
    find = lynk_find_file(h, probe, 5);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(lynk_find_next_file(find, &info, 5), -1);
    lynk_find_stop(find, 5);
    lynk_close(h);
}

}  // namespace
}  // namespace lynk_test
