#pragma once
// A picture with a bright vertical band sweeping across it, driven by a thread of its
// own (a step of 0.01 every 10 ms while active; about 4 s a sweep). BaseScreen builds one
// as its loading child for a manager that asks for the loading picture (no window
// manager of the wall does).
//
// Threading: GL work on the render thread; the band thread only moves the light
// position (an atomic float) and marks the surface dirty. The active flag changes under
// the mutex; the thread blocks on the condition while inactive.
// Ownership: the picture texture is handed in (SetTexture) and stays the caller's; the
// owner is not owned. The destructor ends and joins the thread, started or not.
#include "render/ParametricSurface.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class SurfaceOwner;

class ImageLoading : public ParametricSurface {
public:
    ImageLoading(float aspect, SurfaceOwner* owner);
    ~ImageLoading() override;

    void DrawSelf(int scnindex) override;
    void StartLoadingAnimation(int view) override;
    void StopLoadingAnimation(int view) override;
    void SetOverlayTexture(GLuint) override {}
    bool NeedsRedraw() override { return visible_ && (dirty_ || bandDirty_.load()); }
    void LoadProgram(const char* vertexSource, const char* fragmentSource) override;
    vec3 PositionAt(vec2 uv) override;
    vec2 TexCoordAt(vec2 uv) override;

    // Texture width in pixels and the picture's left edge in window pixels.
    void SetPictureGeometry(int width, int leftEdge);
    // A setting the band does not have: does nothing.
    virtual void SetLoadingOption(int) {}
    float lightPosition() const { return light_.load(); }
    bool active();

private:
    void BandLoop();

    SurfaceOwner* owner_;
    GLint texWidthLoc_ = -1, texLeftLoc_ = -1, lightPosLoc_ = -1;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = true;  // mutex_
    bool active_ = false;  // mutex_
    std::atomic<float> light_{-2.0f};
    std::atomic<bool> bandDirty_{false};
    float textureWidth_ = 1.0f;
    float left_ = 0.0f;
    std::thread thread_;
};
