#pragma once
// The wall context: 64 windows, the surfaces they share, the split layout of the
// current page, the page-turn and split-change state and the draw-command queue.
//
// Layering: this is the lowest part of the engine. It owns its members and destroys
// them itself (~GLES_V2_Context); it calls no part above it. Building a wall, wiring
// its windows' hooks, registering it with a connector manager and tearing it down again
// are GLES_V2_Wall.h's, above the connector manager, the draw queue and the lens sink.
//
// Threads: created, set up, drawn and destroyed on the main thread, which is the GL
// thread. mMutex (plain, non-recursive) guards the window-manager calls of the window
// operations, the split and page fields changed under it and mFisheyeParams; it is
// always taken before a window manager's own lock. The draw-command queue and its frame
// records carry their own lock (DrawCommandQueue.h). mInstallMode, mMotionFlags,
// mFrameCounters, mRunning, mFullRedraw and mWindowChanged are atomic. Everything else
// is main-thread state; each field says which of these it is.
//
// Ownership: the context owns its window managers, shared surfaces, page texture,
// read-back buffer, motion tracker, distortion tables and its draw-command queue with
// the frame records and the records left in it; deleting the context frees them all,
// the windows before the tables they point into. The parameters block and the
// connector manager are not owned.
#include "engine/DrawCommandQueue.h"
#include "engine/FisheyeParamsList.h"
#include "engine/GlesCommand.h"
#include "engine/WallShownSizes.h"
#include "engine/WallUploadLatency.h"
#include "engine/WallWindows.h"

#include <GLES2/gl2.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class ParametricManagerV2;
class RotatePage;
class WaterDrop;
class VertexObjectImplV2;
class sphere;
class SphereStitch;
class SphereStitchImp;
class ToursLoading;
class OsdFont;
class NormalPlay;
class GPUMotionTracking;
class CircleFrame;
struct GLES_V2_ConnectorManager;
struct GLES_V2_Context;

static_assert(WallUploadLatency::kWindows == kWallWindowCount, "one settle time per wall window");

struct GLES_V2_InitParams {
    char text[1024];      // handed to every window manager (empty in this system)
    char logoPath[1024];  // when non-empty, every window manager loads its logo from it
    void* user;           // passed back as the last argument of both callbacks
    void (*onInitCompleted)(GLES_V2_Context* context, void* user);
    void (*onReadPixels)(uint8_t* buffer, int x, int y, int width, int height, void* user);
};

// "main" below: main (GL) thread only. The split, page and size fields are main-thread
// state that the window operations and GLES_V2_Resize change under mMutex together with
// the windows ("main, mMutex"); the frame pass reads them on the same thread without it.
// Sizes are in pixels, times in milliseconds, angles in degrees.
struct GLES_V2_Context {
    GLES_V2_Context() = default;
    // Frees what the context owns (see above). Main thread, with the GL context current
    // when GL set-up has run; nothing else may reach the context any more.
    ~GLES_V2_Context();
    GLES_V2_Context(const GLES_V2_Context&) = delete;
    GLES_V2_Context& operator=(const GLES_V2_Context&) = delete;

