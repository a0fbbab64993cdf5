/*
 * Opens an input with FFmpeg, prepares its decoders and hands them to a player thread, and holds
 * the calls other threads use to steer that thread or read its results. Open undoes its own steps
 * through CloseMedia on each failure after the input has opened, and starts the thread last, once
 * its state is set. Stop raises the abort flag, clears the running flag and wakes the thread
 * before joining it. Seek only leaves a request for the thread to carry out.
 */
#include "media/AVFilePlayer.h"

#include "media/MediaLimits.h"

#include "Utils/ThreadStart.h"

#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// avformat_close_input nulls the pointer it is given, which here is only the local copy;
// unique_ptr does not call the deleter for null.
void AvFormatContextDeleter::operator()(AVFormatContext* p) const
{
    avformat_close_input(&p);
}

AVFilePlayer::AVFilePlayer(const OsdFont* owner) : mOwner(owner)
{
    avformat_network_init();
}

AVFilePlayer::~AVFilePlayer()
{
    Stop();
    if (mThread.joinable())
        mThread.join();
    // The input is closed before the network layer it may be using is released.
    CloseMedia();
    avformat_network_deinit();
}

// FFmpeg polls this during blocking input calls; a nonzero result makes the call give up with an
// error, which lets Stop end a stalled read.
int AVFilePlayer::InterruptCallback(void* opaque)
{
    return static_cast<AVFilePlayer*>(opaque)->mAbort.load() ? 1 : 0;
}

namespace {

// Returns an opened decoder, or null after printing one of the two messages. The smart pointer
// frees a half-prepared context on the early returns.
AvCodecContextPtr OpenDecoder(const AVStream* stream, const char* notFound, const char* notOpened)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        std::printf("%s", notFound);
        return nullptr;
    }
    AvCodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) {
        std::printf("%s", notOpened);
        return nullptr;
    }
    // Tells the decoder the unit of the packet timestamps; it has to be set before avcodec_open2.
    context->pkt_timebase = stream->time_base;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        std::printf("%s", notOpened);
        return nullptr;
    }
    return context;
}

}  // namespace

bool AVFilePlayer::Open(const char* url, bool noDisplay, bool cropEnable, uint32_t startTimeHigh,
                        uint32_t startTimeLow, AVFilePlayerProgressCallback progress)
{
    if (mRunning.load()) {
        std::printf("Player already running.\n");
        return false;
    }
    // A thread that ended by itself (decode error, or a Stop from its callback) is
    // joined here before its members are reused.
    if (mThread.joinable())
        mThread.join();
    CloseMedia();
    if (!url || url[0] == '\0') {
        std::printf("Couldn't open input stream.\n");
        return false;
    }
    // A previous Stop leaves the flag set, and the interrupt callback would then abort the opening
    // below.
    mAbort.store(false);

    AVFormatContext* format = avformat_alloc_context();
    if (!format)
        return false;
    format->interrupt_callback.callback = &AVFilePlayer::InterruptCallback;
    format->interrupt_callback.opaque = this;
    if (avformat_open_input(&format, url, nullptr, nullptr) < 0) {  // frees format on failure
        std::printf("Couldn't open input stream.\n");
        return false;
    }
    // Ownership passes to mFormat only after a successful open, since a failed one has already
    // freed the context. From here on, CloseMedia releases it.
    mFormat.reset(format);
    if (avformat_find_stream_info(format, nullptr) < 0) {
        std::printf("Couldn't find stream information.\n");
        CloseMedia();
        return false;
    }

    // Later streams overwrite earlier ones: with video 0, audio 1 and audio 2, the audio index
    // ends as 2.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVMediaType type = format->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO)
            mVideoStream = static_cast<int>(i);
        else if (type == AVMEDIA_TYPE_AUDIO)
            mAudioStream = static_cast<int>(i);
    }
    if (mVideoStream < 0) {
        std::printf("Didn't find a video stream.\n");
        CloseMedia();
        return false;
    }
    const AVStream* video = format->streams[mVideoStream];
    // The size sets the picture buffer: it comes from the file and is checked here.
    if (!IsAcceptablePictureSize(video->codecpar->width, video->codecpar->height)) {
        std::printf("Could not open codec.\n");
        CloseMedia();
        return false;
    }
    mVideoDecoder = OpenDecoder(video, "Codec not found.\n", "Could not open codec.\n");
    if (!mVideoDecoder) {
        CloseMedia();
        return false;
    }
    if (mAudioStream >= 0) {
        mAudioDecoder = OpenDecoder(format->streams[mAudioStream], "Audio Codec not found.\n",
                                    "Could not open Audio codec.\n");
        if (!mAudioDecoder) {
            CloseMedia();
            return false;
        }
    }

    mFrame.reset(av_frame_alloc());
    mPacket.reset(av_packet_alloc());
    if (!mFrame || !mPacket) {
        CloseMedia();
        return false;
    }
    mCodecWidth.store(mVideoDecoder->width);
    mCodecHeight.store(mVideoDecoder->height);
    mCropWidth.store(0);
    mCropHeight.store(0);
    mWide.store(false);
    mCropEnable = cropEnable;
    mCropFound = false;
    mNoDisplay = noDisplay;
    mProgress = std::move(progress);
    {
        std::lock_guard<std::mutex> lock(mPictureMutex);
        mPicture.clear();
        mPictureWidth = mPictureHeight = 0;
        mOsdText.clear();
    }

    // The container's own start is taken off because picture timestamps include it. With a given
    // start of 1700000000 and a container start of 5 s, mStartTime is 1699999995, and a picture
    // stamped 5 s shows 1700000000.
    const int64_t given = static_cast<int64_t>((uint64_t{startTimeHigh} << 32) | startTimeLow);
    const int64_t containerStart = format->start_time == AV_NOPTS_VALUE ? 0 : format->start_time / AV_TIME_BASE;
    mStartTime = given - containerStart;
    {
        std::lock_guard<std::mutex> lock(mSeekMutex);
        mSeekPending = false;
        mSeekSeconds = 0;
    }
    mDrained = false;
    mHavePrevPts = false;
    mLastPacketDone = std::chrono::steady_clock::now();
    // Set before the thread starts, because ThreadMain leaves its loop as soon as it reads false.
    mRunning.store(true);
    if (StartThread("AVFilePlayer", &mThread, [this] { ThreadMain(); }) != 0) {
        mRunning.store(false);
        CloseMedia();
        mCodecWidth.store(0);
        mCodecHeight.store(0);
        return false;
    }
    return true;
}

