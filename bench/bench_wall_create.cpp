// What making a wall costs, in process: GLES_V2_CreateContext (64 windows, their shared
// surfaces, the motion tracker) and GLES_V2_DestroyContext on an offscreen GL context of
// the given size, repeated. Prints the median and the fastest creation (wall-clock, and
// the process's CPU time over all its threads), the median destruction, and the
// process's resident memory with one wall alive against none. The walls' own diagnostic
// lines go to /dev/null. The machine may be shared: run it a few times.
//
// Usage: bench_wall_create [walls] [width] [height]   (default 10 640 480)
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Wall.h"

#include "support/GlTestContext.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Runs f with the process's standard output sent to /dev/null.
template <typename F>
void Quietly(F f)
{
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    f();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
}

}  // namespace

int main(int argc, char** argv)
{
    const int walls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int width = argc > 2 ? std::max(16, std::atoi(argv[2])) : 640;
    const int height = argc > 3 ? std::max(16, std::atoi(argv[3])) : 480;
    GlTestContext gl(width, height);
    if (!gl.ok()) {
        std::fprintf(stderr, "no offscreen GL: %s\n", gl.error().c_str());
        return 1;
    }
    std::printf("GL_RENDERER: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    // One wall first, outside the figures: the driver compiles its shader variants and
    // the process maps what it maps once.
    Quietly([&] { GLES_V2_DestroyContext(GLES_V2_CreateContext(width, height, 0, 0, nullptr, nullptr)); });
    glFinish();
    const long before = ResidentKb();
    long alive = 0;
    std::vector<double> create, createCpu, destroy;
    for (int i = 0; i < walls; ++i) {
        GLES_V2_Context* wall = nullptr;
        Quietly([&] {
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = ProcessCpuMs();
            wall = GLES_V2_CreateContext(width, height, 0, 0, nullptr, nullptr);
            glFinish();
            createCpu.push_back(ProcessCpuMs() - c0);
            create.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        });
        alive = std::max(alive, ResidentKb());
        Quietly([&] {
            const auto t0 = std::chrono::steady_clock::now();
            GLES_V2_DestroyContext(wall);
            glFinish();
            destroy.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        });
    }
    std::printf("wall %dx%d, %d walls: create median %.1f ms (fastest %.1f ms), process CPU median %.1f ms; "
                "destroy median %.1f ms\n",
                width, height, walls, Median(create), *std::min_element(create.begin(), create.end()),
                Median(createCpu), Median(destroy));
    std::printf("resident: %ld KB without a wall, %ld KB with one (+%ld KB)\n", before, alive, alive - before);
    return 0;
}
