// Thread mode of the motion tracker: the worker thread with a GL context of its own.
#include "render/GPUMotionTracking.h"

#include "Utils/Atomic.h"
#include "render/SharedGLContext.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Guards the index into the per-channel arrays.
bool ValidChannel(int channel)
{
    return channel >= 0 && channel < GPUMotionTracking::kChannels;
}

}  // namespace

// Must run on a thread whose GL context is current, since the worker's context is shared from it.
// The context is stored before the thread starts because WorkerLoop uses it first thing. On
// failure no thread exists and StopWorker returns at once.
void GPUMotionTracking::StartWorker()
{
    std::string error;
    workerContext_ = SharedGLContext::ShareCurrent(&error);
    if (!workerContext_) {
        std::printf("motion tracker: no worker thread (%s)\n", error.c_str());
        return;
    }
    worker_ = std::thread([this] { WorkerLoop(); });
}

void GPUMotionTracking::StopWorker()
{
    if (!worker_.joinable()) {
        return;
    }
    {
        // Changed under the mutex, so the worker cannot test running_ and then fall asleep between
        // this change and the notify.
        std::lock_guard<std::mutex> lock(mutex_);
        AtomicDecrement(&running_);
    }
    wake_.notify_all();
    // The worker releases the context as its last act, so the context may go only after the join.
    worker_.join();
    workerContext_.reset();
}

bool GPUMotionTracking::IsWorkerReady() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return workerReady_;
}

// Lends the caller's pixels to the worker and blocks until they have been dealt with; only the
// pointer is stored. The wait gives up the mutex, which is what lets the worker run its pass.
void GPUMotionTracking::HandOver(int width, int height, const uint8_t* rgba, int channel)
{
    if (!ValidChannel(channel) || !rgba) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (!workerReady_) {
        return;
    }
    width_[channel] = width;
    height_[channel] = height;
    handedPixels_[channel] = rgba;
    AtomicExchange(&ready_[channel], 1);
    wake_.notify_all();
    // The worker holds the mutex while it tracks. If the time runs out during a pass, the wait
    // must first get the mutex back, then tests the flag again and finds it cleared, so a picture
    // in use is not abandoned and the call may last longer than the timeout.
    const bool taken = tracked_.wait_for(lock, std::chrono::milliseconds(kHandOverTimeoutMs),
                                         [&] { return AtomicLoad(&ready_[channel]) == 0 || !workerReady_; });
    if (!taken) {
        // The caller's buffer goes once this returns: the worker must not read it later.
        std::printf("motion tracker: the worker did not take channel %d's picture\n", channel);
        handedPixels_[channel] = nullptr;
        AtomicExchange(&ready_[channel], 0);
    }
}

// Called by WorkerLoop with mutex_ held and the worker's context current. The pointer is taken out
// of its slot first, so one hand-over is read once.
void GPUMotionTracking::WorkerTrack(int channel)
{
    const uint8_t* pixels = handedPixels_[channel];
    handedPixels_[channel] = nullptr;
    if (!pixels || !detectors_[channel]) {
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, kGrid, kGrid);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!detectors_[channel]->UpdateTexture(width_[channel], height_[channel], GL_RGBA, pixels, 0)) {
        return;
    }
    detectors_[channel]->DrawSelf(0);
    glFlush();
    TrackChannel(channel);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GPUMotionTracking::WorkerLoop()
{
    if (!workerContext_->MakeCurrent()) {
        std::printf("motion tracker: the worker's GL context cannot be made current\n");
        return;
    }
    // The framebuffer is the worker's own: framebuffers are not shared between contexts.
    const bool built = BuildFrameBuffer();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        workerReady_ = built;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // If the framebuffer could not be built, the loop is skipped and control goes straight to the
    // cleanup below.
    while (built && AtomicLoad(&running_) > 0) {
        bool tookAny = false;
        for (int channel = 0; channel < kChannels; ++channel) {
            if (AtomicLoad(&ready_[channel]) != 0) {
                WorkerTrack(channel);
                // Cleared after the tracking, not before: a zero tells HandOver that its caller
                // may free the pixels.
                AtomicExchange(&ready_[channel], 0);
                tookAny = true;
            }
        }
        if (tookAny) {
            tracked_.notify_all();
        }
        // The predicate catches a stop or a picture flagged before the wait began; the timeout
        // bounds each sleep.
        wake_.wait_for(lock, std::chrono::milliseconds(kWorkerPassMs), [this] {
            if (AtomicLoad(&running_) <= 0) {
                return true;
            }
            for (int channel = 0; channel < kChannels; ++channel) {
                if (AtomicLoad(&ready_[channel]) != 0) {
                    return true;
                }
            }
            return false;
        });
    }
    // With this false under the lock, callers waiting in HandOver are let go by the notify below,
    // and later ones return at once.
    workerReady_ = false;
    for (int channel = 0; channel < kChannels; ++channel) {
        handedPixels_[channel] = nullptr;
        AtomicExchange(&ready_[channel], 0);
    }
    tracked_.notify_all();
    // The GL objects were made on this context and go with it.
    DeleteFrameBuffer();
    // Done while the context is still current, because deleting GL objects needs one.
    for (auto& detector : detectors_) {
        detector.reset();
    }
    lock.unlock();
    glFinish();
    workerContext_->ReleaseCurrent();
}
