// The stored clip and still, encoded with libavcodec and muxed with libavformat into
// memory.
#include "StoredMedia.h"

#include "SceneRenderer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace devicesim {

namespace {

// Ten frames at 10 fps make a clip of one second. Both dimensions are even, as 4:2:0 chroma needs:
// its planes are 160x120.
constexpr int kWidth = 320, kHeight = 240, kFrames = 10, kFps = 10;

// The libav free functions take the address of a pointer and null it. Here that is the local
// parameter, which is enough since unique_ptr drops its own copy.
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// A growing, seekable memory file for the muxers (MP4 and MOV seek back to finish the
// header).
struct MemoryFile {
    std::vector<uint8_t> bytes;
    // May lie beyond the end of bytes after a seek; the next write then fills the gap with zeros.
    size_t pos = 0;

    // Overwrites in place and grows only for the part past the end. With 1000 bytes held, 8 bytes
    // at position 40 change nothing in size, while 8 bytes at 996 grow the file to 1004.
    static int write(void* opaque, uint8_t* buf, int size)
    {
        auto* f = static_cast<MemoryFile*>(opaque);
        if (f->pos + size_t(size) > f->bytes.size())
            f->bytes.resize(f->pos + size_t(size));
        std::memcpy(f->bytes.data() + f->pos, buf, size_t(size));
        f->pos += size_t(size);
        return size;
    }
    // Returns the new position, or a negative error code that leaves the position unchanged.
    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        auto* f = static_cast<MemoryFile*>(opaque);
        int64_t base = 0;
        // AVSEEK_FORCE is a flag that may be combined with whence, so it is masked off before the
        // comparison. AVSEEK_SIZE only asks for the file size and must not move the position.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return int64_t(f->bytes.size());
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = int64_t(f->pos); break;
        case SEEK_END: base = int64_t(f->bytes.size()); break;
        default: return AVERROR(EINVAL);
        }
        if (base + offset < 0)
            return AVERROR(EINVAL);
        f->pos = size_t(base + offset);
        return int64_t(f->pos);
    }
};

// Allocates a frame but draws nothing; the callers let SceneRenderer fill the planes. Null when
// the buffers cannot be allocated.
FramePtr patternFrame(AVPixelFormat format)
{
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = kWidth;
    frame->height = kHeight;
    // Alignment 0 lets libavutil choose, so a row may be longer than the picture is wide. That is
    // why callers pass linesize to the renderer instead of the width.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    return frame;
}

// Moves every packet the encoder has ready to the end of *out. EAGAIN (it wants another frame) and
// EOF (it is fully drained) are the normal ends; only other errors give false.
bool receiveAll(AVCodecContext* ctx, std::vector<PacketPtr>* out)
{
    for (;;) {
        PacketPtr pkt(av_packet_alloc());
        const int rc = avcodec_receive_packet(ctx, pkt.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return false;
        out->push_back(std::move(pkt));
    }
}

// One encoded clip, independent of the container, so that muxClip can write it out more than once.
struct Clip {
    CodecPtr encoder;                 // kept for its parameters
    std::vector<PacketPtr> packets;
};

// Renders and encodes the frames one at a time, then drains the encoder. clip->encoder is set only
// on success.
bool encodeClip(Clip* clip, std::string* error)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        *error = "no libx264 encoder";
        return false;
    }
    CodecPtr ctx(avcodec_alloc_context3(codec));
    ctx->width = kWidth;
    ctx->height = kHeight;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is a tenth of a second, so the frame number serves directly as timestamp: frame 3
    // is shown at 0.3 s.
    ctx->time_base = AVRational{1, kFps};
    ctx->framerate = AVRational{kFps, 1};
    // The key-frame interval equals the clip length, so none falls due after the first frame.
    ctx->gop_size = kFrames;
    // Without B-frames the packets leave the encoder in display order.
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    // The global header flag puts the H.264 parameter sets into the codec's extradata rather than
    // the stream. MP4 and MOV store them in their header, and muxClip copies them there with the
    // codec parameters.
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_BITEXACT;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "x264-params", "bframes=0", 0);
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        *error = "cannot open the clip encoder";
        return false;
    }
    FramePtr frame = patternFrame(AV_PIX_FMT_YUV420P);
    if (!frame) {
        *error = "out of memory";
        return false;
    }
    const SceneRenderer scene(SceneDescription{}, kWidth, kHeight, kFrames);
    for (int n = 0; n < kFrames; ++n) {
        // The encoder may still hold a reference to the buffers of the previous frame; this gives
        // the frame its own before they are drawn over.
        av_frame_make_writable(frame.get());
        scene.render(n, frame->data[0], frame->linesize[0], frame->data[1], frame->data[2], frame->linesize[1]);
        frame->pts = n;
        if (avcodec_send_frame(ctx.get(), frame.get()) < 0 || !receiveAll(ctx.get(), &clip->packets)) {
            *error = "clip encoding failed";
            return false;
        }
    }
    // A null frame tells the encoder that the input has ended, which releases the packets it still
    // holds back. Ten frames must give exactly ten packets, otherwise the clip is refused.
    if (avcodec_send_frame(ctx.get(), nullptr) < 0 || !receiveAll(ctx.get(), &clip->packets) ||
        clip->packets.size() != size_t(kFrames)) {
        *error = "clip encoding failed";
        return false;
    }
    clip->encoder = std::move(ctx);
    return true;
}

