#pragma once
// Helpers of the window-manager tests: a manual clock, managers without a thread, BMP
// bytes built in memory, and texture read-back through a framebuffer.
#include "render/window/ParametricManagerV2.h"
#include "render/window/VertexObjectImplV2.h"

#include "support/GlTestContext.h"

#include <GLES2/gl2.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Wall seconds set by the test; Sleep counts calls and, when pace_us > 0, sleeps that
// long (so a real thread can run many ticks quickly).
class ManualClock : public ManagerClock {
public:
    int64_t WallSeconds() override { return seconds.load(); }
    void Sleep(int) override;
    std::atomic<int64_t> seconds{1000};
    std::atomic<int> sleeps{0};
    int pace_us = 0;
};

// A manager that no thread ticks (the test calls RunAnimationTick), with the clock given.
std::unique_ptr<ParametricManagerV2> ManualManager(ManualClock* clock, VertexObjectImplV2* renderer = nullptr);

// A bottom-up 32-bit BMP: fileRows[k] is the k-th row stored in the file (bottom row
// first), each width pixels of {b, g, r, x}.
std::vector<uint8_t> MakeBmp32(int width, int height, const std::vector<std::vector<uint8_t>>& fileRows);

// Each component of got within 1e-3 of want; what names the case in a failure.
void ExpectVec3Near(vec3 got, vec3 want, const char* what);

// Switches the working directory to a fresh temporary folder for the object's life.
class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    const std::string& path() const { return path_; }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    std::string path_;
    std::string previous_;
};

// A GL test with one shared renderer (aspect 1) and one manager drawing through it,
// ticked by hand.
class RendererWindowTest : public GlTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // DrawSelf with the draw's diagnostic lines discarded.
    void Draw(ParametricManagerV2* m);

    ManualClock clock_;
    std::unique_ptr<VertexObjectImplV2> renderer_;
    std::unique_ptr<ParametricManagerV2> manager_;
};
