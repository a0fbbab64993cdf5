// One decode pass in live and playback mode: the next frame of the ring buffer through
// the decoder to the owner, with flow control, playback times, recording and pacing.
#include "Network/connection/VXConnect.h"

#include "Network/connection/ConnectionMedia.h"
#include "Network/connection/MediaBuffer.h"
#include "Network/wire/MediaFrameHeader.h"
#include "Utils/Clock.h"

#include <cstdio>
#include <strings.h>

namespace {
constexpr int kDefaultIntervalMs = 40;
constexpr int kDownloadMarker = 1;          // last playback timestamp of a download not yet decoded
constexpr int kDownloadResumeBelow = 60;
constexpr int kUrgentPauseGuardMs = 100;    // one queued urgent pause per this many ms
}  // namespace

int VXConnect::Backlog() { return MB_GetFrameCount(mBuffer) - MB_GetReaderPos(mBuffer, mReader); }

void VXConnect::BeginOpening()
{
    // The first key frame after a channel, playback or download opened.
    mDecodeState.pacer.Reset();
    mDecodeState.lastReportedTime = 0;
    mDecodeState.downloadFirstSeen = 0;
    mDecodeState.catchingUp = 0;
}

bool VXConnect::ReadGatedFrame(BufferFrame* f, uint64_t* lastFrameTimestamp, bool* noFrame)
{
    f->size = kConnectionReadSize;
    f->opening = mOpening.load();
    if (MB_ReadFrame(mBuffer, mReader, &f->data, &f->size, &f->type, &f->timestamp, &f->extra, f->codec) != MB_OK) {
        MB_ReleaseReader(mBuffer, mReader);
        *noFrame = true;
        return false;
    }
    if (f->type == MEDIA_FRAME_KEY && mRecvIFrame.exchange(1) == 0) {
        BeginOpening();
    }
    if (!mRecvIFrame.load()) {
        // Nothing before a channel's first key frame is decoded, recorded or reported.
        *lastFrameTimestamp = f->timestamp;
        MB_ReleaseReader(mBuffer, mReader);
        return false;
    }
    return true;
}

// A live view that lags (a slow decoder, a burst from the network) skips to the newest
// key frame, so its picture stays a few frames behind the camera, not seconds: left
// alone, the reader would fall back only when the writer laps it in the ring buffer,
// by then a whole buffer behind, and the page would show seconds-old video as live.
void VXConnect::KeepLiveViewLive()
{
    DecodeThreadState& st = mDecodeState;
    if (st.catchingUp || !mRecvIFrame.load() ||
        !LiveBacklogTooLong(MB_GetUnreadVideoFrames(mBuffer, mReader), MB_GetGopLength(mBuffer))) {
        return;
    }
    bool recording;
    {
        std::lock_guard<std::mutex> lock(st.recordMutex);
        recording = st.recordArmed || mRecording.load();
    }
    if (recording) {
        // The recording must keep every frame: read on, record, and decode again from
        // the newest key frame once it is reached.
        st.catchingUp = MB_NewestKeyFrameUnread(mBuffer, mReader) ? 1 : 0;
        return;
    }
    MB_SkipToNewestKeyFrame(mBuffer, mReader);
}

bool VXConnect::PassOverWhileCatchingUp(int type)
{
    DecodeThreadState& st = mDecodeState;
    if (!st.catchingUp) {
        return false;
    }
    if (type == MEDIA_FRAME_KEY && !MB_NewestKeyFrameUnread(mBuffer, mReader)) {
        st.catchingUp = 0;
        return false;
    }
    return true;
}

void VXConnect::QueueFlowCommand(int command, int channel)
{
    // Queued for the task thread: this thread never calls the connector, which the task
    // thread may be replacing or deleting.
    if (command == FLOW_PAUSE) {
        PostCommand(CMD_PAUSEPLAYBACK, nullptr, nullptr, 0, 0, channel);
    } else if (command == FLOW_CONTINUE) {
        PostCommand(CMD_CONTINUEPLAYBACK, nullptr, nullptr, 0, 0, channel);
    }
}

