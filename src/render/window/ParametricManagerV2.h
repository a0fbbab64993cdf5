#pragma once
// The drawable of one wall window. It holds the window's state (view mode, the presets
// of every mode, textures, lens circle, animations, loading spin) and, at each draw,
// writes that state into the de-warp renderer that all 64 windows share and lets it
// draw. It draws nothing itself.
//
// Threads:
// - GL thread (the host's main thread, context current): construction, destruction,
//   DrawSelf, UpdateTexture, ShowOverlayImage, SetFrameColors, SetAspect,
//   ApplyLensParameters, DrawCircleFrames, CreateTexture, CreateSolidTexture, LoadLogo.
//   Every GL texture is created and deleted here only.
// - The manager's own animation thread: one tick every 40 ms (RunAnimationTick).
// - Any thread: the animation operations, the loading spin, the preset setters and
//   getters, SwitchMode, SetTexture / SetTextTexture / SetLogoTexture (a dropped video
//   or logo texture that the manager made is queued and deleted at the next GL call),
//   SetLensParameters and the other lens and circle setters.
//
// Locks: `mutex_` (the manager lock) guards the animation list, the mode transition,
// the loading spin, the loading and text surfaces, the textures, the lens and circle
// parameters and the view-angle queue. `presetMutex_` guards the two mode tables'
// presets, the focused views and the field of view; it is a leaf lock (nothing is called
// while it is held), taken after `mutex_` when both are needed. The wall context's lock,
// when a caller holds it, comes before both; the manager never takes it. An animation's
// end callback runs on the animation thread with no manager lock held.
//
// Ownership: the manager owns its animation records, its two mode tables, its queued
// view-angle requests and the textures it made (video, on-screen display, logo, frame
// colours). The shared surfaces (renderer, sphere, stitcher, loading ring, text strip,
// circle frames) and the engine context are not owned and must outlive the manager.
#include "Utils/Clock.h"
#include "Utils/HandleTable.h"
#include "Utils/LinkedList.h"
#include "render/window/Animation.h"
#include "render/surfaces/ISurface.h"
#include "render/surfaces/SurfaceOwner.h"
#include "render/window/ViewPreset.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <vector>

struct GLES_V2_Context;
class VertexObjectImplV2;
class sphere;
class SphereStitchImp;
class CircleFrame;

// The time sources of the animation thread; tests inject manual ones.
class ManagerClock {
public:
    virtual ~ManagerClock() = default;
    // Wall-clock time in whole seconds (the loading spin's limit is counted in these).
    virtual int64_t WallSeconds() = 0;
    // The pause between two ticks.
    virtual void Sleep(int ms) = 0;
    // Milliseconds of the tick clock (press times and fling speeds are counted in these).
    virtual int32_t TickMs() { return GetTickMs(); }
};

struct ManagerTiming {
    ManagerClock* clock = nullptr;  // null: the real clock, and a sleep that a stop ends early
    bool startThread = true;        // false: nobody ticks but RunAnimationTick
};

// A queued aim request; applied and freed by a draw (each draw takes the first half of the
// queue, a window that draws nothing keeps it).
struct ViewAngleRequest {
    float x, width, y, height;
    int view;
    bool aim;
    bool animate;
};

// One lens: centre in picture pixels, rotations in degrees, radius in pixels.
struct LensParameters {
    vec2 centre{0, 0};
    vec3 rotation{0, 0, 0};
    float radius = 0.0f;
};

class ParametricManagerV2 : public ISurface, public SurfaceOwner {
public:
    // The request-draw hook the engine installs; the manager never calls it.
    using RequestDrawHook = void (*)(int unused, int window, GLES_V2_Context* context);

    static constexpr int kTickMs = 40;
    static constexpr int kTransitionTicks = 60;
    static constexpr int64_t kSpinLimitSeconds = 10;
    static constexpr int kMaxQueuedRequests = 64;

