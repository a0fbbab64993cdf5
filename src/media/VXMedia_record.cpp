// VXMedia: the recording entry points around the MediaRecorder.
#include "media/VXMedia.h"

#include "media/AacHelpers.h"
#include "media/AdtsHeader.h"
#include "media/MediaLimits.h"
#include "media/RecordInput.h"

#include <cstdio>
#include <cstring>

void VXMedia::SetRecordCallback(RecordEventCallback callback) { mRecordCallback.store(callback); }

int VXMedia::StartRecord(const char* fileName, uint8_t isHevc, int fps, int audioType, int bitRate, void* owner)
{
    std::lock_guard<std::mutex> lock(mRecordMutex);
    if (mRecorder) {
        mRecordCount.store(0);
        mRecorder->Close();
        mRecorder.reset();
    }
    if (!IsAcceptableRecordFileName(fileName)) {
        printf("VXMedia StartRecord: unusable file name\n");
        return -1;
    }
    auto recorder = std::make_unique<MediaRecorder>();
    recorder->SetFileName(fileName);
    recorder->SetFrameRate(fps);
    recorder->SetAudioParams(8000, 1, 16);
    const int videoType = isHevc ? MediaRecorder::kVideoH265 : MediaRecorder::kVideoH264;
    if (!recorder->Open(videoType, RecorderAudioType(audioType))) {
        printf("VXMedia StartRecord: %s not opened\n", fileName);
        return -1;
    }
    mRecorder = std::move(recorder);
    mRecordCount.store(1);
    return 1;
}

int VXMedia::WriteRecordFrame(const uint8_t* data, int length, int kind, int interval, uint64_t timestampMs)
{
    if (mRecordCount.load() == 0 || !IsAcceptableFrame(data, length))
        return 0;
    std::lock_guard<std::mutex> lock(mRecordMutex);
    if (!mRecorder)
        return 0;
    int result = 0;
    if (IsRecordedVideoKind(kind)) {
        result = mRecorder->WriteVideo(data, length, kind == 1, RecordIntervalMs(interval));
    } else if (kind == 0) {
        result = mRecorder->WriteAudio(data, length);
    } else if (kind < 0) {
        // Copied AAC goes out raw; its ADTS header describes the stream.
        int skip = AAC_GetHeaderSkip(data, length);
        AdtsHeader header;
        if (skip <= length && ParseAdtsHeader(data + skip - 7, length - (skip - 7), &header)) {
            mRecorder->SetCopiedAacConfig(header);
            skip += header.headerBytes - 7;
        }
        if (skip < length)
            result = mRecorder->WriteAudio(data + skip, length - skip);
    }
    if (result < 0) {
        printf("VXMedia WriteRecordFrame: recording stopped: %s\n", mRecorder->FailureReason().c_str());
        mRecordCount.store(0);
        mRecorder->Close();
        mRecorder.reset();
        return -1;
    }
    return 0;
}

int VXMedia::StopRecord()
{
    printf("VXMedia begin StopRecord\n");
    std::lock_guard<std::mutex> lock(mRecordMutex);
    if (!mRecorder)
        return 0;
    mRecordCount.store(0);
    printf("frameList_user\n");
    mRecorder->Close();
    const int created = mRecorder->CreatedFile() ? 1 : 0;
    mRecorder.reset();
    printf("VXMedia end StopRecord\n");
    return created;
}

bool VXMedia::IsRecording() const { return mRecordCount.load() != 0; }
