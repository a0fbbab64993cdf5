/*
 * Translates between the recording file's raw bytes and its frame-head and tail structs, and
 * judges whether decoded values fit the file they came from. Decoding assembles each integer byte
 * by byte at fixed offsets, and encoding writes the same offsets back. Decoding passes bad values
 * on unchanged, so a reader decodes first and then runs the matching check before using a length
 * or offset. The checks return a fixed reason text or null, and nothing is kept between calls.
 */
#include "media/RecordFile.h"

#include "media/MediaLimits.h"

#include <cstring>

namespace {

uint32_t U32(const uint8_t* p)
{
    // Each byte is widened before its shift, because a plain byte promotes to signed int and 0x80
    // << 24 would not fit. Reading single bytes also makes alignment and host byte order
    // irrelevant: 00 08 00 00 gives 2048.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t U64(const uint8_t* p) { return uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32; }

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void Put64(uint8_t* p, uint64_t v)
{
    Put32(p, uint32_t(v));
    // The low half goes first, matching U64: 0x100000002 stores 2 at p and 1 at p + 4.
    Put32(p + 4, uint32_t(v >> 32));
}

// Byte offsets within the tail, after a type name of 32 bytes. The index starts at 40 and holds
// 400 offsets of 4 bytes, so it ends at 40 + 1600 = 1640, exactly where the start time lies.
// Changing kRecordMaxKeyFrames alone would make the two overlap or leave a hole.
constexpr int kTailTypeBytes = 32;
constexpr int kTailFrameCount = 32;
constexpr int kTailKeyCount = 36;
constexpr int kTailKeyPos = 40;
constexpr int kTailStart = 1640;
constexpr int kTailEnd = 1644;
constexpr int kTailFileSize = 1648;

}  // namespace

RecordFrameHead DecodeFrameHead(const uint8_t* b)
{
    RecordFrameHead h;
    h.codecType = int32_t(U32(b));
    h.codecTime = int64_t(U64(b + 8));
    h.sysTime = int64_t(U64(b + 16));
    h.dataSize = U32(b + 24);
    h.field28 = int32_t(U32(b + 28));
    h.field32 = int32_t(U32(b + 32));
    h.field36 = int32_t(U32(b + 36));
    h.field40 = int32_t(U32(b + 40));
    return h;
}

void EncodeFrameHead(const RecordFrameHead& h, uint8_t* b)
{
    // No field covers bytes 4 to 7 and 44 to 47. Clearing first keeps whatever the caller's buffer
    // held out of them.
    std::memset(b, 0, kRecordFrameHeadBytes);
    Put32(b, uint32_t(h.codecType));
    Put64(b + 8, uint64_t(h.codecTime));
    Put64(b + 16, uint64_t(h.sysTime));
    Put32(b + 24, h.dataSize);
    Put32(b + 28, uint32_t(h.field28));
    Put32(b + 32, uint32_t(h.field32));
    Put32(b + 36, uint32_t(h.field36));
    Put32(b + 40, uint32_t(h.field40));
}

RecordFileTail DecodeRecordTail(const uint8_t* b)
{
    RecordFileTail t;
    const char* type = reinterpret_cast<const char*>(b);
    // The bounded length accepts a name that fills all 32 bytes without a terminator.
    t.recordType.assign(type, strnlen(type, kTailTypeBytes));
    t.frameCount = U32(b + kTailFrameCount);
    t.iFrameCount = U32(b + kTailKeyCount);
    // Only the list is capped; the count stays as read. A count of 500 yields 400 offsets, and
    // CheckRecordTail sees the mismatch and refuses the tail.
    const uint32_t kept = t.iFrameCount < uint32_t(kRecordMaxKeyFrames) ? t.iFrameCount : kRecordMaxKeyFrames;
    for (uint32_t i = 0; i < kept; ++i)
        t.iFramePos.push_back(U32(b + kTailKeyPos + 4 * i));
    t.startTime = int32_t(U32(b + kTailStart));
    t.endTime = int32_t(U32(b + kTailEnd));
    t.fileSize = U32(b + kTailFileSize);
    return t;
}

void EncodeRecordTail(const RecordFileTail& t, uint8_t* b)
{
    std::memset(b, 0, kRecordFileTailBytes);
    // At most 31 bytes are copied, so the last byte of the cleared field stays zero as terminator.
    std::memcpy(b, t.recordType.data(), t.recordType.size() < kTailTypeBytes - 1 ? t.recordType.size() : kTailTypeBytes - 1);
    Put32(b + kTailFrameCount, t.frameCount);
    // The count comes from the field, not from the list's length, so the caller must keep both
    // equal. With a count of 3 and two offsets, the third would decode as 0 and fail the ascending
    // test.
    Put32(b + kTailKeyCount, t.iFrameCount);
    for (size_t i = 0; i < t.iFramePos.size() && i < size_t(kRecordMaxKeyFrames); ++i)
        Put32(b + kTailKeyPos + 4 * i, t.iFramePos[i]);
    Put32(b + kTailStart, uint32_t(t.startTime));
    Put32(b + kTailEnd, uint32_t(t.endTime));
    Put32(b + kTailFileSize, t.fileSize);
}

const char* CheckFrameHead(const RecordFrameHead& head, int64_t offset, int64_t frameAreaEnd)
{
    if (head.dataSize == 0 || head.dataSize > uint32_t(kMaxEncodedFrameBytes))
        return "payload size out of range";
    // The payload may end exactly where the tail begins: with frameAreaEnd 1000 and offset 900, a
    // size of 52 passes (900 + 48 + 52) and 53 is refused.
    if (offset < 0 || offset + kRecordFrameHeadBytes + int64_t(head.dataSize) > frameAreaEnd)
        return "payload runs past the frames";
    // Audio heads use the same two fields for other values, so only video heads are tested for a
    // picture size.
    if (head.IsVideo() && !IsAcceptablePictureSize(head.Width(), head.Height()))
        return "picture size out of range";
    return nullptr;
}

const char* CheckRecordTail(const RecordFileTail& tail, int64_t fileBytes)
{
    if (fileBytes < kRecordFileTailBytes)
        return "file shorter than its tail";
    if (tail.iFrameCount > uint32_t(kRecordMaxKeyFrames) || tail.iFramePos.size() != tail.iFrameCount)
        return "too many key frames";
    const int64_t frameAreaEnd = fileBytes - kRecordFileTailBytes;
    // Starting at -1 lets the first key frame sit at offset 0, while a repeated offset is still
    // refused.
    int64_t previous = -1;
    for (uint32_t pos : tail.iFramePos) {
        if (int64_t(pos) <= previous)
            return "key-frame offsets not ascending";
        // Room is required for the head only. In a file of 4096 bytes the frames end at 2048, so
        // 2000 is the last offset accepted; the payload is judged by CheckFrameHead once that head
        // is read.
        if (int64_t(pos) + kRecordFrameHeadBytes > frameAreaEnd)
            return "key-frame offset past the frames";
        previous = pos;
    }
    return nullptr;
}

int RecordDurationSeconds(const RecordFileTail& tail)
{
    // In unsigned arithmetic: a signed difference that overflows is undefined.
    return int(uint32_t(tail.endTime) - uint32_t(tail.startTime));
}
