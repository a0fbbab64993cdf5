/*
 * Brings a wall up and takes it down again on the GL side. Creation fills in a context, hooks up
 * its motion tracker, registers it, and then runs the GL set-up, which builds one set of shared
 * surfaces and hands the same pointers to every window manager. Destruction goes the other way:
 * unregister, stop and join the thread, print the statistics gathered while running, let go of the
 * audio device, delete the context. Set-up issues GL calls, so a GL context must be current on the
 * calling thread.
 */
#include "engine/GLES_V2_Wall.h"

#include "engine/GLES_V2_Animations.h"
#include "engine/GLES_V2_ConnectorManager.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_Motion.h"
#include "media/VX_OpenAL.h"
#include "render/surfaces/CircleFrame.h"
#include "render/motion/GPUMotionTracking.h"
#include "render/surfaces/NormalPlay.h"
#include "render/window/ParametricManagerV2.h"
#include "render/window/RotatePage.h"
#include "render/surfaces/SphereStitch.h"
#include "render/surfaces/SphereStitchImp.h"
#include "render/surfaces/ToursLoading.h"
#include "render/window/VertexObjectImplV2.h"
#include "render/surfaces/WaterDrop.h"
#include "render/surfaces/sphere.h"

#include "Utils/HandleTable.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace {

// The walls' page-visible ids; added and removed on the main thread. Nothing finds a
// wall by its id.
HandleTable<GLES_V2_Context>& Walls()
{
    // Built at the first call, so it does not depend on the order in which static objects of other
    // files are constructed.
    static HandleTable<GLES_V2_Context> table;
    return table;
}

}  // namespace

// The two unnamed integers are ignored. The parameters block is kept by pointer, not copied:
// GLES_V2_SetupGL reads its text and logo path, and GLES_V2_ThreadMain its completion callback, so
// it must outlive those uses.
GLES_V2_Context* GLES_V2_CreateContext(int width, int height, int, int, GLES_V2_ConnectorManager* manager,
                                       GLES_V2_InitParams* params)
{
    auto* context = new GLES_V2_Context();
    context->mWidth = width;
    context->mHeight = height;
    context->mConnectorManager = manager;
    context->mLockReady = true;
    context->mTracker = new GPUMotionTracking(true);
    // OnMotionTracking casts its user value straight back to GLES_V2_Context, so exactly this
    // pointer has to be passed.
    context->mTracker->SetReportCallback(&OnMotionTracking, context);
    context->mId = Walls().Add(context);
    GLES_V2_RegisterContext(manager, context);
    context->mInitialising = 1;
    context->mInitParams = params;
    // GLES_V2_ThreadMain loops while this count is above 0; GLES_V2_DestroyContext takes the same
    // 1 off again.
    context->mRunning.fetch_add(1);
    GLES_V2_SetupGL(context);
    return context;
}

// Meant to run once per wall: the surface and window pointers are overwritten without freeing what
// they held, which is why GLES_V2_ThreadMain tests the first window before calling it.
void GLES_V2_SetupGL(GLES_V2_Context* context)
{
    if (!context) {
        return;
    }
    context->mGLThreadId = static_cast<int>(syscall(SYS_gettid));
    if (!g_audioPlayer.load()) {
        // Process-wide and outliving this wall, so it is given no user value.
        g_audioPlayer.store(VX_OpenAL::GetInstance(nullptr, kOpenalMono16));
    }
    // The flag limits a wall to one Acquire, matched by the one Release in GLES_V2_DestroyContext.
    if (!context->mAudioHeld) {
        // Held while the wall lives: the last wall to go closes the device.
        g_audioPlayer.load()->Acquire();
        context->mAudioHeld = true;
    }
    // The cast comes before the division, so 1920 x 1080 gives 1.778 and not 1; a height of 0
    // falls back to 1.
    const float aspect = context->mHeight > 0 ? static_cast<float>(context->mWidth) / context->mHeight : 1.0f;
    printf(".............................1 %f\n", aspect);

    // The shared surfaces. Their owner is whichever window draws them, so none is given here.
    // The sphere surfaces draw from the renderer's meshes and programs (the renderer is
    // deleted after them, see ~GLES_V2_Context).
    context->mVertexImpl = new VertexObjectImplV2(aspect, nullptr);
    printf(".............................2\n");
    // The caches come from the renderer, so it has to exist before the sphere and stitch surfaces
    // that take them.
    SurfaceCaches* caches = context->mVertexImpl->caches();
    context->mSphere = new sphere(1.5f, aspect, nullptr, caches);
    context->mSphereStitch = new SphereStitch(1.5f, aspect, nullptr);
    context->mLoading = new ToursLoading(0.15f, 0.1f, aspect);
    context->mRotatePage = new RotatePage(2.0f, aspect);
    context->mStitchImp = new SphereStitchImp(aspect, nullptr, caches);
    context->mTextStrip = new NormalPlay(0.05f, aspect, 0.0f, 0.0f, nullptr);
    context->mTextStrip->SetScale(vec3(18.0f, 1.5f, 1.5f), false, 0);
    printf(".............................2\n");
    context->mTextStrip->SetPosition(vec3(-0.7f / aspect, -0.6f, 0.0f), false, 0);

    // Idle values for GLES_V2_Render: it turns the page only while the angle is below 180 and
    // changes the split only when the transition is below 1 with a pending split of at least 0.
    // Hence 360, 1.1 and -1 start the wall with neither running.
    context->mSavedSplit = -1;
    context->mPendingSplit = -1;
    context->mPageAngle = 360.0f;
    context->mTargetPage = -1;
    context->mSplitTransition = 1.1f;

    context->mWaterDrop = new WaterDrop(2.0f, aspect);
    // Four bytes per RGBA pixel, 8,294,400 for 1920 x 1080. The page turn reads the whole view
    // back into it, so it must never be smaller than mWidth x mHeight; widening first keeps the
    // product out of int range limits.
    context->mReadBuffer = new uint8_t[static_cast<size_t>(context->mWidth) * context->mHeight * 4];
    context->mCircleFrames[0] = new CircleFrame(aspect);
    context->mCircleFrames[1] = new CircleFrame(aspect);

    const GLES_V2_InitParams* params = context->mInitParams;
    const char* text = params ? params->text : "";
    for (int i = 0; i < kWallWindowCount; ++i) {
        // While the mode is unknown, GLES_V2_MotionWallMount asks the window manager's own
        // install-mode byte instead.
        context->mInstallMode[i] = INSTALL_MODE_UNKNOWN;
        auto* window = new ParametricManagerV2(aspect, context, text, context->mVertexImpl, context->mSphere,
                                               context->mStitchImp);
        window->SetLoadingSurface(context->mLoading);
        window->SetCircleFrames(context->mCircleFrames[0], context->mCircleFrames[1]);
        window->SetTextSurface(context->mTextStrip);
        window->SetRequestDrawHook(&GLES_V2_OnRequestDraw);
        window->SetAnimationUserRelease(&GLES_V2_ReleaseAnimationEnd);
        window->SetViewportSize(context->mWidth, context->mHeight);
        window->SetIndex(i);
        if (params && params->logoPath[0] != '\0') {
            window->LoadLogoFile(params->logoPath);
        }
        window->SetFrameColors(0xff0000ffu, 0xffaaaaaau);
        window->SwitchMode(SCRN_NORMAL, false);
        window->DrawSelf(0);
        window->SetWindowSelected(i == 0);
        context->mWindows[i] = window;
    }
    context->mWindows[0]->SetWindowSelected(true);
    context->mSplit = 1;
    context->mSelected = 0;
    context->mPage = 0;

    // glGetString returns null on an error, and printing null with %s is undefined, hence the
    // fallback below.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    printf("glsl version:%s\n", version ? version : "");
    GLint uniformVectors = 0;
    glGetIntegerv(GL_MAX_FRAGMENT_UNIFORM_VECTORS, &uniformVectors);
    printf("GL_MAX_FRAGMENT_UNIFORM_VECTORS:%d\n", uniformVectors);
    if (context->mTracker) {
        context->mTracker->CreateFrameBuffer();
    }
    glFlush();
}