// Writes the packets of a clip into the named container in memory. The clip is not changed, and
// *out is set only when the whole file is finished.
bool muxClip(const Clip& clip, const char* format, std::vector<uint8_t>* out, std::string* error)
{
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, format, nullptr) < 0 || !raw) {
        *error = std::string("no ") + format + " muxer";
        return false;
    }
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> oc(raw, avformat_free_context);
    oc->flags |= AVFMT_FLAG_BITEXACT;
    MemoryFile file;
    // The muxer writes through this buffer, so MemoryFile::write sees blocks rather than each
    // small field.
    constexpr int kIoBuffer = 4096;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
    AVIOContext* io = buffer ? avio_alloc_context(buffer, kIoBuffer, 1, &file, nullptr, &MemoryFile::write,
                                                  &MemoryFile::seek)
                             : nullptr;
    if (!io) {
        av_free(buffer);
        *error = "out of memory";
        return false;
    }
    // The buffer is freed through the context, because libavformat may have replaced the one
    // allocated above. A custom AVIOContext is not freed by avformat_free_context, so it needs
    // this owner.
    std::unique_ptr<AVIOContext, void (*)(AVIOContext*)> pb(io, [](AVIOContext* p) {
        av_freep(&p->buffer);
        avio_context_free(&p);
    });
    oc->pb = io;
    AVStream* st = avformat_new_stream(oc.get(), nullptr);
    if (!st || avcodec_parameters_from_context(st->codecpar, clip.encoder.get()) < 0) {
        *error = "cannot add the clip stream";
        return false;
    }
    st->time_base = clip.encoder->time_base;
    if (avformat_write_header(oc.get(), nullptr) < 0) {
        *error = std::string("cannot write the ") + format + " header";
        return false;
    }
    // One packet serves the whole loop: av_interleaved_write_frame takes over its reference and
    // leaves it blank for the next round.
    PacketPtr pkt(av_packet_alloc());
    for (const auto& p : clip.packets) {
        // A new reference shares the data but has its own timestamps, so rescaling does not touch
        // the clip's packet, which the next container needs unchanged.
        if (av_packet_ref(pkt.get(), p.get()) < 0) {
            *error = "out of memory";
            return false;
        }
        pkt->stream_index = 0;
        // Writing the header may change the stream's time base, so timestamps are converted
        // afterwards. If the muxer settles on 1/10240, timestamp 3 in tenths of a second becomes
        // 3072.
        av_packet_rescale_ts(pkt.get(), clip.encoder->time_base, st->time_base);
        if (av_interleaved_write_frame(oc.get(), pkt.get()) < 0) {
            *error = std::string("cannot write a ") + format + " packet";
            return false;
        }
    }
    if (av_write_trailer(oc.get()) < 0) {
        *error = std::string("cannot finish the ") + format + " file";
        return false;
    }
    // Pushes what is left in the buffer into the MemoryFile; it must come before the bytes are
    // moved out, or the end of the file could be missing.
    avio_flush(io);
    *out = std::move(file.bytes);
    return true;
}

