// MediaRecorder: the audio stream (G.711 encoded to AAC or MP3, AAC copied).
#include "media/MediaRecorder.h"

#include "media/AacHelpers.h"
#include "media/G711.h"
#include "media/RecordInput.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr int kEncoderBitRate = 64000;
constexpr int kAacFrameSamples = 1024;

const AVCodec* FindAudioEncoder(bool avi)
{
    if (!avi)
        return avcodec_find_encoder(AV_CODEC_ID_AAC);
    const AVCodec* lame = avcodec_find_encoder_by_name("libmp3lame");
    return lame ? lame : avcodec_find_encoder(AV_CODEC_ID_MP3);
}

// Planar float when the encoder takes it (both of ours do), else its first format.
AVSampleFormat PickSampleFormat(const AVCodec* encoder)
{
    if (!encoder->sample_fmts)
        return AV_SAMPLE_FMT_FLTP;
    for (const AVSampleFormat* f = encoder->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_FLTP)
            return *f;
    }
    return encoder->sample_fmts[0];
}

// The stream's configuration as the 2-byte AudioSpecificConfig of AAC LC at its rate and
// channel count (0x15 0x88 for 8000 Hz mono), in place of the encoder's longer form of
// the same configuration.
bool SetPlainAacConfig(AVCodecParameters* par)
{
    uint8_t* config = static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!config)
        return false;
    AAC_MakeAudioSpecificConfig(AAC_GetSampleRateIndex(par->sample_rate), par->ch_layout.nb_channels, config);
    av_freep(&par->extradata);
    par->extradata = config;
    par->extradata_size = 2;
    return true;
}

}  // namespace

bool MediaRecorder::OpenAudioEncoder()
{
    const AVCodec* encoder = FindAudioEncoder(mAvi);
    if (!encoder) {
        printf("MediaRecorder: no %s encoder\n", mAvi ? "MP3" : "AAC");
        return false;
    }
    mEncoder.reset(avcodec_alloc_context3(encoder));
    if (!mEncoder)
        return false;
    AVCodecContext* ctx = mEncoder.get();
    ctx->sample_rate = mSampleRate;
    av_channel_layout_default(&ctx->ch_layout, mChannels);
    ctx->sample_fmt = PickSampleFormat(encoder);
    ctx->bit_rate = kEncoderBitRate;
    ctx->time_base = AVRational{1, mSampleRate};
    // The muxer wants the configuration out of band (AddAudioStream declares it).
    if (mOutput->oformat->flags & AVFMT_GLOBALHEADER)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(ctx, encoder, nullptr) < 0) {
        printf("MediaRecorder: the audio encoder did not open\n");
        return false;
    }
    const int frameSize = ctx->frame_size > 0 ? ctx->frame_size : kAacFrameSamples;
    mEncoderFrame.reset(av_frame_alloc());
    if (!mEncoderFrame)
        return false;
    AVFrame* frame = mEncoderFrame.get();
    frame->nb_samples = frameSize;
    frame->format = ctx->sample_fmt;
    frame->sample_rate = ctx->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0)
        return false;
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &ctx->ch_layout, ctx->sample_fmt, ctx->sample_rate, &ctx->ch_layout,
                            AV_SAMPLE_FMT_S16, ctx->sample_rate, 0, nullptr) < 0)
        return false;
    mResampler.reset(swr);
    if (swr_init(swr) < 0)
        return false;
    // From 0, not from one frame's size: the sound would lie that frame behind its picture.
    mAudioSamples = 0;
    return true;
}