void VXConnect::RegulatePlayback(int channel, int32_t now)
{
    if (mPausedByUser.load()) {
        // The page's pause holds however far the buffer drains; flow control would
        // otherwise resume it on the next frame.
        return;
    }
    DecodeThreadState& st = mDecodeState;
    const int slot = FlowSlot(channel);
    FlowDecision d = PlaybackFlowStep(Backlog(), mPlayState.load(), &st.flow.pause[slot], &st.flow.resume[slot]);
    for (int i = 0; i < d.count; ++i) {
        QueueFlowCommand(d.commands[i], channel);
    }
    if (d.playState != mPlayState.load()) {
        mPlayState.exchange(d.playState);
    }
    // The urgent pause holds while the buffer stays full; queue it again only after the
    // guard time, so a slow task thread is not flooded with one command per pass.
    if (d.lowerReportedTime && (!st.urgentPauseQueued || now - st.lastUrgentPauseMs >= kUrgentPauseGuardMs)) {
        st.urgentPauseQueued = 1;
        st.lastUrgentPauseMs = now;
        QueueFlowCommand(FLOW_PAUSE, channel);
        st.lastReportedTime = LoweredReportedTime(st.lastReportedTime);
    }
}

bool VXConnect::WaitHandOff()
{
    if (!mDecodeClock) {
        return IsFrameRendered() != 0;
    }
    return WaitPictureHandOff([this] { return IsFrameRendered() != 0 || !mRunning.load(); }, *mDecodeClock);
}

void VXConnect::ReportPlaybackTime(int extra, uint64_t timestamp, int mode)
{
    PlaybackTimeReport r = DecidePlaybackTime(extra, timestamp, mDecodeState.lastReportedTime);
    mDecodeState.lastReportedTime = r.lastReported;
    if (!r.report || !mCallback) {
        return;
    }
    if (mode == NET_PLAY_LOADDOWN) {
        if (mCallback->OnEvent) {
            mCallback->OnEvent(this, r.value64, r.value, OwnerUser());
        }
    } else if (mCallback->OnPlaybackTime) {
        mCallback->OnPlaybackTime(this, r.value64, r.value, OwnerUser());
    }
}

void VXConnect::HandPictureOver(int type, uint32_t opening)
{
    ConnectCallbacks* cb = mCallback;
    if (!cb || !mDecoder) {
        return;
    }
    // A stream change while this picture was decoded: it is the old stream's, and as the
    // new one's first picture it would announce the old size and hide the new one's.
    if (opening != mOpening.load()) {
        return;
    }
    if (cb->OnVideoFrame && !mDecoder->GetSkipFrameCallback() && mVideoOpen.load()) {
        SetFrameRendered(0);
        mHandingOpening.store(opening);
        cb->OnVideoFrame(this, mDecoder->GetPictureBuffer(), mDecoder->GetPictureSize(), type, OwnerUser());
        mFirstFrameOpening.store(opening);
    }
    if (cb->OnYUVFrame) {
        SetFrameRendered(0);
        std::printf("mCallback->OnYUVFrame\n");
        cb->OnYUVFrame(this, mDecoder->GetPicturePlane(0), mDecoder->GetPicturePlane(1), mDecoder->GetPicturePlane(2),
                       mDecoder->GetPictureSize(), type, OwnerUser());
    }
}

void VXConnect::ReportPicture(int type, int extra, uint64_t timestamp, int mode, uint32_t opening)
{
    ConnectCallbacks* cb = mCallback;
    if (!cb || !mDecoder) {
        return;
    }
    HandPictureOver(type, opening);
    if (cb->OnFrameTime) {
        const bool recorded = mode == CONNECT_MODE_PLAYBACK || mode == NET_PLAY_LOADDOWN;
        const int64_t seconds = recorded ? int64_t(extra) : int64_t(timestamp / 1000);
        char text[40] = {};
        const bool dated = seconds > 946656000;  // after 1999-12-31 16:00 UTC
        if (dated) {
            FormatFrameTime(seconds, text, 20);
        }
        cb->OnFrameTime(this, dated ? text : nullptr, 20, OwnerUser(), timestamp);
    }
    if (cb->OnYUVInfo && mDecoder->GetWallMode() == 0) {
        cb->OnYUVInfo(this, mDecoder->GetYuvPlane(0), mDecoder->GetYuvPlane(1), mDecoder->GetYuvPlane(2),
                      mDecoder->GetYuvSize(), OwnerUser());
    }
}

