// The live wall side by side with ffmpeg: 1, 4, 16 and 64 simulated cameras on the wall
// through the real host, and the same streams decoded into one ffmpeg xstack mosaic
// (two mosaics of 32 for 64 cameras: ffmpeg 5.1 gives up above about 60 inputs). For one
// camera a player that draws too is the fairer peer: mpv on the same software GL (under
// Xvfb, bilinear scaling, no dithering) shows the same stream in a window of the wall's
// size; it is left out, and says so, where mpv or Xvfb is missing (scripts/setup --bench
// installs both).
//
// The idle wall (64 windows, nothing connected) is measured first, in cores.
//
// The wall's figures count the steady state only, as the wall itself reports it: its
// pictures per window, the span and the process's CPU time from a settling wait after
// the last window's first picture to its last picture, and the send-to-upload delays of
// those pictures (VW_WALL_STEADY_MS sets the wait). The host runs the settling wait plus
// the measuring time after every first picture. The wait lets each window drain what
// queued while the others connected; when a window still shows more pictures than its
// camera sends, the wait is doubled and the case run again (up to 16 s), and a case that
// never settles says so. Peak RSS is the host's. The load average is printed beside
// each case: the machine may be shared.
//
//   build-release/bin/bench_live_wall [seconds [most cameras [settle seconds]]]
//   (default 8 s, every case, 2 s; Release build, quiet machine)
#include "devicesim/Simulator.h"
#include "MediaCache.h"
#include "WallhostBench.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Per run, so that two benchmarks on a shared machine do not share files.
std::string kDir;
constexpr int kCameraFps = 25;
// Wall's size: the host's view and the player's window.
constexpr int kViewWidth = 1920, kViewHeight = 1080;

struct Case {
    int cameras;
    int split;  // the page's "splitscreen" row: 1 four, 6 sixteen, 12 sixty-four cells
    int width, height;
};

struct HostRun {
    double pictures = 0;      // all windows
    int windows = 0;
    int slowestWindow = 0;
    std::vector<int> perWindow;  // pictures by window index
    std::vector<int> steady;     // steady-phase pictures by window index
    double steadySeconds = 0, steadyCpu = 0;
    int median = -1, p99 = -1;
    double cpuSeconds = 0;
    double wallSeconds = 0;
    long peakRssMb = 0;
};

struct Row {
    Case c;
    double perWindow = 0, slowest = 0, fastest = 0;
    int settleSeconds = 0;
    bool settled = true;
    double load = 0;  // one-minute load average as the case ended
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
    stream.fps = kCameraFps;
    stream.gop = 25;
    return stream;
}

// Runs the host with the plug-in: connects every camera, waits for every first picture,
// then waitMs more. False when the host failed.
bool RunHost(const Case& c, const std::string& simAddress, int waitMs, HostRun* run, int settleMs = 2000)
{
    {
        std::ofstream script(kDir + "/script.jsonl");
        script << R"({"host":"view","w":)" << kViewWidth << R"(,"h":)" << kViewHeight << "}\n";
        script << R"({"command":"splitscreen","mode":)" << c.split << "}\n";
        for (int i = 0; i < c.cameras; ++i) {
            script << R"({"command":"connectvideo","connstr":"BENCH)" << 1000 + i
                   << R"(","verify":"admin:bench","winindex":)" << i << R"(,"channel":0,"streamid":0})" << "\n";
        }
        for (int i = 0; i < c.cameras; ++i) {
            script << R"({"host":"wait_event","cmd":"OnFirstFrame","timeout_ms":60000})" << "\n";
        }
        if (waitMs > 0) {
            script << R"({"host":"wait","ms":)" << waitMs << "}\n";
        }
    }
    const WallhostRun host = RunWallhostScript(kDir, {{"ALSOFT_DRIVERS", "null"},
                                                      {"DEVICESIM_ADDR", simAddress},
                                                      {"VW_WALL_STEADY_MS", std::to_string(settleMs)}});
    if (!host.ok) {
        return false;
    }
    std::istringstream out(host.output);
    const std::regex windowLine(R"(^wall window (\d+): (\d+) pictures$)");
    const std::regex latencyLine(
        R"(^wall: \d+ live pictures after the last window's first \d+ ms, send to upload: median (\d+) ms, 99th percentile (\d+) ms$)");
    const std::regex steadyWindowLine(R"(^wall steady window (\d+): (\d+) pictures$)");
    const std::regex steadyLine(R"(^wall: steady for (\d+) ms, ([0-9.]+) s of process CPU$)");
    *run = HostRun();
    run->slowestWindow = 1 << 30;
    for (std::string text; std::getline(out, text);) {
        std::smatch m;
        if (std::regex_match(text, m, steadyLine)) {
            run->steadySeconds = std::stoi(m[1]) / 1000.0;
            run->steadyCpu = std::stod(m[2]);
        } else if (std::regex_match(text, m, steadyWindowLine)) {
            const size_t window = std::stoul(m[1]);
            if (window < 64) {
                run->steady.resize(std::max(run->steady.size(), window + 1), 0);
                run->steady[window] = std::stoi(m[2]);
            }
        } else if (std::regex_match(text, m, latencyLine)) {
            run->median = std::stoi(m[1]);
            run->p99 = std::stoi(m[2]);
        } else if (std::regex_match(text, m, windowLine)) {
            const int window = std::stoi(m[1]);
            const int pictures = std::stoi(m[2]);
            if (window >= 0 && window < 64) {
                run->perWindow.resize(std::max<size_t>(run->perWindow.size(), size_t(window) + 1), 0);
                run->perWindow[size_t(window)] = pictures;
            }
            run->pictures += pictures;
            run->slowestWindow = std::min(run->slowestWindow, pictures);
            ++run->windows;
        }
    }
    run->cpuSeconds = host.cpuSeconds;
    run->wallSeconds = host.wallSeconds;
    run->peakRssMb = host.peakRssMb;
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