    // GL thread. Builds the mode tables, loads the logo ("logo_bg.bmp" in the working
    // directory, or the default logo) and starts the animation thread (ThreadMain), keeping
    // the start result: a thread that cannot be started leaves a window that works but
    // whose animations, transitions and spin only move when RunAnimationTick is called.
    // Any shared surface may be null: the window then draws without it. text is the
    // engine's start-up text (always empty; not used).
    ParametricManagerV2(float aspect, GLES_V2_Context* context, const char* text, VertexObjectImplV2* renderer,
                        sphere* sphereSurface, SphereStitchImp* stitcher, ManagerTiming timing = ManagerTiming());
    // GL thread. Stops and joins the animation thread (within one tick), then frees the
    // animations (no end callback runs), tables, requests and the textures it made.
    ~ParametricManagerV2() override;
    ParametricManagerV2(const ParametricManagerV2&) = delete;
    ParametricManagerV2& operator=(const ParametricManagerV2&) = delete;

    // ---- ISurface -----------------------------------------------------------------
    void DrawSelf(int scnindex) override;
    // Copies every preset's defaults over its values, in all rows of the current table.
    void ResetTransform() override;
    int GetViewCount() override;
    int GetMode() override { return _current_mode.load(); }
    // The view of the current mode's row; a mode without a row or a view outside the row
    // does nothing (setters) or gives (0, 0, 0) (getters).
    void SetPosition(vec3 v, bool second, int view) override;
    void SetScale(vec3 v, bool second, int view) override;
    void SetRotate(vec3 v, bool second, int view) override;
    vec3 GetPosition(bool second, int view) override;
    vec3 GetScale(bool second, int view) override;
    vec3 GetRotate(bool second, int view) override;
    bool UpdateYUVTexture(int, int, const uint8_t*, const uint8_t*, int) override { return true; }
    // GL thread. The picture into the window's video texture: while size and format stay,
    // two textures take turns (the one not drawn from last takes the picture), else a new
    // one replaces both. While circle calibration is on (circle count not 0) both circle
    // outlines take the picture's aspect. false (nothing changed) for a picture that
    // cannot be uploaded (PictureUpload.h).
    bool UpdateTexture(int width, int height, int format, const void* pixels, int tag) override;
    void SetYUVTextures(GLuint, GLuint, int) override {}
    // Installs a video texture name owned by the caller (0 drops the video).
    void SetTexture(GLuint texture, int view) override;
    GLuint GetPlaneTexture(int view, int index) override { return GetTexture(view); }
    GLuint GetTexture(int view) override;
    bool NeedsRedraw() override;
    // Spin rotation := (0, 0, 0), spin on; it goes off by itself after the spin limit.
    void StartLoadingAnimation(int view) override;
    void StopLoadingAnimation(int view) override;
    void SetPlaneTextures(GLuint, GLuint, GLuint) override {}
    void SetLogoTexture(GLuint texture) override;
    void ShowOverlayYUV(int, int, const uint8_t*, const uint8_t*) override {}
    // GL thread. Replaces the on-screen-display texture (nothing draws it yet).
    void ShowOverlayImage(int width, int height, int format, const void* pixels) override;
    void SetTextTexture(GLuint texture, int view) override;
    void SetOverlayVisible(bool) override {}
    void AddSubSurface(IFrameDraw*) override {}
    // Queues a request (at most kMaxQueuedRequests; the oldest is dropped beyond).
    void RequestViewAngle(float x, float width, float y, float height, int view, bool aim, bool animate) override;
    void SetSubSurfacesVisible(bool) override {}
    void SetFrameTextures(GLuint, GLuint) override {}
    // on: focused view of the current mode := view; off: := -1.
    void SetSelected(bool on, int view) override;
    int GetSelectedView(int view) override;
    void SetTextVisible(bool) override {}
    void SetAuxiliaryFlag(int, int) override {}
    void SetLabelTexture(GLuint, int) override {}
    ISurface* GetLoadingSurface(int) override { return nullptr; }
    void SetAnimating(int, bool) override {}
    void SetOverlayTexture(GLuint texture) override;

    // ---- SurfaceOwner (what the shared surfaces read from the window they draw) -----
    bool UsesLoadingPicture() const override { return false; }
    unsigned LoadingPictureTexture() const override { return 0; }
    int LoadingPictureWidth() const override { return 0; }
    int LoadingPictureHeight() const override { return 0; }
    int WindowWidth() const override { return viewportWidth_.load(); }
    int WindowHeight() const override { return viewportHeight_.load(); }
    int VideoWidth() const override { return videoWidth_.load(); }
    int VideoHeight() const override { return videoHeight_.load(); }
    float FieldOfView() const override { return fieldOfView_.load(); }
    // StartAnimation without an end callback: the id, 0 when refused.
    uint32_t StartSurfaceAnimation(ISurface* target, vec3 value, int steps, int duration, bool loop, int type,
                                   bool second, int view, bool inertia) override;

