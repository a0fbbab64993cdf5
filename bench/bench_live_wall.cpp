// The live wall side by side with ffmpeg: 1, 4, 16 and 64 simulated cameras on the wall
// through the real host, and the same streams decoded into one ffmpeg xstack mosaic
// (two mosaics of 32 for 64 cameras: ffmpeg 5.1 gives up above about 60 inputs).
//
// The idle wall (64 windows, nothing connected) is measured first, in cores.
//
// The wall's figures count the streaming phase only: each case runs the host twice, once
// until every window has shown its first picture, once with a further measuring wait,
// and takes the difference of pictures and CPU time. The send-to-upload delay is the long
// run's, counting each window's pictures from two seconds after its first one, so the
// catch-up of an opening (what queued while the others connected) stays out. CPU is the
// host's user + system time; peak RSS is the long run's.
//
//   build-release/bin/bench_live_wall [seconds [most cameras]]
//   (default 8 s and every case; Release build, quiet machine)
#include "devicesim/Simulator.h"
#include "MediaCache.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

const std::string kDir = "/tmp/bench_live_wall";

struct Case {
    int cameras;
    int split;  // the page's "splitscreen" row: 1 four, 6 sixteen, 12 sixty-four cells
    int width, height;
};

struct HostRun {
    double pictures = 0;      // all windows
    int windows = 0;
    int slowestWindow = 0;
    int median = -1, p99 = -1;
    double cpuSeconds = 0;
    double wallSeconds = 0;
    long peakRssMb = 0;
};

struct Row {
    Case c;
    double perWindow = 0, slowest = 0;
    int median = -1, p99 = -1;
    double cpuMsPerPicture = 0;
    long rssMb = 0;
    double ffmpegMsPerPicture = 0;
    double ffmpegPerSecond = 0;
    long ffmpegRssMb = 0;
};

double CpuOf(const rusage& u)
{
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

devicesim::StreamConfig StreamOf(const Case& c)
{
    devicesim::StreamConfig stream;
    stream.width = c.width;
    stream.height = c.height;
    stream.fps = 25;
    stream.gop = 25;
    return stream;
}

// Runs the host with the plug-in: connects every camera, waits for every first picture,
// then measureMs more. False when the host failed.
bool RunHost(const Case& c, const std::string& simAddress, int measureMs, HostRun* run)
{
    {
        std::ofstream script(kDir + "/script.jsonl");
        script << R"({"host":"view","w":1920,"h":1080})" << "\n";
        script << R"({"command":"splitscreen","mode":)" << c.split << "}\n";
        for (int i = 0; i < c.cameras; ++i) {
            script << R"({"command":"connectvideo","connstr":"BENCH)" << 1000 + i
                   << R"(","verify":"admin:bench","winindex":)" << i << R"(,"channel":0,"streamid":0})" << "\n";
        }
        for (int i = 0; i < c.cameras; ++i) {
            script << R"({"host":"wait_event","cmd":"OnFirstFrame","timeout_ms":60000})" << "\n";
        }
        if (measureMs > 0) {
            script << R"({"host":"wait","ms":)" << measureMs << "}\n";
        }
    }
    std::fflush(stdout);  // the child must not print what the parent has buffered
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("DEVICESIM_ADDR", simAddress.c_str(), 1);
        freopen((kDir + "/stdout.txt").c_str(), "w", stdout);
        freopen((kDir + "/stderr.txt").c_str(), "w", stderr);
        const std::string host = std::string(VW_BUILD_DIR) + "/bin/wallhost";
        const std::string plugin = std::string(VW_BUILD_DIR) + "/lib/libvideowall.so";
        execl(host.c_str(), host.c_str(), "--plugin", plugin.c_str(), "--script", (kDir + "/script.jsonl").c_str(),
              "--events", (kDir + "/events.txt").c_str(), "--console", (kDir + "/console.txt").c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return false;
    }
    std::ifstream out(kDir + "/stdout.txt");
    const std::regex windowLine(R"(^wall window (\d+): (\d+) pictures$)");
    const std::regex latencyLine(
        R"(^wall: \d+ live pictures after each window's first \d+ ms, send to upload: median (\d+) ms, 99th percentile (\d+) ms$)");
    *run = HostRun();
    run->slowestWindow = 1 << 30;
    for (std::string text; std::getline(out, text);) {
        std::smatch m;
        if (std::regex_match(text, m, latencyLine)) {
            run->median = std::stoi(m[1]);
            run->p99 = std::stoi(m[2]);
        } else if (std::regex_match(text, m, windowLine)) {
            const int pictures = std::stoi(m[2]);
            run->pictures += pictures;
            run->slowestWindow = std::min(run->slowestWindow, pictures);
            ++run->windows;
        }
    }
    run->cpuSeconds = CpuOf(usage);
    run->wallSeconds = wallSeconds;
    run->peakRssMb = usage.ru_maxrss / 1024;
    return true;
}

