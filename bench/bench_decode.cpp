// Total pictures per second of 1, 4 and 16 connections decoding 1080p H.264 at once,
// each through its own decode thread, ring buffer and VXMedia, all behind the one
// process-wide decode lock. Frames are written into each ring buffer as a connector
// writes them, kept a few frames ahead of the decoder; the owner takes every picture at
// once (a renderer that keeps up).
//
//   build/bin/bench_decode [seconds per run]   (default 4)
#include "DecodeHarness.h"

#include "Network/MediaFrameHeader.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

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

double Run(int connections, const std::vector<EncodedFrame>& clip, double seconds, size_t* slowest, size_t* fastest)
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
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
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
    std::printf("%-12s %14s %18s %18s\n", "connections", "pictures/s", "slowest conn /s", "fastest conn /s");
    for (int n : {1, 4, 16}) {
        size_t slowest = 0, fastest = 0;
        const double rate = Run(n, clip, seconds, &slowest, &fastest);
        std::printf("%-12d %14.1f %18.1f %18.1f\n", n, rate, slowest / seconds, fastest / seconds);
        std::fflush(stdout);
    }
    RemoveDecodeTestFactories();
    return 0;
}
