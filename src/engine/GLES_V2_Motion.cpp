#include "engine/GLES_V2_Motion.h"

#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_IdleFrame.h"
#include "media/VXMedia.h"
#include "render/motion/GPUMotionTracking.h"
#include "render/window/ParametricManagerV2.h"

#include <cstdio>
#include <ctime>

namespace {

constexpr float kGrid = static_cast<float>(GPUMotionTracking::kGrid);

bool ValidWindow(int window)
{
    return IsWallWindow(window);
}

bool ValidSlot(int slot)
{
    return slot >= 0 && slot < kTrackSlotCount;
}

// The slots a view mode can show a tracked box in: one per PTZ-like view of its layout.
bool SlotShown(int mode, int slot)
{
    switch (mode) {
    case SCRN_HEMISPHERE: return slot == 0;
    case SCRN_QUAD: return slot >= 0 && slot <= 3;
    case SCRN_PANORAMA_DUAL:
    case SCRN_PANORAMA_THREE: return slot >= 0 && slot <= 1;
    case SCRN_ONE_FIVE: return slot >= 0 && slot <= 4;
    default: return false;
    }
}

// Adds the calling thread's CPU time from construction to destruction to *total.
class ThreadCpuTimer {
public:
    explicit ThreadCpuTimer(double* total) : total_(total), start_(Now()) {}
    ~ThreadCpuTimer() { *total_ += Now() - start_; }
    ThreadCpuTimer(const ThreadCpuTimer&) = delete;
    ThreadCpuTimer& operator=(const ThreadCpuTimer&) = delete;

private:
    static double Now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }
    double* total_;
    double start_;
};

}  // namespace

void GLES_V2_TrackPicture(GLES_V2_Context* context, int window, int width, int height, const uint8_t* rgba)
{
    if (!context || !ValidWindow(window)) {
        return;
    }
    GPUMotionTracking* tracker = context->mTracker;
    // Unsigned: the count wraps after years of video, never to a negative remainder.
    const unsigned seen = static_cast<unsigned>(context->mFrameCounters[window].fetch_add(1));
    if (tracker && tracker->IsGPUMode() && context->mMotionFlags[window].load() != 0 && seen % 3 == 0) {
        const ThreadCpuTimer timer(&context->mTrackerCpuSeconds);
        tracker->SubmitFrame(width, height, GL_RGBA, rgba, window);
        // Speed: the pass is drawn now and its map read back at the next turn of the
        // loop (GLES_V2_TrackDrawnMaps), by when the GPU has long finished it, instead
        // of waiting for it here, in the middle of the frame; the report comes a frame
        // later.
        if (tracker->DrawChannel(window)) {
            ++context->mTrackerPasses;
        }
    }
}

void GLES_V2_TrackDrawnMaps(GLES_V2_Context* context)
{
    // Every turn of the loop comes here: the clock is read only when there is work, so an
    // idle wall pays nothing for the tracker's accounting.
    if (context && context->mTracker && context->mTracker->IsGPUMode() && context->mTracker->HasDrawnMap()) {
        const ThreadCpuTimer timer(&context->mTrackerCpuSeconds);
        context->mTracker->TrackDrawnChannel();
    }
}

void GLES_V2_HandPictureToTracker(GLES_V2_Context* context, int window, const VXMedia* decoder)
{
    if (!context || !ValidWindow(window) || !decoder) {
        return;
    }
    GPUMotionTracking* tracker = context->mTracker;
    if (!tracker || tracker->IsGPUMode() || context->mMotionFlags[window].load() == 0) {
        return;
    }
    // Held: its bytes and its size go together, whatever size the window has it made at.
    const VXPicture picture = decoder->AcquirePicture();
    if (picture && picture.format == AV_PIX_FMT_RGBA) {
        tracker->SubmitFrame(picture.width, picture.height, GL_RGBA, picture.data.get(), window);
        context->mFrameCounters[window].fetch_add(1);
    }
}

int GLES_V2_AllocTrackSlot(GLES_V2_Context* context, int window)
{
    if (!context || !ValidWindow(window)) {
        return -1;
    }
    for (int slot = 0; slot < kTrackSlotCount; ++slot) {
        if (!context->mTrackSlots[window][slot]) {
            context->mTrackSlots[window][slot] = 1;
            return slot;
        }
    }
    return -1;
}

void GLES_V2_MotionAimPoint(float, float, float x1, float y1, float width, float height, float* x, float* y)
{
    *x = x1 / 2.0f / kGrid * width;
    *y = (kGrid - y1) / kGrid * height;
}

