// What the TUTK client reads from a device: every length and count is checked here, once,
// where it enters.
#include "tutk/tutksdk.h"

#include <cstring>
#include <ctime>

namespace {

// Copies four bytes in the host's own byte order; memcpy is used because p may sit at any
// alignment. The caller must have checked that four bytes are there.
uint32_t Get32(const char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

int tutk_channel_count_of_reply(const char* reply, int size)
{
    if (!reply || size < 4)
        return 0;
    // Read as signed, so FF FF FF FF becomes -1 and ends as 0, the same answer as a reply that is
    // too short.
    const int32_t count = int32_t(Get32(reply));
    return count >= 1 && count <= kTutkMaxChannels ? count : 0;
}

bool tutk_parse_frame_info(const char* info, int infoSize, tutk_frame_info* out)
{
    // Bytes up to offset 15 are read below, hence 16; on failure out is left untouched.
    if (!info || infoSize < 16)
        return false;
    const auto* b = reinterpret_cast<const uint8_t*>(info);
    // Low byte first: 4E 00 gives 78, which tutk_video_codec_name calls H264.
    out->codec_id = b[0] | b[1] << 8;
    out->flags = b[2];
    out->cam_index = b[3];
    out->online = b[4];
    out->reserved0 = b[5];
    out->reserve2 = Get32(info + 8);
    out->timestamp = Get32(info + 12);
    return true;
}

const char* tutk_video_codec_name(int codec_id)
{
    switch (codec_id) {
    case 76: return "MPEG4";
    case 77: return "H263";
    case 78: return "H264";
    case 79: return "MJPEG";
    case 80: return "H265";
    default: return nullptr;
    }
}

const char* tutk_audio_codec_name(int codec_id)
{
    static const char* const kNames[] = {"AAC", "G711U", "G711A", "ADPCM", "PCM", "SPEEX", "MP3", "G726"};
    return codec_id >= 136 && codec_id <= 143 ? kNames[codec_id - 136] : nullptr;
}

tutk_audio_format tutk_audio_format_of(int flags)
{
    static const int kRates[] = {8000, 11000, 12000, 16000, 22000, 24000, 32000, 44000, 48000};
    // Bits 2 to 7 pick the rate, bit 1 the sample size, bit 0 the channels: 14 gives index 3, so
    // 16000, 16 bits, one channel. An index past the table gives rate 0.
    const int index = (flags & 0xFF) >> 2;
    return {index < 9 ? kRates[index] : 0, flags & 2 ? 16 : 8, flags & 1 ? 2 : 1};
}

int tutk_received_length(int result, int capacity)
{
    // A result larger than the buffer becomes -1 like an error, so a returned length stays within
    // capacity.
    return result >= 0 && result <= capacity ? result : -1;
}

int tutk_ptz_code(int action)
{
    static const int kCodes[] = {9, 1, 6, 2, 3, 26, 25, 23, 24, 21, 22, 0};
    return action >= 0 && action < 12 ? kCodes[action] : 0;
}

bool tutk_parse_list_event_reply(const char* reply, int size, tutk_list_event_reply* out)
{
    constexpr int kHead = 24, kEvent = 12;
    if (!reply || size < kHead)
        return false;
    out->channel = Get32(reply);
    out->claimed = Get32(reply + 12);
    out->all_pages = Get32(reply + 16);
    if (out->all_pages > kTutkMaxEvents)
        return false;
    // claimed keeps the device's own number, while in_reply counts only whole events that arrived:
    // 60 bytes with 10 claimed gives (60 - 24) / 12 = 3.
    uint32_t walk = out->claimed;
    if (walk > uint32_t((size - kHead) / kEvent))
        walk = uint32_t((size - kHead) / kEvent);
    if (walk > uint32_t(kTutkSearchRecords))
        walk = kTutkSearchRecords;
    out->in_reply = int(walk);
    return true;
}

bool tutk_parse_play_reply(const char* reply, int size, uint32_t* command, int* channel, int* busy)
{
    if (!reply || size < 13)
        return false;
    // Unsigned, so a negative channel is refused by the same test, before any output is written.
    const uint32_t av = Get32(reply + 4);
    if (av > 255)
        return false;
    *command = Get32(reply);
    *channel = int(av);
    *busy = reply[12] == 1;
    return true;
}

bool tutk_date_time_to_local(const uint8_t* r, int64_t* seconds)
{
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = r[0] | r[1] << 8, month = r[2], day = r[3];
    // The month is tested before it indexes kDays, which allows 29 days in February; the leap test
    // below settles that day.
    if (year < 1970 || year > 2105 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
        r[5] > 23 || r[6] > 59 || r[7] > 59)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap)
        return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = r[5];
    tm.tm_min = r[6];
    tm.tm_sec = r[7];
    // Negative lets mktime work out whether daylight saving applies to this local reading.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1))
        return false;
    *seconds = int64_t(t);
    return true;
}

void tutk_date_time_from_seconds(int64_t seconds, uint8_t* r)
{
    // The device takes a UTC reading: the local reading of the time less the zone's offset.
    const std::time_t t = std::time_t(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    const int year = tm.tm_year + 1900;
    // Low byte first, as tutk_date_time_to_local reads it: 2024 is stored as E8 07.
    r[0] = uint8_t(year);
    r[1] = uint8_t(year >> 8);
    r[2] = uint8_t(tm.tm_mon + 1);
    r[3] = uint8_t(tm.tm_mday);
    r[4] = 0;
    r[5] = uint8_t(tm.tm_hour);
    r[6] = uint8_t(tm.tm_min);
    r[7] = uint8_t(tm.tm_sec);
}
