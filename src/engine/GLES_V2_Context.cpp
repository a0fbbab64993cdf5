/*
 * Frees what a wall holds, takes and releases its lock, and fits the windows of the shown page to
 * a new view size. A resize keeps the lock from the size change to the last window, so another
 * lock holder never meets a new size with the old read-back buffer. The destructor takes no lock
 * and relies on the order of its deletes.
 */
#include "engine/GLES_V2_Context.h"

#include "engine/SplitLayout.h"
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

GLES_V2_Context::~GLES_V2_Context()
{
    if (mThread.joinable()) {
        mThread.join();
    }
    mDrawQueue.Clear();
    // A manager joins its animation thread, whose end callbacks may take the wall lock,
    // so this runs without it.
    for (ParametricManagerV2*& window : mWindows) {
        delete window;
        window = nullptr;
    }
    delete mTracker;
    mTracker = nullptr;
    // The windows that pointed into the tables are gone.
    mFisheyeParams.Clear();
    if (mPageTexture) {
        glDeleteTextures(1, &mPageTexture);
    }
    delete mCircleFrames[0];
    delete mCircleFrames[1];
    delete mWaterDrop;
    delete mTextStrip;
    delete mRotatePage;
    delete mLoading;
    delete mStitchImp;
    delete mSphereStitch;
    delete mSphere;
    // Last: the surfaces above drew from its caches.
    delete mVertexImpl;
    delete[] mReadBuffer;
}

void GLES_V2_Lock(GLES_V2_Context* context)
{
    // The flag must stay the same between a lock and its unlock; otherwise the mutex would stay
    // held or be unlocked without being held.
    if (context && context->mLockReady) {
        context->mMutex.lock();
    }
}

void GLES_V2_Unlock(GLES_V2_Context* context)
{
    if (context && context->mLockReady) {
        context->mMutex.unlock();
    }
}

void GLES_V2_Resize(GLES_V2_Context* context, int width, int height)
{
    // A zero or negative size keeps the previous size and buffer.
    if (!context || width <= 0 || height <= 0) {
        return;
    }
    WallLock lock(context);
    context->mWidth = width;
    context->mHeight = height;
    delete[] context->mReadBuffer;
    context->mReadBuffer = new uint8_t[static_cast<size_t>(width) * height * 4];
    // Without a valid layout the new size and buffer still stand; only the windows are left alone.
    if (context->mSplit < 0 || context->mSplit >= kSplitLayoutCount) {
        return;
    }
    const SplitLayout& layout = g_splitLayouts[context->mSplit];
    for (int k = 0; k < layout.count; ++k) {
        // Pages number the windows in runs: with 4 cells, page 2 covers windows 8 to 11. A last
        // page can run past the wall: with 9 cells, page 7 starts at 63, and 64 onwards are
        // skipped.
        const int index = context->mPage * layout.count + k;
        CellRect cell{};
        if (!IsWallWindow(index) || !context->mWindows[index] ||
            !SplitCellRect(context->mSplit, k, width, height, &cell)) {
            continue;
        }
        context->mWindows[index]->SetViewportSize(cell.w, cell.h);
        // The aspect is that of the whole view, not of the cell.
        context->mWindows[index]->SetAspect(static_cast<float>(width) / static_cast<float>(height));
    }
}

void GLES_V2_Stub() {}
