// Snapshots and local recording: the caller's entry points arm the decoder, and the
// decode thread starts, feeds and pre-buffers the recording.
#include "Network/connection/VXConnect.h"

#include "Network/connection/ConnectionMedia.h"
#include "Network/connection/MediaBuffer.h"

#include <cstdio>
#include <cstring>

namespace {

int RecordBitRate(int measured) { return measured > 0 ? measured : kDefaultRecordBitRate; }

}  // namespace

bool VXConnect::CaptureImage(const char* fileName, int fullSize)
{
    // A snapshot that cannot be armed is reported at once, as one that is written or
    // fails is reported with its picture: the page asked and waits for the file.
    const auto refuse = [&] {
        OnCaptureResult(0, fileName ? fileName : "", this);
        return false;
    };
    if (!mVideoOpen.load() || !mDecoder) {
        return refuse();
    }
    mDecoder->SetCaptureCallback(&VXConnect::OnCaptureResult);
    if (!mDecoder->CaptureImage(fileName, fullSize, this)) {
        return refuse();  // a name the decoder cannot take: nothing armed
    }
    if (mCallback && mCallback->OnEvent) {
        mCallback->OnEvent(this, CONNECT_EVENT_SNAPSHOT_ARMED, 0, OwnerUser());
    }
    return true;
}

bool VXConnect::CaptureImageSilent(const char* fileName)
{
    if (!mVideoOpen.load() || !mDecoder) {
        return false;
    }
    return mDecoder->CaptureImage(fileName, 1, this);
}

bool VXConnect::StartRecord(const char* fileName)
{
    const RecordNotice refused{true, RECORD_EVENT_NOT_STARTED, -1};
    if (!mDecoder) {
        ReportRecordEvent(refused);
        return false;
    }
    // A name that does not fit would record into a different (cut) file name.
    if (!fileName || !fileName[0] || std::strlen(fileName) >= size_t(kRecordFileNameSize)) {
        std::printf("VXConnect StartRecord: file name refused\n");
        ReportRecordEvent(refused);
        RefuseDownloadFile();
        return false;
    }
    DecodeThreadState& st = mDecodeState;
    std::unique_lock<std::mutex> lock(st.recordMutex);
    if (st.recordArmed || mDecoder->IsRecording()) {
        lock.unlock();
        std::printf("VXConnect StartRecord: a recording is already running\n");
        ReportRecordEvent(refused);
        return false;
    }
    std::printf(" VXConnect begin RecordFile   \n");
    if (st.downloadRefusal == DOWNLOAD_NEXT_REFUSED) {
        st.downloadRefusal = DOWNLOAD_NOT_REFUSED;  // the next download has a file again
    }
    mRecording.store(0);
    std::strncpy(st.recordFile, fileName, sizeof(st.recordFile) - 1);
    st.recordFile[sizeof(st.recordFile) - 1] = '\0';
    mDecoder->SetRecordCallback(&VXConnect::OnRecordEventResult);
    st.recordArmed = 1;
    std::printf("VXConnect begining RecordFile  \n");
    mRecording.store(1);
    std::printf("startRecord 111111 mBitrate=%d", MB_GetByteRate(mBuffer));
    std::printf("filename = %s\n", st.recordFile);
    if (mMode.load() == NET_PLAY_LOADDOWN) {
        std::printf("NET_PLAY_LOADDOWN RecordFile\n");
        mDecoder->SetReopenDecoder(0);
        return true;  // armed: the download pass starts it
    }
    st.preBufferFlushed = 0;
    st.liveRecord = 1;
    return true;
}

void VXConnect::RefuseDownloadFile()
{
    DecodeThreadState& st = mDecodeState;
    bool stop = false;
    {
        std::lock_guard<std::mutex> lock(st.recordMutex);
        if (st.recordArmed || mDecoder->IsRecording()) {
            return;  // a second recording's name: the first goes on, with its download
        }
        const int mode = mMode.load();
        if (mode == NET_PLAY_LOADDOWN && !st.downloadEnded) {
            st.downloadRefusal = DOWNLOAD_THIS_REFUSED;
            stop = true;
        } else if (mode == CONNECT_MODE_IDLE || mode == NET_PLAY_LOADDOWN) {
            st.downloadRefusal = DOWNLOAD_NEXT_REFUSED;  // no live stream nor playback it was for
        }
    }
    if (stop) {
        StopDownloadPlayback(mChannelNo.load());
    }
}

