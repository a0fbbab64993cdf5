/*
 * Produces test clips and tones in memory and gives reference results to compare with. EncodeClip
 * paints each picture, converts it to the encoder's pixel format and collects the packets; these
 * can go to a VXMedia through OpenWith and Decode, and to FFmpeg alone through ReferenceDecode.
 * MeanByteDifference then puts a number on how far two pictures differ. Encoding failures come
 * back as an empty result, so callers should check for it. Helpers for temporary directories and
 * for reading PNG files complete the set.
 */
#include "support/MediaFixtures.h"

#include "media/AacHelpers.h"
#include "media/AvPtr.h"
#include "media/VXMedia.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

// libx265 keeps some of its encoder allocations until process exit; they are not ours.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer calls this function by its fixed name at run time and ignores leaks whose
    // stack matches the pattern.
    return "leak:libx265.so\n";
}

namespace {

void PaintScene(const ClipSpec& spec, int index, std::vector<uint8_t>* rgb)
{
    const int w = spec.width;
    const int h = spec.height;
    // Zeroing first makes everything outside the fisheye disc black.
    rgb->assign(static_cast<size_t>(w) * h * 3, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rgb->data() + (static_cast<size_t>(y) * w + x) * 3;
            switch (spec.scene) {
            case Scene::Pattern: {
                // The square moves 8 pixels right per frame. At 320 x 240, frame 3 covers x 24 to
                // 103 and y 60 to 119. Once index * 8 reaches the width it has left the picture.
                const bool square = x >= index * 8 && x < index * 8 + w / 4 && y >= h / 4 && y < h / 2;
                p[0] = static_cast<uint8_t>(x * 255 / w);
                p[1] = static_cast<uint8_t>(y * 255 / h);
                // The background blue stays within 0 to 63, so the square at 255 stands out
                // clearly.
                p[2] = square ? 255 : static_cast<uint8_t>((x + y) & 0x3F);
                break;
            }
            case Scene::Fisheye: {
                const long dx = x - spec.discX;
                const long dy = y - spec.discY;
                // Compares squared distances, so no root is needed; pixels exactly on the rim
                // belong to the disc.
                if (dx * dx + dy * dy <= static_cast<long>(spec.discRadius) * spec.discRadius) {
                    // A checkerboard of 16-pixel cells in 200 and 240 that swaps with each frame:
                    // x = 20, y = 0 gives 240 in frame 0 and 200 in frame 1.
                    const uint8_t v = static_cast<uint8_t>(200 + ((x / 16 + y / 16 + index) & 1) * 40);
                    p[0] = p[1] = p[2] = v;
                }
                break;
            }
            case Scene::Dark:
                p[0] = p[1] = p[2] = 40;
                break;
            }
        }
    }
}

AvFramePtr MakeEncoderFrame(const ClipSpec& spec, int index)
{
    std::vector<uint8_t> rgb;
    PaintScene(spec, index, &rgb);
    AvFramePtr frame(av_frame_alloc());
    frame->format = spec.pixelFormat;
    frame->width = spec.width;
    frame->height = spec.height;
    // Needs format, width and height set beforehand, as they decide the plane sizes; 0 lets FFmpeg
    // choose the alignment.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    SwsContextPtr sws(sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGB24, spec.width, spec.height,
                                     spec.pixelFormat, SWS_BICUBIC, nullptr, nullptr, nullptr));
    const uint8_t* src[4] = {rgb.data(), nullptr, nullptr, nullptr};
    const int srcLines[4] = {spec.width * 3, 0, 0, 0};
    sws_scale(sws.get(), src, srcLines, 0, spec.height, frame->data, frame->linesize);
    // The encoder's time base is one frame long, so the index itself is the timestamp.
    frame->pts = index;
    return frame;
}

void Drain(AVCodecContext* ctx, AVPacket* packet, std::vector<EncodedFrame>* out)
{
    // Stops on any non-zero result, whether the encoder wants more input, is fully flushed or has
    // failed.
    while (avcodec_receive_packet(ctx, packet) == 0) {
        EncodedFrame f;
        // Copied because the unref below releases the packet's data.
        f.bytes.assign(packet->data, packet->data + packet->size);
        f.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        out->push_back(std::move(f));
        av_packet_unref(packet);
    }
}

}  // namespace