Row Measure(const Case& c, int seconds, int settleSeconds)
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
    // A window that shows more pictures a second than its camera sends is still draining
    // its opening's queue: the steady state has not begun, so settle longer and run again.
    const double mostPerSecond = kCameraFps * 1.04 + 1.0 / seconds;
    for (row.settleSeconds = settleSeconds;; row.settleSeconds *= 2) {
        HostRun full;
        if (!RunHost(c, sim->address(), (row.settleSeconds + seconds) * 1000, &full, row.settleSeconds * 1000) ||
            full.steadySeconds <= 0) {
            std::fprintf(stderr, "bench_live_wall: wallhost failed or had no steady phase with %d cameras (see %s)\n",
                         c.cameras, kDir.c_str());
            std::exit(1);
        }
        double pictures = 0;
        row.slowest = 1e9;
        row.fastest = 0;
        for (int w = 0; w < c.cameras; ++w) {
            const int n = size_t(w) < full.steady.size() ? full.steady[size_t(w)] : 0;
            const double rate = n / full.steadySeconds;
            pictures += n;
            row.slowest = std::min(row.slowest, rate);
            row.fastest = std::max(row.fastest, rate);
        }
        row.perWindow = pictures / c.cameras / full.steadySeconds;
        row.median = full.median;
        row.p99 = full.p99;
        row.cpuMsPerPicture = pictures > 0 ? full.steadyCpu * 1000.0 / pictures : 0;
        row.rssMb = full.peakRssMb;
        row.settled = row.fastest <= mostPerSecond;
        if (row.settled || row.settleSeconds >= 16) {
            break;
        }
        std::printf("%d x %dx%d: a window showed %.1f pictures/s, more than its camera's %d: settling %d s more\n",
                    c.cameras, c.width, c.height, row.fastest, kCameraFps, row.settleSeconds);
    }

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
    row.load = LoadAverage();
    return row;
}

// Starts Xvfb with a screen of the wall's size; its pid, and the display number in
// *display. -1 when it cannot start.
pid_t StartXvfb(int* display)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        freopen((kDir + "/xvfb.txt").c_str(), "w", stderr);
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = std::to_string(kViewWidth) + "x" + std::to_string(kViewHeight) + "x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               nullptr);
        _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the display number once it accepts clients; EOF means it died.
    std::string number;
    char ch = 0;
    while (read(fds[0], &ch, 1) == 1 && ch != '\n') {
        number += ch;
    }
    close(fds[0]);
    if (pid < 0 || number.empty()) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        return -1;
    }
    *display = std::atoi(number.c_str());
    return pid;
}

