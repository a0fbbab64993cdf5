// Total pictures per second of 1, 4, 8 and 16 connections decoding 1080p H.264 at once,
// each through its own decode thread, ring buffer and VXMedia (connections share no
// decode lock, so the total should grow with the cores). Frames are written into each ring buffer as a connector
// writes them, kept a few frames ahead of the decoder; the owner takes every picture at
// once (a renderer that keeps up).
//
// Beside it, the same decoding and RGBA conversion in as many threads of plain FFmpeg,
// one decoder each: what the connection layer costs on top of FFmpeg.
//
//   build/bin/bench_decode [seconds per run]   (default 4)
#include "support/DecodeHarness.h"

#include "Network/wire/MediaFrameHeader.h"
#include "media/AvPtr.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAhead = 4;  // frames written ahead of the pictures

struct Lane {
    DecodeOwner owner;
    std::unique_ptr<DecodeConnection> conn;
    std::thread feeder;
};

size_t PictureCount(DecodeOwner& owner)
{
    std::lock_guard<std::mutex> lock(owner.mutex);
    return owner.pictures.size();
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Total pictures/s; *cpuMsPerPicture: the process's CPU time over the same window.
double Run(int connections, const std::vector<EncodedFrame>& clip, double seconds, size_t* slowest, size_t* fastest,
           double* cpuMsPerPicture)
{
    std::vector<std::unique_ptr<Lane>> lanes;
    for (int i = 0; i < connections; ++i) {
        auto lane = std::make_unique<Lane>();
        lane->conn.reset(new DecodeConnection(lane->owner));
        if (!lane->conn->Connect() || !lane->conn->OpenLive()) {
            std::fprintf(stderr, "connection %d did not open\n", i);
            std::exit(1);
        }
        lanes.push_back(std::move(lane));
    }
    std::atomic<bool> running{true};
    for (auto& lane : lanes) {
        Lane* l = lane.get();
        l->feeder = std::thread([l, &clip, &running] {
            uint64_t written = 0;
            uint64_t ts = 1000;
            while (running.load()) {
                if (written - PictureCount(l->owner) >= uint64_t(kAhead)) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    continue;
                }
                const EncodedFrame& f = clip[written % clip.size()];
                l->conn->Write(f.bytes, f.key ? MEDIA_FRAME_KEY : MEDIA_FRAME_VIDEO, ts, "H264");
                ts += 40;
                ++written;
            }
        });
    }
    // Start counting once every lane shows pictures (decoders open).
    for (auto& lane : lanes) {
        lane->owner.WaitPictures(1);
    }
    std::vector<size_t> before;
    for (auto& lane : lanes) before.push_back(PictureCount(lane->owner));
    const auto start = Clock::now();
    const double cpuStart = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = ProcessCpuSeconds() - cpuStart;
    size_t total = 0;
    *slowest = SIZE_MAX;
    *fastest = 0;
    for (size_t i = 0; i < lanes.size(); ++i) {
        const size_t n = PictureCount(lanes[i]->owner) - before[i];
        total += n;
        *slowest = std::min(*slowest, n);
        *fastest = std::max(*fastest, n);
    }
    running.store(false);
    for (auto& lane : lanes) lane->feeder.join();
    lanes.clear();
    *cpuMsPerPicture = total ? cpu * 1000.0 / double(total) : 0.0;
    return double(total) / elapsed;
}

// Pictures one plain decoder makes (decode + RGBA) until `running` clears.
size_t UnlockedLoop(const std::vector<EncodedFrame>& clip, const std::atomic<bool>& running)
{
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_H264);
    AvCodecContextPtr ctx(avcodec_alloc_context3(decoder));
    ctx->thread_count = 1;  // as VXMedia opens its decoder
    if (avcodec_open2(ctx.get(), decoder, nullptr) < 0) {
        return 0;
    }
    AvPacketPtr packet(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    SwsContext* sws = nullptr;
    std::vector<uint8_t> rgba;
    size_t pictures = 0;
    for (size_t i = 0; running.load(); ++i) {
        const EncodedFrame& f = clip[i % clip.size()];
        av_new_packet(packet.get(), int(f.bytes.size()));
        std::memcpy(packet->data, f.bytes.data(), f.bytes.size());
        avcodec_send_packet(ctx.get(), packet.get());
        av_packet_unref(packet.get());
        while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
            sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                       frame->height, AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr);
            rgba.resize(size_t(frame->width) * size_t(frame->height) * 4);
            uint8_t* dst[4] = {rgba.data()};
            int lines[4] = {frame->width * 4};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, lines);
            ++pictures;
        }
    }
    sws_freeContext(sws);
    return pictures;
}

double UnlockedRate(int threads, const std::vector<EncodedFrame>& clip, double seconds)
{
    std::atomic<bool> running{true};
    std::vector<size_t> counts(size_t(threads), 0);
    std::vector<std::thread> workers;
    const auto start = Clock::now();
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] { counts[size_t(i)] = UnlockedLoop(clip, running); });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    running.store(false);
    for (std::thread& w : workers) w.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    size_t total = 0;
    for (size_t n : counts) total += n;
    return double(total) / elapsed;
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
    ClipSpec spec;
    spec.codec = AV_CODEC_ID_H264;
    spec.width = 1920;
    spec.height = 1080;
    spec.frames = 50;
    std::printf("encoding %d frames of %dx%d H.264...\n", spec.frames, spec.width, spec.height);
    const std::vector<EncodedFrame> clip = EncodeClip(spec);
    if (clip.empty() || !clip[0].key) {
        std::fprintf(stderr, "no clip\n");
        return 1;
    }
    InstallDecodeTestFactories();
    struct Row {
        int n;
        double rate, slowest, fastest, unlocked, cpuMs;
    };
    std::vector<Row> rows;
    for (int n : {1, 4, 8, 16}) {
        size_t slowest = 0, fastest = 0;
        Row row{n, 0, 0, 0, 0, 0};
        row.rate = Run(n, clip, seconds, &slowest, &fastest, &row.cpuMs);
        row.slowest = double(slowest) / seconds;
        row.fastest = double(fastest) / seconds;
        row.unlocked = UnlockedRate(n, clip, seconds);
        rows.push_back(row);
    }
    // The connections' own diagnostics share standard output; the table comes last.
    std::printf("\n1080p H.264, %u hardware threads, %.1f s per run\n", std::thread::hardware_concurrency(), seconds);
    std::printf("%-12s %12s %12s %12s %12s %14s %8s %12s\n", "connections", "pictures/s", "slowest/s", "fastest/s",
                "CPU ms/pic", "plain ffmpeg/s", "ratio", "of n x one");
    const double one = rows.empty() ? 0.0 : rows[0].rate;
    for (const Row& r : rows) {
        std::printf("%-12d %12.1f %12.1f %12.1f %12.2f %14.1f %8.2f %12.2f\n", r.n, r.rate, r.slowest, r.fastest,
                    r.cpuMs, r.unlocked, r.unlocked > 0 ? r.rate / r.unlocked : 0.0,
                    one > 0 ? r.rate / (one * r.n) : 0.0);
    }
    RemoveDecodeTestFactories();
    return 0;
}