bool VXConnect::DownloadFileRefused()
{
    std::lock_guard<std::mutex> lock(mDecodeState.recordMutex);
    return mDecodeState.downloadRefusal == DOWNLOAD_THIS_REFUSED;
}

void VXConnect::StopRecord()
{
    if (!mDecoder) {
        return;
    }
    DecodeThreadState& st = mDecodeState;
    char name[kRecordFileNameSize] = {};
    bool armedOnly = false;
    int64_t size = -1;
    int stopped = RECORD_STOP_NO_FILE;
    {
        std::lock_guard<std::mutex> lock(st.recordMutex);
        // Also cancels a recording that is armed but not started yet.
        armedOnly = st.recordArmed && !mDecoder->IsRecording();
        mRecording.store(0);
        st.recordArmed = 0;
        st.preBufferFlushed = 0;
        st.liveRecord = 0;
        if (st.downloadRefusal == DOWNLOAD_NEXT_REFUSED) {
            st.downloadRefusal = DOWNLOAD_NOT_REFUSED;
        }
        mDecoder->SetReopenDecoder(1);
        if (mDecoder->IsRecording()) {
            // The recorder drops a short file before it takes the name: deleted afterwards,
            // a short recording into an existing name would have cost the user that file.
            stopped = mDecoder->StopRecord(kShortRecordBytes, &size);
            std::memcpy(name, st.recordFile, sizeof(name));
        }
    }
    if (armedOnly) {
        // A recording stopped before it began (on a connection that shows no video it
        // never begins) is reported: without a word the page would wait for a file never made.
        std::printf("VXConnect StopRecord: stopped before it began, nothing recorded\n");
        ReportRecordEvent(RecordNotice{true, RECORD_EVENT_NOT_STARTED, -1});
    }
    if (stopped == RECORD_STOP_NO_FILE) {
        return;  // nothing was written: whatever is at the name is as it was
    }
    if (stopped == RECORD_STOP_DISCARDED) {
        std::printf("file_size  remove remove size=%d filename=%s xxx \n", int(size), name);
        if (mCallback && mCallback->OnEvent) {
            mCallback->OnEvent(this, CONNECT_EVENT_SHORT_RECORD_DELETED, 29402, OwnerUser());
        }
    }
    std::printf(" file_size  size=%d  xxx \n", int(size));
    std::printf("end StopRecord  xxx  nfileSize=%d\n", int(size));
}

bool VXConnect::PreBufferFrame(const uint8_t* payload, int length, int type, const char* codec, uint64_t timestamp)
{
    std::lock_guard<std::mutex> lock(mDecodeState.recordMutex);
    if (mDecodeState.preBufferFlushed) {
        return false;
    }
    return mDecodeState.preBuffer.Offer(payload, length, type, codec, timestamp);
}

int VXConnect::RecordStreamIntervalMs(bool download)
{
    return StreamFrameIntervalMs(MB_GetState(mBuffer), download ? 0 : MB_GetFrameRate(mBuffer));
}

bool VXConnect::WritePreBufferLocked()
{
    DecodeThreadState& st = mDecodeState;
    const std::deque<RecordFrame>& frames = st.preBuffer.Frames();
    const int streamInterval = RecordStreamIntervalMs(mMode.load() == NET_PLAY_LOADDOWN);
    bool written = true;
    for (size_t i = 0; i < frames.size() && written; ++i) {
        const RecordFrame& f = frames[i];
        const bool aac = IsAacAudio(f.codec, f.payload.data(), f.length);
        written = WriteRecordLocked(f.payload.data(), f.length, f.type, f.codec, RecordKind(f.type, aac),
                                    PreBufferInterval(frames, i, streamInterval), f.timestamp);
    }
    st.preBuffer.Clear();
    st.preBufferFlushed = 1;
    return written;
}

bool VXConnect::WriteRecordLocked(const uint8_t* payload, int length, int type, const char* codec, int kind,
                                  int interval, uint64_t timestamp)
{
    DecodeThreadState& st = mDecodeState;
    // Written into the tracks of the codecs it began with, the frames of another codec
    // would corrupt the file: the recording ends before them, complete. (A playback's
    // end marker is no picture, whatever codec it names.)
    const bool endMarker = type != MEDIA_FRAME_AUDIO && length == kPlaybackEndFrameSize;
    if (!endMarker && mDecoder->IsRecording() &&
        RecordCodecChanged(type, codec, kind < 0, st.recordHevc, st.recordAudioType)) {
        std::printf("VXConnect: the stream's %s codec changed (%s), the recording ends\n",
                    type == MEDIA_FRAME_AUDIO ? "audio" : "video", codec ? codec : "");
        mDecoder->StopRecord(0, nullptr);
        return false;
    }
    return mDecoder->WriteRecordFrame(payload, length, kind, interval, timestamp) >= 0;
}

