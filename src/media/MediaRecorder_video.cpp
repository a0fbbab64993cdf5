// MediaRecorder: the video stream (probe, test decode, copy through the parser).
#include "media/MediaRecorder.h"

#include "media/MediaLimits.h"
#include "media/RecordFrameRate.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace {

constexpr int kProbeBufferBytes = 30720;
constexpr AVRational kMs = {1, 1000};
// Declared when nothing is known of the stream's rate: cameras' usual 25.
constexpr AVRational kFallbackFrameRate = {25, 1};

AVCodecID VideoCodec(int videoType)
{
    return videoType == MediaRecorder::kVideoH265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
}

}  // namespace

bool MediaRecorder::OpenVideo()
{
    const AVCodecID codec = VideoCodec(mVideoType);
    const AVCodec* decoder = avcodec_find_decoder(codec);
    mSplitParser = av_parser_init(codec);
    mCheckParser = av_parser_init(codec);
    if (!decoder || !mSplitParser || !mCheckParser)
        return false;
    mSplitContext.reset(avcodec_alloc_context3(decoder));
    mCheckContext.reset(avcodec_alloc_context3(decoder));
    mCheckFrame.reset(av_frame_alloc());
    if (!mSplitContext || !mCheckContext || !mCheckFrame)
        return false;
    // One thread: a frame-threaded decoder would hold the first picture back.
    mCheckContext->thread_count = 1;
    return avcodec_open2(mCheckContext.get(), decoder, nullptr) >= 0;
}

void MediaRecorder::ReleaseCheckDecoder()
{
    if (mCheckParser) {
        av_parser_close(mCheckParser);
        mCheckParser = nullptr;
    }
    mCheckContext.reset();
    mCheckFrame.reset();
}

int MediaRecorder::WriteVideo(const uint8_t* data, int length, bool isKey, int intervalMs)
{
    if (mFailed)
        return -1;
    if (!mOpened || !mHasVideo || !data || length <= 0)
        return 0;
    if (mHeaderWritten)
        return WriteVideoPacket(data, length, intervalMs) ? 0 : -1;

    // A recording starts at a key frame: what comes before it cannot be decoded.
    if (!isKey && !mSeenKeyFrame)
        return 0;
    if (!mSeenKeyFrame)
        PlaceVideoAfterLeadAudio();
    mSeenKeyFrame = true;
    if (!Keep(&mPendingVideo, data, length, intervalMs))
        return Fail("no decodable picture within the frames kept for the header");

    if (mVideoStream < 0) {
        // Fed first, and probed once, when it can succeed (the same stream as a probe
        // before every frame finds, without the probes that fail until a picture decodes).
        mProbeFeed.Write(data, length);
        if (!mPictureChecked) {
            if (!CheckDecode(data, length))
                return 0;
            mPictureChecked = true;
            // What the parameter sets say, read by the decoder with the first picture.
            mSpsFrameRate = mCheckContext->framerate;
        }
        if (!FrameRateKnown())
            return 0;
        if (!ProbeVideoStream())
            return Fail("the video stream could not be probed");
        ReleaseCheckDecoder();
    }
    const bool awaitAacConfig = mAudioType == kAudioAac && mAacConfig.sampleRate == 0 &&
                                static_cast<int>(mPendingVideo.size()) < kAacConfigWaitFrames;
    if (mHasAudio && mAudioStream < 0 && awaitAacConfig)
        return 0;
    if (mHasAudio && mAudioStream < 0 && !AddAudioStream())
        return Fail("the audio stream could not be made");
    if (!StreamsReady() || !WriteHeader() || !WritePending())
        return mFailed ? -1 : 0;
    return 0;
}

bool MediaRecorder::FrameRateKnown() const
{
    return IsUsableFrameRate(DeclaredFrameRate(mSetFrameRate, mSpsFrameRate, {})) ||
           static_cast<int>(mPendingVideo.size()) >= kMeasuredRateFrames;
}