bool MediaRecorder::AddAudioStream()
{
    AVStream* stream = avformat_new_stream(mOutput, nullptr);
    if (!stream)
        return false;
    if (mEncoder) {
        // What the encoder makes: a 32000 declared beside its 64000 would misstate the
        // sound's data rate in an AVI's header.
        if (avcodec_parameters_from_context(stream->codecpar, mEncoder.get()) < 0)
            return false;
        stream->time_base = mEncoder->time_base;
        if (stream->codecpar->codec_id == AV_CODEC_ID_AAC && !SetPlainAacConfig(stream->codecpar))
            return false;
    } else {
        // Copied AAC: described by its own ADTS header, in either container.
        AdtsHeader config = mAacConfig;
        if (config.sampleRate == 0) {
            config.objectType = 2;
            config.samplingIndex = 11;
            config.sampleRate = 8000;
            config.channels = 1;
        }
        AVCodecParameters* par = stream->codecpar;
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = AV_CODEC_ID_AAC;
        par->sample_rate = config.sampleRate;
        av_channel_layout_default(&par->ch_layout, config.channels);
        par->frame_size = kAacFrameSamples;
        par->extradata = static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata)
            return false;
        AdtsToAudioSpecificConfig(config, par->extradata);
        par->extradata_size = 2;
        stream->time_base = AVRational{1, config.sampleRate};
    }
    stream->codecpar->codec_tag = 0;
    mAudioStream = stream->index;
    return true;
}

int MediaRecorder::WriteAudio(const uint8_t* data, int length, uint64_t deviceMs)
{
    if (mFailed)
        return -1;
    if (!mOpened || !mHasAudio || !data || length <= 0)
        return 0;
    const int gapMs = AudioGapMs(deviceMs, length);
    if (mHeaderWritten)
        return WriteAudioChunk(data, length, gapMs) ? 0 : -1;
    if (mHasVideo && !mSeenKeyFrame) {
        // Before the first picture only audio waits: the oldest makes room.
        while (!Keep(&mPendingAudio, data, length, gapMs)) {
            if (mPendingAudio.empty())
                return 0;
            const Buffer& oldest = mPendingAudio.front();
            mLeadAudioMs -= AudioChunkMs(static_cast<int>(oldest.data.size())) + oldest.interval;
            mPendingBytes -= static_cast<int64_t>(oldest.data.size());
            mPendingAudio.pop_front();
        }
        mLeadAudioMs += AudioChunkMs(length) + gapMs;
        return 0;
    }
    if (!Keep(&mPendingAudio, data, length, gapMs))
        return Fail("no decodable picture within the frames kept for the header");
    if (mHasVideo && mVideoStream < 0)
        return 0;
    if (mAudioStream < 0 && !AddAudioStream())
        return Fail("the audio stream could not be made");
    if (!StreamsReady() || !WriteHeader() || !WritePending())
        return mFailed ? -1 : 0;
    return 0;
}

double MediaRecorder::AudioChunkMs(int length) const
{
    if (mAudioType == kAudioAac)
        return kAacFrameSamples * 1000.0 / (mAacConfig.sampleRate > 0 ? mAacConfig.sampleRate : 8000);
    return length * 1000.0 / mSampleRate;  // one G.711 code a sample
}

int MediaRecorder::AudioGapMs(uint64_t deviceMs, int length)
{
    int gap = 0;
    if (deviceMs != 0) {
        const double late = mAudioRunStartMs == 0 ? 0 : double(deviceMs) - (double(mAudioRunStartMs) + mAudioRunMs);
        if (late > kAudioGapMs && late <= kLongestRecordIntervalMs)
            gap = static_cast<int>(late + 0.5);
        // A new run after a gap; also after a step of the device's clock, which is no gap.
        if (mAudioRunStartMs == 0 || gap > 0 || late > kLongestRecordIntervalMs || late < -kLongestRecordIntervalMs) {
            mAudioRunStartMs = deviceMs;
            mAudioRunMs = 0;
        }
    }
    mAudioRunMs += AudioChunkMs(length);
    return gap;
}

bool MediaRecorder::WriteAudioChunk(const uint8_t* data, int length, int gapMs)
{
    return mAudioType == kAudioAac ? WriteCopiedAac(data, length, gapMs) : EncodeAudio(data, length, gapMs);
}

