// What motion costs on the wall, in one run, through the real host and an in-process
// simulator, on a 1920x1080 view of 64 windows:
// - the host's CPU with nothing connected (the idle wall), with one window tracking
//   motion (no video) and with one window animating (a looping rotation), the other 63
//   idle: counted as the difference of a short and a long run (start-up left out);
// - one camera window, untracked and tracked: its pictures per second and the host's CPU
//   over the wall's steady phase (its own figures, VW_WALL_STEADY_MS after the first
//   picture), for a 1920x1080 H.264 camera in the plain view (mode 0) and for the
//   moving-ball fisheye (1280x1280, the simulator's "fisheye_motion" scene) in the
//   quad view (mode 8), where the tracker turns a view toward the ball; and that
//   fisheye with its view turning by a looping animation, untracked, which tells the
//   cost of the turning from the tracker's own; and the tracker's own work, which the
//   host counts in CPU time of its GL thread.
// Every figure prints the CPU seconds beside the wall-clock seconds it was counted over,
// and the machine's load average: it may be shared.
//
//   build-release/bin/bench_motion_wall [seconds [settle seconds]]
//   (default 8 s and 2 s; Release build, quiet machine)
#include "WallhostBench.h"
#include "devicesim/Simulator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

std::string kDir;
constexpr int kFps = 25;

struct Figures {
    double cpuSeconds = 0, wallSeconds = 0;
    double pictures = -1;  // the camera window's, over wallSeconds; -1 without a camera
    int trackerPasses = 0;  // over the whole run
    double trackerCpuSeconds = 0;
    double load = 0;
    double Cores() const { return wallSeconds > 0 ? cpuSeconds / wallSeconds : 0; }
    double PerSecond() const { return wallSeconds > 0 && pictures >= 0 ? pictures / wallSeconds : 0; }
};

std::vector<std::string> Wall(const std::vector<std::string>& commands, int waitMs)
{
    std::vector<std::string> script = {R"({"host":"view","w":1920,"h":1080})", R"({"command":"splitscreen","mode":12})"};
    script.insert(script.end(), commands.begin(), commands.end());
    script.push_back(R"({"host":"wait","ms":)" + std::to_string(waitMs) + "}");
    return script;
}

WallhostRun Run(const std::vector<std::string>& script, const std::string& simAddress, int settleMs)
{
    const WallhostRun run = RunWallhost(kDir, script,
                                        {{"ALSOFT_DRIVERS", "null"},
                                         {"DEVICESIM_ADDR", simAddress},
                                         {"VW_WALL_STEADY_MS", std::to_string(settleMs)}});
    if (!run.ok) {
        std::fprintf(stderr, "bench_motion_wall: wallhost failed (see %s)\n", kDir.c_str());
        std::exit(1);
    }
    return run;
}

// A wall without pictures: the CPU of `seconds` more of it, as two runs' difference.
Figures Idle(const std::vector<std::string>& commands, int seconds)
{
    const WallhostRun start = Run(Wall(commands, 1000), "127.0.0.1:9", 0);
    const WallhostRun full = Run(Wall(commands, 1000 + seconds * 1000), "127.0.0.1:9", 0);
    Figures f;
    f.cpuSeconds = full.cpuSeconds - start.cpuSeconds;
    f.wallSeconds = full.wallSeconds - start.wallSeconds;
    f.load = LoadAverage();
    return f;
}

// One camera in window 0: the wall's steady phase.
Figures Camera(const std::string& id, const std::vector<std::string>& commands, const std::string& simAddress,
               int seconds, int settleSeconds)
{
    std::vector<std::string> opening = {
        R"({"command":"connectvideo","connstr":")" + id +
            R"(","verify":"admin:bench","winindex":0,"channel":0,"streamid":0})",
        R"({"host":"wait_event","cmd":"OnFirstFrame","timeout_ms":60000})"};
    opening.insert(opening.end(), commands.begin(), commands.end());
    const WallhostRun run = Run(Wall(opening, (settleSeconds + seconds) * 1000), simAddress, settleSeconds * 1000);
    const std::regex steadyLine(R"(wall: steady for (\d+) ms, ([0-9.]+) s of process CPU)");
    const std::regex windowLine(R"(wall steady window 0: (\d+) pictures)");
    std::smatch m;
    Figures f;
    if (!std::regex_search(run.output, m, steadyLine)) {
        std::fprintf(stderr, "bench_motion_wall: %s had no steady phase (see %s)\n", id.c_str(), kDir.c_str());
        std::exit(1);
    }
    f.wallSeconds = std::stoi(m[1]) / 1000.0;
    f.cpuSeconds = std::stod(m[2]);
    f.pictures = std::regex_search(run.output, m, windowLine) ? std::stoi(m[1]) : 0;
    const std::regex trackerLine(R"(wall: motion tracker: (\d+) passes, ([0-9.]+) s of the GL thread's CPU)");
    if (std::regex_search(run.output, m, trackerLine)) {
        f.trackerPasses = std::stoi(m[1]);
        f.trackerCpuSeconds = std::stod(m[2]);
    }
    f.load = LoadAverage();
    return f;
}

void Print(const char* what, const Figures& f)
{
    std::printf("%-47s %7.2f s CPU over %6.2f s: %6.3f cores", what, f.cpuSeconds, f.wallSeconds, f.Cores());
    if (f.pictures >= 0) {
        std::printf(", %5.1f pictures/s", f.PerSecond());
    }
    std::printf("  (load %.1f)\n", f.load);
}

