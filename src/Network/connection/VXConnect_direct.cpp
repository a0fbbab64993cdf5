// Decoding without the ring buffer: a frame decoded the moment it arrives, and an AAC
// step that opens its decoder once per connect. Nothing installs or calls either; see
// VXConnect.h for the thread they must run on.
#include "Network/connection/VXConnect.h"

#include "Network/connection/ConnectionMedia.h"
#include "Network/connection/MediaBuffer.h"
#include "Network/wire/MediaFrameHeader.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {
constexpr int kAacSampleRate = 8000;
}  // namespace

// Returns -1 for input it cannot use, 0 once a video frame has decoded and gone to
// HandPictureOver, and 1 otherwise. Audio gives 1 because it is only classified and recorded here,
// not decoded.
int VXConnect::DecodeFrameOnArrival(const uint8_t* payload, int length, int type, uint64_t timestamp,
                                    const char* codec)
{
    if (!payload || length <= 0 || !mDecoder) {
        return -1;
    }
    DecodeThreadState& st = mDecodeState;
    const bool video = type != MEDIA_FRAME_AUDIO;
    bool aac = false;
    if (video) {
        mHevcStream.store(codec && std::strncmp(codec, "H264", 4) == 0 ? 0 : 1);
    } else {
        aac = IsAacAudio(codec, payload, length);
        st.audioSeen.store(1);
        st.audioType.store(RecorderAudioType(codec, aac, st.audioType.load()));
        st.audioIsAac.store(aac ? 1 : 0);
    }
    // Each key frame sets up the decoder again before DecodeVideo sees it. The picture format
    // follows the owner: RGBA when OnVideoFrame is set, YUV420P otherwise.
    if (type == MEDIA_FRAME_KEY) {
        const AVCodecID id = codec && strcasecmp(codec, "h265") == 0 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
        const AVPixelFormat format = mCallback && mCallback->OnVideoFrame ? AV_PIX_FMT_RGBA : AV_PIX_FMT_YUV420P;
        mDecoder->InitVideoDecoder(id, payload, length, format);
    }

    RecordNotice notice;
    int delta = 0;
    if (video) {
        // The interval is taken before the stored timestamp moves on; the other way round the
        // distance would be 0. Frames at 1000 and 1040 give 40. Audio keeps a delta of 0 and
        // leaves the stored time alone.
        delta = RecordInterval(timestamp, st.lastVideoTimestamp, RecordStreamIntervalMs(false));
        st.lastVideoTimestamp = timestamp;
    }
    {
        std::lock_guard<std::mutex> lock(st.recordMutex);
        // A recorder's file has to begin with a key frame: an armed recording waits for one.
        if (st.recordArmed && type == MEDIA_FRAME_KEY) {
            // Disarmed before the result is known, so a failed start is reported once and not
            // tried again at the next key frame.
            st.recordArmed = 0;
            const int measured = MB_GetByteRate(mBuffer);
            const int bitRate = measured > 0 ? measured : kDefaultRecordBitRate;
            NoteRecordCodecsLocked(type, codec, st.audioType.load());
            const int result = mDecoder->StartRecord(st.recordFile, st.recordHevc, kStreamsOwnFrameRate,
                                                     st.recordAudioType, bitRate, this);
            if (result == 1) {
                mRecording.store(1);
                st.preBufferFlushed = 1;  // nothing is pre-buffered on this road
            } else {
                mRecording.store(0);
                st.liveRecord = 0;
                notice = RecordNotice{true, RECORD_EVENT_NOT_STARTED, result};
            }
        }
        // The key frame that opened the recording falls through to here and becomes its first
        // written frame. A failed start has already set the notice, so nothing is written after
        // it.
        if (!notice.due && !st.recordArmed && mRecording.load() &&
            !WriteRecordLocked(payload, length, type, codec, RecordKind(type, aac), delta, timestamp)) {
            mRecording.store(0);
            st.liveRecord = 0;
            notice = RecordNotice{true, RECORD_EVENT_FAILED, -1};
        }
    }
    // Called after the lock's scope has closed: recordMutex is not recursive, so an owner that
    // stops or starts a recording from the event would otherwise block on it.
    ReportRecordEvent(notice);
    if (!video) {
        return 1;
    }
    mDecoder->SetFrameTimestamp(timestamp);
    if (mDecoder->DecodeVideo(payload, length, type) != 0) {
        return 1;
    }
    HandPictureOver(type, mOpening.load());
    return 0;
}

int VXConnect::DecodeAacAudioOnce(const uint8_t* payload, int length)
{
    if (!payload || length <= 0 || !mDecoder) {
        return -1;
    }
    // The flag is set only after a successful open, so a failed one is tried again on the next
    // call.
    if (!mAacOnceOpened.load()) {
        if (mDecoder->InitAudioDecoder(AV_CODEC_ID_AAC, kAacSampleRate, 1, 16, kAacPcmBufferSize) < 0) {
            return -1;
        }
        mAacOnceOpened.store(1);
    }
    // The buffer lives only for this call, so the owner must copy the samples before OnAudioFrame
    // returns.
    std::vector<uint8_t> pcm(kAacPcmBufferSize);
    int decoded = 0;
    const int result = mDecoder->DecodeAudio(payload, length, pcm.data(), int(pcm.size()), &decoded);
    std::printf("1mDecoder->DecodeAudio====outsize=%d\n", decoded);
    if (result != 0) {
        return -1;
    }
    // With no output there is no callback, and the call returns 0 rather than an error.
    if (decoded > 0 && mCallback && mCallback->OnAudioFrame) {
        mCallback->OnAudioFrame(this, pcm.data(), decoded, OwnerUser());
    }
    return decoded;
}