std::vector<EncodedFrame> EncodeClip(const ClipSpec& spec)
{
    // This log level applies to the whole process and stays set after the call.
    av_log_set_level(AV_LOG_QUIET);
    std::vector<EncodedFrame> out;
    // Any codec other than HEVC is encoded as H.264. Asking by name fixes which encoder is used;
    // if FFmpeg was built without it, the clip is empty.
    const char* name = spec.codec == AV_CODEC_ID_HEVC ? "libx265" : "libx264";
    const AVCodec* encoder = avcodec_find_encoder_by_name(name);
    if (!encoder)
        return out;
    AvCodecContextPtr ctx(avcodec_alloc_context3(encoder));
    ctx->width = spec.width;
    ctx->height = spec.height;
    ctx->pix_fmt = spec.pixelFormat;
    ctx->time_base = av_inv_q(spec.frameRate);
    ctx->framerate = spec.frameRate;
    ctx->gop_size = spec.gop;
    // Without B-frames, packets leave in input order, so entry i of the result belongs to painted
    // picture i.
    ctx->max_b_frames = 0;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    // By default x265 output here keeps its timing information; vui-timing-info=0 leaves it out,
    // for streams whose parameter sets do not tell the frame rate.
    if (spec.codec == AV_CODEC_ID_HEVC)
        av_opt_set(ctx->priv_data, "x265-params",
                   spec.timingInParameterSets ? "log-level=none" : "log-level=none:vui-timing-info=0", 0);
    if (avcodec_open2(ctx.get(), encoder, nullptr) < 0)
        return out;
    AvPacketPtr packet(av_packet_alloc());
    for (int i = 0; i < spec.frames; ++i) {
        AvFramePtr frame = MakeEncoderFrame(spec, i);
        // A failure part-way drops the packets already collected, so a caller never gets a
        // shortened clip from here.
        if (!frame || avcodec_send_frame(ctx.get(), frame.get()) < 0)
            return {};
        Drain(ctx.get(), packet.get(), &out);
    }
    // A null frame starts the flush, and the last Drain fetches whatever the encoder still held.
    avcodec_send_frame(ctx.get(), nullptr);
    Drain(ctx.get(), packet.get(), &out);
    return out;
}

int OpenWith(VXMedia& media, AVCodecID codec, const EncodedFrame& key, AVPixelFormat format)
{
    // EncodeClip does not ask for global headers, so the parameter sets travel inside its key
    // frames; a key frame therefore brings what the decoder needs to start.
    return media.InitVideoDecoder(codec, key.bytes.data(), static_cast<int>(key.bytes.size()), format);
}

int Decode(VXMedia& media, const EncodedFrame& frame)
{
    // Key frames are passed as type 1 and all others as 2.
    return media.DecodeVideo(frame.bytes.data(), static_cast<int>(frame.bytes.size()), frame.key ? 1 : 2);
}

std::vector<RgbaPicture> ReferenceDecode(AVCodecID codec, const std::vector<EncodedFrame>& frames)
{
    std::vector<RgbaPicture> out;
    const AVCodec* decoder = avcodec_find_decoder(codec);
    AvCodecContextPtr ctx(avcodec_alloc_context3(decoder));
    // Frame threading would hold pictures back; with one thread they come out as early as the
    // codec allows.
    ctx->thread_count = 1;
    if (avcodec_open2(ctx.get(), decoder, nullptr) < 0)
        return out;
    AvPacketPtr packet(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    auto take = [&]() {
        while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
            RgbaPicture pic;
            pic.width = frame->width;
            pic.height = frame->height;
            SwsContextPtr sws(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                             frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr,
                                             nullptr, nullptr));
            // Rows 64-byte aligned (the scaler writes whole rows only then), copied
            // out tightly packed.
            uint8_t* dst[4] = {};
            int dstLines[4] = {};
            if (av_image_alloc(dst, dstLines, frame->width, frame->height, AV_PIX_FMT_RGBA, 64) < 0)
                return;
            sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, dstLines);
            pic.pixels.resize(static_cast<size_t>(pic.width) * pic.height * 4);
            // Drops the row padding: a picture 50 pixels wide has 200 bytes per row, while the
            // aligned rows lie 256 bytes apart.
            for (int y = 0; y < pic.height; ++y)
                memcpy(pic.pixels.data() + static_cast<size_t>(y) * pic.width * 4, dst[0] + y * dstLines[0],
                       static_cast<size_t>(pic.width) * 4);
            // av_image_alloc makes one block for all planes, so freeing the first pointer frees
            // everything.
            av_freep(&dst[0]);
            out.push_back(std::move(pic));
        }
    };
    for (const EncodedFrame& f : frames) {
        // av_new_packet adds the zeroed padding that FFmpeg decoders may read past the end; the
        // vector's own bytes have none.
        av_new_packet(packet.get(), static_cast<int>(f.bytes.size()));
        memcpy(packet->data, f.bytes.data(), f.bytes.size());
        avcodec_send_packet(ctx.get(), packet.get());
        av_packet_unref(packet.get());
        take();
    }
    // A null packet flushes the decoder, so pictures still held for reordering are taken too.
    avcodec_send_packet(ctx.get(), nullptr);
    take();
    return out;
}

