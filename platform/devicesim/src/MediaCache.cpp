/*
 * Encodes the simulator's video and audio loops with libavcodec and keeps them in memory for
 * sharing. MediaCache::video and prepare look a stream up by the key from videoKey; on a miss
 * encodeOrLoad asks the disk cache, if there is one, or else runs encodeVideo, which draws and
 * encodes one group of pictures. encodeAudio builds a short tone loop that is kept in memory only.
 * mutex_ guards both maps: video and audio hold it while they encode, prepare only while it reads
 * or fills the map, so its workers can encode side by side.
 */
#include "MediaCache.h"

#include "MediaDiskCache.h"
#include "SceneRenderer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace devicesim {

namespace {

struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// Sends one frame (or null to flush) and collects every packet that comes out.
bool drain(AVCodecContext* ctx, const AVFrame* frame, std::vector<EncodedFrame>* out)
{
    // Taking out every packet after each frame leaves the encoder ready for the next one. EAGAIN
    // means that it wants more input and EOF that a flush is complete; both are success.
    if (avcodec_send_frame(ctx, frame) < 0)
        return false;
    PacketPtr pkt(av_packet_alloc());
    for (;;) {
        const int rc = avcodec_receive_packet(ctx, pkt.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return false;
        out->push_back({std::vector<uint8_t>(pkt->data, pkt->data + pkt->size),
                        (pkt->flags & AV_PKT_FLAG_KEY) != 0});
        av_packet_unref(pkt.get());
    }
}

// Identifies a stream in memory and on disk. The encoder options in encodeVideo are not part of
// the key, so a change to them needs a change here or in kMagic before stored files are made anew.
std::string videoKey(const StreamConfig& s, const SceneDescription& scene)
{
    return std::to_string(int(s.codec)) + "/" + std::to_string(s.width) + "x" + std::to_string(s.height) + "@" +
           std::to_string(s.fps) + "g" + std::to_string(s.gop) + sceneKey(scene);
}

std::vector<uint8_t> adtsHeader(size_t payloadSize)
{
    // AAC LC, 8000 Hz (index 11), one channel, no CRC.
    const size_t len = payloadSize + 7;
    // The length counts the 7 header bytes and is split over three bytes as 2, 8 and 3 bits: a
    // payload of 100 gives 107, stored as 0, 13 and 3. With 13 bits, a frame can be 8191 bytes at
    // most.
    return {0xFF, 0xF1, uint8_t((1 << 6) | (11 << 2) | 0), uint8_t((1 << 6) | (len >> 11)),
            uint8_t((len >> 3) & 0xFF), uint8_t(((len & 7) << 5) | 0x1F), 0xFC};
}

}  // namespace

AVRational frameRateOf(double fps)
{
    AVRational rate;
    av_reduce(&rate.num, &rate.den, std::llround(fps * 1000), 1000, INT_MAX);
    return rate;
}

uint64_t EncodedVideo::framePeriodUs() const { return uint64_t(std::llround(1e6 / fps)); }

// Worked out from the frame number each time, so rounding does not add up: at 30 a second, frames
// 1, 2 and 3 fall at 33, 67 and 100 ms.
uint64_t EncodedVideo::frameOffsetMs(uint64_t frameNo) const { return uint64_t(std::llround(frameNo * 1000.0 / fps)); }

std::shared_ptr<EncodedVideo> encodeVideo(const StreamConfig& s, const Circle& c,
                                          std::string* error)
{
    SceneDescription scene;
    scene.scene = s.scene;
    scene.circle = c;
    return encodeVideo(s, scene, error);
}

std::shared_ptr<EncodedVideo> encodeVideo(const StreamConfig& s, const SceneDescription& scene,
                                          std::string* error)
{
    const bool hevc = s.codec == VideoCodec::H265;
    const AVCodec* codec = avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
    if (!codec) {
        *error = hevc ? "no libx265 encoder" : "no libx264 encoder";
        return nullptr;
    }
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    ctx->width = s.width;
    ctx->height = s.height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, so the picture number serves as the timestamp.
    ctx->time_base = av_inv_q(frameRateOf(s.fps));
    ctx->framerate = frameRateOf(s.fps);
    ctx->gop_size = s.gop;
    // Without B-frames packets leave in picture order, so an index in frames is also a place in
    // time.
    ctx->max_b_frames = 0;
    ctx->bit_rate = 0;
    // Small pictures encode on one thread (start-up runs many encoders side by side); a
    // picture of a camera's full size takes the encoder's own threads too, or the one
    // large stream would keep start-up waiting long after the others are done.
    const bool large = s.width * s.height >= 1920 * 1080;
    ctx->thread_count = large ? 0 : 1;
    // Options have to be set before avcodec_open2. repeat-headers puts the parameter sets into the
    // key frame's own bytes, as EncodedVideo has no other place for them; pools=none keeps a small
    // H.265 encode from starting a thread pool.
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    if (hevc)
        av_opt_set(ctx->priv_data, "x265-params",
                   large ? "log-level=none:repeat-headers=1:bframes=0:frame-threads=1:wpp=1"
                         : "log-level=none:repeat-headers=1:bframes=0:pools=none:frame-threads=1",
                   0);
    else
        av_opt_set(ctx->priv_data, "x264-params", "repeat-headers=1:bframes=0", 0);
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        *error = "cannot open the video encoder";
        return nullptr;
    }
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = s.width;
    frame->height = s.height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        *error = "out of memory";
        return nullptr;
    }
    auto out = std::make_shared<EncodedVideo>();
    out->codecName = hevc ? "h265" : "H264";
    out->width = s.width;
    out->height = s.height;
    out->fps = s.fps;
    // The stream configuration decides which scene is drawn, whatever the description holds.
    SceneDescription own = scene;
    own.scene = s.scene;
    const auto began = std::chrono::steady_clock::now();
    // The scene time is the renderer's construction alone; drawing each picture happens in the
    // loop and counts as encoding.
    const SceneRenderer renderer(own, s.width, s.height, s.gop);
    const auto drawn = std::chrono::steady_clock::now();
    for (int n = 0; n < s.gop; ++n) {
        // The encoder may still hold a reference to the last picture; this gives the frame a
        // buffer of its own before it is drawn over.
        av_frame_make_writable(frame.get());
        renderer.render(n, frame->data[0], frame->linesize[0], frame->data[1], frame->data[2],
                        frame->linesize[1]);
        frame->pts = n;
        frame->pict_type = n == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (!drain(ctx.get(), frame.get(), &out->frames)) {
            *error = "video encoding failed";
            return nullptr;
        }
    }
    // The flush brings out what the encoder still holds. Timing goes by frame number, so a missing
    // or extra packet is refused, as is a loop that does not start on a key frame.
    if (!drain(ctx.get(), nullptr, &out->frames) || out->frames.size() != size_t(s.gop) ||
        !out->frames[0].key) {
        *error = "the encoder did not give one packet per picture";
        return nullptr;
    }
    for (size_t i = 1; i < out->frames.size(); ++i)
        out->frames[i].key = false;  // one key frame per loop: the loop restarts the GOP
    out->sceneSeconds = std::chrono::duration<double>(drawn - began).count();
    out->encodeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - drawn).count();
    return out;
}

