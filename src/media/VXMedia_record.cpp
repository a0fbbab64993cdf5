// VXMedia: the recording entry points around the MediaRecorder.
#include "media/VXMedia.h"

#include "media/AacHelpers.h"
#include "media/AdtsHeader.h"
#include "media/MediaLimits.h"
#include "media/RecordInput.h"

#include <cstdio>
#include <cstring>
#include <string>

// Stored without taking mRecordMutex, so setting it does not wait for a write or a close in
// progress.
void VXMedia::SetRecordCallback(RecordEventCallback callback) { mRecordCallback.store(callback); }

// Returns 1 when the new file is open and -1 otherwise. A running recording is closed first, so it
// ends even if the new name is then refused.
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
    // Built in a local and moved to mRecorder only after Open succeeds; a failed start leaves no
    // recorder and a count of 0.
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

// Returns -1 only for the frame that ends the recording. Frames that are written, ignored or sent
// while nothing records return 0.
int VXMedia::WriteRecordFrame(const uint8_t* data, int length, int kind, int interval, uint64_t timestampMs)
{
    // Turns frames away without the lock while nothing records. The recorder is checked again
    // under the lock because StopRecord may have run in between.
    if (mRecordCount.load() == 0 || !IsAcceptableFrame(data, length))
        return 0;
    std::lock_guard<std::mutex> lock(mRecordMutex);
    if (!mRecorder)
        return 0;
    int result = 0;
    std::string reason;
    // Video kinds are tested first; of the rest, negative kinds are AAC and 0 is the other audio.
    // With an AAC track, kind 0 compares false with true and is refused. A positive kind that is
    // not video matches no branch and is ignored.
    if (IsRecordedVideoKind(kind)) {
        result = mRecorder->WriteVideo(data, length, kind == 1, RecordIntervalMs(interval));
    } else if (kind <= 0 && mRecorder->HasAudio() && (kind < 0) != (mRecorder->AudioType() == MediaRecorder::kAudioAac)) {
        // Written into the track of the other codec, the sound would not decode.
        reason = "the audio codec changed";
        result = -1;
    } else if (kind == 0) {
        result = mRecorder->WriteAudio(data, length, timestampMs);
    } else if (kind < 0) {
        // Copied AAC goes out raw; its ADTS header describes the stream.
        int skip = AAC_GetHeaderSkip(data, length);
        AdtsHeader header;
        // Parsing starts 7 bytes before the assumed payload, where the ADTS header begins. For a
        // skip of 7 and a header of 9 bytes (with CRC), the skip grows by 2 to 9.
        if (skip <= length && ParseAdtsHeader(data + skip - 7, length - (skip - 7), &header)) {
            mRecorder->SetCopiedAacConfig(header);
            skip += header.headerBytes - 7;
        }
        // A frame that is nothing but header writes nothing and is no failure.
        if (skip < length)
            result = mRecorder->WriteAudio(data + skip, length - skip, timestampMs);
    }
    if (result < 0) {
        // The reason is read here because the recorder is destroyed below.
        printf("VXMedia WriteRecordFrame: recording stopped: %s\n",
               reason.empty() ? mRecorder->FailureReason().c_str() : reason.c_str());
        mRecordCount.store(0);
        mRecorder->Close();
        mRecorder.reset();
        return -1;
    }
    return 0;
}

// Without a recorder, fileBytes stays -1. Clearing the count before Close turns new frames away at
// their first check instead of letting them wait for the lock.
int VXMedia::StopRecord(int64_t discardBelowBytes, int64_t* fileBytes)
{
    printf("VXMedia begin StopRecord\n");
    if (fileBytes)
        *fileBytes = -1;
    std::lock_guard<std::mutex> lock(mRecordMutex);
    if (!mRecorder)
        return RECORD_STOP_NO_FILE;
    mRecordCount.store(0);
    printf("frameList_user\n");
    const MediaRecorder::CloseResult closed = mRecorder->Close(discardBelowBytes);
    // The size has to be read after Close and before the reset that destroys the recorder.
    if (fileBytes)
        *fileBytes = mRecorder->FileBytes();
    mRecorder.reset();
    printf("VXMedia end StopRecord\n");
    switch (closed) {
    case MediaRecorder::CloseResult::kKept:
        return RECORD_STOP_KEPT;
    case MediaRecorder::CloseResult::kDiscarded:
        return RECORD_STOP_DISCARDED;
    default:
        return RECORD_STOP_NO_FILE;
    }
}

// Turns false as soon as a stop begins, which can be before the file is closed.
bool VXMedia::IsRecording() const { return mRecordCount.load() != 0; }
