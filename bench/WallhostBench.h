#pragma once
// The host with the plug-in, run by a benchmark as a child process on a script of page
// messages and host actions: its exit, CPU time (user and system, from wait4), wall-clock
// time, peak resident memory and what it printed; and the run's own directory and the
// machine's load. Header-only, for the bench programs.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// A new directory /tmp/<name>.XXXXXX for one run of a benchmark, so that two on a
// shared machine do not share files; exits the program when it cannot be made.
inline std::string BenchDirectory(const std::string& name)
{
    std::string dir = "/tmp/" + name + ".XXXXXX";
    if (!mkdtemp(dir.data())) {
        std::perror((name + ": mkdtemp").c_str());
        std::exit(1);
    }
    return dir;
}

// The one-minute load average, -1 when unknown: the machine may be shared.
inline double LoadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

struct WallhostRun {
    bool ok = false;          // exited with 0
    double cpuSeconds = 0;    // the host's user + system time
    double wallSeconds = 0;   // from the fork to the exit
    long peakRssMb = 0;
    std::string output;       // its standard output (the plug-in's diagnostics)
};

using HostEnvironment = std::vector<std::pair<std::string, std::string>>;

// Runs build/bin/wallhost with build/lib/libvideowall.so on the script dir/script.jsonl,
// in `dir` (the events, console and output files go there), with the environment
// variables `environment` (NAME, value) added.
inline WallhostRun RunWallhostScript(const std::string& dir, const HostEnvironment& environment)
{
    std::fflush(stdout);  // the child must not print what the parent has buffered
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto& variable : environment) {
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        }
        freopen((dir + "/stdout.txt").c_str(), "w", stdout);
        freopen((dir + "/stderr.txt").c_str(), "w", stderr);
        const std::string host = std::string(VW_BUILD_DIR) + "/bin/wallhost";
        const std::string plugin = std::string(VW_BUILD_DIR) + "/lib/libvideowall.so";
        execl(host.c_str(), host.c_str(), "--plugin", plugin.c_str(), "--script", (dir + "/script.jsonl").c_str(),
              "--events", (dir + "/events.txt").c_str(), "--console", (dir + "/console.txt").c_str(), nullptr);
        _exit(127);
    }
    WallhostRun run;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        return run;
    }
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
    run.peakRssMb = usage.ru_maxrss / 1024;
    std::ifstream out(dir + "/stdout.txt");
    std::stringstream text;
    text << out.rdbuf();
    run.output = text.str();
    return run;
}

// The same on `script` (one JSON line each), written to dir/script.jsonl first.
inline WallhostRun RunWallhost(const std::string& dir, const std::vector<std::string>& script,
                               const HostEnvironment& environment)
{
    {
        std::ofstream file(dir + "/script.jsonl");
        for (const std::string& line : script) {
            file << line << "\n";
        }
    }
    return RunWallhostScript(dir, environment);
}
