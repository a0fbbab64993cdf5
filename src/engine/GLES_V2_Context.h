#pragma once
// The wall context: 64 windows, the surfaces they share, the split layout of the
// current page, the page-turn and split-change state and the draw-command queue.
//
// Threads: created, set up, drawn and destroyed on the main thread, which is the GL
// thread. mMutex (plain, non-recursive) guards the window-manager calls of the window
// operations, the split and page fields changed under it and mFisheyeParams; it is
// always taken before a window manager's own lock. The draw-command queue and its frame
// records carry their own lock (DrawCommandQueue.h). mMotionFlags, mRunning and
// mFullRedraw are changed atomically. Everything else is main-thread state.
//
// Ownership: the context owns its window managers, shared surfaces, read-back buffer,
// its draw-command queue with the frame records and the records left in it;
// GLES_V2_DestroyContext frees them all. The parameters block and the connector manager
// are not owned.
#include "Utils/LinkedList.h"
#include "engine/DrawCommandQueue.h"
#include "engine/GlesCommand.h"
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
struct FisheyeParams;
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

struct GLES_V2_Context {
    uint32_t mId = 0;  // the page-visible "handle" of the wall (its events carry it)
    GLuint mPageTexture = 0;      // wall snapshot used by the page turn; 0 when none
    float mPageAngle = 360.0f;    // page-turn progress in degrees; a turn runs below 180
    int mPageDirection = 0;
    RotatePage* mRotatePage = nullptr;
    int mTargetPage = -1;
    float mSplitTransition = 1.1f;  // a pending split is applied while it is below 1.0
    uint8_t* mReadBuffer = nullptr;  // width x height x 4 bytes
    WaterDrop* mWaterDrop = nullptr;
    VertexObjectImplV2* mVertexImpl = nullptr;
    sphere* mSphere = nullptr;
    SphereStitch* mSphereStitch = nullptr;
    SphereStitchImp* mStitchImp = nullptr;
    ToursLoading* mLoading = nullptr;
    OsdFont* mTextRenderer = nullptr;  // never set: the text commands draw nothing
    NormalPlay* mTextStrip = nullptr;
    ParametricManagerV2* mWindows[kWallWindowCount] = {};
    uint8_t mHasVideo[kWallWindowCount] = {};
    // Per window: -1 unknown, else 0..2. Set on the main thread (page commands) and by
    // the lens sinks, read by every connection's picture sink on its decode thread.
    std::atomic<int> mInstallMode[kWallWindowCount] = {};
    int mSelected = 0;
    int mPage = 0;
    int mSplit = 1;
    int mSavedSplit = -1;
    int mPendingSplit = -1;
    int mWidth = 0;
    int mHeight = 0;
    std::thread mThread;  // never started
    std::mutex mMutex;
    // A context whose set-up never made its lock ready (a zeroed one) is neither locked
    // nor unlocked.
    bool mLockReady = false;
    LinkedList<FisheyeParams*> mFisheyeParams;  // distortion tables the windows point into; owned
    std::atomic<int> mRunning{0};
    DrawCommandQueue mDrawQueue;  // with the windows' frame records and their lock
    GLES_V2_InitParams* mInitParams = nullptr;
    std::atomic<int> mMotionFlags[kWallWindowCount] = {};  // 1 while the window tracks motion
    // Owned; GPU mode, built at creation, its framebuffer made at the end of GL set-up.
    // Main thread only (the drain feeds it, command 19 clears a window's boxes).
    GPUMotionTracking* mTracker = nullptr;
    void (*mLocalTimeCallback)(void*) = nullptr;  // set by GLES_V2_OpenLocalPlayback
    int mFrameCounters[kWallWindowCount] = {};  // pictures uploaded per window; main thread
    WallUploadLatency mUploadLatency;  // main thread; reported when the wall goes
    // The frame bookkeeping (GLES_V2_IdleFrame.h); main thread except mFullRedraw.
    // Set from any thread by whatever changes what a cell shows other than a new picture
    // (GLES_V2_MarkFullRedraw): the next frame draws every cell. Set at creation.
    std::atomic<bool> mFullRedraw{true};
    uint32_t mPicturesRun = 0;       // pictures (video frame commands) the drain has run
    uint32_t mPicturesAtFrame = 0;   // mPicturesRun when the last frame was drawn
    int32_t mLastFrameMs = 0;
    int32_t mLastFullFrameMs = 0;    // the last frame that drew every cell
    bool mFrameDrawn = false;        // a frame has been drawn since the wall was built
    bool mMovedAtFrame = false;      // something moved when the last frame was chosen
    // The back buffer keeps its picture across swaps, so a frame may redraw only the
    // cells whose window got a new picture (set by the plug-in from its context).
    bool mPreservedBackBuffer = false;
    uint8_t mPictureChanged[kWallWindowCount] = {};  // a picture ran since the last frame
    uint8_t mTrackSlots[kWallWindowCount][5] = {};  // 1 = the slot follows a box; main thread
    int mInitialising = 0;
    int mIndex = -1;
    int srcindex = 0;
    GLES_V2_ConnectorManager* mConnectorManager = nullptr;
    int mGLThreadId = 0;
    CircleFrame* mCircleFrames[2] = {};
};

// Builds the wall on the GL context current on the calling (main) thread. The two
// integers are ignored. Never null.
GLES_V2_Context* GLES_V2_CreateContext(int width, int height, int unusedA, int unusedB,
                                       GLES_V2_ConnectorManager* manager, GLES_V2_InitParams* params);
// The GL set-up (shared surfaces, window managers, split state); null does nothing.
void GLES_V2_SetupGL(GLES_V2_Context* context);
void GLES_V2_Lock(GLES_V2_Context* context);
void GLES_V2_Unlock(GLES_V2_Context* context);
// Unregisters from the connector manager and frees the context with everything it owns
// (window managers and their threads, surfaces, textures, queued records). Main thread.
void GLES_V2_DestroyContext(GLES_V2_Context* context);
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
