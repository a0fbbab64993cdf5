// Window managers: the idle CPU cost of a wall's 64 animation threads (each ticking
// every 40 ms with nothing to animate), and the GL time of one window's draw in each
// view mode with a 1280x720 picture in a 480x270 cell, on the machine's GL (headless
// Mesa here), and a wall frame of 64 windows that each upload and draw a new picture,
// with the window's two textures taking turns and with a new texture per picture. The
// draws' own diagnostic lines are discarded while timing.
//
// Usage: bench_window [idle seconds] [draws per mode]
#include "render/window/ParametricManagerV2.h"
#include "render/geometry/VertexObjectImplV2.h"

#include "support/GlTestContext.h"
#include "support/render_Pictures.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Sends stdout to /dev/null for its life; results go to the saved stream.
class Quiet {
public:
    Quiet()
    {
        std::fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~Quiet()
    {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

// A wall frame in which every window takes a new 1280x720 picture and draws it, with
// the manager's uploads as they are, or with the window's texture dropped before each
// picture so that every upload makes a new texture and deletes the last one. Prints the
// wall time and the CPU time per frame.
void MeasurePictureUploads(std::vector<std::unique_ptr<ParametricManagerV2>>& wall, int cellW, int cellH,
                           int frames)
{
    std::vector<std::vector<uint8_t>> pictures = {RampPicture(1280, 720), RampPicture(1280, 720)};
    for (uint8_t& b : pictures[1]) {
        b = static_cast<uint8_t>(255 - b);
    }
    const struct {
        const char* what;
        bool fresh;
    } ways[] = {{"a new texture per picture", true}, {"two textures per window taking turns", false}};
    {
        Quiet quiet;
        for (auto& window : wall) {
            window->SwitchMode(0, false);
        }
    }
    // Each way twice, in turns: a shared machine's load changes between runs.
    for (int run = 0; run < 4; ++run) {
        const auto& way = ways[run % 2];
        double ms, cpu;
        {
            Quiet quiet;
            auto frame = [&](int f) {
                for (auto& window : wall) {
                    if (way.fresh) {
                        window->SetTexture(0, 0);
                    }
                    window->UpdateTexture(1280, 720, GL_RGBA, pictures[f % 2].data(), 0);
                    glViewport(0, 0, cellW, cellH);
                    window->DrawSelf(0);
                }
                glFinish();
            };
            frame(0);  // warm-up
            const double c0 = CpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            for (int f = 1; f <= frames; ++f) {
                frame(f);
            }
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / frames;
            cpu = (CpuSeconds() - c0) * 1000.0 / frames;
        }
        std::printf("64 windows, a 1280x720 picture each per frame, %s: %.2f ms wall, %.2f ms CPU per frame\n",
                    way.what, ms, cpu);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int draws = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
    const int cellW = 480, cellH = 270;
    GlTestContext gl(cellW, cellH);
    if (!gl.ok()) {
        std::fprintf(stderr, "no offscreen GL: %s\n", gl.error().c_str());
        return 1;
    }
    std::printf("GL_RENDERER: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    const float aspect = static_cast<float>(cellW) / cellH;

    std::unique_ptr<VertexObjectImplV2> renderer;
    std::vector<std::unique_ptr<ParametricManagerV2>> wall;
    double built, idle;
    {
        Quiet quiet;
        renderer.reset(new VertexObjectImplV2(aspect, nullptr));
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 64; ++i) {
            wall.emplace_back(new ParametricManagerV2(aspect, nullptr, "", renderer.get(), nullptr, nullptr));
            wall.back()->SetIndex(i);
            wall.back()->SetViewportSize(cellW, cellH);
            wall.back()->SetAspect(aspect);
            wall.back()->SwitchMode(0, false);
        }
        built = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const double c0 = CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        idle = (CpuSeconds() - c0) / idleSeconds;
    }
    std::printf("64 managers built in %.1f ms; idle animation threads: %.2f ms CPU per second (%.3f %% of a core)\n",
                built, idle * 1000.0, idle * 100.0);

    const auto picture = RampPicture(1280, 720);
    ParametricManagerV2* window = wall[0].get();
    window->UpdateTexture(1280, 720, GL_RGBA, picture.data(), 0);
    window->SetLensParameters(640, 360, 360, 0, 0, 0, 0);
    window->SetWindowSelected(true);
    const int modes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16};
    for (int mode : modes) {
        window->SwitchMode(mode, false);
        double ms;
        {
            Quiet quiet;
            glViewport(0, 0, cellW, cellH);
            window->DrawSelf(0);  // warm-up
            glFinish();
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < draws; ++i) {
                glViewport(0, 0, cellW, cellH);
                glClear(GL_COLOR_BUFFER_BIT);
                window->DrawSelf(0);
                glFinish();
            }
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / draws;
        }
        std::printf("mode %2d: %6.3f ms per window draw (%d views)\n", mode, ms,
                    window->GetModeTableIndex(mode) >= 0 ? window->GetViewCount() : 0);
    }
    MeasurePictureUploads(wall, cellW, cellH, std::max(1, draws / 5));
    {
        Quiet quiet;
        const auto t0 = std::chrono::steady_clock::now();
        wall.clear();
        renderer.reset();
        built = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    std::printf("64 managers destroyed (threads joined) in %.1f ms\n", built);
    return 0;
}
