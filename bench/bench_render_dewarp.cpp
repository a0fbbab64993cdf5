// De-warp cost per frame: a 1920x1920 fisheye picture drawn into a 1280x720 viewport,
// for each vertex type alone (with its layout transforms) and for the six-view mode, on
// the machine's GL (headless Mesa here). Each figure is the mean over the frames of
// draw + glFinish.
//
// Usage: bench_render_dewarp [frames]
#include "render/window/LayoutTable.h"
#include "render/surfaces/VertexObject.h"
#include "render/window/VertexObjectImplV2.h"

#include "support/GlTestContext.h"
#include "support/render_FakeOwner.h"
#include "support/render_Pictures.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// The first draw and its glFinish run before the clock starts, so one-off work such as shader
// compilation and first texture use stays out of the mean. The total is divided by frames, which
// must therefore be at least 1; main guarantees that.
double MeanMs(int frames, const std::function<void()>& draw)
{
    draw();
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        glClear(GL_COLOR_BUFFER_BIT);
        draw();
        // GL calls may return before the work is done. Without this wait the loop would time
        // command submission rather than drawing, and frames would overlap.
        glFinish();
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number; max lifts that, and negative counts, to 1.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int width = 1280, height = 720, side = 1920;
    // Declared before the surface and the renderer, so it is destroyed after them and their GL
    // objects never outlive the context.
    GlTestContext gl(width, height);
    if (!gl.ok()) {
        std::fprintf(stderr, "no offscreen GL: %s\n", gl.error().c_str());
        return 1;
    }
    std::printf("GL_RENDERER: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    FakeOwner owner;
    owner.videoWidth = side;
    owner.videoHeight = side;
    owner.windowWidth = width;
    owner.windowHeight = height;
    const auto picture = RampPicture(side, side);
    const float aspect = static_cast<float>(width) / height;

    VertexObject surface(1.7f, aspect, &owner);
    surface.UpdateTexture(side, side, GL_RGBA, picture.data(), 0);
    surface.SetLensCircle(side / 2.0f, side / 2.0f, side / 2.0f);
    // A representative sub-view of each type from the layout table.
    const auto table = MakeLayoutTable();
    // Returns a copy of the sub-view from the first row with the wanted mode, or the table's very
    // first view when no row matches. The view index must lie within that row's views.
    auto viewOf = [&](int mode, int view) {
        for (const auto& row : table) {
            if (row.mode == mode) {
                return row.views[static_cast<size_t>(view)];
            }
        }
        return table[0].views[0];
    };
    const struct {
        const char* name;
        int type, mode, view;
    } types[] = {{"hemisphere", 0, 1, 0}, {"panorama", 1, 4, 1}, {"cylinder", 2, 2, 0}, {"expand", 3, 3, 0},
                 {"normal", 4, 0, 0},     {"sphere", 5, 1, 0},   {"cone", 6, 2, 0}};
    glViewport(0, 0, width, height);
    for (const auto& t : types) {
        const LayoutView v = viewOf(t.mode, t.view);
        // One surface serves all the types, so position, scale and rotation are set again on every
        // pass and nothing carries over from the type before.
        surface.SetPosition(v.current[kTranslate], false, 0);
        surface.SetScale(v.current[kScale], false, 0);
        surface.SetRotate(v.current[kRotate], false, 0);
        surface.SetVertexType(t.type);
        const double ms = MeanMs(frames, [&] { surface.DrawSelf(0); });
        std::printf("de-warp %-10s 1920x1920 -> 1280x720: %7.2f ms/frame\n", t.name, ms);
    }

    VertexObjectImplV2 renderer(aspect, &owner);
    renderer.UpdateTexture(side, side, GL_RGBA, picture.data(), 0);
    renderer.SetLensParameters(side / 2.0f, side / 2.0f, side / 2.0f, 0, 0, 0, 0);
    renderer.SetMode(8);
    const double ms = MeanMs(frames, [&] {
        // Set inside the timed call so that each draw starts from the full viewport, whatever the
        // previous one left behind.
        glViewport(0, 0, width, height);
        renderer.DrawSelf(0);
    });
    std::printf("de-warp six-view mode 8 1920x1920 -> 1280x720: %7.2f ms/frame\n", ms);
    return 0;
}
