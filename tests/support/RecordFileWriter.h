#pragma once
// Builds local recording files in memory for the file player's tests: frames are
// appended with their heads, and Bytes() adds the tail with the key-frame offsets of
// the video key frames.
#include "media/RecordFile.h"

#include <cstdint>
#include <string>
#include <vector>

class RecordFileWriter {
public:
    // A video frame of codecType 96/97 (key from the encoder), fps, size, sysTime ms.
    void AddVideo(int codecType, const std::vector<uint8_t>& payload, bool key, int fps, int width, int height,
                  int64_t sysTimeMs);
    // An audio frame (codecType 8: A-law, else mu-law) at 8000 Hz.
    void AddAudio(int codecType, const std::vector<uint8_t>& payload, int64_t sysTimeMs);

    // Offset of frame i's head, and the tail Bytes() will write (editable).
    int64_t FrameOffset(size_t i) const { return mOffsets.at(i); }
    size_t FrameCount() const { return mOffsets.size(); }
    RecordFileTail& Tail() { return mTail; }

    std::vector<uint8_t> Bytes() const;
    bool WriteTo(const std::string& path) const;
    static bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

private:
    void Append(const RecordFrameHead& head, const std::vector<uint8_t>& payload);
    std::vector<uint8_t> mFrames;
    std::vector<int64_t> mOffsets;
    RecordFileTail mTail;
};
