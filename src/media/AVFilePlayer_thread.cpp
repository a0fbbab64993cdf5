/*
 * Runs the player thread: each turn of the loop carries out a pending seek, then reads one packet
 * and decodes it. Every decoded video picture goes through OnPicture, which converts it, updates
 * the on-screen text, reports progress and then waits until the next one is due. Waits end early
 * on a stop or a seek, since they share mSeekMutex and mWake with Stop and Seek. A false result
 * from a decoding step travels back to ThreadMain and ends the thread.
 */
#include "media/AVFilePlayer.h"

#include "media/OsdFont.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace {

constexpr int64_t kEndOfInputPollMs = 10;
constexpr int64_t kFirstPictureWaitMs = 40;
// A timestamp jump in the file must not stall the thread for longer than this.
constexpr int64_t kMaxPictureWaitMs = 1000;
constexpr int kOsdWidth = 480;
constexpr int kOsdHeight = 24;
constexpr uint32_t kOsdColour = 0xff000000u;

}  // namespace

void AVFilePlayer::ThreadMain()
{
    while (mRunning.load()) {
        // Seeking between packets keeps the flush of the decoders out of a running decode.
        DoSeek();
        if (!ReadAndDecode())
            break;
    }
    std::printf("......................................Exit Player Thread\n");
    // When the thread ends by itself, IsRunning stays true until everything has been freed.
    CloseMedia();
    mRunning.store(false);
}

void AVFilePlayer::DoSeek()
{
    std::lock_guard<std::mutex> lock(mSeekMutex);
    if (!mSeekPending)
        return;
    std::printf("seek file position:%d ..................\n", mSeekSeconds);
    // With stream -1 the target is in microseconds: 90 seconds becomes 90000000. Widening to 64
    // bits first keeps the product from overflowing an int.
    av_seek_frame(mFormat.get(), -1, int64_t{mSeekSeconds} * 1000000, AVSEEK_FLAG_BACKWARD);
    // Drops pictures and reference data of the old position, which do not fit the packets that
    // follow.
    avcodec_flush_buffers(mVideoDecoder.get());
    if (mAudioDecoder)
        avcodec_flush_buffers(mAudioDecoder.get());
    mSeekPending = false;
    std::printf("Seek Unlock.....\n");
    // The gap between the old and new positions must not be paced, so the next picture counts as a
    // first one. The input can also reach its end again, so draining is allowed once more.
    mHavePrevPts = false;
    mDrained = false;
}

// The condition is checked before sleeping, so a Seek or Stop made earlier, such as from the
// progress callback, makes this return at once.
void AVFilePlayer::WaitMs(int64_t ms)
{
    std::unique_lock<std::mutex> lock(mSeekMutex);
    mWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !mRunning.load() || mSeekPending; });
}

bool AVFilePlayer::ReadAndDecode()
{
    AVPacket* packet = mPacket.get();
    const int read = av_read_frame(mFormat.get(), packet);
    if (read == AVERROR(EAGAIN)) {  // a live source with nothing yet: not the end
        WaitMs(kEndOfInputPollMs);
        return true;
    }
    if (read < 0) {
        // The decoders still hold the last pictures of the input: let them out once.
        if (!mDrained) {
            // Set before draining so that the polling at the end of the input does not drain
            // again; DoSeek clears it.
            mDrained = true;
            if (!DrainDecoders())
                return false;
        }
        WaitMs(kEndOfInputPollMs);
        return true;
    }
    bool ok = true;
    if (packet->stream_index == mVideoStream)
        ok = DecodeVideoPacket(packet);
    else if (packet->stream_index == mAudioStream)
        ok = DecodeAudioPacket(packet);
    // Reached after failed decodes too, so the packet's data is released before the next read
    // reuses mPacket.
    av_packet_unref(packet);
    return ok;
}

