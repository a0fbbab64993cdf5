#pragma once
// The header in front of every frame in a connection's media frame ring buffer.
//
// 48 bytes, little-endian, stored at a 4-byte aligned offset of the data area with the
// payload right behind it. The next header starts at the payload's end rounded up to a
// multiple of 4. Offsets are relative to the start of the data area. Read and write it
// with memcpy: offsets are only 4-byte aligned, so the 64-bit timestamp may be unaligned.
#include <cstdint>

constexpr uint32_t kMediaFrameMagic = 0xFFEFFACEu;
constexpr int kMediaFrameHeaderSize = 48;
constexpr int kMediaCodecNameSize = 8;     // field width, NUL-padded
constexpr int kMediaCodecNameStored = 5;   // characters kept ("H264", "h265", "AAC", "AAC1", "G711A", "G711U")

// Frame type codes carried in the stream and in the header's type field.
enum MediaFrameType : int32_t {
    MEDIA_FRAME_AUDIO = 0,
    MEDIA_FRAME_KEY = 1,
    MEDIA_FRAME_VIDEO = 2,
    MEDIA_FRAME_DROPPED = 3,
    MEDIA_FRAME_SIDE_DATA = 15,
};

struct MediaFrameHeader {
    uint32_t magic;           // kMediaFrameMagic; cleared at a wrap point so no reader trusts stale bytes there
    int32_t type;             // MediaFrameType
    uint32_t paddedLength;    // length rounded up to a multiple of 4
    uint32_t videoSeq;        // video frames written before this one since the last reset (a reader's backlog)
    uint64_t timestamp;       // milliseconds
    uint32_t length;          // payload bytes
    int32_t extra;            // writer's value (playback time of recorded frames)
    char codec[kMediaCodecNameSize];
    uint32_t previous;        // offset of the header of the frame written before this one
    uint32_t next;            // offset just past this frame's padded payload
};

static_assert(sizeof(MediaFrameHeader) == kMediaFrameHeaderSize, "the header is 48 bytes");