// Encodes the first frame of the scene as one JPEG image; the bytes of the single packet are the
// complete file.
bool encodeStill(std::vector<uint8_t>* out, std::string* error)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) {
        *error = "no JPEG encoder";
        return false;
    }
    CodecPtr ctx(avcodec_alloc_context3(codec));
    ctx->width = kWidth;
    ctx->height = kHeight;
    // JPEG uses full-range samples, so both the pixel format and the colour range say so.
    ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
    ctx->color_range = AVCOL_RANGE_JPEG;
    ctx->time_base = AVRational{1, 1};
    ctx->flags |= AV_CODEC_FLAG_BITEXACT;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        *error = "cannot open the JPEG encoder";
        return false;
    }
    FramePtr frame = patternFrame(AV_PIX_FMT_YUVJ420P);
    if (!frame) {
        *error = "out of memory";
        return false;
    }
    SceneRenderer(SceneDescription{}, kWidth, kHeight, 1)
        .render(0, frame->data[0], frame->linesize[0], frame->data[1], frame->data[2], frame->linesize[1]);
    frame->pts = 0;
    std::vector<PacketPtr> packets;
    // Collects once after the frame and once after the end signal, since the encoder may deliver
    // at either point. Anything other than exactly one packet is a failure.
    if (avcodec_send_frame(ctx.get(), frame.get()) < 0 || !receiveAll(ctx.get(), &packets) ||
        avcodec_send_frame(ctx.get(), nullptr) < 0 || !receiveAll(ctx.get(), &packets) || packets.size() != 1) {
        *error = "JPEG encoding failed";
        return false;
    }
    // Copied, because the packet is freed when this function returns.
    out->assign(packets[0]->data, packets[0]->data + packets[0]->size);
    return true;
}

}  // namespace

// Looks in the process-wide map first and encodes only on a miss. A failure stores nothing, so the
// next request tries again.
const std::vector<uint8_t>* storedMedia(StoredFileKind kind, std::string* error)
{
    static std::mutex mutex;
    // Inserting into a std::map does not move its other elements, so pointers handed out earlier
    // stay valid when another kind is added.
    static auto* made = new std::map<StoredFileKind, std::vector<uint8_t>>;  // kept for the process
    // Held during the encoding too: threads that ask at the same time wait for the first one
    // instead of encoding the clip again.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = made->find(kind);
    if (it != made->end())
        return &it->second;
    std::string scratch;
    std::string* why = error ? error : &scratch;
    std::vector<uint8_t> bytes;
    if (kind == StoredFileKind::Jpeg) {
        if (!encodeStill(&bytes, why))
            return nullptr;
    } else if (kind == StoredFileKind::Mp4 || kind == StoredFileKind::Mov) {
        // One encoding, both containers.
        Clip clip;
        std::vector<uint8_t> mp4, mov;
        // Both containers must succeed before either is stored, so the map never holds one without
        // the other.
        if (!encodeClip(&clip, why) || !muxClip(clip, "mp4", &mp4, why) || !muxClip(clip, "mov", &mov, why))
            return nullptr;
        (*made)[StoredFileKind::Mp4] = std::move(mp4);
        (*made)[StoredFileKind::Mov] = std::move(mov);
        return &(*made)[kind];
    } else {
        *why = "only MP4, MOV and JPEG files are made";
        return nullptr;
    }
    std::vector<uint8_t>& kept = (*made)[kind];
    kept = std::move(bytes);
    return &kept;
}

}  // namespace devicesim
