#pragma once
// A window manager stand-in for the render tests: fixed sizes and field of view, an
// optional loading picture, and an animation service that only records what it was
// asked (ids 1, 2, ... in start order).
#include "render/SurfaceOwner.h"

#include <functional>
#include <vector>

class FakeOwner : public SurfaceOwner {
public:
    bool UsesLoadingPicture() const override { return loadingPicture != 0; }
    unsigned LoadingPictureTexture() const override { return loadingPicture; }
    int LoadingPictureWidth() const override { return loadingPictureWidth; }
    int LoadingPictureHeight() const override { return loadingPictureHeight; }
    int WindowWidth() const override { return windowWidth; }
    int WindowHeight() const override { return windowHeight; }
    int VideoWidth() const override { return videoWidth; }
    int VideoHeight() const override { return videoHeight; }
    float FieldOfView() const override { return fieldOfView; }
    uint32_t StartSurfaceAnimation(ISurface* target, vec3 value, int steps, int duration, bool loop, int type,
                                   bool second, int view, bool inertia) override
    {
        started.push_back({target, value, steps, type, view});
        return static_cast<uint32_t>(started.size());
    }
    void StopAnimation(uint32_t id) override
    {
        stopped.push_back(id);
        if (onStop) {
            onStop();
        }
    }

    struct Started {
        ISurface* target;
        vec3 value;
        int steps, type, view;
    };
    int windowWidth = 1200, windowHeight = 900;
    int videoWidth = 0, videoHeight = 0;
    float fieldOfView = 60.0f;
    // A texture name other than 0 turns the loading picture on.
    unsigned loadingPicture = 0;
    int loadingPictureWidth = 0, loadingPictureHeight = 0;
    std::vector<Started> started;
    std::vector<uint32_t> stopped;
    std::function<void()> onStop;
};
