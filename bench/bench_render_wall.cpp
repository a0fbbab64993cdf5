// Render time per frame of an 8 x 8 wall of plain picture screens at 1920x1080, each cell
// with its own 1280x720 picture, on the machine's GL (headless Mesa here). Uploads are
// done once before timing; each frame draws every cell in its viewport, the selected
// one with its border, and waits for the GL to finish.
//
// Usage: bench_render_wall [frames]
#include "render/surfaces/NormalPlay.h"

#include "support/GlTestContext.h"
#include "support/render_Pictures.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int width = 1920, height = 1080, grid = 8;
    GlTestContext gl(width, height);
    if (!gl.ok()) {
        std::fprintf(stderr, "no offscreen GL: %s\n", gl.error().c_str());
        return 1;
    }
    std::printf("GL_RENDERER: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    const int cellW = width / grid, cellH = height / grid;
    const auto picture = RampPicture(1280, 720);
    std::vector<std::unique_ptr<NormalPlay>> cells;
    for (int i = 0; i < grid * grid; ++i) {
        cells.emplace_back(new NormalPlay(2.0f, static_cast<float>(cellW) / cellH, 0, 0, nullptr));
        cells.back()->UpdateTexture(1280, 720, GL_RGBA, picture.data(), 0);
    }
    const GLuint frame = MakeTexture(4, 4, SolidPicture(4, 4, 255, 0, 0));
    cells[9]->SetFrameTextures(frame, frame);
    cells[9]->SetSelected(true, 0);

    auto drawWall = [&] {
        glViewport(0, 0, width, height);
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < grid * grid; ++i) {
            glViewport((i % grid) * cellW, (grid - 1 - i / grid) * cellH, cellW, cellH);
            cells[i]->DrawSelf(i == 9 ? kSelectedScreen : 0);
        }
        glFinish();
    };
    drawWall();  // warm-up: shader compile and first texture residency
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        drawWall();
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("wall 8x8 NormalPlay, 1920x1080, 1280x720 pictures: %.2f ms/frame (%.1f fps) over %d frames\n",
                 ms / frames, 1000.0 * frames / ms, frames);
    cells.clear();
    glDeleteTextures(1, &frame);
    return 0;
}
