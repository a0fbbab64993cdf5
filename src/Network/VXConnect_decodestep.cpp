// The decode passes. Until the decoding body is built these passes keep the ring
// buffer moving: they take the next frame, note the first key frame of a channel and
// let the frame go, so a connection without a decoder never backs its writers up.
#include "Network/VXConnect.h"

#include "Network/MediaBuffer.h"
#include "Network/MediaFrameHeader.h"

#include <chrono>
#include <thread>

namespace {

bool TakeFrame(MediaBuffer* buffer, int reader, int* type, uint64_t* timestamp)
{
    const uint8_t* data = nullptr;
    int size = kConnectionReadSize;
    int extra = 0;
    char codec[kMediaCodecNameSize];
    int result = MB_ReadFrame(buffer, reader, &data, &size, type, timestamp, &extra, codec);
    MB_ReleaseReader(buffer, reader);
    return result == MB_OK;
}

}  // namespace

void VXConnect::DecodeFrame(int32_t, uint64_t* lastFrameTimestamp)
{
    int type = 0;
    uint64_t timestamp = 0;
    if (!TakeFrame(mBuffer, mReader, &type, &timestamp)) {
        return;
    }
    if (type == MEDIA_FRAME_KEY) {
        mRecvIFrame.store(1);
    }
    *lastFrameTimestamp = timestamp;
}

void VXConnect::ExecuteDownLoadThread(int32_t, uint64_t* lastFrameTimestamp)
{
    int type = 0;
    uint64_t timestamp = 0;
    if (!TakeFrame(mBuffer, mReader, &type, &timestamp)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return;
    }
    if (type == MEDIA_FRAME_KEY) {
        mRecvIFrame.store(1);
    }
    *lastFrameTimestamp = timestamp;
}

// Snapshots and recording are carried out by the decoding body; until it exists a
// connection cannot take them on and says so.
bool VXConnect::CaptureImage(const char*, int) { return false; }
bool VXConnect::CaptureImageSilent(const char*) { return false; }
bool VXConnect::StartRecord(const char*) { return false; }
void VXConnect::StopRecord() {}
