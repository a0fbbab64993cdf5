#pragma once
// What a screen needs of the window manager that owns it: the loading-picture
// settings, the window and video sizes, the field of view and the animation service.
// The window manager implements it; a screen without a manager holds null and uses the
// defaults its class states. Called on the render thread.
#include "render/Vectors.h"

#include <cstdint>

class ISurface;

class SurfaceOwner {
public:
    virtual ~SurfaceOwner() = default;

    virtual bool UsesLoadingPicture() const = 0;
    virtual unsigned LoadingPictureTexture() const = 0;
    virtual int LoadingPictureWidth() const = 0;
    virtual int LoadingPictureHeight() const = 0;
    virtual int WindowWidth() const = 0;
    virtual int WindowHeight() const = 0;
    virtual int VideoWidth() const = 0;
    virtual int VideoHeight() const = 0;
    // Degrees.
    virtual float FieldOfView() const = 0;

    // Starts an animation of target without an end callback; returns its id, or 0 when
    // the manager refuses. type: 0 translate, 1 scale, 2 rotate. The id, never the
    // record, is what a surface keeps: the manager frees a record when it ends, and ids
    // are not reused, so a late stop can never reach another animation.
    virtual uint32_t StartSurfaceAnimation(ISurface* target, vec3 value, int steps, int duration, bool loop,
                                           int type, bool second, int view, bool inertia) = 0;
    // 0, or an id that has ended or was stopped, does nothing.
    virtual void StopAnimation(uint32_t id) = 0;
};
