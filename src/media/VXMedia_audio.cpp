// VXMedia: audio decoding to 16-bit mono PCM at 8000 Hz.
#include "media/VXMedia.h"

#include "media/MediaLimits.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

// DecodeAudio's output rate, and also the rate a decoder context starts with before the stream
// states its own.
constexpr int kPcmRate = 8000;

}  // namespace

// Returns 1 when a decoder is already open, whatever codec is asked for, so a codec change needs
// ReleaseAudioDecoder first. 0 means newly opened; a negative value is a failure. Context, frame
// and packet stay in local owners until all of them exist, so an early return frees them and
// leaves the members as they were.
int VXMedia::InitAudioDecoder(AVCodecID codecId, int sampleRate, int channels, int bitsPerSample, int frameSize)
{
    if (mAudioOpen)
        return 1;
    const AVCodec* decoder = avcodec_find_decoder(codecId);
    if (!decoder) {
        printf("[VXMedia Audio] -1 InitAudioDecoder- Fail to find audio decoder. Decoder id -> %d\n",
               static_cast<int>(codecId));
        return -1;
    }
    printf("[VXMedia Audio] avcodec_find_decoder OK\n");
    AvCodecContextPtr context(avcodec_alloc_context3(decoder));
    if (!context) {
        printf("[VXMedia Audio] -2 InitAudioDecoder- Fail to alloc audio decoder context Decoder id -> %d\n",
               static_cast<int>(codecId));
        return -2;
    }
    printf("[VXMedia Audio] avcodec_alloc_context3 OK\n");
    // What the devices send when the stream itself says nothing (raw AAC without a
    // configuration); ADTS streams override it.
    context->codec_type = AVMEDIA_TYPE_AUDIO;
    context->sample_rate = kPcmRate;
    // The default layout is written over the old one without freeing it, so whatever the context
    // held is released first.
    av_channel_layout_uninit(&context->ch_layout);
    av_channel_layout_default(&context->ch_layout, 1);
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->frame_size = frameSize > 0 ? frameSize : 0;
    const int opened = avcodec_open2(context.get(), decoder, nullptr);
    if (opened < 0)
        return opened;
    printf("[VXMedia Audio] avcodec_open2 OK\n");
    AvFramePtr frame(av_frame_alloc());
    AvPacketPtr packet(av_packet_alloc());
    if (!frame || !packet)
        return -2;
    mAudioContext = std::move(context);
    mAudioFrame = std::move(frame);
    mAudioPacket = std::move(packet);
    mAudioOpen = true;
    return 0;
}

// Forgets the resampler together with the input it was built for, so the next stream cannot match
// stale values. The format is reset to -1 because 0 is a real sample format.
void VXMedia::ReleaseAudioDecoder()
{
    if (!mAudioOpen)
        return;
    mAudioContext.reset();
    mAudioFrame.reset();
    mAudioPacket.reset();
    mResampler.reset();
    mResamplerInRate = 0;
    mResamplerInFormat = -1;
    mResamplerInChannels = 0;
    mAudioOpen = false;
}

// Keeps one resampler while rate, format and channel count stay the same, since it carries filter
// state from frame to frame. A change in one of them builds a new one, which lets a stream switch
// its parameters midway.
bool VXMedia::PrepareResampler(const AVFrame* frame)
{
    const int channels = frame->ch_layout.nb_channels;
    if (mResampler && frame->sample_rate == mResamplerInRate && frame->format == mResamplerInFormat &&
        channels == mResamplerInChannels)
        return true;
    // Dropped before the rebuild: if that fails, the null pointer makes the next frame try again
    // even when the remembered values match.
    mResampler.reset();
    AVChannelLayout mono;
    av_channel_layout_default(&mono, 1);
    SwrContext* swr = nullptr;
    AVChannelLayout input = frame->ch_layout;  // swr copies the layout; its signature is not const
    if (swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, kPcmRate, &input,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0)
        return false;
    // Ownership is taken before swr_init, so a failed init is freed by the reset below.
    mResampler.reset(swr);
    if (swr_init(swr) < 0) {
        mResampler.reset();
        return false;
    }
    mResamplerInRate = frame->sample_rate;
    mResamplerInFormat = frame->format;
    mResamplerInChannels = channels;
    return true;
}

// Returns 0 with the byte count in outSize once at least one sample was written. Otherwise it
// returns -1 with a size of 0, also when the decoder took the packet but has no frame to give yet.
int VXMedia::DecodeAudio(const uint8_t* data, int length, uint8_t* outPcm, int outCapacity, int* outSize)
{
    if (outSize)
        *outSize = 0;
    if (!mAudioOpen) {
        printf("[VXMedia] -DecodeAudio- Invalid audio decoder.\n");
        return -1;
    }
    if (!IsAcceptableFrame(data, length) || !outPcm || outCapacity <= 0 || !outSize)
        return -1;
    AVPacket* packet = mAudioPacket.get();
    av_packet_unref(packet);
    // The packet gets its own buffer because FFmpeg decoders may read past the end of the data;
    // av_new_packet adds the padding for that.
    if (av_new_packet(packet, length) < 0)
        return -1;
    memcpy(packet->data, data, static_cast<size_t>(length));
    const int sent = avcodec_send_packet(mAudioContext.get(), packet);
    av_packet_unref(packet);
    if (sent < 0)
        return -1;

    // An odd last byte cannot hold a sample: 321 bytes give room for 160.
    const int capacitySamples = outCapacity / 2;
    int written = 0;  // samples
    std::vector<int16_t> converted;
    // One packet can release several frames, and draining them all leaves the decoder ready for
    // the next send. A frame that cannot be converted is skipped without ending the drain.
    while (avcodec_receive_frame(mAudioContext.get(), mAudioFrame.get()) == 0) {
        const AVFrame* frame = mAudioFrame.get();
        if (frame->nb_samples <= 0 || !PrepareResampler(frame))
            continue;
        // An upper bound that includes samples the resampler still holds back; the real count
        // comes from swr_convert.
        const int room = swr_get_out_samples(mResampler.get(), frame->nb_samples);
        if (room <= 0)
            continue;
        converted.resize(static_cast<size_t>(room));
        uint8_t* out = reinterpret_cast<uint8_t*>(converted.data());
        const int samples = swr_convert(mResampler.get(), &out, room,
                                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (samples <= 0) {
            printf("error convert\n");
            continue;
        }
        // What does not fit the caller's buffer is dropped, never written past it.
        const int copy = std::min(samples, capacitySamples - written);
        // With room for 160 samples, 100 written and 80 converted, 60 are copied; for later frames
        // the count is 0 and the loop only drains.
        if (copy > 0) {
            memcpy(outPcm + 2 * written, converted.data(), static_cast<size_t>(copy) * 2);
            written += copy;
        }
    }
    if (written == 0)
        return -1;
    *outSize = written * 2;
    return 0;
}
