/*
 * Filters and translates the connection's raw values into ones the recorder accepts, replacing
 * unusable values with a default.
 */
#include "media/RecordInput.h"

#include "media/MediaRecorder.h"

#include <cstring>

bool IsAcceptableRecordFileName(const char* fileName)
{
    // The scan stops after 1024 bytes even without a terminator; 1023 characters is the longest
    // name accepted.
    return fileName && fileName[0] != '\0' && strnlen(fileName, 1024) < 1024;
}

int RecorderAudioType(int connectionAudioType)
{
    switch (connectionAudioType) {
    case 1:
        return MediaRecorder::kAudioAac;
    case 2:
        return MediaRecorder::kAudioAlaw;
    case 3:
        return MediaRecorder::kAudioUlaw;
    default:
        return MediaRecorder::kAudioNone;
    }
}

bool IsRecordedVideoKind(int kind) { return kind == 1 || kind == 2; }

int RecordIntervalMs(int interval) { return interval >= 1 && interval <= kLongestRecordIntervalMs ? interval : 66; }