    // ---- Set-up by the engine ------------------------------------------------------
    void SetRequestDrawHook(RequestDrawHook hook) { requestDraw_ = hook; }
    RequestDrawHook requestDrawHook() const { return requestDraw_; }
    void SetIndex(int window) { index_.store(window); }
    int GetIndex() const { return index_.load(); }
    // Pixels of the window cell; values below 3 are kept but the maths that divide by
    // them treat the window as empty.
    void SetViewportSize(int width, int height);
    void SetVideoSize(int width, int height);
    int GetVideoWidth() const { return videoWidth_.load(); }
    int GetVideoHeight() const { return videoHeight_.load(); }
    // The size of the video texture UpdateTexture made last, which may be smaller than
    // the video size (a picture converted for a small cell); 0 x 0 before the first one
    // or while the texture is one handed in. Any thread (mutex_).
    void GetVideoTextureSize(int* width, int* height);
    void SetCircleFrames(CircleFrame* first, CircleFrame* second);
    void SetLoadingSurface(ISurface* surface);
    void SetTextSurface(ISurface* surface);
    void SetWindowSelected(bool selected) { windowSelected_.store(selected); }
    bool IsWindowSelected() const { return windowSelected_.load(); }
    void EnableGrid(bool on) { grid_.store(on); }
    ISurface* GetCurrentSurface() const { return current_; }
    int GetSelectedViewIndex() const { return mIndex; }
    // StartLoadingAnimation / StopLoadingAnimation; StopLoading also clears the video size.
    void StartLoading(int view);
    void StopLoading(int view);
    // GL thread: the aspect of the renderer and of both circle outlines.
    void SetAspect(float aspect);
    void RenderLogo() {}
    void LoadLogoFile(const char*) {}
    bool IsClosing() const { return closing_.load(); }
    GLES_V2_Context* GetContext() const { return context_; }
    // What starting the animation thread gave: 0 when it runs, the pthread_create error
    // when it could not start, -1 when the timing asked for no thread. Fixed after
    // construction.
    int ThreadStartResult() const { return threadStartResult_; }
    // False only when the thread was asked for and could not start (a window stepped by
    // hand, without a thread, animates as usual).
    bool AnimationThreadStarted() const { return threadStartResult_ <= 0; }

    // ---- View modes and presets ----------------------------------------------------
    // Mode 0..17 (17 has no row: the window then draws nothing); others are ignored.
    // animate is forced off for two lenses; an animated switch between layouts of equal
    // view count runs a 60-tick transition.
    void SwitchMode(int mode, bool animate);
    // The first row (0..16) of the current table with that mode id, or -1.
    int GetModeTableIndex(int mode);
    // Field of view (degrees); retilts the single-lens table's hemisphere views of flag 0.
    void UpdateViewAngle(float fov);
    bool TransitionActive();
    // A copy of the current table's row of mode (false when it has none).
    bool CopyModeRow(int mode, std::vector<ViewPreset>* out);

    // ---- Gestures ------------------------------------------------------------------
    // Main thread. Points are cell pixels (x right, y down, origin at the cell's top
    // left); the engine sets the viewport size to the cell first. A press, any moves, a
    // release: moves and releases without a press do nothing. A window under 3 pixels
    // wide or high has no view to hit: its press only forgets the last one, and moves,
    // releases and wheel steps do nothing. The install mode (0 ceiling, 1 or 2 wall)
    // picks the drag rule of modes 1 and 9; view is the view of modes 0 and 12 (the
    // engine passes 0).
    void MouseDown(int x, int y);
    void MouseMove(int x, int y, int installMode, int view);
    void MouseUp(int x, int y, int installMode);
    // The install mode the window's last drag or release was given (its low 8 bits; 0
    // before the first): the engine turns a tracked view by it while the window's own
    // install mode is unknown, so tracking turns it the way the drags do. Any thread.
    uint8_t GetInstallModeByte() const { return installModeByte_.load(); }
    // delta < 1 (modes 1 and 9: delta < 0) zooms out.
    void MouseWheel(int delta, int x, int y, int view);
    // The selectable view of multi-view mode under the point: -1 outside every one (or in
    // a window under 3 pixels), 0 for modes that are not multi-view.
    int GetViewIndexAt(int x, int y, int mode);