bool MediaRecorder::EncodeAudio(const uint8_t* data, int length, int gapMs)
{
    // A gap is silence, so that the sound after it keeps its place beside the pictures.
    if (gapMs > 0)
        mPcm.resize(mPcm.size() + static_cast<size_t>(int64_t(gapMs) * mSampleRate / 1000), 0);
    const size_t start = mPcm.size();
    mPcm.resize(start + static_cast<size_t>(length));
    if (mAudioType == kAudioUlaw)
        G711_DecodeUlaw(mPcm.data() + start, data, length);
    else
        G711_DecodeAlaw(mPcm.data() + start, data, length);
    // Every whole frame goes out; the rest waits for the next chunk.
    const int frameSize = mEncoderFrame->nb_samples;
    size_t used = 0;
    bool ok = true;
    while (ok && mPcm.size() - used >= static_cast<size_t>(frameSize)) {
        ok = EncodePcmFrame(static_cast<int>(used));
        used += static_cast<size_t>(frameSize);
    }
    mPcm.erase(mPcm.begin(), mPcm.begin() + static_cast<std::ptrdiff_t>(used));
    return ok;
}

bool MediaRecorder::EncodePcmFrame(int offset)
{
    AVFrame* frame = mEncoderFrame.get();
    if (av_frame_make_writable(frame) < 0)
        return false;
    const int frameSize = frame->nb_samples;
    const int available = std::min(frameSize, static_cast<int>(mPcm.size()) - offset);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(mPcm.data() + offset);
    const int converted = swr_convert(mResampler.get(), frame->extended_data, frameSize, &in, available);
    if (converted < 0)
        return false;
    frame->nb_samples = converted;
    frame->pts = mAudioSamples;
    mAudioSamples += converted;
    const int sent = avcodec_send_frame(mEncoder.get(), frame);
    frame->nb_samples = frameSize;
    return sent >= 0 && DrainEncoder();
}

bool MediaRecorder::DrainEncoder()
{
    AVPacket* packet = mPacket.get();
    const AVStream* stream = mOutput->streams[mAudioStream];
    for (;;) {
        const int got = avcodec_receive_packet(mEncoder.get(), packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return true;
        if (got < 0)
            return false;
        // AVI has no edit list to hide the encoder's priming behind: rather than let
        // the muxer push every stream back by it, the audio starts at 0 there.
        if (mAvi) {
            if (mEncoderPriming < 0)
                mEncoderPriming = packet->pts < 0 ? -packet->pts : 0;
            packet->pts += mEncoderPriming;
            packet->dts += mEncoderPriming;
        }
        av_packet_rescale_ts(packet, mEncoder->time_base, stream->time_base);
        packet->stream_index = mAudioStream;
        if (!WritePacket(packet))
            return false;
    }
}

bool MediaRecorder::WriteCopiedAac(const uint8_t* data, int length, int gapMs)
{
    const AVStream* stream = mOutput->streams[mAudioStream];
    const AVRational samples = {1, stream->codecpar->sample_rate > 0 ? stream->codecpar->sample_rate : 8000};
    mCopiedAudioTimestamp += int64_t(gapMs) * samples.den / 1000;
    AVPacket* packet = mPacket.get();
    if (av_new_packet(packet, length) < 0)
        return true;
    memcpy(packet->data, data, static_cast<size_t>(length));
    packet->pts = packet->dts = av_rescale_q(mCopiedAudioTimestamp, samples, stream->time_base);
    packet->duration = av_rescale_q(kAacFrameSamples, samples, stream->time_base);
    packet->stream_index = mAudioStream;
    packet->flags |= AV_PKT_FLAG_KEY;
    mCopiedAudioTimestamp += kAacFrameSamples;
    return WritePacket(packet);
}

void MediaRecorder::FlushEncoder()
{
    // The last partial frame, padded with silence when the encoder takes whole
    // frames only; then the encoder's own delay.
    if (!mPcm.empty()) {
        if (!(mEncoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME))
            mPcm.resize(static_cast<size_t>(mEncoderFrame->nb_samples), 0);
        EncodePcmFrame(0);
        mPcm.clear();
    }
    if (avcodec_send_frame(mEncoder.get(), nullptr) >= 0)
        DrainEncoder();
}