// AAC and AAC1 use the same encoder and settings and differ only in the 36 bytes put before each
// AAC frame.
std::shared_ptr<EncodedAudio> encodeAudio(AudioCodec which, std::string* error)
{
    const bool aac = which == AudioCodec::AAC || which == AudioCodec::AAC1;
    const AVCodec* codec = avcodec_find_encoder(
        aac ? AV_CODEC_ID_AAC : which == AudioCodec::G711A ? AV_CODEC_ID_PCM_ALAW : AV_CODEC_ID_PCM_MULAW);
    if (!codec) {
        *error = "no audio encoder";
        return nullptr;
    }
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    ctx->sample_rate = 8000;
    ctx->sample_fmt = aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->time_base = AVRational{1, 8000};
    if (aac)
        ctx->bit_rate = 24000;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        *error = "cannot open the audio encoder";
        return nullptr;
    }
    auto out = std::make_shared<EncodedAudio>();
    // frame_size is known only once the codec is open. A frame of 1024 samples lasts 1024 * 1000 /
    // 8000 = 128 ms.
    const int samplesPerFrame = aac ? ctx->frame_size : 160;  // G.711: 20 ms, 160 bytes
    out->frameMs = samplesPerFrame * 1000 / 8000;
    out->codecName = which == AudioCodec::G711A ? "G711A"
                     : which == AudioCodec::G711U ? "G711U"
                     : which == AudioCodec::AAC   ? "AAC"
                                                  : "AAC1";
    FramePtr frame(av_frame_alloc());
    frame->format = ctx->sample_fmt;
    frame->nb_samples = samplesPerFrame;
    frame->sample_rate = 8000;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        *error = "out of memory";
        return nullptr;
    }
    // One second of a 1 kHz tone: 8 samples a period, so every frame holds the same
    // samples and the loop is seamless for G.711. An AAC packet decodes to the overlap of
    // its window with the one before, so the encoder's first packets (its priming delay,
    // and two more while its windows and models still start from the silence before the
    // tone) would leave a gap at every turn of the loop; the loop is the 8 packets after
    // them, whose windows hold nothing but the tone, and its last packet meets its first
    // as any two neighbours do.
    const int lead = aac ? ctx->initial_padding / samplesPerFrame + 2 : 0;
    // With a padding of 1024 samples and frames of 1024, lead is 1 + 2 = 3, and packets 3 to 10
    // are kept: 8 * 128 = 1024 ms. G.711 keeps 50 * 20 ms = 1 s.
    const int kept = aac ? 8 : 50;
    std::vector<EncodedFrame> packets;
    for (int n = 0; n < lead + kept; ++n) {
        av_frame_make_writable(frame.get());
        for (int i = 0; i < samplesPerFrame; ++i) {
            const double v = 0.3 * std::sin(2 * M_PI * 1000.0 * (n * samplesPerFrame + i) / 8000.0);
            if (aac)
                reinterpret_cast<float*>(frame->data[0])[i] = float(v);
            else
                reinterpret_cast<int16_t*>(frame->data[0])[i] = int16_t(v * 32767);
        }
        frame->pts = int64_t(n) * samplesPerFrame;
        if (!drain(ctx.get(), frame.get(), &packets)) {
            *error = "audio encoding failed";
            return nullptr;
        }
    }
    drain(ctx.get(), nullptr, &packets);  // the last packets; the flush's own is left out below
    if (packets.size() < size_t(lead + kept)) {
        *error = "the audio encoder gave too few packets";
        return nullptr;
    }
    // The tail goes first, as cutting the front would shift the positions that lead + kept counts
    // from. The size test above keeps both ranges inside the vector.
    packets.erase(packets.begin() + lead + kept, packets.end());
    packets.erase(packets.begin(), packets.begin() + lead);
    for (auto& p : packets) {
        if (p.data.empty())
            continue;
        // A packet of 100 bytes becomes 36 + 7 + 100 = 143 bytes for AAC and 107 for AAC1; G.711
        // samples go out bare.
        EncodedFrame f;
        if (which == AudioCodec::AAC)
            f.data.assign(36, 0);  // the device header that live "AAC" frames carry
        if (aac) {
            const auto h = adtsHeader(p.data.size());
            f.data.insert(f.data.end(), h.begin(), h.end());
        }
        f.data.insert(f.data.end(), p.data.begin(), p.data.end());
        out->frames.push_back(std::move(f));
    }
    if (out->frames.empty()) {
        *error = "the audio encoder gave nothing";
        return nullptr;
    }
    return out;
}

