#pragma once
// The local recording file: frames from offset 0, each a 48-byte head and its
// payload, and a 2048-byte tail (key-frame index, start and end time) as the last
// bytes of the file. All integers little-endian.
//
// The file is outside input. Heads and the tail are decoded here from raw bytes and
// checked once, by CheckFrameHead and CheckRecordTail, before the player trusts any
// length, count or offset in them. No state; any thread.
#include <cstdint>
#include <string>
#include <vector>

constexpr int kRecordFrameHeadBytes = 48;
constexpr int kRecordFileTailBytes = 2048;
constexpr int kRecordMaxKeyFrames = 400;

constexpr int kRecordCodecH264 = 96;
constexpr int kRecordCodecH265 = 97;
constexpr int kRecordCodecAlaw = 8;  // any other non-video type is mu-law

struct RecordFrameHead {
    int32_t codecType = 0;
    int64_t codecTime = 0;
    int64_t sysTime = 0;  // capture time, ms
    uint32_t dataSize = 0;
    // Video: iFrameFlag, fps, width, height. Audio: sampleRate, sampleWidth,
    // samplePacket, compressionRatio (a float's bits).
    int32_t field28 = 0;
    int32_t field32 = 0;
    int32_t field36 = 0;
    int32_t field40 = 0;

    bool IsVideo() const { return codecType == kRecordCodecH264 || codecType == kRecordCodecH265; }
    int KeyFrame() const { return field28; }
    int Fps() const { return field32; }
    int Width() const { return field36; }
    int Height() const { return field40; }
};

struct RecordFileTail {
    std::string recordType;
    uint32_t frameCount = 0;
    uint32_t iFrameCount = 0;
    std::vector<uint32_t> iFramePos;  // iFrameCount entries once checked
    int32_t startTime = 0;            // seconds
    int32_t endTime = 0;
    uint32_t fileSize = 0;
};

// Decoding only: no field is checked. bytes holds kRecordFrameHeadBytes /
// kRecordFileTailBytes bytes. The tail keeps min(iFrameCount, 400) offsets.
RecordFrameHead DecodeFrameHead(const uint8_t* bytes);
RecordFileTail DecodeRecordTail(const uint8_t* bytes);

// The inverse, for writers of such files (tests, tools).
void EncodeFrameHead(const RecordFrameHead& head, uint8_t* bytes);
void EncodeRecordTail(const RecordFileTail& tail, uint8_t* bytes);

// Null when the head read at offset may be trusted, else the reason. frameAreaEnd is
// where the tail begins (file size - 2048): the payload must end at or before it and
// be at most kMaxEncodedFrameBytes; a video head needs an acceptable picture size.
const char* CheckFrameHead(const RecordFrameHead& head, int64_t offset, int64_t frameAreaEnd);

// Null when the tail of a file of fileBytes bytes may be trusted, else the reason:
// the file holds at least the tail, iFrameCount is at most 400 and every key-frame
// offset is ascending and leaves room for a head before the tail.
const char* CheckRecordTail(const RecordFileTail& tail, int64_t fileBytes);

// Recording length in seconds: endTime - startTime as a 32-bit int, wrapping as the
// fields do. A tail whose end is before its start gives a negative length, which the
// player keeps (every seek is then refused).
int RecordDurationSeconds(const RecordFileTail& tail);
