// What the TUTK client reads from a device, checked where it enters.
#include "tutk/tutksdk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Copies v in host byte order and does not grow the vector, so at + 4 must not pass b.size().
void Put32(std::vector<char>& b, size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

}  // namespace

TEST(TutkWire, FrameInformationFields)
{
    // Multi-byte fields are low byte first. Bytes 8 to 11, F0 00 40 01, read as 0x014000F0: the
    // upper half 0x0140 is 320 and the lower half 0x00F0 is 240. Bytes 12 to 15 give 0x11223344
    // the same way.
    const unsigned char info[16] = {78, 0, 1, 2, 3, 9, 8, 7, 0xF0, 0x00, 0x40, 0x01, 0x44, 0x33, 0x22, 0x11};
    tutk_frame_info fi;
    ASSERT_TRUE(tutk_parse_frame_info(reinterpret_cast<const char*>(info), 16, &fi));
    EXPECT_EQ(fi.codec_id, 78);
    EXPECT_EQ(fi.flags, 1);
    EXPECT_EQ(fi.cam_index, 2);
    EXPECT_EQ(fi.online, 3);
    EXPECT_EQ(fi.reserved0, 9);
    EXPECT_EQ(fi.reserve2 >> 16, 320u);   // width
    EXPECT_EQ(fi.reserve2 & 0xFFFF, 240u);  // height
    EXPECT_EQ(fi.timestamp, 0x11223344u);
    // One byte short of the 16 is refused, and so is a null pointer with a full length.
    EXPECT_FALSE(tutk_parse_frame_info(reinterpret_cast<const char*>(info), 15, &fi));
    EXPECT_FALSE(tutk_parse_frame_info(nullptr, 16, &fi));
}