MediaCache::MediaCache() : disk_(MediaDiskCache::fromEnvironment()) {}

// Defined here because the header only declares MediaDiskCache, and unique_ptr needs the whole
// type to delete it.
MediaCache::~MediaCache() = default;

// Takes no lock on the maps, so prepare's workers can run it at the same time; the disk cache has
// a lock of its own for each key.
std::shared_ptr<EncodedVideo> MediaCache::encodeOrLoad(const std::string& key, const VideoJob& job,
                                                       std::string* error)
{
    auto encode = [&] { return encodeVideo(job.stream, job.scene, error); };
    return disk_ ? disk_->video(key, encode) : encode();
}

std::shared_ptr<const EncodedVideo> MediaCache::video(const StreamConfig& s, const SceneDescription& scene,
                                                      std::string* error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string key = videoKey(s, scene);
    // A second caller for the same key waits on the mutex and then finds the first one's result. A
    // failed encode leaves the slot null, so the next call here tries again.
    auto& slot = video_[key];
    if (!slot)
        slot = encodeOrLoad(key, VideoJob{s, scene}, error);
    return slot;
}

bool MediaCache::prepare(const std::vector<VideoJob>& jobs, unsigned threads, bool verbose, std::string* error)
{
    // The jobs not cached yet, each key once.
    std::vector<std::pair<std::string, const VideoJob*>> todo;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const VideoJob& job : jobs) {
            std::string key = videoKey(job.stream, job.scene);
            const bool queued = std::any_of(todo.begin(), todo.end(), [&](const auto& t) { return t.first == key; });
            if (!queued && !video_.count(key))
                todo.emplace_back(std::move(key), &job);
        }
    }
    std::atomic<size_t> next{0};
    std::mutex resultMutex;  // guards firstError and the map insertions below
    std::string firstError;
    auto worker = [&] {
        // Each index goes to one worker, so a thread that is done takes the next job whatever the
        // others are doing.
        for (size_t i; (i = next++) < todo.size();) {
            std::string why;
            auto video = encodeOrLoad(todo[i].first, *todo[i].second, &why);
            std::lock_guard<std::mutex> lock(resultMutex);
            // The other jobs go on after a failure. firstError is the first to be reported, not
            // the first in the list.
            if (!video) {
                if (firstError.empty())
                    firstError = why;
                continue;
            }
            if (verbose) {
                // Bit rate over the loop: 250000 bytes in 50 frames at 25 a second is 250000 * 8 *
                // 25 / 50 / 1000 = 1000 kbit/s. A stream read from disk shows 0 for both times,
                // which are not stored.
                size_t bytes = 0;
                for (const EncodedFrame& f : video->frames)
                    bytes += f.data.size();
                std::fprintf(stderr, "devicesim: %dx%d %s %s %s: %zu kbit/s, scene %.2f s, encoding %.2f s\n",
                             video->width, video->height, video->codecName.c_str(),
                             todo[i].second->scene.label.title.c_str(), todo[i].second->scene.label.detail.c_str(),
                             size_t(double(bytes) * 8 * video->fps / double(video->frames.size()) / 1000),
                             video->sceneSeconds, video->encodeSeconds);
            }
            // Taken after resultMutex; code that needs both has to keep this order, or two threads
            // could block each other.
            std::lock_guard<std::mutex> cacheLock(mutex_);
            video_[todo[i].first] = std::move(video);
        }
    };
    std::vector<std::thread> pool;
    // 0 threads counts as 1, and there are no more threads than jobs. The caller's thread is one
    // of them; with nothing to do its worker returns at once.
    const size_t count = std::min<size_t>(std::max(1u, threads), todo.size());
    for (size_t t = 1; t < count; ++t)
        pool.emplace_back(worker);
    worker();
    for (auto& t : pool)
        t.join();
    if (!firstError.empty()) {
        if (error)
            *error = firstError;
        return false;
    }
    return true;
}

std::shared_ptr<const EncodedAudio> MediaCache::audio(AudioCodec codec, std::string* error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto& slot = audio_[int(codec)];
    if (!slot)
        slot = encodeAudio(codec, error);
    return slot;
}

}  // namespace devicesim