void AVFilePlayer::Stop()
{
    // The abort flag goes first and outside the lock: a seek holding the lock may be
    // blocked in a read that only the flag interrupts.
    mAbort.store(true);
    mRunning.store(false);
    { std::lock_guard<std::mutex> lock(mSeekMutex); }  // a waiter between its check and its wait
    mWake.notify_all();
    // A thread cannot join itself, so a Stop from the progress callback skips the join and leaves
    // mThread joinable.
    if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id())
        mThread.join();
}

// Only the latest request is kept: a second call before the thread gets to it replaces the first.
// DoSeek holds the same mutex while it works, so this call can block until a running seek is done.
void AVFilePlayer::Seek(int seconds)
{
    {
        std::lock_guard<std::mutex> lock(mSeekMutex);
        mSeekPending = true;
        mSeekSeconds = seconds < 0 ? 0 : seconds;
    }
    mWake.notify_all();
}

int AVFilePlayer::GetWidth() const
{
    const int crop = mCropWidth.load();
    return crop > 0 ? crop : mCodecWidth.load();
}

int AVFilePlayer::GetHeight() const
{
    const int crop = mCropHeight.load();
    return crop > 0 ? crop : mCodecHeight.load();
}

// Bytes and size are copied under the mutex ConvertPicture writes them under, so they belong to
// the same picture.
bool AVFilePlayer::CopyPicture(std::vector<uint8_t>* rgba, int* width, int* height) const
{
    std::lock_guard<std::mutex> lock(mPictureMutex);
    if (mPicture.empty() || !rgba || !width || !height)
        return false;
    *rgba = mPicture;
    *width = mPictureWidth;
    *height = mPictureHeight;
    return true;
}

std::string AVFilePlayer::GetOsdText() const
{
    std::lock_guard<std::mutex> lock(mPictureMutex);
    return mOsdText;
}

// Runs on the player thread as it ends, or on the caller's side when no thread is running. The
// indices return to -1 because Open takes a negative value as "stream not found". The stored sizes
// stay, so GetWidth and GetHeight still answer after playback ends.
void AVFilePlayer::CloseMedia()
{
    mConverter.Reset();
    mFrame.reset();
    mPacket.reset();
    mVideoDecoder.reset();
    mAudioDecoder.reset();
    mFormat.reset();
    mVideoStream = -1;
    mAudioStream = -1;
}
