/*
 * Runs one window's timed changes: its own thread steps animations, mode transitions and the
 * loading spin, while other threads start or stop them and queue view-angle requests. mutex_
 * guards that shared state, wake_ ends the thread's sleep when work appears or the window closes,
 * and running_ tells the loop to stop. Sizes, the current mode and the change counter are atomics;
 * the mode tables have presetMutex_. Destruction first ends the thread, then frees records,
 * textures and tables.
 */
#include "render/window/ParametricManagerV2.h"

#include "Utils/ThreadStart.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

int64_t RealWallSeconds()
{
    return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace

ParametricManagerV2::ParametricManagerV2(float aspect, GLES_V2_Context* context, const char* text,
                                         VertexObjectImplV2* renderer, sphere* sphereSurface,
                                         SphereStitchImp* stitcher, ManagerTiming timing)
    : renderer_(renderer), sphere_(sphereSurface), stitcher_(stitcher), clock_(timing.clock), context_(context),
      aspect_(aspect)
{
    lenses_[0].radius = 1.0f;
    spinStart_ = clock_ ? clock_->WallSeconds() : RealWallSeconds();
    AttachSharedSurfaces();
    LoadLogo();
    BuildModeTable(tables_[0], false);
    BuildModeTable(tables_[1], true);
    if (timing.startThread) {
        // Set before the thread starts, because AnimationLoop tests running_ first and would
        // otherwise return at once. The thread comes last, when the tables are built.
        running_.store(true);
        threadStartResult_ = StartThread("ParametricManagerV2", &thread_, &ParametricManagerV2::ThreadMain, this);
        if (threadStartResult_ != 0) {
            // Out of threads: the window still draws and takes input, it only stands still
            // (animations are refused, mode switches are made at once).
            running_.store(false);
            std::printf("ParametricManagerV2: no animation thread (error %d)\n", threadStartResult_);
        }
    }
}

ParametricManagerV2::~ParametricManagerV2()
{
    closing_.store(true);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Changed under mutex_: otherwise the thread could test running_, miss the notify below
        // and then sleep for good, and the join would never return.
        running_.store(false);
    }
    wake_.notify_all();
    // 0 means that a thread was started. It is joined before anything is freed, and without
    // holding mutex_, which the waking thread has to take again.
    if (threadStartResult_ == 0) {
        pthread_join(thread_, nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The targets may be gone by now (the wall tears down its surfaces too): the
        // records are freed without telling them.
        for (auto* node = animations_.head; node; node = node->next) {
            FreeStoppedAnimation(node->value);
        }
        animations_.release();
        for (auto* node = requests_.head; node; node = node->next) {
            delete node->value;
        }
        requests_.release();
        // A video or logo texture is deleted only when the matching flag says it is owned; the
        // spare, overlay and frame textures are deleted whenever set. Names are only collected
        // here, and deleted after the lock is released.
        if (videoOwned_ && videoTexture_) {
            pendingDeletes_.push_back(videoTexture_);
        }
        if (spareTexture_) {
            pendingDeletes_.push_back(spareTexture_);
            spareTexture_ = 0;
        }
        if (logoOwned_ && logoTexture_) {
            pendingDeletes_.push_back(logoTexture_);
        }
        if (overlayTexture_) {
            pendingDeletes_.push_back(overlayTexture_);
        }
        for (GLuint t : frameTextures_) {
            if (t) {
                pendingDeletes_.push_back(t);
            }
        }
        videoTexture_ = logoTexture_ = overlayTexture_ = 0;
        frameTextures_[0] = frameTextures_[1] = 0;
    }
    DeletePendingTextures();
    {
        std::lock_guard<std::mutex> lock(presetMutex_);
        FreeModeTable(tables_[0]);
        FreeModeTable(tables_[1]);
    }
    surfaces_.release();
}


void* ParametricManagerV2::ThreadMain(void* manager)
{
    static_cast<ParametricManagerV2*>(manager)->AnimationLoop();
    return nullptr;
}

void ParametricManagerV2::AnimationLoop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        spinStart_ = clock_ ? clock_->WallSeconds() : RealWallSeconds();
    }
    while (running_.load()) {
        RunAnimationTick();
        if (clock_) {
            clock_->Sleep(kTickMs);
            continue;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // Only a stop cuts this wait short; a notify from a newly started spin leaves the tick
        // pace unchanged.
        wake_.wait_for(lock, std::chrono::milliseconds(kTickMs), [this] { return !running_.load(); });
        if (!TicksNeededLocked()) {
            // A wall of 64 windows would otherwise wake 1600 times a second for nothing:
            // sleep until something starts. A tick then does what it would have done,
            // except that a spin's time counts from now, not from a tick long ago.
            asleep_ = true;
            // The start of a spin cannot be missed: the condition is tested under mutex_, which
            // the start methods hold while they set spinOn_.
            wake_.wait(lock, [this] { return !running_.load() || TicksNeededLocked(); });
            asleep_ = false;
            spinStart_ = RealWallSeconds();
        }
    }
}

