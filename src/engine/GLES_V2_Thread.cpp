#include "engine/GLES_V2_Thread.h"

#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Wall.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_Render.h"
#include "render/window/ParametricManagerV2.h"

#include <chrono>
#include <cstdio>
#include <thread>

void GLES_V2_ThreadMain(GLES_V2_Context* context)
{
    if (!context) {
        return;
    }
    // A wall built by GLES_V2_CreateContext already has its windows; a second set-up
    // would leak the first one's.
    if (!context->mWindows[0]) {
        GLES_V2_SetupGL(context);
    }
    context->mInitialising = 0;
    GLES_V2_InitParams* params = context->mInitParams;
    if (params && params->onInitCompleted) {
        params->onInitCompleted(context, params->user);
    }
    for (unsigned pass = 1; context->mRunning.load() > 0; ++pass) {
        GLES_V2_ProcessDrawQueue(context);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (pass % 16 == 0) {
            GLES_V2_Render(context, 0);
        }
    }
    // Taken out under the lock, deleted outside it: a manager joins its animation thread,
    // whose end callbacks may take the wall lock themselves.
    ParametricManagerV2* windows[kWallWindowCount];
    {
        WallLock lock(context);
        for (int i = 0; i < kWallWindowCount; ++i) {
            windows[i] = context->mWindows[i];
            context->mWindows[i] = nullptr;
        }
    }
    for (ParametricManagerV2* window : windows) {
        delete window;
    }
    printf("terminate GLES Thread...................\n");
}