    // ---- Animations ----------------------------------------------------------------
    // The new animation's id (never 0), or 0 while a mode transition runs or when the
    // animation thread could not be started. A loop
    // animation adds (x, y, z) at every tick until stopped; otherwise it reaches
    // (x, y, z) after `steps` ticks (at the first tick when steps <= 0) and then calls
    // the end callback. Stopped animations call no callback.
    uint32_t StartAnimation(ISurface* target, float x, float y, float z, int steps, int duration, int loop, int type,
                            bool second, int view, bool inertia, AnimationEndCallback callback, void* user);
    // Installed once by the engine before any animation starts: frees the user values of
    // animations that end by a stop or by destruction, which never reach their callback.
    void SetAnimationUserRelease(AnimationUserRelease release) { userRelease_ = release; }
    // An id that is not running (0, finished, stopped) does nothing.
    void StopAnimation(uint32_t id) override;
    void StopAllAnimations();
    // Every animation of that view index, whatever its target.
    void StopViewAnimations(int view);
    int AnimationCount();
    // One tick of the animation thread: steps, transition, spin. Called by the thread;
    // tests that start no thread call it themselves. Takes the manager lock.
    void RunAnimationTick();
    // StartLoadingAnimation with another spin limit (kept for later starts); no caller.
    void StartLoadingAnimation(int view, int64_t limitSeconds);
    bool LoadingSpinOn();
    vec3 LoadingSpinRotation();
    // Counts the changes the window makes to what it shows by itself, outside the
    // engine's commands: every tick that moves an animation, a mode transition or the
    // loading spin (the tick that ends one included), and every start and stop of the
    // spin, which the connect thread and the picture sinks make directly. The render
    // loop redraws the window's cell whenever the count differs from the one it drew.
    // Any thread.
    uint32_t ChangeCount() const { return changes_.load(); }
    // Whether view-angle requests wait for the window's next draw (a draw applies half
    // of them). Takes the manager lock.
    bool HasQueuedRequests();
    // Whether the animation thread (on the real clock) sleeps until an animation, a
    // mode transition or a spin starts. Takes the manager lock.
    bool AnimationThreadAsleep();

    // ---- Lens parameters and textures ------------------------------------------------
    // Lens 0 or 1; any other index is ignored.
    void SetLensParameters(float cx, float cy, float radius, float rx, float ry, float rz, int lens);
    LensParameters GetLensParameters(int lens);
    void SetDualLens(int on);
    bool IsDualLens() const { return dualLens_.load() == 1; }
    // The pairs are not copied: the engine keeps each table for the context's life.
    void SetDistortionTable(const float* pairs, int count, float value);
    void SetStitchOption(int option);
    // GL thread: the two-lens stitch pass of the render pass.
    void ApplyLensParameters();
    // GL thread. A new texture holding the picture, or 0 for a picture that cannot be
    // uploaded. RGBA: unsigned bytes; RGB: 5-6-5.
    static GLuint CreateTexture(int width, int height, int format, const void* pixels, int tag = 0);
    // GL thread. A 10 x 10 RGBA texture of the colour as it lies in memory (low byte is
    // red).
    static GLuint CreateSolidTexture(uint32_t colour);
    // GL thread. Two solid textures handed to every shared surface.
    void SetFrameColors(uint32_t selected, uint32_t unselected);
    // GL thread. The logo from "logo_bg.bmp" when it is a valid 32-bit bitmap, else the
    // default logo.
    void LoadLogo();
    void CreateDefaultLogo();
    GLuint GetLogoTexture();
    GLuint GetTextTexture();
    void SetCircleCount(int count);
    bool GetCircleParameters(float* cx, float* cy, float* radius, int circle);
    void SetCircleParameters(float cx, float cy, float radius, int circle);
    // GL thread.
    void DrawCircleFrames();