    uint32_t mId = 0;  // the page-visible "handle" of the wall (its events carry it); set at creation
    GLuint mPageTexture = 0;      // wall snapshot used by the page turn; 0 when none; owned; main
    float mPageAngle = 360.0f;    // page-turn progress, degrees; a turn runs below 180; main
    int mPageDirection = 0;       // 1 turns back to a lower page, 0 forward; main
    RotatePage* mRotatePage = nullptr;  // owned; main
    int mTargetPage = -1;         // the page a running turn reaches at 90 degrees, -1 none; main
    // Progress 0..1 of a split change; a pending split is applied while it is below 1.0.
    float mSplitTransition = 1.1f;  // main, mMutex
    uint8_t* mReadBuffer = nullptr;  // mWidth x mHeight x 4 bytes (RGBA); owned; main, mMutex (resize)
    // The shared surfaces, owned; main. The windows draw them, so the windows go first.
    // mSphere and mStitchImp draw from mVertexImpl's caches, so the renderer goes last.
    WaterDrop* mWaterDrop = nullptr;
    VertexObjectImplV2* mVertexImpl = nullptr;
    sphere* mSphere = nullptr;
    SphereStitch* mSphereStitch = nullptr;
    SphereStitchImp* mStitchImp = nullptr;
    ToursLoading* mLoading = nullptr;
    OsdFont* mTextRenderer = nullptr;  // never set: the text commands draw nothing
    NormalPlay* mTextStrip = nullptr;
    // Owned; made by the GL set-up. Main; the window operations call them under mMutex.
    ParametricManagerV2* mWindows[kWallWindowCount] = {};
    uint8_t mHasVideo[kWallWindowCount] = {};  // 1 while the window shows a connection's video; main
    // Per window: -1 unknown, else 0..2. Set on the main thread (page commands) and by
    // the lens sinks, read by every connection's picture sink on its decode thread.
    std::atomic<int> mInstallMode[kWallWindowCount] = {};
    int mSelected = 0;      // the selected window 0..63; main, mMutex
    int mPage = 0;          // the page of the current layout shown; main, mMutex
    int mSplit = 1;         // the current layout 0..kSplitLayoutCount-1; main, mMutex
    int mSavedSplit = -1;   // the layout a maximised window returns to, -1 none; main, mMutex
    int mPendingSplit = -1; // the layout a running split change reaches, -1 none; main, mMutex
    int mWidth = 0;         // view size in pixels; main, mMutex
    int mHeight = 0;
    std::thread mThread;  // never started; joined (when joinable) before the context goes
    std::mutex mMutex;
    // A context whose set-up never made its lock ready (a zeroed one) is neither locked
    // nor unlocked.
    bool mLockReady = false;
    FisheyeParamsList mFisheyeParams;  // distortion tables the windows point into; owned; mMutex
    std::atomic<int> mRunning{0};  // 1 from creation until teardown starts
    DrawCommandQueue mDrawQueue;  // with the windows' frame records and their own lock; any thread
    GLES_V2_InitParams* mInitParams = nullptr;  // not owned; outlives the wall; set at creation
    std::atomic<int> mMotionFlags[kWallWindowCount] = {};  // 1 while the window tracks motion
    // Owned; GPU mode, built at creation, its framebuffer made at the end of GL set-up.
    // Main thread only (the drain feeds it, command 19 clears a window's boxes); a
    // tracker in thread mode would also take pictures from the decode threads.
    GPUMotionTracking* mTracker = nullptr;
    void (*mLocalTimeCallback)(void*) = nullptr;  // set by GLES_V2_OpenLocalPlayback; main
    // Pictures per window: uploaded (main thread), or handed to a tracker that is not in
    // GPU mode (decode threads).
    std::atomic<int> mFrameCounters[kWallWindowCount] = {};
    WallUploadLatency mUploadLatency;  // main thread; reported when the wall goes
    // The motion tracker's passes and the GL thread's CPU time in them (upload, draw,
    // read-back and tracking); main thread; reported when the wall goes.
    int mTrackerPasses = 0;
    double mTrackerCpuSeconds = 0;
    WallShownSizes mShownSizes;        // render pass writes, picture sinks read (its header)
    // The frame bookkeeping (GLES_V2_IdleFrame.h); main thread except the two marks.
    // Set from any thread by whatever may change what any cell shows
    // (GLES_V2_MarkFullRedraw): the next frame draws every cell. Set at creation.
    std::atomic<bool> mFullRedraw{true};
    // Per window, set from any thread by what changes that window alone
    // (GLES_V2_MarkWindowRedraw): the next frame redraws its cell when it is shown.
    std::atomic<uint8_t> mWindowChanged[kWallWindowCount] = {};
    // Per window, its ChangeCount when its cell was last drawn.
    uint32_t mDrawnChangeCounts[kWallWindowCount] = {};
    int32_t mLastFrameMs = 0;        // monotonic clock, ms, of the last frame swapped
    bool mFrameDrawn = false;        // a frame has been drawn since the wall was built
    // The back buffer keeps its picture across swaps, so a frame may redraw only the
    // cells that changed (set by the plug-in from its context).
    bool mPreservedBackBuffer = false;
    uint8_t mTrackSlots[kWallWindowCount][5] = {};  // 1 = the slot follows a box; main thread
    int mInitialising = 0;  // 1 from creation until the wall thread's start; main
    int mIndex = -1;        // the window a mouse press hit, -1 none; main
    int srcindex = 0;       // the view of that window selected at the press; main
    GLES_V2_ConnectorManager* mConnectorManager = nullptr;  // not owned; set at creation
    int mGLThreadId = 0;    // kernel thread id of the GL set-up; main
    bool mAudioHeld = false;  // the set-up acquired g_audioPlayer, destruction releases it; main
    CircleFrame* mCircleFrames[2] = {};  // owned; main
};

void GLES_V2_Lock(GLES_V2_Context* context);
void GLES_V2_Unlock(GLES_V2_Context* context);
// Stores the new view size, reallocates the read-back buffer and gives the windows of
// the current layout their cell sizes. Null does nothing.
void GLES_V2_Resize(GLES_V2_Context* context, int width, int height);
// Empty; nothing calls it.
void GLES_V2_Stub();

// The manager of a window 0..63 of the wall, or null (no context, window outside the
// wall, or set-up not done).
inline ParametricManagerV2* GLES_V2_WindowOf(GLES_V2_Context* context, int window)
{
    return context && IsWallWindow(window) ? context->mWindows[window] : nullptr;
}

// The mutex is taken by this guard only when the context's lock is ready.
class WallLock {
public:
    explicit WallLock(GLES_V2_Context* context) : context_(context) { GLES_V2_Lock(context_); }
    ~WallLock() { GLES_V2_Unlock(context_); }
    WallLock(const WallLock&) = delete;
    WallLock& operator=(const WallLock&) = delete;

private:
    GLES_V2_Context* context_;
};