std::vector<int> MediaRecorder::PendingIntervals() const
{
    std::vector<int> intervals;
    for (size_t i = 1; i < mPendingVideo.size(); ++i)
        intervals.push_back(mPendingVideo[i].interval);
    return intervals;
}

void MediaRecorder::PlaceVideoAfterLeadAudio()
{
    if (!mAvi) {
        mVideoStartMs = static_cast<int64_t>(mLeadAudioMs + 0.5);
        return;
    }
    // An AVI cannot start one stream later than another: its picture would stand
    // still for the time of that audio.
    for (const Buffer& buffer : mPendingAudio)
        mPendingBytes -= static_cast<int64_t>(buffer.data.size());
    mPendingAudio.clear();
    mLeadAudioMs = 0;
}

int MediaRecorder::ReadFifoPacket(void* opaque, uint8_t* buffer, int size)
{
    MediaRecorder* self = static_cast<MediaRecorder*>(opaque);
    const int n = self->mProbeFeed.Read(buffer, size);
    return n > 0 ? n : AVERROR_EOF;
}

void MediaRecorder::CloseProbeInput()
{
    mProbeFeed.Reset();
    if (mProbeInput)
        avformat_close_input(&mProbeInput);
    if (mProbeIo) {
        av_freep(&mProbeIo->buffer);
        avio_context_free(&mProbeIo);
    }
}

bool MediaRecorder::ProbeVideoStream()
{
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kProbeBufferBytes));
    mProbeIo = buffer ? avio_alloc_context(buffer, kProbeBufferBytes, 0, this, &ReadFifoPacket, nullptr, nullptr)
                      : nullptr;
    if (!mProbeIo) {
        av_free(buffer);
        return false;
    }
    mProbeInput = avformat_alloc_context();
    const AVInputFormat* format = av_find_input_format(mVideoType == kVideoH265 ? "hevc" : "h264");
    if (!mProbeInput || !format) {
        CloseProbeInput();
        return false;
    }
    mProbeInput->pb = mProbeIo;
    mProbeInput->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&mProbeInput, nullptr, format, nullptr) < 0) {
        mProbeInput = nullptr;  // freed by the failed open
        CloseProbeInput();
        return false;
    }
    bool made = false;
    const int index = avformat_find_stream_info(mProbeInput, nullptr) >= 0
                          ? av_find_best_stream(mProbeInput, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    const AVStream* probed = index >= 0 ? mProbeInput->streams[index] : nullptr;
    if (probed && probed->codecpar->width > 0 && probed->codecpar->height > 0) {
        AVStream* stream = avformat_new_stream(mOutput, nullptr);
        if (stream && avcodec_parameters_copy(stream->codecpar, probed->codecpar) >= 0) {
            stream->codecpar->codec_tag = 0;
            // Not the probe's rate: a raw stream's demuxer makes one up (25) when the
            // parameter sets give none.
            AVRational rate = DeclaredFrameRate(mSetFrameRate, mSpsFrameRate, PendingIntervals());
            if (!IsUsableFrameRate(rate))
                rate = kFallbackFrameRate;
            mFrameRate = rate;
            stream->avg_frame_rate = rate;
            stream->r_frame_rate = rate;
            // AVI counts frames in its time base; MOV gets a fine clock of its own.
            stream->time_base = mAvi ? av_inv_q(rate) : AVRational{1, 90000};
            mVideoStream = stream->index;
            made = true;
        }
    }
    CloseProbeInput();
    return made;
}

const uint8_t* MediaRecorder::ParserInput(const uint8_t* data, int length)
{
    mParserInput.resize(static_cast<size_t>(length) + kEncodedFramePadding);
    memcpy(mParserInput.data(), data, static_cast<size_t>(length));
    memset(mParserInput.data() + length, 0, kEncodedFramePadding);
    return mParserInput.data();
}

