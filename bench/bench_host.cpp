// Swaps per second of the host's swap path: the test plug-in clears a 1920x1080 picture
// and swaps in a loop while wallhost runs with --fps 1000, so the figure is what the
// host (EGL, the loop, the completion callbacks) lets through, not the pacing.
//
// Usage: bench_host [seconds]   (default 3; needs build/tests/host/libhost_test_plugin.so)
#include <nlohmann/json.hpp>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One "swaps" event of the plug-in; -1 stands for an event without a count.
struct Count {
    long swaps = -1;
    double minIntervalMs = 0;
};

// Collects the "swaps" events in file order. Parsing without exceptions turns a malformed line
// into a value that is not an object, so it is skipped; a file that cannot be opened gives an
// empty list, which main reports as a failure.
std::vector<Count> ReadCounts(const std::string& path)
{
    std::vector<Count> counts;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto event = nlohmann::json::parse(line, nullptr, false);
        if (event.is_object() && event.value("cmd", "") == "swaps") {
            counts.push_back(Count{event.value("count", -1L), event.value("min_interval_ms", 0.0)});
        }
    }
    return counts;
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 3;
    // Also refuses text that is not a number, which atoi turns into 0.
    if (seconds < 1 || seconds > 600) {
        std::fprintf(stderr, "usage: bench_host [seconds 1..600]\n");
        return 2;
    }
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/bench-host-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = pattern;
    {
        // The inner scope closes the script, and so flushes it, before wallhost is started on it.
        std::ofstream script(dir + "/script.jsonl");
        // The first count is asked for only after the "drawn" event, so start-up stays outside the
        // two counts around the wait.
        script << R"({"host":"view","w":1920,"h":1080})" "\n"
               << R"({"command":"color","r":40,"g":80,"b":120,"a":255})" "\n"
               << R"({"host":"wait_event","cmd":"drawn","timeout_ms":20000})" "\n"
               << R"({"command":"count"})" "\n"
               << R"({"host":"wait","ms":)" << seconds * 1000 << "}\n"
               << R"({"command":"count"})" "\n";
    }
    const std::string command = std::string(VW_BUILD_DIR "/bin/wallhost --plugin ") +
                                VW_BUILD_DIR "/tests/host/libhost_test_plugin.so --fps 1000 --script " + dir +
                                "/script.jsonl --events " + dir + "/events.txt --console " + dir + "/console.txt";
    const int status = std::system(command.c_str());
    // Read before the directory is removed, which happens on failure too.
    const std::vector<Count> counts = ReadCounts(dir + "/events.txt");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    if (status != 0 || counts.size() != 2) {
        std::fprintf(stderr, "bench_host: wallhost failed (status %d, %zu counts)\n", status, counts.size());
        return 1;
    }
    // The difference leaves out swaps made before the first count: counts of 500 and 3500 over 3 s
    // give 3000 swaps, or 1000.0 a second.
    const long swaps = counts[1].swaps - counts[0].swaps;
    std::printf("wallhost clear-and-swap 1920x1080, --fps 1000: %ld swaps in %d s = %.1f swaps/s "
                "(shortest interval %.3f ms)\n",
                swaps, seconds, static_cast<double>(swaps) / seconds, counts[1].minIntervalMs);
    return 0;
}
