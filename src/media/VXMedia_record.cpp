// VXMedia: the recording seam. The recorder is not part of this build yet, so a
// start is refused and the connection never believes a file is being written.
#include "media/VXMedia.h"

#include <cstdio>

void VXMedia::SetRecordCallback(RecordEventCallback callback) { mRecordCallback.store(callback); }

int VXMedia::StartRecord(const char* fileName, uint8_t isHevc, int fps, int audioType, int bitRate, void* owner)
{
    printf("VXMedia StartRecord: no recorder available\n");
    return -1;
}

void VXMedia::WriteRecordFrame(const uint8_t* data, int length, int kind, int interval, uint64_t timestampMs)
{
    if (mRecordCount.load() == 0)
        return;
}

void VXMedia::StopRecord()
{
    printf("VXMedia begin StopRecord\n");
    if (mRecordCount.load() == 0)
        return;
    mRecordCount.fetch_sub(1);
    printf("VXMedia end StopRecord\n");
}

bool VXMedia::IsRecording() const { return mRecordCount.load() != 0; }