bool GLES_V2_MotionWallMount(int installMode, const ParametricManagerV2* window)
{
    if (installMode == INSTALL_MODE_UNKNOWN) {
        return window && window->GetInstallModeByte() != INSTALL_CEILING;
    }
    return installMode != INSTALL_CEILING;
}

int OnMotionTracking(float x0, float y0, float x1, float y1, float, float, int slot, int window, void* user,
                     bool release)
{
    std::printf("OnMotionTracking.......\n");
    auto* context = static_cast<GLES_V2_Context*>(user);
    if (!context || !ValidWindow(window)) {
        return -1;
    }
    ParametricManagerV2* wm = context->mWindows[window];
    if (release) {
        if (ValidSlot(slot)) {
            context->mTrackSlots[window][slot] = 0;
            if (wm) {
                wm->SetTrackingPoint(0, 0, 0, 0, slot);
            }
        }
        return -1;
    }
    if (!wm) {
        return -1;
    }
    if (slot == -1) {
        slot = GLES_V2_AllocTrackSlot(context, window);
        if (slot < 0) {
            return -1;
        }
    } else if (!ValidSlot(slot)) {
        return -1;
    }

    GlesCommand* queued = nullptr;
    {
        WallLock lock(context);
        const int mode = wm->GetMode();
        if (!SlotShown(mode, slot)) {
            // The box is dropped, so nothing holds the slot any more.
            context->mTrackSlots[window][slot] = 0;
            return -1;
        }
        if (mode == SCRN_HEMISPHERE && wm->GetPosition(false, 0).z < 3.0f) {
            wm->SetPosition(vec3(0.0f, 0.0f, 3.0f), false, 0);
        }
        wm->SetScale(vec3(1.0f, 1.0f, 1.0f), false, slot);
        const float width = static_cast<float>(wm->WindowWidth());
        const float height = static_cast<float>(wm->WindowHeight());
        float x = 0, y = 0;
        GLES_V2_MotionAimPoint(x0, y0, x1, y1, width, height, &x, &y);
        const bool wallMount = GLES_V2_MotionWallMount(context->mInstallMode[window], wm);
        if (context->mTracker && context->mTracker->IsGPUMode()) {
            wm->TrackMotion(x, width, y, height, slot, 1, true, wallMount);
            wm->SetTrackingPoint(x0 / kGrid, x1 / kGrid, y0 / kGrid, y1 / kGrid, slot);
            // The view's zoom (and mode 1's distance) changed at once.
            GLES_V2_MarkWindowRedraw(context, window);
        } else {
            wm->StopViewAnimations(wm->GetSelectedView(0));
            queued = NewGlesCommand(GLES_COMMAND_MOTIONTRACK, window);
            queued->x = static_cast<int32_t>(x);
            queued->y = static_cast<int32_t>(y);
            queued->width = static_cast<int32_t>(width);
            queued->height = static_cast<int32_t>(height);
            queued->optionA = 1;
            queued->optionB = 1;
            queued->extra = slot;
            queued->channel = wallMount ? 1 : 0;
        }
    }
    if (queued) {
        GLES_V2_AppendDrawCommand(context, queued);
    }
    return slot;
}

void GLES_V2_ClearMotionTracking(GLES_V2_Context* context, int window)
{
    if (!context || !ValidWindow(window)) {
        return;
    }
    if (context->mTracker) {
        context->mTracker->DropChannel(window);
    }
    for (int slot = 0; slot < kTrackSlotCount; ++slot) {
        context->mTrackSlots[window][slot] = 0;
    }
    if (ParametricManagerV2* wm = context->mWindows[window]) {
        wm->ClearTracking();
    }
}

void GLES_V2_RunMotionTrackCommand(GLES_V2_Context* context, const GlesCommand* record)
{
    if (!context || !record || !ValidWindow(record->index)) {
        return;
    }
    if (ParametricManagerV2* wm = context->mWindows[record->index]) {
        // The box's slot and the camera's mount as the report gave them, not the window's
        // number and a ceiling mount: those would turn another view than the box's (none
        // past the mode's views) and a wall camera as one on the ceiling.
        wm->TrackMotion(static_cast<float>(record->x), static_cast<float>(record->width),
                        static_cast<float>(record->y), static_cast<float>(record->height), record->extra,
                        record->optionA, record->optionB != 0, record->channel != 0);
    }
}

void GLES_V2_SetMotionParameters(GLES_V2_Context* context, int minimumBlobSize, int lifetime)
{
    if (context && context->mTracker) {
        context->mTracker->SetMinimumBlobSize(minimumBlobSize);
        context->mTracker->SetLifetime(lifetime);
    }
}

int GLES_V2_GetTrackingFlag(GLES_V2_Context* context)
{
    return context ? context->mPage : 0;
}
