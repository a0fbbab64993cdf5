// Render-loop turns per second of the empty wall (64 windows, four shown, logos) at
// 1920x1080, through the real host: the host paces swaps at up to 1000 a second, so
// the figure is what one loop turn costs the plug-in.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

int main()
{
    const std::string dir = "/tmp/bench_wall_loop";
    std::system(("mkdir -p " + dir).c_str());
    {
        // The inner block closes the stream, so the script is fully on disk before the host is
        // started.
        std::ofstream script(dir + "/script.jsonl");
        // The first second lets start-up pass; the two swap marks then bracket a 4 s stretch.
        script << R"({"host":"view","w":1920,"h":1080})" << "\n"
               << R"({"host":"wait","ms":1000})" << "\n"
               << R"({"host":"swaps"})" << "\n"
               << R"({"host":"wait","ms":4000})" << "\n"
               << R"({"host":"swaps"})" << "\n";
    }
    // The null driver keeps OpenAL Soft off any sound device, so the run needs no audio hardware.
    const std::string command = std::string("ALSOFT_DRIVERS=null ") + VW_BUILD_DIR + "/bin/wallhost --plugin " +
                                VW_BUILD_DIR + "/lib/libvideowall.so --fps 1000 --script " + dir +
                                "/script.jsonl --events " + dir + "/events.txt --console " + dir +
                                "/console.txt > " + dir + "/stdout.txt 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "bench_wall_loop: wallhost failed (see %s)\n", dir.c_str());
        return 1;
    }
    std::ifstream console(dir + "/console.txt");
    // The groups capture the swap count and its time in milliseconds; the anchors reject lines
    // with other text around the mark.
    const std::regex mark(R"(^console\[HOST\] swaps (\d+) at (\d+)$)");
    std::vector<std::pair<long, long>> marks;
    for (std::string line; std::getline(console, line);) {
        std::smatch m;
        if (std::regex_match(line, m, mark)) {
            marks.emplace_back(std::stol(m[1]), std::stol(m[2]));
        }
    }
    // Exactly two marks with rising times are required, which also keeps the elapsed time above
    // zero.
    if (marks.size() != 2 || marks[1].second <= marks[0].second) {
        std::fprintf(stderr, "bench_wall_loop: no swap marks\n");
        return 1;
    }
    const double seconds = (marks[1].second - marks[0].second) / 1000.0;
    // Subtracting the counts drops the swaps made during start-up. Marks of 500 at 1200 and 3700
    // at 5200 give 3200 turns in 4 s: 800 turns/s, 1.25 ms each.
    const double turns = static_cast<double>(marks[1].first - marks[0].first);
    std::printf("empty wall 1920x1080: %.1f render-loop turns/s (%.2f ms a turn)\n", turns / seconds,
                1000.0 * seconds / turns);
    return 0;
}