// A null packet starts draining: the decoder then gives out its held pictures until it reports the
// end. One packet may yield no picture or several, hence the loop.
bool AVFilePlayer::DecodeVideoPacket(const AVPacket* packet)
{
    const int sent = avcodec_send_packet(mVideoDecoder.get(), packet);
    // A damaged packet (a truncated file's last one, say) is skipped; anything else
    // means the decoder is unusable.
    if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
        std::printf("Decode Error.\n");
        return false;
    }
    for (;;) {
        const int got = avcodec_receive_frame(mVideoDecoder.get(), mFrame.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return true;
        if (got == AVERROR_INVALIDDATA)
            continue;
        if (got < 0) {
            std::printf("Decode Error.\n");
            return false;
        }
        OnPicture(mFrame.get());
        av_frame_unref(mFrame.get());
        // The callback may have called Stop; the remaining pictures are then not shown.
        if (!mRunning.load())
            return true;
    }
}

// Returns true even when decoding fails, so damaged audio does not end playback. It borrows
// mFrame, which the video path has emptied by then.
bool AVFilePlayer::DecodeAudioPacket(const AVPacket* packet)
{
    // Decoded to keep the audio decoder in step with the file; the samples are not played.
    if (avcodec_send_packet(mAudioDecoder.get(), packet) < 0)
        return true;
    while (avcodec_receive_frame(mAudioDecoder.get(), mFrame.get()) >= 0)
        av_frame_unref(mFrame.get());
    return true;
}

bool AVFilePlayer::DrainDecoders()
{
    const bool ok = DecodeVideoPacket(nullptr);
    if (mAudioDecoder)
        DecodeAudioPacket(nullptr);
    // Back to accepting packets for a later seek.
    avcodec_flush_buffers(mVideoDecoder.get());
    if (mAudioDecoder)
        avcodec_flush_buffers(mAudioDecoder.get());
    return ok;
}

// A picture that cannot be converted is dropped without text, callback or wait.
void AVFilePlayer::OnPicture(const AVFrame* frame)
{
    if (!ConvertPicture(frame))
        return;
    const AVStream* stream = mFormat->streams[mVideoStream];
    // Microseconds from the stream's own unit: 450000 at 1/90000 s gives 5000000. A picture
    // without a timestamp takes the previous position.
    int64_t ptsUs = 0;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        ptsUs = av_rescale_q(frame->best_effort_timestamp, stream->time_base, AVRational{1, 1000000});
    else
        ptsUs = static_cast<int64_t>(mLastPositionSec * 1e6);
    const double positionSec = static_cast<double>(ptsUs) / 1e6;
    mLastPositionSec = positionSec;

    if (!mNoDisplay) {
        const time_t wall = static_cast<time_t>(mStartTime + ptsUs / 1000000);
        struct tm local {};
        char text[64] = "";
        if (localtime_r(&wall, &local)) {
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                          local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        }
        if (mOwner)
            mOwner->RenderText(text, kOsdColour, kOsdWidth, kOsdHeight);  // nothing shows it yet
        {
            std::lock_guard<std::mutex> lock(mPictureMutex);
            mOsdText = text;
        }
        const double duration =
            mFormat->duration == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(mFormat->duration) / AV_TIME_BASE;
        // Neither mutex is held here, so the callback can call Seek, Stop or the getters without
        // deadlock.
        if (mProgress)
            mProgress(positionSec, duration, mWide.load());
    }
    Pace(ptsUs / 1000);
}

// Waits for the timestamp gap less the time already spent since the previous picture was done.
// Pictures at 1000 and 1040 ms with 15 ms of work between them give a wait of 25 ms. A timestamp
// that steps backwards gives a negative wait, and so none.
void AVFilePlayer::Pace(int64_t ptsMs)
{
    int64_t wait = mHavePrevPts ? ptsMs - mPrevPtsMs : kFirstPictureWaitMs;
    mHavePrevPts = true;
    mPrevPtsMs = ptsMs;
    const auto now = std::chrono::steady_clock::now();
    wait -= std::chrono::duration_cast<std::chrono::milliseconds>(now - mLastPacketDone).count();
    wait = std::min(wait, kMaxPictureWaitMs);
    if (wait > 0)
        WaitMs(wait);
    // Taken after the wait, so the next picture is charged only for its own reading and decoding.
    mLastPacketDone = std::chrono::steady_clock::now();
}