std::vector<std::vector<uint8_t>> EncodeAdtsTone(int sampleRate, int channels, int frames)
{
    std::vector<std::vector<uint8_t>> out;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    AvCodecContextPtr ctx(avcodec_alloc_context3(encoder));
    ctx->sample_rate = sampleRate;
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx->bit_rate = 32000 * channels;
    ctx->time_base = AVRational{1, sampleRate};
    if (avcodec_open2(ctx.get(), encoder, nullptr) < 0)
        return out;
    const int sfIndex = AAC_GetSampleRateIndex(sampleRate);
    AvPacketPtr packet(av_packet_alloc());
    auto drain = [&]() {
        while (avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
            // The ADTS frame length counts its own 7-byte header, which is the form without a
            // checksum.
            const int length = packet->size + 7;
            // The length is split over three bytes. A 200-byte packet gives 207, stored as 0 (top
            // 2 bits), 25 (middle 8) and 7 (low 3). The channel count is split as well, its third
            // bit in byte 2 and its low two bits in byte 3.
            std::vector<uint8_t> adts = {
                0xFF, 0xF1, static_cast<uint8_t>((1 << 6) | (sfIndex << 2) | ((channels >> 2) & 1)),
                static_cast<uint8_t>(((channels & 3) << 6) | ((length >> 11) & 3)),
                static_cast<uint8_t>((length >> 3) & 0xFF), static_cast<uint8_t>(((length & 7) << 5) | 0x1F), 0xFC};
            adts.insert(adts.end(), packet->data, packet->data + packet->size);
            out.push_back(std::move(adts));
            av_packet_unref(packet.get());
        }
    };
    for (int i = 0; i < frames; ++i) {
        AvFramePtr frame(av_frame_alloc());
        // The encoder takes a fixed number of samples per frame, known only once it is open.
        frame->nb_samples = ctx->frame_size;
        frame->format = ctx->sample_fmt;
        frame->sample_rate = sampleRate;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        av_frame_get_buffer(frame.get(), 0);
        for (int c = 0; c < channels; ++c) {
            float* s = reinterpret_cast<float*>(frame->data[c]);
            // The sample number runs on across frames, so the 440 Hz sine has no jump at frame
            // borders. Every channel gets the same tone at half of full scale.
            for (int n = 0; n < frame->nb_samples; ++n)
                s[n] = 0.5f * std::sin(2 * M_PI * 440.0 * (i * frame->nb_samples + n) / sampleRate);
        }
        // The time base is one sample, so timestamps advance by the samples per frame.
        frame->pts = static_cast<int64_t>(i) * ctx->frame_size;
        avcodec_send_frame(ctx.get(), frame.get());
        drain();
    }
    // The encoder delays its output, so flushing can add packets and the result may hold more
    // entries than frames.
    avcodec_send_frame(ctx.get(), nullptr);
    drain();
    return out;
}

std::vector<uint8_t> PrependNalUnits(const std::vector<std::vector<uint8_t>>& units, const std::vector<uint8_t>& frame)
{
    std::vector<uint8_t> out;
    for (const auto& unit : units) {
        // Each unit gets a four-byte start code here, so units come without one. The frame is
        // appended unchanged and must bring its own: a unit {9} becomes 0 0 0 1 9, followed by the
        // frame.
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), unit.begin(), unit.end());
    }
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vxmedia-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated
    // buffer. If it fails, mPath stays empty and the destructor removes nothing.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()))
        mPath = buf.data();
}

TempDir::~TempDir()
{
    // The error_code form reports failure without throwing, which matters in a destructor.
    std::error_code ec;
    if (!mPath.empty())
        std::filesystem::remove_all(mPath, ec);
}

bool ReadPngRgb(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgb)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened also reads as empty and ends here.
    if (bytes.empty())
        return false;
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_PNG);
    AvCodecContextPtr ctx(avcodec_alloc_context3(decoder));
    if (avcodec_open2(ctx.get(), decoder, nullptr) < 0)
        return false;
    AvPacketPtr packet(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    av_new_packet(packet.get(), static_cast<int>(bytes.size()));
    memcpy(packet->data, bytes.data(), bytes.size());
    if (avcodec_send_packet(ctx.get(), packet.get()) < 0 || avcodec_receive_frame(ctx.get(), frame.get()) < 0)
        return false;
    // Only pictures that decode to plain 24-bit RGB are accepted; one with alpha, for instance,
    // returns false and leaves the outputs untouched.
    if (frame->format != AV_PIX_FMT_RGB24)
        return false;
    *width = frame->width;
    *height = frame->height;
    rgb->resize(static_cast<size_t>(frame->width) * frame->height * 3);
    // Copied row by row because the decoder's rows may be longer than width * 3.
    for (int y = 0; y < frame->height; ++y)
        memcpy(rgb->data() + static_cast<size_t>(y) * frame->width * 3, frame->data[0] + y * frame->linesize[0],
               static_cast<size_t>(frame->width) * 3);
    return true;
}

double MeanByteDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty()) {
        // The largest mean two byte buffers can have, so a size mismatch or empty input counts as
        // completely different.
        return 255.0;
    }
    long total = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        total += std::abs(int(a[i]) - int(b[i]));
    }
    // For {10, 20} and {13, 19} the differences 3 and 1 add up to 4, giving 2.0.
    return double(total) / double(a.size());
}