// mpv showing `frames` pictures of the file in a window of the wall's size on software
// GL; its CPU seconds. False when it failed.
bool RunPlayer(const std::string& file, int display, int frames, double* cpu)
{
    const std::vector<std::string> args = {"mpv", "--no-config", "--really-quiet", "--no-audio", "--vo=gpu",
                                           "--gpu-api=opengl", "--gpu-sw",
                                           "--geometry=" + std::to_string(kViewWidth) + "x" +
                                               std::to_string(kViewHeight) + "+0+0",
                                           "--no-border", "--scale=bilinear", "--dscale=bilinear",
                                           "--cscale=bilinear", "--dither-depth=no", "--framedrop=no",
                                           "--demuxer-lavf-format=h264",
                                           "--demuxer-lavf-o=framerate=" + std::to_string(kCameraFps),
                                           "--frames=" + std::to_string(frames), file};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
        setenv("XDG_RUNTIME_DIR", kDir.c_str(), 1);
        freopen((kDir + "/mpv.txt").c_str(), "w", stdout);
        freopen((kDir + "/mpv.txt").c_str(), "a", stderr);
        execvp("mpv", argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    *cpu = CpuOf(usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The player's CPU per picture over `seconds` of the one-camera stream, counted like the
// wall's as the difference of a short and a long run (start-up left out). 0, with the
// reason in *why, when it cannot run here.
double MeasurePlayer(int seconds, std::string* why)
{
    if (std::system("command -v mpv >/dev/null 2>&1") != 0) {
        *why = "mpv is not installed (apt-get install mpv)";
        return 0;
    }
    int display = 0;
    const pid_t xvfb = StartXvfb(&display);
    if (xvfb < 0) {
        *why = "Xvfb did not start (see " + kDir + "/xvfb.txt)";
        return 0;
    }
    const int opening = kCameraFps, frames = kCameraFps * seconds;
    const std::string file = WriteStream(Case{1, 1, 1280, 720}, opening + frames);
    double shortRun = 0, longRun = 0;
    const bool ok =
        RunPlayer(file, display, opening, &shortRun) && RunPlayer(file, display, opening + frames, &longRun);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    if (!ok) {
        *why = "mpv failed (see " + kDir + "/mpv.txt)";
        return 0;
    }
    return (longRun - shortRun) * 1000.0 / frames;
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
    const int settleSeconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
    kDir = BenchDirectory("bench_live_wall");
    const Case cases[] = {{1, 1, 1280, 720}, {4, 1, 1280, 720}, {16, 6, 1280, 720}, {64, 12, 640, 360},
                          {64, 12, 1280, 720}};
    double idleWall = 0;
    const double idleCores = MeasureIdleCores(seconds, &idleWall);
    const double idleLoad = LoadAverage();
    std::printf("idle wall done: %.3f cores\n", idleCores);
    std::string playerWhy;
    const double playerMs = MeasurePlayer(seconds, &playerWhy);
    const double playerLoad = LoadAverage();
    std::printf("player done\n");
    std::vector<Row> rows;
    for (const Case& c : cases) {
        if (c.cameras > mostCameras) {
            continue;
        }
        rows.push_back(Measure(c, seconds, settleSeconds));
        const Row& r = rows.back();
        std::printf("%d x %dx%d done: %.1f pictures/s per window\n", c.cameras, c.width, c.height, r.perWindow);
    }
    std::printf("\nsteady phase %d s (after each case's settling wait), %d frames/s per camera, %ld hardware "
                "threads\n",
                seconds, kCameraFps, sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("%-14s %10s %8s %8s %6s %9s %9s %10s %8s | %12s %12s %8s | %7s %6s\n", "cameras", "pics/s/win",
                "slowest", "fastest", "settle", "median ms", "p99 ms", "CPU ms/pic", "RSS MB", "ffmpeg ms/pic",
                "ffmpeg /s/in", "RSS MB", "CPU x", "load");
    for (const Row& r : rows) {
        char name[32];
        std::snprintf(name, sizeof name, "%d x %dp", r.c.cameras, r.c.height);
        std::printf("%-14s %10.1f %8.1f %8.1f %5ds %9d %9d %10.2f %8ld | %12.2f %12.1f %8ld | %7.2f %6.1f\n", name,
                    r.perWindow, r.slowest, r.fastest, r.settleSeconds, r.median, r.p99, r.cpuMsPerPicture, r.rssMb,
                    r.ffmpegMsPerPicture, r.ffmpegPerSecond, r.ffmpegRssMb,
                    r.ffmpegMsPerPicture > 0 ? r.cpuMsPerPicture / r.ffmpegMsPerPicture : 0.0, r.load);
    }
    for (const Row& r : rows) {
        if (!r.settled) {
            std::printf("%d x %dp never settled: a window showed %.1f pictures/s, more than its camera's %d, "
                        "after %d s; its figures include the drain of its opening's queue\n",
                        r.c.cameras, r.c.height, r.fastest, kCameraFps, r.settleSeconds);
        }
    }
    if (playerMs > 0) {
        std::printf("player: mpv, 1280x720 in a %dx%d window, software GL, bilinear, no dithering: %.2f ms CPU per "
                    "picture (load %.1f)",
                    kViewWidth, kViewHeight, playerMs, playerLoad);
        if (!rows.empty() && rows.front().c.cameras == 1 && rows.front().cpuMsPerPicture > 0) {
            std::printf("; the wall's one camera %.2f ms, %.2f of the player's", rows.front().cpuMsPerPicture,
                        rows.front().cpuMsPerPicture / playerMs);
        }
        std::printf("\n");
    } else {
        std::printf("player: not measured: %s\n", playerWhy.c_str());
    }
    std::printf("idle wall, 64 windows, nothing connected: %.3f cores (%.2f s of CPU over %.1f s, load %.1f)\n",
                idleCores, idleCores * idleWall, idleWall, idleLoad);
    return 0;
}
