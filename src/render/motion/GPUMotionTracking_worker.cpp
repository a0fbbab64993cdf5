// Thread mode of the motion tracker: the worker thread with a GL context of its own.
#include "render/motion/GPUMotionTracking.h"

#include "Utils/Atomic.h"
#include "Utils/ThreadStart.h"
#include "render/surfaces/SharedGLContext.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool IsTrackerChannel(int channel)
{
    return channel >= 0 && channel < GPUMotionTracking::kChannels;
}

}  // namespace

void GPUMotionTracking::StartWorker()
{
    std::string error;
    workerContext_ = SharedGLContext::ShareCurrent(&error);
    if (!workerContext_) {
        std::printf("motion tracker: no worker thread (%s)\n", error.c_str());
        return;
    }
    if (StartThread("GPUMotionTracking", &worker_, [this] { WorkerLoop(); }) != 0) {
        // As without a context: no worker, every picture handed over returns at once.
        workerContext_.reset();
    }
}

void GPUMotionTracking::StopWorker()
{
    if (!worker_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        AtomicDecrement(&running_);
    }
    wake_.notify_all();
    worker_.join();
    workerContext_.reset();
}

bool GPUMotionTracking::IsWorkerReady() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return workerReady_;
}

void GPUMotionTracking::HandOver(int width, int height, const uint8_t* rgba, int channel)
{
    if (!IsTrackerChannel(channel) || !rgba) {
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
    const auto tracked = [&] { return AtomicLoad(&ready_[channel]) == 0 || !workerReady_; };
    if (!tracked_.wait_for(lock, std::chrono::milliseconds(kHandOverTimeoutMs), tracked)) {
        // The caller's buffer goes once this returns. A worker that is reading it right
        // now finishes that first; otherwise the picture is withdrawn unread.
        tracked_.wait(lock, [&] { return !uploading_[channel]; });
        if (handedPixels_[channel]) {
            std::printf("motion tracker: the worker did not take channel %d's picture\n", channel);
            handedPixels_[channel] = nullptr;
            AtomicExchange(&ready_[channel], 0);
        }
    }
}

void GPUMotionTracking::WorkerTrack(std::unique_lock<std::mutex>& lock, int channel)
{
    const uint8_t* pixels = handedPixels_[channel];
    const int width = width_[channel], height = height_[channel];
    if (!pixels || !detectors_[channel]) {
        handedPixels_[channel] = nullptr;
        return;
    }
    // No lock is held over GL work: the submitter waits on `tracked_`, and the buffer
    // stays valid while `uploading_` says it is read.
    uploading_[channel] = true;
    lock.unlock();
    const bool uploaded = detectors_[channel]->UpdateTexture(width, height, GL_RGBA, pixels, 0);
    lock.lock();
    uploading_[channel] = false;
    handedPixels_[channel] = nullptr;
    tracked_.notify_all();
    if (!uploaded) {
        return;
    }
    lock.unlock();
    DrawDetector(channel);
    uint8_t map[kMapBytes];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kGrid, kGrid, GL_RGBA, GL_UNSIGNED_BYTE, map);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    lock.lock();
    std::memcpy(map_, map, sizeof map);
    TrackMap(channel, map_);
}

void GPUMotionTracking::WorkerLoop()
{
    if (!workerContext_->MakeCurrent()) {
        std::printf("motion tracker: the worker's GL context cannot be made current\n");
        return;
    }
    // The framebuffer is the worker's own: framebuffers are not shared between contexts.
    const bool built = BuildFrameBuffer();
    std::unique_lock<std::mutex> lock(mutex_);
    workerReady_ = built;
    while (built && AtomicLoad(&running_) > 0) {
        for (int channel = 0; channel < kChannels; ++channel) {
            if (AtomicLoad(&ready_[channel]) != 0) {
                WorkerTrack(lock, channel);
                AtomicExchange(&ready_[channel], 0);
                tracked_.notify_all();
            }
        }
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
    workerReady_ = false;
    for (int channel = 0; channel < kChannels; ++channel) {
        handedPixels_[channel] = nullptr;
        AtomicExchange(&ready_[channel], 0);
    }
    tracked_.notify_all();
    lock.unlock();
    // The GL objects were made on this context and go with it.
    DeleteFrameBuffer();
    for (auto& detector : detectors_) {
        detector.reset();
    }
    detectorPrograms_.Clear();
    glFinish();
    workerContext_->ReleaseCurrent();
}