void GLES_V2_DestroyContext(GLES_V2_Context* context)
{
    if (!context) {
        return;
    }
    Walls().Remove(context->mId);
    GLES_V2_UnregisterContext(context->mConnectorManager, context);
    // Must precede the join: a thread in GLES_V2_ThreadMain leaves its loop only when this count
    // reaches 0, so joining first would wait forever.
    context->mRunning.fetch_sub(1);
    if (context->mThread.joinable()) {
        context->mThread.join();
    }
    for (int i = 0; i < kWallWindowCount; ++i) {
        if (context->mFrameCounters[i].load() > 0) {
            printf("wall window %d: %d pictures\n", i, context->mFrameCounters[i].load());
        }
    }
    // The seconds cover submitting, drawing and reading back, so 0.300 s over 100 passes means 3
    // ms of CPU per pass.
    if (context->mTrackerPasses > 0) {
        printf("wall: motion tracker: %d passes, %.3f s of the GL thread's CPU\n", context->mTrackerPasses,
               context->mTrackerCpuSeconds);
    }
    const UploadLatency& all = context->mUploadLatency.All();
    if (all.Count() > 0) {
        printf("wall: %d live pictures, send to upload: median %d ms, 99th percentile %d ms\n", all.Count(),
               all.Percentile(0.5), all.Percentile(0.99));
    }
    const UploadLatency& settled = context->mUploadLatency.Settled();
    if (settled.Count() > 0) {
        printf("wall: %d live pictures after each window's first %d ms, send to upload: median %d ms, "
               "99th percentile %d ms\n",
               settled.Count(), WallUploadLatency::kSettleMs, settled.Percentile(0.5), settled.Percentile(0.99));
    }
    const WallUploadLatency& latency = context->mUploadLatency;
    const UploadLatency& steady = latency.Steady();
    if (steady.Count() > 0) {
        printf("wall: %d live pictures after the last window's first %d ms, send to upload: median %d ms, "
               "99th percentile %d ms\n",
               steady.Count(), latency.SteadyAfterMs(), steady.Percentile(0.5), steady.Percentile(0.99));
        // Dividing the two gives the load: 2.000 s of CPU over 10000 ms is 20% of one core.
        printf("wall: steady for %lld ms, %.3f s of process CPU\n", static_cast<long long>(latency.SteadySpanMs()),
               latency.SteadyCpuSeconds());
        for (int i = 0; i < kWallWindowCount; ++i) {
            if (latency.SteadyPictures(i) > 0) {
                printf("wall steady window %d: %d pictures\n", i, latency.SteadyPictures(i));
            }
        }
    }
    // A wall whose set-up never ran holds nothing, and releasing for it would upset the count
    // other walls rely on. The flag lives in the context, so this comes before the delete.
    if (context->mAudioHeld) {
        g_audioPlayer.load()->Release();
    }
    // The context frees what it owns: the queued records, the windows (joining their
    // animation threads, outside the wall lock), then the tables they pointed into.
    delete context;
}
