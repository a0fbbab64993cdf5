// Framebuffer, detectors and the GPU pass of the motion tracker.
#include "render/motion/GPUMotionTracking.h"

#include "Utils/Atomic.h"
#include "render/surfaces/SharedGLContext.h"

#include <cstdio>

namespace {

// Guards the per-channel arrays, which hold kChannels entries; the public methods here take
// channel numbers from outside.
bool ValidChannel(int channel)
{
    return channel >= 0 && channel < GPUMotionTracking::kChannels;
}

}  // namespace

GPUMotionTracking::GPUMotionTracking(bool synchronous) : synchronous_(synchronous)
{
    if (!synchronous_) {
        StartWorker();
    }
}

// The worker is stopped before anything is freed, since it uses the same framebuffer, detectors
// and boxes. In synchronous mode the GL context must still be current for the deletions.
GPUMotionTracking::~GPUMotionTracking()
{
    StopWorker();
    DeleteFrameBuffer();
    for (auto& detector : detectors_) {
        detector.reset();
    }
    boxes_.clear();
}

void GPUMotionTracking::SetReportCallback(MotionTrackingCallback callback, void* user)
{
    callback_ = callback;
    user_ = user;
}

void GPUMotionTracking::SetMinimumBlobSize(int cells)
{
    if (cells >= 1) {
        minimumBlobSize_ = cells;
    }
}

void GPUMotionTracking::SetLifetime(int frames)
{
    if (frames >= 1) {
        lifetime_ = frames;
    }
}

// Each name returns to 0 once deleted, so a repeated call deletes nothing and BuildFrameBuffer can
// tell that there is no framebuffer to replace.
void GPUMotionTracking::DeleteFrameBuffer()
{
    if (framebuffer_) {
        glDeleteFramebuffers(1, &framebuffer_);
        framebuffer_ = 0;
    }
    if (depthBuffer_) {
        glDeleteRenderbuffers(1, &depthBuffer_);
        depthBuffer_ = 0;
    }
    if (colourTexture_) {
        glDeleteTextures(1, &colourTexture_);
        colourTexture_ = 0;
    }
}

bool GPUMotionTracking::CreateFrameBuffer()
{
    // In thread mode the worker makes its own, on its own context.
    return synchronous_ && BuildFrameBuffer();
}

// Replaces the old framebuffer, settles the count of a map lost with it, then builds the new
// objects and finally the detectors. It works on whichever GL context is current, so the detectors
// end up on the same one as the framebuffer.
bool GPUMotionTracking::BuildFrameBuffer()
{
    if (framebuffer_) {
        DeleteFrameBuffer();
        std::printf("Recreating FBO\n");
    }
    if (drawn_ >= 0) {
        // A map waiting in the old framebuffer goes with it, and with it its pending
        // count, as when its channel is dropped: kept, the next pass would be drawn with
        // no picture submitted for it.
        AtomicDecrement(&ready_[drawn_]);
        drawn_ = -1;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize < kGrid) {
        std::printf("Requested size of frame buffer exceeds maximum\n");
        return false;
    }
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &depthBuffer_);
    glGenTextures(1, &colourTexture_);

    glBindTexture(GL_TEXTURE_2D, colourTexture_);
    // 50 is not a power of two, and OpenGL ES 2.0 samples such a texture only with clamped edges
    // and a minifying filter without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kGrid, kGrid, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
    // OpenGL ES 2.0 requires the attachments of a framebuffer to have equal sizes, so the depth
    // buffer must follow kGrid together with the texture.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kGrid, kGrid);

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    // The status belongs to the framebuffer bound now, so it has to be read before the unbinding
    // below.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::printf("Framebuffer1 is not complete\n");
        // Without detectors nothing is drawn into the incomplete framebuffer.
        for (auto& detector : detectors_) {
            detector.reset();
        }
        return false;
    }
    // A replaced detector takes both its pictures with it, so after a rebuild a channel needs two
    // new pictures before its map can show a change.
    for (auto& detector : detectors_) {
        detector.reset(new GPUMotionDetection(2.0f, 1.0f, 0, &detectorPrograms_));
    }
    return true;
}

void GPUMotionTracking::SubmitFrame(int width, int height, int, const uint8_t* rgba, int channel)
{
    if (!synchronous_) {
        HandOver(width, height, rgba, channel);
        return;
    }
    if (!ValidChannel(channel) || !detectors_[channel]) {
        return;
    }
    width_[channel] = width;
    height_[channel] = height;
    // The count rises only for an accepted picture; a refused one leaves the detector's pair as it
    // was and asks for no pass.
    if (detectors_[channel]->UpdateTexture(width, height, GL_RGBA, rgba, 0)) {
        AtomicIncrement(&ready_[channel]);
    }
}

// Clearing to opaque black leaves cells unmarked where nothing is drawn. That matters for a
// channel's first picture, when the detector has nothing to compare and draws nothing.
void GPUMotionTracking::DrawDetector(int channel)
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, kGrid, kGrid);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    detectors_[channel]->DrawSelf(0);
    // Hands the commands to the GPU without waiting for them, so the pass can progress before the
    // map is read back.
    glFlush();
}

bool GPUMotionTracking::RenderChannel(int channel)
{
    if (DrawChannel(channel)) {
        TrackDrawnChannel();
    }
    return true;
}

// The ready count is tested here but lowered in TrackDrawnChannel, once the map has been tracked.
bool GPUMotionTracking::DrawChannel(int channel)
{
    if (!synchronous_ || !ValidChannel(channel) || !detectors_[channel] || AtomicLoad(&ready_[channel]) == 0) {
        return false;
    }
    // One framebuffer holds one map: a map still waiting there is tracked first.
    TrackDrawnChannel();
    DrawDetector(channel);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    drawn_ = channel;
    return true;
}

void GPUMotionTracking::TrackDrawnChannel()
{
    if (drawn_ < 0) {
        return;
    }
    const int channel = drawn_;
    drawn_ = -1;
    // DrawChannel left framebuffer 0 bound, and glReadPixels in TrackChannel reads whatever is
    // bound, so the tracker's own must be bound again.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    TrackChannel(channel);
    AtomicDecrement(&ready_[channel]);
}

void GPUMotionTracking::TrackChannel(int channel)
{
    if (!ValidChannel(channel)) {
        return;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // RGBA with unsigned bytes is a read format OpenGL ES 2.0 accepts, and 50 x 50 x 4 = 10000
    // bytes fill map_ exactly. The RGB colour texture has no alpha, which reads back as 255, as a
    // marked cell requires.
    glReadPixels(0, 0, kGrid, kGrid, GL_RGBA, GL_UNSIGNED_BYTE, map_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    TrackMap(channel, map_);
}

// Null for a channel out of range or while no detectors exist. The tracker keeps ownership, and
// rebuilding the framebuffer destroys the detector, so the pointer must not be kept across that.
GPUMotionDetection* GPUMotionTracking::Detector(int channel) const
{
    return ValidChannel(channel) ? detectors_[channel].get() : nullptr;
}

// 0 stands both for a channel out of range and for one that has had no picture yet.
int GPUMotionTracking::Width(int channel) const
{
    return ValidChannel(channel) ? width_[channel] : 0;
}

int GPUMotionTracking::Height(int channel) const
{
    return ValidChannel(channel) ? height_[channel] : 0;
}
