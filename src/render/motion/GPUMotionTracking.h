#pragma once
// Motion tracking for up to 16 channels. Each channel's pictures go to its own
// GPUMotionDetection surface, drawn into the tracker's 50 x 50 framebuffer; the tracker
// reads that map of changed blocks back, groups the marked cells into blobs, matches the
// blobs with the boxes it already follows on that channel and reports every followed
// box through the report callback.
//
// Cell grid: column x 0..49 runs left to right across the picture, row y 0..49 from the
// bottom of the picture to the top; cell (x, y) is marked when the map's RGBA pixel at
// row y, column x is (255, 255, 255, 255).
//
// Two modes, chosen at construction:
// - synchronous (GPU) mode, the one the wall uses: every call comes from the GL thread,
//   which has the context current; SubmitFrame uploads, RenderChannel draws and tracks
//   (or DrawChannel draws and a later TrackDrawnChannel tracks).
// - thread mode: a worker thread with a GL context of its own, shared with the context
//   current where the tracker is constructed (render/surfaces/SharedGLContext.h), makes its own
//   framebuffer and 16 detectors and does the drawing and tracking; SubmitFrame hands a
//   picture over and waits until the worker has tracked it. Without an EGL context to
//   share the worker is not started and the tracker tracks nothing.
//
// Threads: synchronous mode is GL thread only; its ready counters are changed with the
// interlocked operations of Utils/Atomic.h. Thread mode: SubmitFrame from any thread (one
// submitter per channel at a time); `mutex_` guards the hand-over fields, the boxes and
// the map (the worker tracks under it, and Boxes reads under it) and is never held over
// GL work. The callback runs inside RenderChannel, DrawChannel (a map still waiting),
// TrackDrawnChannel, TrackChannel, TrackMap and DropChannel (on the worker in thread
// mode, with `mutex_` held) and must not call back into the tracker.
// Ownership: the tracker owns its framebuffer objects, its 16 detectors, the one program
// they share (detectorPrograms_) and its boxes; in thread mode the worker owns its GL
// objects and frees them before it ends.
// Failures: CreateFrameBuffer returns false (and prints why) when the GL cannot make the
// framebuffer; the tracker then has no detectors and every submit and render does
// nothing. In thread mode a hand-over that the worker does not take within
// kHandOverTimeoutMs is withdrawn (the picture is not tracked), so a caller never waits
// without bound.
#include "render/motion/GPUMotionDetection.h"
#include "render/surfaces/ProgramCache.h"

#include <GLES2/gl2.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SharedGLContext;

// A box's bounds in cells (inclusive), the grid size (always 50 x 50), the box's id
// (-1 for a new box), the channel being tracked, the tracker's user value and whether
// the box is being dropped. Returns the box's new id; for a box that is not lost a
// negative id drops it.
using MotionTrackingCallback = int (*)(float x0, float y0, float x1, float y1, float gridWidth, float gridHeight,
                                       int id, int channel, void* user, bool lost);

// One followed or candidate box: first and last column, first (lower) and last row,
// inclusive, x0 <= x1, y0 <= y1.
struct MotionBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int count = 0;     // marked cells inside the bounds
    uint8_t seen = 1;  // matched in the frame being tracked
    int missed = 0;    // tracked frames in a row without a match
    int id = -1;       // what the callback gave it
    int channel = 0;   // the channel whose pictures it follows
};

class GPUMotionTracking {
public:
    static constexpr int kChannels = 16;
    static constexpr int kGrid = 50;
    static constexpr int kMapBytes = kGrid * kGrid * 4;
    static constexpr int kMinimumBlobSize = 10;
    static constexpr int kLifetime = 85;

    static constexpr int kHandOverTimeoutMs = 5000;
    static constexpr int kWorkerPassMs = 10;

    // Thread mode (synchronous false) starts the worker, whose context shares with the
    // EGL context current on the calling thread.
    explicit GPUMotionTracking(bool synchronous);
    // Synchronous mode, GL thread: deletes the framebuffer objects and the detectors.
    // Thread mode: stops and joins the worker (which frees its GL objects). Then frees
    // every box.
    virtual ~GPUMotionTracking();
    GPUMotionTracking(const GPUMotionTracking&) = delete;
    GPUMotionTracking& operator=(const GPUMotionTracking&) = delete;

    void SetReportCallback(MotionTrackingCallback callback, void* user);
    // Cells a blob needs to be followed (below 1 is ignored).
    void SetMinimumBlobSize(int cells);
    // Tracked frames a box may go unseen before it is dropped (below 1 is ignored).
    void SetLifetime(int frames);
    int MinimumBlobSize() const { return minimumBlobSize_; }
    int Lifetime() const { return lifetime_; }
    bool IsGPUMode() const { return synchronous_; }
    // Thread mode: the worker has its context and detectors and takes pictures.
    bool IsWorkerReady() const;