    // ---- Aiming
    // GL thread; DrawSelf runs them for the queued requests, the engine's motion-tracking
    // callback calls TrackMotion and SetTrackingPoint. (x, y) is a pointer in window
    // pixels from the top-left, (width, height) the window's size; the overview circle
    // lies at (width / 3, height / 3) with radius height / 3 (thirds in whole pixels). A
    // point exactly at its centre has no azimuth and aims nothing; a window below 3
    // pixels or a non-finite value aims nothing either. Outline refreshes need no size.
    //
    // Nothing in modes 14 and 27. An aim in mode 10 turns one hemisphere view; otherwise
    // every outlined view of the renderer's layout for the mode turns its view (an aim)
    // and refreshes its outline: hemisphere views through ComputeViewRotation, the
    // panorama strip through ApplyViewRotation (not in mode 10). An empty request (all
    // zeros) only refreshes the outlines.
    void ApplyViewAngleRequest(float x, float width, float y, float height, int view, bool aim, bool animate);
    // Modes 5, 7, 8 and 10 only. view < 0 means the focused view. With aim, the view
    // looks at the pointer (tilt from the distance, pan from the azimuth), animated over
    // 30 ticks or at once; then, when the aimed view is the focused one (or nothing was
    // aimed), the hemisphere outline (kind 1) takes the focused view's coverage. An aim
    // straight above or below the overview's centre (dx 0) changes nothing, outline
    // included.
    void ComputeViewRotation(float x, float width, float y, float height, int view, bool aim, bool animate);
    // Modes 5, 7, 8 and 10 with a renderer layout only. With aim, the view takes the
    // pan and tilt of the pointer on the panorama strip (never animated); then the strip's
    // outline (kind 0) takes the focused view's coverage.
    void ApplyViewRotation(float x, float width, float y, float height, int view, bool aim);
    // Turns view toward a point of the window: ceiling mount by tilt and pan as in
    // ComputeViewRotation (no outline; a point straight above or below the centre is
    // aimed too), wall mount by the y turn alone. animate: stops every animation of the
    // window and eases there over 50 ticks; else sets it at once.
    void TrackMotion(float x, float width, float y, float height, int view, int unused, bool animate,
                     bool wallMount);
    // Unless the mode is 0 or 14, to the renderer's tracking point of that slot, or its
    // tracking reset. True when handed to the renderer.
    bool SetTrackingPoint(float left, float top, float right, float bottom, int slot);
    bool ClearTracking();

    // ---- Settings nothing in the system uses (ParametricManagerV2_settings.cpp) -----
    // false in mode 14; otherwise logs and returns the renderer's window-selected flag
    // (what the last draw handed it). GL thread.
    bool GetSelected();
    // One transform of one view of mode's layout in the renderer (kind 0 translate, 1
    // scale, 2 rotation; second: the second set); the renderer refuses what its layout
    // does not hold. GL thread.
    void SetViewTransform(int mode, float x, float y, float z, bool second, int kind, int view);
    // The current mode, without the virtual call.
    int CurrentMode() const { return _current_mode.load(); }
    // kind 1: the inertia gain of the release spins (2.8 at construction); kind 0: a
    // value nothing reads (1.5 at construction); other kinds are ignored. Any thread.
    void SetGestureParameter(int kind, float value);
    float InertiaGain() const { return inertiaGain_.load(); }
    float SpareGestureValue() const { return spareGestureValue_.load(); }
    // Texture 0 on every shared surface of the window's list. GL thread.
    void ClearSurfaceTextures();
    int GetStitchOption();
    // The table the window hands the stitcher: the pairs (not a copy), count and value.
    const float* GetDistortionTable(int* count, float* value);

    // Mode 15 hooks with no caller.
    void SetMode15Parameters(float, float, float, float, float, float, float, float) {}
    void SetMode15ValueA(int) {}
    void SetMode15ValueB(int) {}

private:
    // The animation thread's start routine (the manager is the argument): runs
    // AnimationLoop until the running flag drops, then ends the thread.
    static void* ThreadMain(void* manager);
    void AnimationLoop();
    // Under mutex_; may release it around end callbacks (lock is mutex_'s lock).
    void StepAnimations(std::unique_lock<std::mutex>& lock);
    void SwitchModeCore(int mode, bool animate);
    // Under mutex_: unlinks and frees records matching pred, with SetAnimating(false).
    void RemoveAnimationsLocked(const std::function<bool(const Animation*)>& pred);
    ModeTable& CurrentTable() { return dualLens_.load() == 1 ? tables_[1] : tables_[0]; }
    // Under presetMutex_: the preset of view in the current mode's row, or null.
    ViewPreset* PresetLocked(int view);
    // GL thread: deletes the textures queued by other threads.
    void DeletePendingTextures();
    void ReplaceLogo(GLuint texture, bool owned);
    void ApplyViewAngleRequest(const ViewAngleRequest& request);
    // The renderer seam (ParametricManagerV2_draw.cpp).
    void AttachSharedSurfaces();
    struct LensState {
        LensParameters lenses[2];
        const float* table;
        int tableCount;
        float tableValue;
        int stitchOption;
    };
    // Under mutex_.
    LensState LensStateLocked() const;
    void PushLensToRenderer(bool dual, const LensState& lens);

