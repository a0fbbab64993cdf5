/*
 * Forwards window settings to the ParametricManagerV2 that GLES_V2_WindowOf finds for the window;
 * a null result ends the call with nothing changed. The manager is called under a WallLock on the
 * context, so several values set or read in one call stay together for other holders of that lock.
 * Only the view transform also asks for a draw here.
 */
#include "engine/GLES_V2_WindowSetters.h"

#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "render/window/ParametricManagerV2.h"

void GLES_V2_SetViewParameter(GLES_V2_Context* context, int mode, float x, float y, float z, int kind, int view,
                              int targetSet, int window)
{
    ParametricManagerV2* wm = GLES_V2_WindowOf(context, window);
    if (!wm) {
        return;
    }
    {
        // The inner block ends the lock's scope before the draw request, so GLES_V2_RequestDraw
        // runs without this guard held.
        WallLock lock(context);
        wm->SetViewTransform(mode, x, y, z, targetSet != 0, kind, view);
    }
    GLES_V2_RequestDraw(context, window);
}

void GLES_V2_SetCircleCount(GLES_V2_Context* context, int count, int window)
{
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, window)) {
        WallLock lock(context);
        wm->SetCircleCount(count);
    }
}

void GLES_V2_GetCircleParameters(GLES_V2_Context* context, float* x, float* y, float* radius, int circle, int window)
{
    if (!x || !y || !radius) {
        return;
    }
    // Stays false both when there is no manager and when the manager refuses the circle, so the
    // two cases share the defaults below.
    bool known = false;
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, window)) {
        WallLock lock(context);
        known = wm->GetCircleParameters(x, y, radius, circle);
    }
    if (!known) {
        *x = 0.0f;
        *y = 0.0f;
        *radius = 1.0f;
    }
}

void GLES_V2_SetCircleParameters(GLES_V2_Context* context, float x, float y, float radius, int circle, int window)
{
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, window)) {
        WallLock lock(context);
        wm->SetCircleParameters(x, y, radius, circle);
    }
}

void GLES_V2_SetMode15Parameters(GLES_V2_Context* context, float a, float b, float c, float d, float e, float f,
                                 float g, float h, int window)
{
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, window)) {
        WallLock lock(context);
        // Mode test and write share one lock; GLES_V2_SwitchMode takes the same lock, so it cannot
        // change the mode between them.
        if (wm->GetMode() == SCRN_MODE15) {
            wm->SetMode15Parameters(a, b, c, d, e, f, g, h);
        }
    }
}

void GLES_V2_SetMode15ValueA(GLES_V2_Context* context, int value, int window)
{
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, window)) {
        WallLock lock(context);
        if (wm->GetMode() == SCRN_MODE15) {
            wm->SetMode15ValueA(value);
        }
    }
}

void GLES_V2_SetMode15ValueB(GLES_V2_Context* context, int value, int window)
{
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, window)) {
        WallLock lock(context);
        if (wm->GetMode() == SCRN_MODE15) {
            wm->SetMode15ValueB(value);
        }
    }
}

void GLES_V2_SetDistortionTable(GLES_V2_Context* context, const float* points, int count, float value, int window)
{
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, window)) {
        WallLock lock(context);
        wm->SetDistortionTable(points, count, value);
    }
}

void GLES_V2_SetLensParameters(GLES_V2_Context* context, float x, float y, float radius, float rx, float ry,
                               float rz, int lens, int window)
{
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, window)) {
        WallLock lock(context);
        wm->SetLensParameters(x, y, radius, rx, ry, rz, lens);
    }
}

void GLES_V2_SetDualLens(GLES_V2_Context* context, int on, int window)
{
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, window)) {
        WallLock lock(context);
        wm->SetDualLens(on);
    }
}

void GLES_V2_SetCircleCountAll(GLES_V2_Context* context, int count, int window)
{
    // Tested before the window is looked up: 0, 1 and 2 pass, while -1 or 3 leaves the stitch
    // option as it was.
    if (count < 0 || count > 2) {
        return;
    }
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, window)) {
        WallLock lock(context);
        wm->SetStitchOption(count);
    }
}

void GLES_V2_SetVideoTexture(GLES_V2_Context* context, GLuint texture, int width, int height, int window)
{
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, window)) {
        WallLock lock(context);
        // Slot 0 is the one GLES_V2_GetVideoTexture reads back. Texture and size change under one
        // lock, so a reader that takes it never pairs the new texture with the old size.
        wm->SetTexture(texture, 0);
        wm->SetVideoSize(width, height);
    }
}

GLuint GLES_V2_GetVideoTexture(GLES_V2_Context* context, int* width, int* height, int window)
{
    ParametricManagerV2* wm = GLES_V2_WindowOf(context, window);
    // Returns before either output is written, so without a window the caller's width and height
    // keep their old values.
    if (!wm) {
        return 0;
    }
    // Held to the end of the function, so the sizes and the texture name belong together. Either
    // size pointer may be null.
    WallLock lock(context);
    if (width) {
        *width = wm->GetVideoWidth();
    }
    if (height) {
        *height = wm->GetVideoHeight();
    }
    return wm->GetTexture(0);
}

GLES_V2_Context* GLES_V2_CheckWindow(GLES_V2_Context* context, int, int, int window)
{
    // Tests only the index and never looks up a manager: 63 gives the context back, 64 gives null,
    // and a null context comes back as null.
    return window >= 0 && window < kWallWindowCount ? context : nullptr;
}