    // GL thread. (Re)creates the 50 x 50 framebuffer (colour texture, 16-bit depth) and
    // the 16 detectors; false when the GL cannot (too small a texture limit, incomplete
    // framebuffer). Leaves framebuffer 0 and no texture bound. A map waiting unread in
    // the old framebuffer (DrawChannel) is dropped with it, as DropChannel drops one.
    bool CreateFrameBuffer();
    // The channel's next picture (RGBA, width x height, rows tightly packed; format is
    // ignored). Synchronous mode, GL thread: uploaded into its detector at once. Thread
    // mode, any thread: handed to the worker; returns once it has been tracked (the
    // buffer is read until then) or withdrawn after kHandOverTimeoutMs. A channel outside
    // 0..15, a tracker without detectors (or worker) or a picture the detector refuses
    // does nothing.
    void SubmitFrame(int width, int height, int format, const uint8_t* rgba, int channel);
    // Synchronous mode, GL thread. When a picture was submitted since the last render:
    // draws the channel's detector into the framebuffer and tracks its map
    // (DrawChannel, then TrackDrawnChannel). Leaves framebuffer 0 bound and the 50 x 50
    // viewport set: the caller sets its own before it draws. Always true; nothing for
    // channels outside 0..15, without detectors or in thread mode (the worker renders).
    bool RenderChannel(int channel);
    // Synchronous mode, GL thread: RenderChannel in two halves, so that the read-back
    // need not wait for the GPU to finish the pass. DrawChannel draws the channel's map
    // as RenderChannel does (tracking a map still waiting first: there is one
    // framebuffer) and leaves it in the framebuffer, framebuffer 0 and the 50 x 50
    // viewport set; false when it drew nothing (the same cases as RenderChannel, or no
    // picture submitted). TrackDrawnChannel reads the waiting map back and tracks it,
    // leaving framebuffer 0 bound; nothing when no map waits.
    bool DrawChannel(int channel);
    void TrackDrawnChannel();
    // Synchronous mode, GL thread: a map drawn by DrawChannel waits to be tracked.
    bool HasDrawnMap() const { return drawn_ >= 0; }
    // GL thread. Reads the map from the framebuffer bound now, binds framebuffer 0, then
    // TrackMap.
    void TrackChannel(int channel);
    // The blob tracking of one map (kMapBytes of RGBA, rows bottom-up): finds the blobs,
    // matches them with the channel's boxes, ages and reports the channel's boxes.
    void TrackMap(int channel, const uint8_t* map);
    // Drops every box of the channel, reporting each one as lost, and its map when one
    // waits unread.
    void DropChannel(int channel);

    // Life-cycle calls for a caller that drives a tracker step by step. The tracker needs
    // no set-up beyond the constructor and CreateFrameBuffer and tracks whatever is
    // submitted for as long as it lives, so Init and Start have nothing to do and answer
    // true, and Pause and Resume change nothing: tracking goes on through a Pause. Any
    // thread; nothing in the wall calls them.
    bool Init() { return true; }
    bool Start() { return true; }
    void Pause() {}
    void Resume() {}

    // The channel's boxes, oldest first (reports run newest first).
    std::vector<MotionBox> Boxes(int channel) const;
    GPUMotionDetection* Detector(int channel) const;
    // The last map read back (kMapBytes).
    const uint8_t* Map() const { return map_; }
    int Width(int channel) const;
    int Height(int channel) const;

private:
    void DeleteFrameBuffer();
    // The framebuffer and detectors on the context current now (either mode).
    bool BuildFrameBuffer();
    // GL thread of the framebuffer's context: the channel's detector drawn into the
    // framebuffer, left bound.
    void DrawDetector(int channel);
    // Thread mode (GPUMotionTracking_worker.cpp).
    void StartWorker();
    void StopWorker();
    void HandOver(int width, int height, const uint8_t* rgba, int channel);
    void WorkerLoop();
    // With the worker's context current and `lock` (of mutex_) held: one handed-over
    // picture of the channel uploaded, drawn and tracked. The lock is released around
    // the GL work and held again on return.
    void WorkerTrack(std::unique_lock<std::mutex>& lock, int channel);
    void Report(MotionBox& box, int channel, bool lost);

    MotionTrackingCallback callback_ = nullptr;
    void* user_ = nullptr;
    int minimumBlobSize_ = kMinimumBlobSize;
    int lifetime_ = kLifetime;
    // The detectors' program, linked once for all 16; on the context of the framebuffer
    // (the worker's in thread mode). Declared before them, so it is destroyed after.
    ProgramCache detectorPrograms_;
    std::unique_ptr<GPUMotionDetection> detectors_[kChannels];
    int width_[kChannels] = {};
    int height_[kChannels] = {};
    int32_t ready_[kChannels] = {};  // pictures submitted and not yet tracked
    int drawn_ = -1;  // synchronous mode: the channel whose map waits in the framebuffer, -1 none
    uint8_t map_[kMapBytes] = {};
    std::vector<MotionBox> boxes_;  // every channel's, each tagged with its channel
    GLuint framebuffer_ = 0;
    GLuint depthBuffer_ = 0;
    GLuint colourTexture_ = 0;
    bool synchronous_;

    // Thread mode.
    std::unique_ptr<SharedGLContext> workerContext_;  // made by the constructor, current on the worker
    std::thread worker_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;     // to the worker: a picture was handed over, or stop
    std::condition_variable tracked_;  // to the submitters: a hand-over was taken
    int32_t running_ = 1;              // dropped by the destructor (interlocked)
    bool workerReady_ = false;                    // mutex_
    const uint8_t* handedPixels_[kChannels] = {};  // mutex_; null once uploaded or withdrawn
    bool uploading_[kChannels] = {};               // mutex_; the worker reads handedPixels_ now
};
