#pragma once
// What a simulated TUTK device says and understands inside its IO controls and AV frame
// information. All little-endian.
//
//   808 -> 809   stream capability: u32 channel count, u32 0
//   1462         choose the stream of a channel: u8 channel, u16 stream (unaligned), u8 0
//   511 / 767    start / stop the live video of a channel: u32 channel, u32 0
//   768 / 769    start / stop the live audio of a channel: u32 channel, u32 0
//   792 -> 793   list events, 28 bytes: u32 channel, u32 page, date-time start, date-time
//                end, u8 selector, u8 0, u8 count-only flag, u8 0. A count-only request
//                (flag non-zero) counts every event of the range. A page request lists
//                page `page` (10 events a page) of the events the selector takes: 0 kind
//                0, 1 kind 1, anything else every kind. Answer: u32 channel, u32 page,
//                u32 0, u32 events in this answer (byte 12), u32 events of all pages
//                (byte 16), u8 last-page flag, 3 zero bytes, then 12-byte events: date-time,
//                u8 kind, u8 status, 2 zero bytes. A recording is an event at its begin
//                time, of kind 1 when its type has the alarm bit (2), kind 5 for motion (4),
//                else kind 0.
//   794 -> 795   record play control, 24 bytes: u32 channel, u32 command (16 start, 0
//                pause or continue: it toggles, 1 stop), u32 0, date-time begin, 4 zero
//                bytes. Only a start is answered: u32 command (16 started, 1 nothing to
//                play), u32 playback AV channel, u32 0, u8 busy (1: another viewer plays
//                back), 3 zero bytes. The playback's frames go to its own AV channel once
//                a client has logged that channel in; pause, continue and stop must come
//                on the AV channel that asked for the start.
//   1444 -> 1445 NVR channel count: u32 count, u32 0
//   4097         PTZ, 8 bytes: u8 control code, u8 speed, 3 zero bytes, u8 index, 2 zero
//
// Date-time: u16 year, u8 month (1..12), u8 day, u8 weekday, u8 hour, u8 minute, u8
// second, as a UTC calendar reading.
//
// AV frame information, 16 bytes: u16 codec id (78 H.264, 80 H.265; 136 AAC, 137 G.711
// mu-law, 138 G.711 A-law), u8 flags (video: 1 key frame; audio: sample-rate index << 2 |
// 16-bit << 1 | stereo), u8 camera index, u8 online count, 3 reserved bytes, u32 width <<
// 16 | height (video), u32 timestamp (ms, low 32 bits).
#include <cstdint>
#include <cstring>

namespace devicesim::tutkproto {

constexpr uint32_t kStreamCapabilityReq = 808, kStreamCapabilityResp = 809;
constexpr uint32_t kSetStream = 1462;
constexpr uint32_t kStartVideo = 511, kStopVideo = 767, kStartAudio = 768, kStopAudio = 769;
constexpr uint32_t kListEventReq = 792, kListEventResp = 793;
constexpr uint32_t kPlayControlReq = 794, kPlayControlResp = 795;
constexpr uint32_t kNvrChannelsReq = 1444, kNvrChannelsResp = 1445;
constexpr uint32_t kPtz = 4097;

constexpr uint32_t kPlayStart = 16, kPlayPause = 0, kPlayStop = 1;
constexpr int kEventsPerPage = 10;
constexpr size_t kListEventReqSize = 28, kPlayControlReqSize = 24, kEventSize = 12, kListEventHead = 24;
// Playback AV channels are numbered from here, above every camera channel.
constexpr int kFirstPlaybackAv = 64, kLastPlaybackAv = 250;

inline uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Seconds since 1970 to a UTC date-time reading (8 bytes).
void dateTimeFromSeconds(uint64_t seconds, uint8_t* out);
// A date-time reading to seconds; false for a reading that is no calendar time.
bool secondsFromDateTime(const uint8_t* in, uint64_t* seconds);

}  // namespace devicesim::tutkproto
