// The main road under load: 1, 4 and 16 simulated 1280x720 H.264 cameras at 25 frames a
// second on the wall, through the real host. Prints the pictures drawn per second per
// window, the time from a picture's send by the simulator to its upload on the wall
// (median and 99th percentile over all pictures), and the host's CPU and peak resident
// memory.
#include "WallhostBench.h"
#include "devicesim/Simulator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

constexpr int kSeconds = 6;

void RunCase(int cameras, int split)
{
    devicesim::SimConfig config;
    for (int i = 0; i < cameras; ++i) {
        devicesim::DeviceConfig camera;
        camera.id = "BENCH" + std::to_string(1000 + i);
        camera.ip = "10.9.0." + std::to_string(i + 1);
        camera.password = "bench";
        devicesim::StreamConfig stream;
        stream.width = 1280;
        stream.height = 720;
        stream.fps = 25;
        stream.gop = 25;
        camera.channels[0].streams.push_back(stream);
        config.devices.push_back(camera);
    }
    std::string error;
    auto sim = devicesim::Simulator::start(config, "127.0.0.1:0", &error);
    if (!sim) {
        std::fprintf(stderr, "bench_main_road: %s\n", error.c_str());
        std::exit(1);
    }
    const std::string dir = "/tmp/bench_main_road";
    std::system(("mkdir -p " + dir).c_str());
    {
        std::ofstream script(dir + "/script.jsonl");
        script << R"({"host":"view","w":1920,"h":1080})" << "\n";
        script << R"({"command":"splitscreen","mode":)" << split << "}\n";
        for (int i = 0; i < cameras; ++i) {
            script << R"({"command":"connectvideo","connstr":"BENCH)" << 1000 + i
                   << R"(","verify":"admin:bench","winindex":)" << i << R"(,"channel":0,"streamid":0})" << "\n";
        }
        for (int i = 0; i < cameras; ++i) {
            script << R"({"host":"wait_event","cmd":"OnFirstFrame","timeout_ms":30000})" << "\n";
        }
        script << R"({"host":"wait","ms":)" << kSeconds * 1000 << "}\n";
    }
    const WallhostRun run = RunWallhostScript(dir, {{"ALSOFT_DRIVERS", "null"}, {"DEVICESIM_ADDR", sim->address()}});
    if (!run.ok) {
        std::fprintf(stderr, "bench_main_road: wallhost failed (see %s)\n", dir.c_str());
        std::exit(1);
    }
    // Pictures per window over the whole run; the measuring wait dominates it.
    std::istringstream out(run.output);
    const std::regex line(R"(^wall window (\d+): (\d+) pictures$)");
    const std::regex latencyLine(R"(^wall: \d+ live pictures, send to upload: median (\d+) ms, 99th percentile (\d+) ms$)");
    double total = 0;
    int windows = 0, least = 1 << 30, median = -1, p99 = -1;
    for (std::string text; std::getline(out, text);) {
        std::smatch m;
        if (std::regex_match(text, m, latencyLine)) {
            median = std::stoi(m[1]);
            p99 = std::stoi(m[2]);
        } else if (std::regex_match(text, m, line)) {
            const int pictures = std::stoi(m[2]);
            total += pictures;
            least = std::min(least, pictures);
            ++windows;
        }
    }
    std::printf("%2d cameras: %d windows drew, %.1f pictures/s per window on average (slowest %.1f), "
                "send to upload median %d ms, 99th percentile %d ms, host CPU %.1f s, peak RSS %ld MB\n",
                cameras, windows, windows ? total / windows / kSeconds : 0.0, windows ? least / double(kSeconds) : 0.0,
                median, p99, run.cpuSeconds, run.peakRssMb);
}

}  // namespace

int main()
{
    RunCase(1, 1);
    RunCase(4, 1);
    RunCase(16, 6);
    return 0;
}