void VXConnect::NoteRecordCodecsLocked(int type, const char* codec, int audioType)
{
    DecodeThreadState& st = mDecodeState;
    // The pre-buffer's key frame is what the file begins with (the connection's HEVC
    // flag follows the newest frame to arrive, which may be of a codec not yet read).
    const RecordFrame* first = st.preBuffer.Count() > 0 ? &st.preBuffer.Frames().front() : nullptr;
    st.recordHevc = first                       ? RecordHevc(first->codec)
                    : type != MEDIA_FRAME_AUDIO ? RecordHevc(codec)
                                                : mHevcStream.load();
    st.recordAudioType = audioType;
}

RecordNotice VXConnect::RecordFrameLocked(const uint8_t* payload, int length, int type, const char* codec, int kind,
                                          uint64_t timestamp, int delta, bool keptThisPass, bool download)
{
    DecodeThreadState& st = mDecodeState;
    if (!mDecoder) {
        return {};
    }
    // The recorder closed the recording on an error: it has ended.
    const auto failed = [&] {
        mRecording.store(0);
        st.liveRecord = 0;
        return RecordNotice{true, RECORD_EVENT_FAILED, -1};
    };
    bool flushedNow = false;
    if (!download) {
        if (st.recordArmed && (st.audioSeen.load() || st.preBuffer.Count() >= kPreBufferStartFrames)) {
            st.recordArmed = 0;
            const int bitRate = RecordBitRate(MB_GetByteRate(mBuffer));
            NoteRecordCodecsLocked(type, codec, st.audioType.load());
            const int result = mDecoder->StartRecord(st.recordFile, st.recordHevc, kStreamsOwnFrameRate,
                                                     st.recordAudioType, bitRate, this);
            if (result != 1) {
                mRecording.store(0);
                st.liveRecord = 0;
                return {true, RECORD_EVENT_NOT_STARTED, result};
            }
            mRecording.store(1);
            if (!st.preBufferFlushed) {
                if (!WritePreBufferLocked()) {
                    return failed();
                }
                flushedNow = true;
            }
        }
    } else {
        if (!(st.audioSeen.load() || st.preBuffer.Count() >= kPreBufferStartFrames || st.preBufferFlushed) ||
            length <= 0) {
            return {};
        }
        if (st.recordArmed) {
            if (type != MEDIA_FRAME_AUDIO) {
                st.downloadBitRate = RecordBitRate(MB_GetByteRate(mBuffer));
            }
            st.recordArmed = 0;
            NoteRecordCodecsLocked(type, codec, st.downloadAudioType);
            const int result = mDecoder->StartRecord(st.recordFile, st.recordHevc, kStreamsOwnFrameRate,
                                                     st.recordAudioType, st.downloadBitRate, this);
            st.downloadBitRate = -1;
            st.downloadAudioType = 0;
            if (result != 1) {
                mRecording.store(0);
                return {true, RECORD_EVENT_NOT_STARTED, result};
            }
            mRecording.store(1);
            std::printf("buf typed = %d\n", type);
            if (!WritePreBufferLocked()) {
                return failed();
            }
            flushedNow = true;
        }
        if (type != MEDIA_FRAME_AUDIO && length == kPlaybackEndFrameSize) {
            return {};  // the end-of-download marker carries no picture
        }
    }
    // A frame that was just written out with the pre-buffer is not written twice.
    if (mRecording.load() && length > 0 && !(flushedNow && keptThisPass) &&
        !WriteRecordLocked(payload, length, type, codec, kind, delta, timestamp)) {
        return failed();
    }
    return {};
}

void VXConnect::ReportRecordEvent(const RecordNotice& notice)
{
    if (!notice.due) {
        return;
    }
    if (notice.flag == RECORD_EVENT_NOT_STARTED) {
        std::printf("VXConnect record start refused result=%d\n", notice.value);
    } else {
        std::printf("VXConnect recording failed result=%d\n", notice.value);
    }
    if (mCallback && mCallback->OnRecordEvent) {
        mCallback->OnRecordEvent(this, notice.flag, notice.value, OwnerUser());
    }
}