TEST(TutkWire, CodecNamesByIdOthersDropped)
{
    // Each id is put to both lookups, so a video id must give null as an audio codec and the
    // reverse. Ids 75, 81, 135 and 144 sit just outside the two ranges and must give null from
    // both.
    const struct {
        int id;
        const char* video;
        const char* audio;
    } rows[] = {
        {75, nullptr, nullptr}, {76, "MPEG4", nullptr}, {77, "H263", nullptr}, {78, "H264", nullptr},
        {79, "MJPEG", nullptr}, {80, "H265", nullptr},  {81, nullptr, nullptr}, {135, nullptr, nullptr},
        {136, nullptr, "AAC"},  {137, nullptr, "G711U"}, {138, nullptr, "G711A"}, {139, nullptr, "ADPCM"},
        {140, nullptr, "PCM"},  {141, nullptr, "SPEEX"}, {142, nullptr, "MP3"},   {143, nullptr, "G726"},
        {144, nullptr, nullptr}, {-1, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        const char* v = tutk_video_codec_name(row.id);
        const char* a = tutk_audio_codec_name(row.id);
        // "-" stands for a null name on either side, so two missing names compare equal and a name
        // against a missing one fails with readable text.
        EXPECT_STREQ(v ? v : "-", row.video ? row.video : "-") << row.id;
        EXPECT_STREQ(a ? a : "-", row.audio ? row.audio : "-") << row.id;
    }
}

// Sample rate from flags >> 2, 16 bits with bit 1, two channels with bit 0.
TEST(TutkWire, AudioFlags)
{
    // 0x1E is binary 11110: shifted right by 2 it gives index 7, so 44000; bit 1 is set, so 16
    // bits; bit 0 is clear, so one channel. In 0xFF the index is 63, past the table: the rate is
    // 0, yet bits and channels are still decoded.
    const struct {
        int flags, rate, bits, channels;
    } rows[] = {
        {0x07, 11000, 16, 2}, {0x00, 8000, 8, 1},  {0x20, 48000, 8, 1}, {0x02, 8000, 16, 1},
        {0x0D, 16000, 8, 2},  {0x1E, 44000, 16, 1}, {0x24, 0, 8, 1},     // index 9: past the table
        {0xFF, 0, 16, 2},
    };
    for (const auto& row : rows) {
        const tutk_audio_format f = tutk_audio_format_of(row.flags);
        EXPECT_EQ(f.sample_rate, row.rate) << row.flags;
        EXPECT_EQ(f.bits, row.bits) << row.flags;
        EXPECT_EQ(f.channels, row.channels) << row.flags;
    }
}

// A receive's result is a length only within the buffer.
TEST(TutkWire, ReceivedLengthFitsTheBuffer)
{
    // A result equal to the capacity still fits; one more does not. Negative results all become
    // -1, so the device error -20012 cannot be told from -1 afterwards, while 0 stays a valid
    // empty length.
    const struct {
        int result, capacity, expected;
    } rows[] = {{0, 1024, 0}, {1024, 1024, 1024}, {1025, 1024, -1}, {-20012, 1024, -1}, {-1, 1024, -1},
                {kTutkFrameBufferSize, kTutkFrameBufferSize, kTutkFrameBufferSize}};
    for (const auto& row : rows)
        EXPECT_EQ(tutk_received_length(row.result, row.capacity), row.expected) << row.result;
}

TEST(TutkWire, PtzCodes)
{
    // The index is the action. Action 11 lies inside the table and expects 0, the same value as an
    // action outside it.
    const int expected[] = {9, 1, 6, 2, 3, 26, 25, 23, 24, 21, 22, 0};
    for (int action = 0; action < 12; ++action)
        EXPECT_EQ(tutk_ptz_code(action), expected[action]) << action;
    EXPECT_EQ(tutk_ptz_code(12), 0);
    EXPECT_EQ(tutk_ptz_code(-1), 0);
}

// The walk of an event list is bounded by the bytes received and by the batch of 100.
TEST(TutkWire, ListEventReplyBounds)
{
    // A reply is a 24-byte head followed by 12 bytes per event. With 60 bytes, (60 - 24) / 12 = 3
    // events fit, so a claim of 10 is walked as 3. The walk is the smallest of the claim, what
    // fits and 100; the claim 0xFFFFFFFF must therefore act as a large count and not as a negative
    // one.
    const struct {
        int size;
        uint32_t claimed, all;
        bool ok;
        int walk;
    } rows[] = {
        {24 + 12 * 10, 10, 13, true, 10},
        {24 + 12 * 3, 10, 13, true, 3},          // claims more than it holds
        {24 + 12 * 200, 200, 200, true, 100},    // more than a batch
        {24, 5, 5, true, 0},
        {23, 0, 0, false, 0},                     // shorter than its head
        {24 + 12, 1, kTutkMaxEvents + 1, false, 0},  // an all-pages count past the bound
        {24 + 12 * 2, 0xFFFFFFFFu, 2, true, 2},
    };
    for (const auto& row : rows) {
        // The buffer keeps at least 24 bytes even for the row of size 23, because the writes at
        // offsets 12 and 16 need the room. The parser is still told row.size.
        std::vector<char> reply(size_t(std::max(row.size, 24)), 0);
        Put32(reply, 0, 7);
        Put32(reply, 12, row.claimed);
        Put32(reply, 16, row.all);
        tutk_list_event_reply r{};
        EXPECT_EQ(tutk_parse_list_event_reply(reply.data(), row.size, &r), row.ok) << row.size;
        if (row.ok) {
            EXPECT_EQ(r.in_reply, row.walk) << row.size;
            EXPECT_EQ(r.channel, 7u);
            EXPECT_EQ(r.all_pages, row.all);
        }
    }
    tutk_list_event_reply r{};
    EXPECT_FALSE(tutk_parse_list_event_reply(nullptr, 100, &r));
}

TEST(TutkWire, PlayReply)
{
    // The busy byte is at offset 12, so 13 bytes are the shortest valid reply and 12 are refused.
    // Channel 256 is refused although the size is right.
    const struct {
        int size;
        uint32_t command, channel;
        char busy;
        bool ok;
    } rows[] = {
        {16, 16, 64, 0, true}, {13, 16, 65, 1, true}, {12, 16, 64, 0, false}, {16, 16, 256, 0, false},
        {16, 1, 0, 2, true},   // a busy byte other than 1 is not busy
    };
    for (const auto& row : rows) {
        std::vector<char> reply(16, 0);
        Put32(reply, 0, row.command);
        Put32(reply, 4, row.channel);
        reply[12] = row.busy;
        uint32_t command = 0;
        // The starting values differ from what any accepted row expects, so a parser that returns
        // true without filling its outputs fails the checks below.
        int channel = -1, busy = -1;
        EXPECT_EQ(tutk_parse_play_reply(reply.data(), row.size, &command, &channel, &busy), row.ok) << row.size;
        if (row.ok) {
            EXPECT_EQ(command, row.command);
            EXPECT_EQ(channel, int(row.channel));
            EXPECT_EQ(busy, row.busy == 1);
        }
    }
}

// A device date that is no calendar reading is refused; a good one reads as local time.
TEST(TutkWire, DeviceDates)
{
    // Pins local time to UTC so the expected readings do not depend on the machine's zone. The
    // setting belongs to the process and stays in force for tests that run later.
    setenv("TZ", "UTC", 1);
    tzset();
    // 2024 is a leap year and 2023 is not; 2100 is divisible by 100 but not by 400, so it has no
    // 29 February either. Second 60 is refused too.
    const struct {
        int year, month, day, hour, minute, second;
        bool ok;
    } rows[] = {
        {2024, 2, 29, 12, 0, 0, true},  {2023, 2, 29, 12, 0, 0, false}, {2023, 4, 31, 0, 0, 0, false},
        {2023, 0, 1, 0, 0, 0, false},   {2023, 13, 1, 0, 0, 0, false},  {2023, 1, 0, 0, 0, 0, false},
        {2023, 1, 1, 24, 0, 0, false},  {2023, 1, 1, 0, 60, 0, false},  {2023, 1, 1, 0, 0, 60, false},
        {1969, 12, 31, 0, 0, 0, false}, {2023, 12, 31, 23, 59, 59, true}, {2100, 2, 29, 0, 0, 0, false},
    };
    for (const auto& row : rows) {
        // The year is stored low byte first: 2024 is 0x07E8, so E8 then 07. Byte 4 is left 0 and
        // the time starts at byte 5.
        const uint8_t r[8] = {uint8_t(row.year), uint8_t(row.year >> 8), uint8_t(row.month), uint8_t(row.day), 0,
                              uint8_t(row.hour), uint8_t(row.minute), uint8_t(row.second)};
        int64_t t = 0;
        EXPECT_EQ(tutk_date_time_to_local(r, &t), row.ok) << row.year << "-" << row.month << "-" << row.day;
        if (row.ok) {
            uint8_t back[8];
            tutk_date_time_from_seconds(t, back);
            // The way back must reproduce all eight bytes, so byte 4 has to return as 0 too.
            EXPECT_EQ(std::vector<uint8_t>(back, back + 8), std::vector<uint8_t>(r, r + 8));
        }
    }
}
