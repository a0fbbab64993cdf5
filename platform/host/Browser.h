#pragma once
// The browser side of the plug-in boundary: loads the plug-in, creates its one
// instance, serves every PPB_* interface of pepper/c/ppb.h by name, and carries out the
// script's host actions.
//
// The interface functions carry no context, so they reach the one Browser of the
// process through Browser::Current() (set by the constructor, cleared by the
// destructor). They are defined by concern in Browser_core.cpp (core, instance,
// messaging, console), Browser_var.cpp, Browser_graphics.cpp (3D, GL) and
// Browser_input.cpp (input events, view).
//
// Threads: everything runs on the main thread (the loop's), except what ppb.h allows
// from any thread: CallOnMainThread, PostMessage, Console::Log and the var calls, which
// touch only vars(), loop() and output() (each thread-safe) and the instance id and
// liveness (atomics). A main-thread interface called from another thread is refused
// with a line on standard error. Messages posted after DidDestroy are dropped; calls
// made after the destructor find no browser and do nothing.
#include "EglDisplay.h"
#include "EventLoop.h"
#include "HostOptions.h"
#include "HostOutput.h"
#include "JsonValue.h"
#include "PendingCallbacks.h"
#include "PluginModule.h"
#include "ResourceTable.h"
#include "VarTable.h"
#include "pepper/c/ppb.h"
#include "pepper/c/ppp.h"

#include <atomic>
#include <memory>
#include <string>

class Graphics3D;
class LiveWindow;

struct MouseAction {
    PP_InputEvent_Type type = PP_INPUTEVENT_TYPE_MOUSEMOVE;
    PP_Point position{0, 0};
    PP_InputEvent_MouseButton button = PP_INPUTEVENT_MOUSEBUTTON_NONE;
    float wheelDy = 0;
};

class Browser {
public:
    Browser(const HostOptions& options, EventLoop& loop, HostOutput& output);
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // Loads the plug-in, initialises the module (id 1) and creates the instance
    // (DidCreate with no arguments). Throws HostError; whatever was started is still
    // torn down by Stop().
    void Start();
    // DidDestroy (when the instance lives), PPP_ShutdownModule (when initialised), drops
    // queued tasks, every resource and the EGL display. Idempotent.
    void Stop();

    // Script actions, main thread; each throws HostError when it cannot be done.
    void PostPageMessage(const Json& message);  // delivered by the loop
    void ChangeView(int width, int height);
    // Delivered only when the plug-in requested the event's class; false otherwise.
    bool SendMouse(const MouseAction& action);
    void Screenshot(const std::string& path);
    void LoseContext();
    void FailNextSwap() { failNextSwap_ = true; }
    // The plug-in's callbacks not yet run (any thread).
    PendingCallbacks& pendingCallbacks() { return pendingCallbacks_; }
    // Swaps whose callback ran with PP_OK (main thread).
    uint64_t swapsCompleted() const { return swapsCompleted_; }
    // With --window: true once the person closed the window (main thread).
    bool HasWindow() const { return window_ != nullptr; }
    bool WindowClosed() const;

    static Browser* Current();
    // PPB_GetInterface of this host: the table for a served name, null for an unknown
    // or denied one. Any thread.
    static const void* GetInterface(const char* name);

    // For the interface functions (see the thread rules above).
    VarTable& vars() { return vars_; }
    EventLoop& loop() { return loop_; }
    HostOutput& output() { return output_; }
    ResourceTable& resources() { return resources_; }
    PP_Instance instanceId() const { return instanceId_; }
    bool instanceAlive() const { return instanceAlive_.load(); }
    bool IsOurInstance(PP_Instance instance) const { return instance != 0 && instance == instanceId_; }

    // Main-thread state of the instance and its 3D output.
    uint32_t inputClasses = 0;      // requested with RequestInputEvents
    PP_Resource boundGraphics = 0;  // holds one reference; 0 when none is bound
    PP_Point lastMouse{0, 0};       // for the movement of mouse events
    EglDisplay& egl();  // made on first use
    // Schedules the completion of a swap on ctx, paced by --fps.
    void ScheduleSwapCompletion(PP_Resource ctx, PP_CompletionCallback callback);
    // With --window: shows the context's picture, over the page colour, in the window.
    void ShowInWindow(Graphics3D& context);

private:
    const void* PluginInterface(const char* name) const;
    // Hands the window's pointer events to the plug-in, then looks again a little later.
    void PollWindow();

    const HostOptions& options_;
    EventLoop& loop_;
    HostOutput& output_;
    VarTable vars_;
    ResourceTable resources_;
    std::unique_ptr<EglDisplay> egl_;        // opened on first 3D context
    std::unique_ptr<LiveWindow> window_;     // with --window, opened by Start()
    std::unique_ptr<PluginModule> module_;  // main thread
    bool moduleInitialized_ = false;
    std::atomic<PP_Instance> instanceId_{0};  // written once, before DidCreate
    std::atomic<bool> instanceAlive_{false};
    const PPP_Instance_1_1* instance_ = nullptr;
    EventLoop::Clock::time_point lastSwapCompletion_{};
    bool failNextSwap_ = false;
    uint64_t swapsCompleted_ = 0;
    PendingCallbacks pendingCallbacks_;
    bool stopped_ = false;
};

// For the interface functions: the browser when called on the main thread, else null
// after reporting "wallhost: <function> called off the main thread" on standard error.
Browser* MainThreadBrowser(const char* function);
// One diagnostic line of the host on standard error ("wallhost: <text>").
void ReportHostProblem(const std::string& text);