bool VXConnect::DecodeFrame(int32_t now, uint64_t* lastFrameTimestamp)
{
    DecodeThreadState& st = mDecodeState;
    const int mode = mMode.load();
    const int channel = mChannelNo.load();
    int interval = kDefaultIntervalMs;
    if (mode == CONNECT_MODE_LIVE) {
        const int rate = MB_GetFrameRate(mBuffer);
        if (rate > 0) {
            interval = 1000 / rate;
        }
        KeepLiveViewLive();
    } else if (mode == CONNECT_MODE_PLAYBACK) {
        RegulatePlayback(channel, now);
    } else if (mode == NET_PLAY_LOADDOWN) {
        if (Backlog() < kDownloadResumeBelow && mPlayState.load() == PLAY_STATE_PAUSED) {
            QueueFlowCommand(FLOW_CONTINUE, channel);
            mPlayState.exchange(PLAY_STATE_PLAYING);
        }
    }

    BufferFrame frame;
    bool noFrame = false;
    if (!ReadGatedFrame(&frame, lastFrameTimestamp, &noFrame)) {
        return !noFrame;
    }
    const uint8_t* data = frame.data;
    const int size = frame.size;
    const int type = frame.type;
    const int extra = frame.extra;
    const uint64_t timestamp = frame.timestamp;
    const char* codec = frame.codec;

    const bool video = type != MEDIA_FRAME_AUDIO;
    if (mode == CONNECT_MODE_PLAYBACK && video && size == kPlaybackEndFrameSize) {
        st.playbackEndedGate = mDecodeGateChanges.load() + 1;
    }
    // A stale live frame (see KeepLiveViewLive) is recorded below but not shown or heard.
    const bool passOver = mode == CONNECT_MODE_LIVE && PassOverWhileCatchingUp(type);
    int delta = 0;
    if (video) {
        delta = RecordInterval(timestamp, st.lastVideoTimestamp, RecordStreamIntervalMs(false));
        st.lastVideoTimestamp = timestamp;
        if (mode == CONNECT_MODE_PLAYBACK || mode == NET_PLAY_LOADDOWN) {
            interval = PlaybackInterval(timestamp, mLastPlaybackTimestamp.load());
            mLastPlaybackTimestamp.store(timestamp);
            ReportPlaybackTime(extra, timestamp, mode);
        }
    }

    const bool kept = PreBufferFrame(data, size, type, codec, timestamp);

    bool aac = st.audioIsAac.load() != 0;
    if (!video) {
        st.audioSeen.store(1);
        aac = IsAacAudio(codec, data, size);
        st.audioType.store(RecorderAudioType(codec, aac, st.audioType.load()));
        st.audioIsAac.store(aac ? 1 : 0);
    }

    bool waited = false;
    if (type == MEDIA_FRAME_KEY && mode != NET_PLAY_LOADDOWN && mDecoder && !passOver) {
        WaitHandOff();
        waited = true;
        const AVCodecID id = strcasecmp(codec, "h265") == 0 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
        const AVPixelFormat format = mCallback && mCallback->OnVideoFrame ? AV_PIX_FMT_RGBA : AV_PIX_FMT_YUV420P;
        mDecoder->InitVideoDecoder(id, data, size, format);
    }

    RecordNotice notice;
    {
        std::lock_guard<std::mutex> lock(st.recordMutex);
        if (st.recordArmed || mRecording.load()) {
            notice = RecordFrameLocked(data, size, type, codec, RecordKind(type, aac), timestamp, delta, kept, false);
        }
    }
    ReportRecordEvent(notice);

    if (!video) {
        if (size > 0 && !passOver) {
            DecodeAudioFrame(data, size, codec, aac, mode);
        }
        *lastFrameTimestamp = timestamp;
        MB_ReleaseReader(mBuffer, mReader);
        return true;
    }

    if (size > 0 && !passOver) {
        if (!mVideoOpen.load()) {
            std::printf("......................................decodevideo\n");
        }
        // One hand-off wait per picture: a key frame already waited before its decoder
        // was (re)opened.
        if (mLastPlaybackTimestamp.load() != kDownloadMarker && !waited) {
            WaitHandOff();
        }
        if (mDecoder) mDecoder->SetFrameTimestamp(timestamp);
        const int result = mDecoder ? mDecoder->DecodeVideo(data, size, type) : -2;
        st.lastDecodedVideoTimestamp = timestamp;
        if (result == 0) {
            ReportPicture(type, extra, timestamp, mode, frame.opening);
        }
    }
    MB_ReleaseReader(mBuffer, mReader);

    const int elapsed = (mDecodeClock ? mDecodeClock->NowMs() : GetTickMs()) - now;
    const int sleep = PacingSleepMs(timestamp, *lastFrameTimestamp, interval, mode == CONNECT_MODE_PLAYBACK, elapsed);
    *lastFrameTimestamp = timestamp;
    if (mode == CONNECT_MODE_PLAYBACK && size > 0 && sleep > 0 && mDecodeClock) {
        st.pacer.Wait(timestamp, sleep, *mDecodeClock);
    }
    return true;
}