bool ParametricManagerV2::AnimationThreadAsleep()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return asleep_;
}

bool ParametricManagerV2::TicksNeededLocked() const
{
    return animations_.count() > 0 || transitionActive_ || spinOn_;
}

void ParametricManagerV2::RunAnimationTick()
{
    const int64_t now = clock_ ? clock_->WallSeconds() : RealWallSeconds();
    std::unique_lock<std::mutex> lock(mutex_);
    // What runs now changes the picture at this tick, the last one too.
    if (TicksNeededLocked()) {
        changes_.fetch_add(1);
    }
    // The lock is passed by reference because end callbacks run with it released, so state read
    // before this call may have changed after it.
    StepAnimations(lock);
    if (transitionActive_) {
        ++transitionTick_;
        // The target mode is published only at the last tick: counting from 0, a total of 5
        // switches _current_mode at the fifth.
        if (transitionTick_ >= transitionTotal_) {
            transitionActive_ = false;
            _current_mode.store(transitionTarget_);
        }
    }
    if (spinOn_) {
        spinRotation_.z += 10.0f;
        // Whole seconds and a strict comparison: a limit of 10 counted from second 100 still spins
        // at 110 and stops at the first tick of 111.
        if (now - spinStart_ > spinLimit_) {
            spinOn_ = false;
        }
    } else {
        // The spin's time counts from the last tick before it was turned on.
        spinStart_ = now;
    }
}

// Keeps the time limit last set by the overload below; the notify wakes a thread that sleeps with
// nothing to do.
void ParametricManagerV2::StartLoadingAnimation(int)
{
    std::lock_guard<std::mutex> lock(mutex_);
    spinRotation_ = vec3(0, 0, 0);
    spinOn_ = true;
    changes_.fetch_add(1);
    wake_.notify_all();
}

void ParametricManagerV2::StartLoadingAnimation(int, int64_t limitSeconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    spinLimit_ = limitSeconds;
    spinRotation_ = vec3(0, 0, 0);
    spinOn_ = true;
    changes_.fetch_add(1);
    wake_.notify_all();
}

void ParametricManagerV2::StopLoadingAnimation(int)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted as a change only when a spin was running, so repeated stops leave the counter alone.
    if (spinOn_) {
        spinOn_ = false;
        changes_.fetch_add(1);
    }
}

bool ParametricManagerV2::LoadingSpinOn()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return spinOn_;
}

bool ParametricManagerV2::HasQueuedRequests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.count() > 0;
}

vec3 ParametricManagerV2::LoadingSpinRotation()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return spinRotation_;
}

void ParametricManagerV2::StartLoading(int view)
{
    StartLoadingAnimation(view);
}

void ParametricManagerV2::StopLoading(int view)
{
    StopLoadingAnimation(view);
    videoWidth_.store(0);
    videoHeight_.store(0);
}

void ParametricManagerV2::SetViewportSize(int width, int height)
{
    viewportWidth_.store(width);
    viewportHeight_.store(height);
}

void ParametricManagerV2::SetVideoSize(int width, int height)
{
    videoWidth_.store(width);
    videoHeight_.store(height);
}

// Only the pointers are kept; the destructor deletes neither frame.
void ParametricManagerV2::SetCircleFrames(CircleFrame* first, CircleFrame* second)
{
    std::lock_guard<std::mutex> lock(mutex_);
    circleFrames_[0] = first;
    circleFrames_[1] = second;
}

void ParametricManagerV2::SetLoadingSurface(ISurface* surface)
{
    std::lock_guard<std::mutex> lock(mutex_);
    loadingSurface_ = surface;
}

void ParametricManagerV2::SetTextSurface(ISurface* surface)
{
    std::lock_guard<std::mutex> lock(mutex_);
    textSurface_ = surface;
}

void ParametricManagerV2::RequestViewAngle(float x, float width, float y, float height, int view, bool aim,
                                           bool animate)
{
    auto* request = new ViewAngleRequest{x, width, y, height, view, aim, animate};
    std::lock_guard<std::mutex> lock(mutex_);
    // A window that is not drawn (off the page) never applies its queue; keep it short.
    if (requests_.count() >= kMaxQueuedRequests) {
        // Dropping the head keeps the count at or below kMaxQueuedRequests after the insert. The
        // request is deleted before its node goes, while the node still leads to it.
        delete requests_.head->value;
        requests_.removeAt(0);
    }
    requests_.insert(-1, request);
}