    RequestDrawHook requestDraw_ = nullptr;
    std::atomic<bool> closing_{false};
    std::atomic<bool> grid_{false};
    std::atomic<int> index_{0};
    // Drag state (gestures): last and press positions, -1 without a press.
    int lastX_ = -1, lastY_ = -1, pressX_ = -1, pressY_ = -1;
    int dragSpeed_ = 0;
    int pressTime_ = 0;
    int mIndex = -1;
    float dragLimits_[4] = {0, 0, 0, 0};  // A+, B+, A-, B-
    // Gesture helpers (ParametricManagerV2_gestures.cpp), main thread.
    enum { kAPlus = 0, kBPlus = 1, kAMinus = 2, kBMinus = 3 };
    int32_t NowMs();
    bool ViewportTooSmall() const;
    // Sets the drag limits of mode from the view's current scale (and the field of view);
    // limits that the mode does not use are left as they are.
    void UpdateDragLimits(int mode, int installMode, int view);
    // Under mutex_: the circle under the point (0 or 1), or -1.
    int PickCircleLocked(int x, int y) const;
    // Under mutex_, GL thread: while circle calibration is on, both outlines take the
    // video's width / height; a size with a side of 0 or below (no picture yet, or one
    // that a stop forgot) leaves them as they are instead of an aspect of 0 or infinity.
    void FitCirclesToVideoLocked(int width, int height);
    // One move as the drags of each mode family read it: the point, the movement since
    // the last one and the viewport (pixels).
    struct DragStep {
        int x, y;
        float dx, dy, w, h;
        int installMode, view;
    };
    void DragFlat(const DragStep& d);                   // mode 0
    void DragHemisphere(int mode, const DragStep& d);   // 1 and 9, one lens
    void DragFreeTurn(const DragStep& d);               // 14, 27; 1 and 9 with two lenses
    void DragCylinder(const DragStep& d);               // 2, 16
    void DragMultiView(int mode, const DragStep& d);    // 5, 7, 8, 10
    void DragDualView(const DragStep& d);               // 6
    void ScrollStrip(int view, float by);               // moves the view's second-set translate x
    // The release as the modes read it: time since the press (ms), pixels from it in x,
    // fling in window widths per second (0 unless dt > 0).
    struct ReleaseStep {
        int x, y, installMode;
        int32_t dt;
        int moved;
        float fling;
        // Quick enough (dt in (100, maxMs)) and far enough (more than 30 pixels).
        bool Flung(int32_t maxMs) const;
    };
    void ReleaseFlat(const ReleaseStep& r);
    void ReleaseHemisphere(int mode, const ReleaseStep& r);
    void ReleaseCylinder(const ReleaseStep& r);
    void ReleaseMultiView(int mode, const ReleaseStep& r);
    void ReleaseDualView(const ReleaseStep& r);
    // Shared release moves: the strip flung along (direction +1 or -1), a free turn of
    // `views` views from `view` on, a ceiling camera's spin of views 0 .. views - 1.
    void FlingStrip(const ReleaseStep& r, int view, float direction);
    void FlingTurn(const ReleaseStep& r, int view, int views);
    void SpinOn(const ReleaseStep& r, vec3 rotate, int views);
    void WheelFlat(int delta, int view);
    void WheelHemisphere(int mode, int delta);
    void WheelMultiView(int mode, int delta, int x, int y);
    void WheelPanorama(int delta, int view);
    void WheelSphere(int delta);                         // 14, 27
    // An eased, one-shot animation of this manager's own preset.
    void Ease(int type, bool second, int view, const vec3& to, int steps, int duration);
    std::atomic<int> viewportWidth_{0}, viewportHeight_{0};
    std::atomic<uint8_t> installModeByte_{0};
    std::atomic<float> inertiaGain_{2.8f};
    std::atomic<float> spareGestureValue_{1.5f};
    int stitchOption_ = 0;  // mutex_