bool MediaRecorder::CheckDecode(const uint8_t* frame, int length)
{
    const uint8_t* data = ParserInput(frame, length);
    bool picture = false;
    while (length > 0 && !picture) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int used = av_parser_parse2(mCheckParser, mCheckContext.get(), &out, &outSize, data, length,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0)
            return false;
        data += used;
        length -= used;
        if (outSize > 0) {
            AVPacket* packet = mPacket.get();
            if (av_new_packet(packet, outSize) < 0)
                return false;
            memcpy(packet->data, out, static_cast<size_t>(outSize));
            const int sent = avcodec_send_packet(mCheckContext.get(), packet);
            av_packet_unref(packet);
            if (sent >= 0 && avcodec_receive_frame(mCheckContext.get(), mCheckFrame.get()) == 0) {
                av_frame_unref(mCheckFrame.get());
                picture = true;
            }
        }
        if (used == 0 && outSize == 0)
            break;
    }
    return picture;
}

bool MediaRecorder::WriteVideoPacket(const uint8_t* frame, int length, int intervalMs)
{
    const uint8_t* data = ParserInput(frame, length);
    // The first frame is at its start (see PlaceVideoAfterLeadAudio); each later one
    // its interval after the previous one, in the milliseconds given: a fixed 66 ms
    // step a frame would play 25 fps cameras' recordings at 0.6 times their speed.
    if (mFirstVideoFrame) {
        mFirstVideoFrame = false;
        mVideoTimestamp = mVideoStartMs;
    } else {
        mVideoTimestamp += intervalMs;
    }
    mLastInterval = intervalMs;
    while (length > 0) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int used = av_parser_parse2(mSplitParser, mSplitContext.get(), &out, &outSize, data, length,
                                          mVideoTimestamp, mVideoTimestamp, -1);
        if (used < 0)
            return true;  // the parser gave up on this frame; the next one resyncs
        data += used;
        length -= used;
        // The parser hands out a packet once the next one begins; it carries the
        // timestamp of the frame it started in.
        if (outSize > 0 && !WriteParsedVideo(out, outSize, mSplitParser->pts, mSplitParser->key_frame == 1))
            return false;
        if (used == 0 && outSize == 0)
            break;
    }
    return true;
}

bool MediaRecorder::WriteParsedVideo(const uint8_t* data, int size, int64_t ptsMs, bool key)
{
    const AVStream* stream = mOutput->streams[mVideoStream];
    AVPacket* packet = mPacket.get();
    if (av_new_packet(packet, size) < 0)
        return true;
    memcpy(packet->data, data, static_cast<size_t>(size));
    // A packet the parser gives no time (its first one) follows the one before, or
    // starts the video.
    int64_t ts = ptsMs != AV_NOPTS_VALUE ? av_rescale_q(ptsMs, kMs, stream->time_base)
                 : mLastVideoDts < 0     ? av_rescale_q(mVideoStartMs, kMs, stream->time_base)
                                         : mLastVideoDts + 1;
    if (ts <= mLastVideoDts)
        ts = mLastVideoDts + 1;  // two frames in one tick of a coarse (AVI) clock
    mLastVideoDts = ts;
    packet->pts = packet->dts = ts;
    packet->duration = av_rescale_q(mLastInterval, kMs, stream->time_base);
    if (packet->duration < 1)
        packet->duration = 1;
    packet->stream_index = mVideoStream;
    if (key)
        packet->flags |= AV_PKT_FLAG_KEY;
    packet->pos = -1;
    return WritePacket(packet);
}

void MediaRecorder::FlushParser()
{
    // The frame still inside the parser is the last one: it keeps the running
    // timestamp it was given.
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(mSplitParser, mSplitContext.get(), &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE,
                     -1);
    if (outSize > 0)
        WriteParsedVideo(out, outSize, mSplitParser->pts, mSplitParser->key_frame == 1);
}
