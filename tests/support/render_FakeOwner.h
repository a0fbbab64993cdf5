#pragma once
// A window manager stand-in for the render tests: fixed sizes and field of view, and an
// animation service that only records what it was asked.
#include "render/SurfaceOwner.h"

#include <vector>

class FakeOwner : public SurfaceOwner {
public:
    bool UsesLoadingPicture() const override { return false; }
    unsigned LoadingPictureTexture() const override { return 0; }
    int LoadingPictureWidth() const override { return 0; }
    int LoadingPictureHeight() const override { return 0; }
    int WindowWidth() const override { return windowWidth; }
    int WindowHeight() const override { return windowHeight; }
    int VideoWidth() const override { return videoWidth; }
    int VideoHeight() const override { return videoHeight; }
    float FieldOfView() const override { return fieldOfView; }
    Animation* StartSurfaceAnimation(ISurface* target, vec3 value, int steps, int duration, bool loop, int type,
                                     bool second, int view, bool inertia) override
    {
        started.push_back({target, value, steps, type, view});
        return nullptr;
    }
    void StopAnimation(Animation*) override { ++stops; }

    struct Started {
        ISurface* target;
        vec3 value;
        int steps, type, view;
    };
    int windowWidth = 1200, windowHeight = 900;
    int videoWidth = 0, videoHeight = 0;
    float fieldOfView = 60.0f;
    std::vector<Started> started;
    int stops = 0;
};