// xstack layout of n equal inputs in a grid of `columns`.
std::string GridLayout(int n, int columns)
{
    std::string layout;
    for (int i = 0; i < n; ++i) {
        const int col = i % columns, row = i / columns;
        std::string x = col == 0 ? "0" : "", y = row == 0 ? "0" : "";
        for (int k = 0; k < col; ++k) x += k ? "+w0" : "w0";
        for (int k = 0; k < row; ++k) y += k ? "+h0" : "h0";
        layout += (i ? "|" : "") + x + "_" + y;
    }
    return layout;
}

// One ffmpeg mosaic of `inputs` copies of the file; CPU seconds and pictures decoded.
bool RunFfmpeg(const std::string& file, int inputs, int frames, double* cpu, long* rssMb)
{
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin"};
    for (int i = 0; i < inputs; ++i) {
        for (const char* a : {"-f", "h264", "-framerate", "25", "-i"}) args.push_back(a);
        args.push_back(file);
    }
    if (inputs > 1) {
        int columns = 1;
        while (columns * columns < inputs) ++columns;
        std::string graph;
        for (int i = 0; i < inputs; ++i) graph += "[" + std::to_string(i) + ":v]";
        graph += "xstack=inputs=" + std::to_string(inputs) + ":layout=" + GridLayout(inputs, columns) + "[v]";
        for (const std::string& a : {std::string("-filter_complex"), graph, std::string("-map"), std::string("[v]")})
            args.push_back(a);
    }
    for (const std::string& a : {std::string("-frames:v"), std::to_string(frames), std::string("-f"),
                                 std::string("null"), std::string("-")})
        args.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp("ffmpeg", argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    *cpu = CpuOf(usage);
    *rssMb = std::max(*rssMb, long(usage.ru_maxrss / 1024));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The simulator's own group of pictures for the case, looped into an Annex B file long
// enough for `frames` pictures.
std::string WriteStream(const Case& c, int frames)
{
    std::string error;
    auto video = devicesim::encodeVideo(StreamOf(c), devicesim::Circle(), &error);
    if (!video || video->frames.empty()) {
        std::fprintf(stderr, "bench_live_wall: %s\n", error.c_str());
        std::exit(1);
    }
    const std::string file = kDir + "/stream_" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".h264";
    std::ofstream out(file, std::ios::binary);
    for (int written = 0; written < frames + 1;) {
        for (const devicesim::EncodedFrame& f : video->frames) {
            out.write(reinterpret_cast<const char*>(f.data.data()), std::streamsize(f.data.size()));
            ++written;
        }
    }
    return file;
}

Row Measure(const Case& c, int seconds)
{
    Row row;
    row.c = c;
    devicesim::SimConfig config;
    for (int i = 0; i < c.cameras; ++i) {
        devicesim::DeviceConfig camera;
        camera.id = "BENCH" + std::to_string(1000 + i);
        camera.ip = "10.9.0." + std::to_string(i + 1);
        camera.password = "bench";
        camera.channels[0].streams.push_back(StreamOf(c));
        config.devices.push_back(camera);
    }
    std::string error;
    auto sim = devicesim::Simulator::start(config, "127.0.0.1:0", &error);
    if (!sim) {
        std::fprintf(stderr, "bench_live_wall: %s\n", error.c_str());
        std::exit(1);
    }
    HostRun connect, full;
    if (!RunHost(c, sim->address(), 0, &connect) || !RunHost(c, sim->address(), seconds * 1000, &full)) {
        std::fprintf(stderr, "bench_live_wall: wallhost failed with %d cameras (see %s)\n", c.cameras, kDir.c_str());
        std::exit(1);
    }
    const double pictures = std::max(0.0, full.pictures - connect.pictures);
    row.perWindow = full.windows ? pictures / full.windows / seconds : 0;
    const int slowestBefore = connect.windows ? connect.slowestWindow : 0;
    row.slowest = std::max(0, full.slowestWindow - slowestBefore) / double(seconds);
    row.median = full.median;
    row.p99 = full.p99;
    row.cpuMsPerPicture = pictures > 0 ? (full.cpuSeconds - connect.cpuSeconds) * 1000.0 / pictures : 0;
    row.rssMb = full.peakRssMb;

    // The same number of pictures per input as the wall had time for at 25 a second.
    const int frames = 25 * seconds;
    const std::string file = WriteStream(c, frames);
    double cpu = 0;
    int decoded = 0;
    const int halves = c.cameras > 32 ? 2 : 1;
    const auto start = std::chrono::steady_clock::now();
    for (int h = 0; h < halves; ++h) {
        double part = 0;
        if (!RunFfmpeg(file, c.cameras / halves, frames, &part, &row.ffmpegRssMb)) {
            std::fprintf(stderr, "bench_live_wall: ffmpeg failed with %d inputs\n", c.cameras / halves);
            std::exit(1);
        }
        cpu += part;
        decoded += frames * (c.cameras / halves);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    row.ffmpegMsPerPicture = decoded ? cpu * 1000.0 / decoded : 0;
    row.ffmpegPerSecond = wall > 0 ? decoded / wall / c.cameras : 0;
    return row;
}

// The wall of 64 windows with nothing connected: the host's CPU over the waiting phase
// in cores (CPU seconds per wall-clock second), counted as the difference of two runs.
double MeasureIdleCores(int seconds, double* wallSeconds)
{
    const Case idle{0, 12, 0, 0};
    HostRun start, full;
    if (!RunHost(idle, "127.0.0.1:9", 0, &start) || !RunHost(idle, "127.0.0.1:9", seconds * 1000, &full)) {
        std::fprintf(stderr, "bench_live_wall: wallhost failed with an idle wall (see %s)\n", kDir.c_str());
        std::exit(1);
    }
    *wallSeconds = full.wallSeconds - start.wallSeconds;
    return *wallSeconds > 0 ? (full.cpuSeconds - start.cpuSeconds) / *wallSeconds : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 8;
    const int mostCameras = argc > 2 ? std::atoi(argv[2]) : 64;
    std::system(("mkdir -p " + kDir).c_str());
    const Case cases[] = {{1, 1, 1280, 720}, {4, 1, 1280, 720}, {16, 6, 1280, 720}, {64, 12, 640, 360},
                          {64, 12, 1280, 720}};
    double idleWall = 0;
    const double idleCores = MeasureIdleCores(seconds, &idleWall);
    std::printf("idle wall done: %.3f cores\n", idleCores);
    std::vector<Row> rows;
    for (const Case& c : cases) {
        if (c.cameras > mostCameras) {
            continue;
        }
        rows.push_back(Measure(c, seconds));
        const Row& r = rows.back();
        std::printf("%d x %dx%d done: %.1f pictures/s per window\n", c.cameras, c.width, c.height, r.perWindow);
    }
    std::printf("\nstreaming phase %d s, 25 frames/s per camera, %ld hardware threads\n", seconds,
                sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("%-14s %10s %10s %9s %9s %10s %8s | %12s %12s %8s | %7s\n", "cameras", "pics/s/win", "slowest",
                "median ms", "p99 ms", "CPU ms/pic", "RSS MB", "ffmpeg ms/pic", "ffmpeg /s/in", "RSS MB",
                "CPU x");
    for (const Row& r : rows) {
        char name[32];
        std::snprintf(name, sizeof name, "%d x %dp", r.c.cameras, r.c.height);
        std::printf("%-14s %10.1f %10.1f %9d %9d %10.2f %8ld | %12.2f %12.1f %8ld | %7.2f\n", name, r.perWindow,
                    r.slowest, r.median, r.p99, r.cpuMsPerPicture, r.rssMb, r.ffmpegMsPerPicture, r.ffmpegPerSecond,
                    r.ffmpegRssMb, r.ffmpegMsPerPicture > 0 ? r.cpuMsPerPicture / r.ffmpegMsPerPicture : 0.0);
    }
    std::printf("idle wall, 64 windows, nothing connected: %.3f cores (%.2f s of CPU over %.1f s)\n", idleCores,
                idleCores * idleWall, idleWall);
    return 0;
}