// What the change from `before` to `after` adds to what the window costs beyond the
// idle wall, in per cent.
double Added(const Figures& before, const Figures& after, const Figures& idle)
{
    const double own = before.Cores() - idle.Cores();
    return own > 0 ? (after.Cores() - before.Cores()) / own * 100.0 : 0;
}

// The tracker's own work in the tracked run (a pass every third picture, as the host
// counted it over the whole run), against what the untracked window costs.
void PrintTrackerWork(const char* what, const Figures& untracked, const Figures& tracked, const Figures& idle)
{
    if (tracked.trackerPasses == 0) {
        std::printf("%s: the tracker made no pass\n", what);
        return;
    }
    const double perPass = tracked.trackerCpuSeconds / tracked.trackerPasses;
    const double cores = perPass * tracked.PerSecond() / 3.0;
    const double own = untracked.Cores() - idle.Cores();
    std::printf("%s: the tracker's own work %.2f ms of CPU a pass (%d passes), %.3f cores at %.1f pictures/s: "
                "%+.1f %% of the window's cost\n",
                what, perPass * 1000.0, tracked.trackerPasses, cores, tracked.PerSecond(),
                own > 0 ? cores / own * 100.0 : 0);
}

devicesim::DeviceConfig Device(const std::string& id, const std::string& ip, int width, int height,
                               devicesim::Scene scene)
{
    devicesim::DeviceConfig d;
    d.id = id;
    d.ip = ip;
    d.password = "bench";
    devicesim::StreamConfig stream;
    stream.width = width;
    stream.height = height;
    stream.fps = kFps;
    stream.gop = 25;
    stream.scene = scene;
    d.channels[0].streams.push_back(stream);
    if (scene != devicesim::Scene::Pattern) {
        d.channels[0].sideData = devicesim::SideData::Circle;
        d.channels[0].circle = {width / 2, height / 2, height / 2 - 10};
    }
    return d;
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 8;
    const int settle = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    kDir = BenchDirectory("bench_motion_wall");
    devicesim::SimConfig config;
    config.devices.push_back(Device("BENCHCAM", "10.9.1.1", 1920, 1080, devicesim::Scene::Pattern));
    config.devices.push_back(Device("BENCHFISH", "10.9.1.2", 1280, 1280, devicesim::Scene::FisheyeMotion));
    std::string error;
    auto sim = devicesim::Simulator::start(config, "127.0.0.1:0", &error);
    if (!sim) {
        std::fprintf(stderr, "bench_motion_wall: %s\n", error.c_str());
        return 1;
    }
    const std::string track = R"({"command":"startmotiontracking","index":0})";
    const std::string animate = R"({"command":"startanimation","ex":0,"ey":0,"ez":2,"step":1,"duration":10,)"
                                R"("loop":1,"anitype":2,"srcindex":0,"index":0,"inertia":0})";
    const std::string quad = R"({"command":"switchmode","mode":8,"winIndex":0,"installmode":0})";

    const Figures idle = Idle({}, seconds);
    const Figures tracking = Idle({track}, seconds);
    const Figures animating = Idle({animate}, seconds);
    const Figures plain = Camera("BENCHCAM", {}, sim->address(), seconds, settle);
    const Figures plainTracked = Camera("BENCHCAM", {track}, sim->address(), seconds, settle);
    const Figures fisheye = Camera("BENCHFISH", {quad}, sim->address(), seconds, settle);
    const Figures fisheyeTracked = Camera("BENCHFISH", {quad, track}, sim->address(), seconds, settle);
    const Figures fisheyeTurning = Camera("BENCHFISH", {quad, animate}, sim->address(), seconds, settle);

    std::printf("\n1920x1080 view, 64 windows, cameras at %d pictures/s; %ld hardware threads\n", kFps,
                sysconf(_SC_NPROCESSORS_ONLN));
    Print("idle wall", idle);
    Print("one window tracking, no video", tracking);
    Print("one window animating", animating);
    Print("1920x1080 camera, plain view", plain);
    Print("1920x1080 camera, plain view, tracked", plainTracked);
    Print("1280x1280 moving-ball fisheye, mode 8", fisheye);
    Print("1280x1280 moving-ball fisheye, mode 8, tracked", fisheyeTracked);
    Print("1280x1280 moving-ball fisheye, mode 8, turning", fisheyeTurning);
    std::printf("tracking without video adds %+.3f cores to the idle wall, an animating window %+.3f\n",
                tracking.Cores() - idle.Cores(), animating.Cores() - idle.Cores());
    std::printf("tracking adds %+.1f %% to the plain camera window's cost, %+.1f %% to the fisheye window's; "
                "pictures/s tracked against untracked: %.1f / %.1f and %.1f / %.1f\n",
                Added(plain, plainTracked, idle), Added(fisheye, fisheyeTracked, idle), plainTracked.PerSecond(),
                plain.PerSecond(), fisheyeTracked.PerSecond(), fisheye.PerSecond());
    std::printf("a turning view adds %+.1f %% to the fisheye window's cost\n", Added(fisheye, fisheyeTurning, idle));
    PrintTrackerWork("plain camera", plain, plainTracked, idle);
    PrintTrackerWork("fisheye", fisheye, fisheyeTracked, idle);
    return 0;
}