    LinkedList<Animation*> animations_;  // mutex_
    AnimationUserRelease userRelease_ = nullptr;
    // Under mutex_: frees a record that ends without its callback.
    void FreeStoppedAnimation(Animation* a);
    // Records leave it and are deleted with mutex_ held (StepAnimations,
    // FreeStoppedAnimation), so Find is used only under mutex_.
    HandleTable<Animation> animationIds_;
    LinkedList<ISurface*> surfaces_;  // renderer, sphere, stitcher; fixed after construction
    VertexObjectImplV2* renderer_ = nullptr;
    sphere* sphere_ = nullptr;
    SphereStitchImp* stitcher_ = nullptr;
    ISurface* current_ = nullptr;  // element 0 of surfaces_, fixed after construction

    std::mutex mutex_;
    // Ends the thread's sleep: at destruction, and when an animation, a mode transition
    // or a spin starts (the thread sleeps while there is none).
    std::condition_variable wake_;
    bool TicksNeededLocked() const;  // under mutex_
    bool asleep_ = false;            // mutex_
    std::atomic<uint32_t> changes_{0};  // ChangeCount; raised under mutex_
    ManagerClock* clock_ = nullptr;
    // The animation thread; joined by the destructor when threadStartResult_ is 0.
    pthread_t thread_{};
    int threadStartResult_ = -1;
    std::atomic<bool> running_{false};

    std::atomic<int> _current_mode{0};
    GLES_V2_Context* context_ = nullptr;
    std::atomic<int> videoWidth_{0}, videoHeight_{0};
    float aspect_ = 1.0f;  // GL thread

    // Circle calibration (mutex_).
    CircleFrame* circleFrames_[2] = {nullptr, nullptr};
    int circleCount_ = 0;
    float circleRadius_[2] = {1.0f, 1.0f};
    vec3 circleCentre_[2] = {vec3(-1, 0, 0), vec3(1, 0, 0)};
    int pickedCircle_ = -1;

    std::atomic<float> fieldOfView_{60.0f};
    ISurface* textSurface_ = nullptr;     // mutex_
    ISurface* loadingSurface_ = nullptr;  // mutex_

    std::mutex presetMutex_;
    ModeTable tables_[2];              // [0] single lens, [1] two lenses; rows fixed after construction
    int focusedView_[kModeIdCount]{};  // presetMutex_, indexed by mode id

    LinkedList<ViewAngleRequest*> requests_;  // mutex_
    std::atomic<bool> windowSelected_{false};

    // Textures (mutex_). Owned: the video texture when UpdateTexture made it, the logo
    // when LoadLogo made it, the overlay and frame textures always.
    GLuint videoTexture_ = 0;
    bool videoOwned_ = false;
    // The picture before the shown one, in a texture of the same size and format, owned
    // with it: the next picture goes there, so an upload never waits for the rasterizer
    // still drawing the last frame from the shown texture. 0 until the second picture.
    GLuint spareTexture_ = 0;
    int textureWidth_ = 0, textureHeight_ = 0, textureFormat_ = 0;
    GLuint logoTexture_ = 0;
    bool logoOwned_ = false;
    GLuint textTexture_ = 0;
    GLuint overlayTexture_ = 0;
    GLuint frameTextures_[2] = {0, 0};
    std::vector<GLuint> pendingDeletes_;

    // Mode transition (mutex_).
    bool transitionActive_ = false;
    int transitionTarget_ = 0;
    int transitionTick_ = 0;
    int transitionTotal_ = kTransitionTicks;

    // Loading spin (mutex_).
    bool spinOn_ = false;
    int64_t spinLimit_ = kSpinLimitSeconds;
    int64_t spinStart_ = 0;
    vec3 spinRotation_{0, 0, 0};

    // Lenses (mutex_).
    LensParameters lenses_[2];
    const float* distortion_ = nullptr;
    int distortionCount_ = 0;
    float distortionValue_ = 0.0f;
    std::atomic<int> dualLens_{0};

    // Aiming (ParametricManagerV2_aim.cpp); each takes presetMutex_ itself.
    // The scale and first-set rotation of a view of mode's row; false when there is none.
    bool AimPreset(int mode, int view, vec3* scale, vec3* rotate);
    // The first-set rotation of a view of mode's row; nothing when there is none.
    void SetAimRotation(int mode, int view, vec3 rotate);
    int FocusedViewOf(int mode);
};
