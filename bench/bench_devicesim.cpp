// Throughput and latency from one device simulator to 64 connections (16 recorders x 4
// channels) through the LynkClient stand-in, in process. Prints, per stream profile,
// frames per second and MB/s delivered to the callbacks and the latency from the
// device's send to the callback (median and 99th percentile).
//
// The latency is the callback's wall clock minus the frame's timestamp, which the
// simulator takes from the wall clock, in whole milliseconds, as it sends: figures are
// upper bounds, at most 1 ms high.
#include "support/TestDevices.h"
#include "devicesim/Simulator.h"
#include "lynk_client.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

struct Counter {
    // Gate for the callback: frames that arrive during connecting, the warm-up and closing are
    // dropped, so only the timed window is counted.
    std::atomic<bool> measuring{false};
    std::atomic<uint64_t> frames{0}, bytes{0};
    std::mutex mutex;
    // Guarded by `mutex`, since callbacks append to it while run() clears it and takes it over;
    // the totals above are atomic and need no lock.
    std::vector<double> latencyMs;
};
Counter g_counter;

double wallMs()
{
    // The system clock, not the steady one, because the value is compared with frame timestamps
    // taken from the wall clock; a clock step during a run would shift the latencies.
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void onFrame(lynk_handle_t, void*, unsigned type, const char*, unsigned long size, unsigned, unsigned long long time,
             unsigned, unsigned, unsigned, unsigned, unsigned, const char*)
{
    if (!g_counter.measuring || type == 15)
        return;
    ++g_counter.frames;
    g_counter.bytes += size;
    std::lock_guard<std::mutex> lock(g_counter.mutex);
    g_counter.latencyMs.emplace_back(wallMs() - double(time));
}

// Measures one stream profile on a simulator of its own: start it, open 64 streams, warm up, count
// for `seconds`, close, print. At 25 fps the 64 streams offer 1600 video frames a second.
void run(const char* label, int width, int height, int fps, int seconds)
{
    devicesim::SimConfig cfg;
    for (int d = 0; d < 16; ++d) {
        devicesim::DeviceConfig dev = devicesim_test::recorder("BENCH" + std::to_string(d), 4, 1700000000);
        dev.ip.clear();
        for (auto& ch : dev.channels) {
            devicesim::StreamConfig s;
            s.width = width;
            s.height = height;
            s.fps = fps;
            // A group of pictures as long as the frame rate gives one key frame a second in every
            // profile.
            s.gop = fps;
            ch.streams = {s};
            ch.audio = devicesim::AudioCodec::G711A;
        }
        cfg.devices.push_back(dev);
    }
    std::string error;
    // Port 0 lets the system choose a free port, so the real address has to be asked of the
    // simulator afterwards.
    auto sim = devicesim::Simulator::start(cfg, "127.0.0.1:0", &error);
    if (!sim) {
        std::fprintf(stderr, "bench_devicesim: %s\n", error.c_str());
        std::exit(1);
    }
    // Set before the first connect of this run; the 1 overwrites the address that the previous
    // profile's simulator left there.
    setenv("DEVICESIM_ADDR", sim->address().c_str(), 1);
    std::vector<lynk_handle_t> handles;
    for (int d = 0; d < 16; ++d)
        for (int c = 0; c < 4; ++c) {
            lynk_handle_t h = lynk_create(nullptr);
            const std::string id = "BENCH" + std::to_string(d);
            if (lynk_connect(h, id.c_str(), "", 0) != 0 || lynk_login(h, "admin", "pw") != 0 ||
                lynk_open_stream(h, c, 0) != 0) {
                std::fprintf(stderr, "bench_devicesim: connection %d/%d failed\n", d, c);
                std::exit(1);
            }
            handles.push_back(h);
        }
    std::this_thread::sleep_for(std::chrono::seconds(1));  // warm-up
    // Reset while `measuring` is still false, as g_counter is shared by all three profiles and
    // holds the last one's figures.
    g_counter.frames = 0;
    g_counter.bytes = 0;
    {
        std::lock_guard<std::mutex> lock(g_counter.mutex);
        g_counter.latencyMs.clear();
    }
    const auto start = std::chrono::steady_clock::now();
    g_counter.measuring = true;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // Cleared before the streams are closed, so neither the closing time nor late frames enter the
    // rates.
    g_counter.measuring = false;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto h : handles)
        lynk_close(h);
    std::vector<double> lat;
    {
        std::lock_guard<std::mutex> lock(g_counter.mutex);
        // Swapping leaves the shared vector empty and lets the sort run without the lock.
        lat.swap(g_counter.latencyMs);
    }
    std::sort(lat.begin(), lat.end());
    // Nearest element of the sorted latencies: with 10 samples pct(0.5) reads index 5, the sixth
    // smallest. The min keeps the index inside the vector, and no samples give 0.
    auto pct = [&](double p) { return lat.empty() ? 0.0 : lat[std::min(lat.size() - 1, size_t(p * lat.size()))]; };
    const auto stats = sim->stats();
    std::printf("%-28s 64 connections: %8.0f frames/s  %7.2f MB/s  latency median %.2f ms  p99 %.2f ms"
                "  (sent %llu, dropped %llu)\n",
                label, double(g_counter.frames) / elapsed, double(g_counter.bytes) / elapsed / 1e6, pct(0.5),
                pct(0.99), (unsigned long long)stats.framesSent, (unsigned long long)stats.framesDropped);
}

}  // namespace

int main(int argc, char** argv)
{
    // Text that is not a number becomes 0 and is raised to 1, so the measured window is never
    // empty.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    av_log_set_level(AV_LOG_ERROR);
    lynk_callback_t cb{};
    cb.on_recv_frame = onFrame;
    // Registered once, before any handle exists, and used by all three runs; lynk_exit comes after
    // the last run has closed its handles.
    lynk_init(&cb);
    run("320x240 H.264 25 fps + G.711", 320, 240, 25, seconds);
    run("640x360 H.264 60 fps + G.711", 640, 360, 60, seconds);
    run("1280x720 H.264 60 fps + G.711", 1280, 720, 60, seconds);
    lynk_exit();
    return 0;
}
