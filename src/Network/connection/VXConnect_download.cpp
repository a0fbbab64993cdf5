// One pass in download mode: recorded frames go into the record file, with progress and
// the end of the download reported to the owner. Nothing is decoded or played.
#include "Network/connection/VXConnect.h"

#include "Network/connection/ConnectionMedia.h"
#include "Network/connection/MediaBuffer.h"
#include "Network/wire/MediaFrameHeader.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
constexpr int kFlowGuardMs = 100;  // the same flow command is queued again only after this
}  // namespace

void VXConnect::ExecuteDownLoadThread(int32_t now, uint64_t* lastFrameTimestamp)
{
    DecodeThreadState& st = mDecodeState;
    const int channel = mChannelNo.load();
    // The play state changes only when the queued command has run; until then the same
    // command is not queued again on every pass.
    const int flow = DownloadFlowCommand(Backlog(), mPlayState.load());
    if (flow != 0 && (flow != st.lastDownloadFlow || now - st.lastDownloadFlowMs >= kFlowGuardMs)) {
        st.lastDownloadFlow = flow;
        st.lastDownloadFlowMs = now;
        QueueFlowCommand(flow, channel);
    }

    BufferFrame frame;
    bool noFrame = false;
    if (!ReadGatedFrame(&frame, lastFrameTimestamp, &noFrame)) {
        if (noFrame) {
            if (mDecodeClock) {
                mDecodeClock->SleepMs(2);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        return;
    }
    if (DownloadFileRefused()) {
        // What comes until the stop has run is neither reported nor kept: without this
        // the download's end (29401) could still be posted after its file was refused.
        MB_ReleaseReader(mBuffer, mReader);
        return;
    }
    const uint8_t* data = frame.data;
    const int size = frame.size, type = frame.type;
    const uint64_t timestamp = frame.timestamp;
    const char* codec = frame.codec;

    const bool video = type != MEDIA_FRAME_AUDIO;
    int delta = 0;
    int kind = type;
    if (video) {
        delta = RecordInterval(timestamp, st.lastVideoTimestamp, RecordStreamIntervalMs(true));
        st.lastVideoTimestamp = timestamp;
    } else {
        st.audioSeen.store(1);
        const bool aac = IsAacAudio(codec, data, size);
        st.audioIsAac.store(aac ? 1 : 0);
        st.downloadAudioType = RecorderAudioType(codec, aac, st.downloadAudioType);
        kind = RecordKind(type, aac);
    }
    if (size == kPlaybackEndFrameSize) {
        std::printf("VXConnect::ExecuteDownLoadThread \n");
        if (video) {
            // Before the end is posted: a name refused after it is for the next download.
            std::lock_guard<std::mutex> lock(st.recordMutex);
            st.downloadEnded = 1;
        }
    }
    if (video && mMode.load() == NET_PLAY_LOADDOWN && mCallback && mCallback->OnEvent) {
        if (size == kPlaybackEndFrameSize) {
            mCallback->OnEvent(this, CONNECT_EVENT_DOWNLOAD_FINISHED, 29401, OwnerUser());
        } else {
            mCallback->OnEvent(this, timestamp, 0, OwnerUser());
        }
    }
    if (!st.downloadFirstSeen) {
        st.downloadFirstSeen = 1;
        st.downloadFirstTimestamp = timestamp;
    }

    const bool kept = PreBufferFrame(data, size, type, codec, timestamp);
    RecordNotice notice;
    {
        std::lock_guard<std::mutex> lock(st.recordMutex);
        notice = RecordFrameLocked(data, size, type, codec, kind, timestamp, delta, kept, true);
        if (notice.due) {
            st.downloadRefusal = DOWNLOAD_THIS_REFUSED;
        }
    }
    ReportRecordEvent(notice);
    if (notice.due) {
        // A download goes into its file and nowhere else: once the file is refused or
        // fails, the device need not send the rest.
        std::printf("VXConnect: download stopped, its file is not written\n");
        StopDownloadPlayback(channel);
    }
    *lastFrameTimestamp = timestamp;
    MB_ReleaseReader(mBuffer, mReader);
}
