// Decode throughput of VXMedia against a plain FFmpeg decode loop on the same clip,
// in the same process. Prints frames per second and the ratio for each stream.
//
//   build/bin/bench_media_decode [rounds]   (best round of each; default 5)
//
// ratio: VXMedia against FFmpeg decoding plus the same RGBA conversion (into FFmpeg's
// own aligned frame); ratio-dec: against FFmpeg decoding alone (what the conversion
// costs on top).
#include "support/MediaFixtures.h"

#include "media/AvPtr.h"
#include "media/VXMedia.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// One round of the media object as the decode thread drives it (a fresh object).
double MediaRound(AVCodecID codec, const std::vector<EncodedFrame>& clip)
{
    int pictures = 0;
    const auto start = Clock::now();
    {
        VXMedia media;
        for (const EncodedFrame& f : clip) {
            if (f.key)
                media.InitVideoDecoder(codec, f.bytes.data(), static_cast<int>(f.bytes.size()), AV_PIX_FMT_RGBA);
            pictures += media.DecodeVideo(f.bytes.data(), static_cast<int>(f.bytes.size()), f.key ? 1 : 2) == 0;
        }
    }
    return pictures / Seconds(start);
}

// One round of FFmpeg's own loop: send/receive, and (when convert) the same RGBA
// conversion into one reused buffer.
double FfmpegRound(AVCodecID codec, const std::vector<EncodedFrame>& clip, bool convert)
{
    int pictures = 0;
    const auto start = Clock::now();
    {
        const AVCodec* decoder = avcodec_find_decoder(codec);
        AvCodecContextPtr ctx(avcodec_alloc_context3(decoder));
        ctx->thread_count = 1;
        avcodec_open2(ctx.get(), decoder, nullptr);
        AvPacketPtr packet(av_packet_alloc());
        AvFramePtr frame(av_frame_alloc());
        SwsContext* sws = nullptr;
        AvFramePtr rgba(av_frame_alloc());
        for (const EncodedFrame& f : clip) {
            av_new_packet(packet.get(), static_cast<int>(f.bytes.size()));
            memcpy(packet->data, f.bytes.data(), f.bytes.size());
            avcodec_send_packet(ctx.get(), packet.get());
            av_packet_unref(packet.get());
            while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
                ++pictures;
                if (!convert)
                    continue;
                sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                           frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr,
                                           nullptr);
                // Into a frame of FFmpeg's own (aligned, padded rows): the scaler writes
                // whole blocks past rows that are not.
                if (rgba->width != frame->width || rgba->height != frame->height) {
                    av_frame_unref(rgba.get());
                    rgba->format = AV_PIX_FMT_RGBA;
                    rgba->width = frame->width;
                    rgba->height = frame->height;
                    av_frame_get_buffer(rgba.get(), 0);
                }
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, rgba->data, rgba->linesize);
            }
        }
        sws_freeContext(sws);
    }
    return pictures / Seconds(start);
}

// Frames per second of the best round; the three loops take turns so that clock
// and cache drift hit them alike.
struct Figures {
    double media = 0, withRgba = 0, decodeOnly = 0;
};

Figures Measure(AVCodecID codec, const std::vector<EncodedFrame>& clip, int rounds)
{
    Figures best;
    MediaRound(codec, clip);  // warm-up
    for (int r = 0; r < rounds; ++r) {
        best.media = std::max(best.media, MediaRound(codec, clip));
        best.withRgba = std::max(best.withRgba, FfmpegRound(codec, clip, true));
        best.decodeOnly = std::max(best.decodeOnly, FfmpegRound(codec, clip, false));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    struct Stream {
        const char* name;
        ClipSpec spec;
    } streams[] = {
        {"H.264 640x360", {AV_CODEC_ID_H264, 640, 360, 60}},
        {"H.264 1920x1080", {AV_CODEC_ID_H264, 1920, 1080, 30}},
        // Rows the scaler cannot write whole: converted aligned, then copied packed.
        {"H.264 856x480", {AV_CODEC_ID_H264, 856, 480, 60}},
        {"H.264 1080x720", {AV_CODEC_ID_H264, 1080, 720, 30}},
        {"H.265 1280x720", {AV_CODEC_ID_HEVC, 1280, 720, 30}},
        {"H.265 1920x1080", {AV_CODEC_ID_HEVC, 1920, 1080, 20}},
    };
    printf("%-18s %12s %14s %14s %10s %10s\n", "stream", "VXMedia fps", "ffmpeg+rgba", "ffmpeg only",
           "ratio", "ratio-dec");
    for (const Stream& s : streams) {
        const auto clip = EncodeClip(s.spec);
        if (clip.empty()) {
            printf("%-18s encoder unavailable\n", s.name);
            continue;
        }
        const Figures f = Measure(s.spec.codec, clip, rounds);
        printf("%-18s %12.1f %14.1f %14.1f %10.3f %10.3f\n", s.name, f.media, f.withRgba, f.decodeOnly,
               f.media / f.withRgba, f.media / f.decodeOnly);
    }
    return 0;
}
