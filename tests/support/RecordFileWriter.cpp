/*
 * Assembles a recording as one growing byte buffer of encoded heads, each followed by its payload.
 * Both kinds of frame go through one append step, which records the offset and the count, while
 * the tail is kept apart and encoded only when the whole file is asked for. More frames can
 * therefore be added after a call to Bytes().
 */
#include "support/RecordFileWriter.h"

#include <cstdio>

void RecordFileWriter::Append(const RecordFrameHead& head, const std::vector<uint8_t>& payload)
{
    mOffsets.push_back(int64_t(mFrames.size()));
    uint8_t bytes[kRecordFrameHeadBytes];
    EncodeFrameHead(head, bytes);
    mFrames.insert(mFrames.end(), bytes, bytes + sizeof bytes);
    mFrames.insert(mFrames.end(), payload.begin(), payload.end());
    ++mTail.frameCount;
}

void RecordFileWriter::AddVideo(int codecType, const std::vector<uint8_t>& payload, bool key, int fps, int width,
                                int height, int64_t sysTimeMs)
{
    RecordFrameHead head;
    head.codecType = codecType;
    head.sysTime = sysTimeMs;
    // 90 ticks per millisecond: 1000 ms becomes 90000.
    head.codecTime = sysTimeMs * 90;
    head.dataSize = uint32_t(payload.size());
    head.field28 = key ? 1 : 0;
    head.field32 = fps;
    head.field36 = width;
    head.field40 = height;
    if (key) {
        // Must come before Append, while the buffer's size is still the offset of this frame's
        // head.
        mTail.iFramePos.push_back(uint32_t(mFrames.size()));
        mTail.iFrameCount = uint32_t(mTail.iFramePos.size());
    }
    Append(head, payload);
}

void RecordFileWriter::AddAudio(int codecType, const std::vector<uint8_t>& payload, int64_t sysTimeMs)
{
    RecordFrameHead head;
    head.codecType = codecType;
    head.sysTime = sysTimeMs;
    head.dataSize = uint32_t(payload.size());
    head.field28 = 8000;
    head.field32 = 16;
    head.field36 = int32_t(payload.size());
    Append(head, payload);
}

std::vector<uint8_t> RecordFileWriter::Bytes() const
{
    std::vector<uint8_t> bytes = mFrames;
    // Works on a copy, so edits made through Tail() are kept, except fileSize, which is recomputed
    // here to include the tail itself.
    RecordFileTail tail = mTail;
    tail.fileSize = uint32_t(bytes.size() + kRecordFileTailBytes);
    uint8_t tailBytes[kRecordFileTailBytes];
    EncodeRecordTail(tail, tailBytes);
    bytes.insert(bytes.end(), tailBytes, tailBytes + sizeof tailBytes);
    return bytes;
}

bool RecordFileWriter::WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; its result also
    // reports data that could not be flushed.
    return fclose(file) == 0 && ok;
}

bool RecordFileWriter::WriteTo(const std::string& path) const { return WriteBytes(path, Bytes()); }
