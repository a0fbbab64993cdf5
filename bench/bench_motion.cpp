// Motion tracking cost per tracked picture, for a few picture sizes: the upload into the
// channel's detector, the 50 x 50 difference pass with its read-back, and the blob
// tracking, with a block moving across the picture so that one box is followed. Each
// figure is the mean over the frames (glFinish after each), on the machine's GL.
//
// Usage: bench_motion [frames]
#include "render/motion/GPUMotionTracking.h"

#include "support/GlTestContext.h"
#include "support/MotionPictures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int CountReports(float, float, float, float, float, float, int, int, void* user, bool lost)
{
    ++*static_cast<int*>(user);
    return lost ? -1 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    GlTestContext gl(64, 64);
    if (!gl.ok()) {
        std::fprintf(stderr, "no offscreen GL: %s\n", gl.error().c_str());
        return 1;
    }
    std::printf("GL_RENDERER: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    const struct {
        int width, height;
    } sizes[] = {{352, 288}, {1280, 720}, {1920, 1080}};
    for (const auto& size : sizes) {
        int reports = 0;
        GPUMotionTracking tracker(true);
        tracker.SetReportCallback(&CountReports, &reports);
        if (!tracker.CreateFrameBuffer()) {
            std::fprintf(stderr, "no framebuffer\n");
            return 1;
        }
        std::vector<std::vector<uint8_t>> pictures;
        for (int k = 0; k < 8; ++k) {
            const int x = 10 + 3 * k;
            pictures.push_back(GridBlockPicture(size.width, size.height, GridRect{x, 20, x + 5, 25}));
        }
        tracker.SubmitFrame(size.width, size.height, GL_RGBA, pictures[0].data(), 0);
        tracker.RenderChannel(0);
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            tracker.SubmitFrame(size.width, size.height, GL_RGBA, pictures[(f + 1) % pictures.size()].data(), 0);
            tracker.RenderChannel(0);
            glFinish();
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
        std::printf("%dx%d: %.3f ms per tracked picture, %d reports over %d pictures\n", size.width, size.height, ms,
                    reports, frames);
    }
    return 0;
}
