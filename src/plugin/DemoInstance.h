#pragma once
// One embedded element of the page: owns the 3D context, builds the engine (connector
// manager and wall context) on the first view change that has a size, and drives the
// render loop on the host's main thread.
//
// Threads: every virtual operation, InitGL, MainLoop and the context-loss handler run on
// the main thread, which is also the only GL thread.
//
// Engine lifetime: the instance owns the engine it built. A context-loss rebuild first
// stops and frees the previous engine (its loop is retired by a generation count, so
// the next turn is the rebuilt loop's), and destruction frees the engine before the
// context goes, so no engine callback can reach a destroyed instance.
#include "pepper/cpp/completion_callback.h"
#include "pepper/cpp/graphics_3d.h"
#include "pepper/cpp/input_event.h"
#include "pepper/cpp/instance.h"
#include "pepper/cpp/rect.h"

#include "plugin/Module_ctx.h"
#include "plugin/LastClick.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct GLES_V2_ConnectorManager;
struct GLES_V2_ConnectorCallbacks;
struct GLES_V2_Context;
struct GLES_V2_InitParams;
struct TourLeg;

class DemoInstance : public pp::Instance, public pp::Graphics3DClient {
public:
    explicit DemoInstance(PP_Instance instance);
    ~DemoInstance() override;

    bool Init(uint32_t argc, const char* argn[], const char* argv[]) override;
    void HandleMessage(const pp::Var& message) override;
    void DidChangeView(const pp::View& view) override { pp::Instance::DidChangeView(view); }
    void DidChangeView(const pp::Rect& position, const pp::Rect& clip) override;

    void Graphics3DContextLost() override;

    // Mouse and wheel input (DemoInstance_input.cpp). A left press selects the window
    // under it ("OnSelectWin", -1 over none), starts the view drag and makes that
    // window's connection the one heard; other buttons are handled and ignored. Presses,
    // releases, moves and wheel steps return true; every other kind (enter, leave) false.
    bool HandleInputEvent(const pp::InputEvent& event) override;
    // The double-click test of a left press at the process clock's now: posts
    // "OnMouseDBClick" when the press completes one.
    void MouseDBClickTest(int x, int y);

    // The set-up or resize step; the argument is ignored (completion-callback signature).
    void InitGL(int32_t result);
    // One turn of the render loop: drain, render, swap; the swap's completion re-enters.
    void MainLoop(int32_t result);

    GLES_V2_Context* GetGLESContext() const { return m_mgn; }
    // Queues the stop of the window's loading animation on the wall (DemoInstance_extras.cpp).
    void StopLoadingAnimation(int window);
    // Do nothing; nothing calls them.
    void EmptyMethodA(int a, int b);
    void EmptyMethodB(int a, int b);
    GLES_V2_ConnectorManager* GetConnectorManager() const { return m_connMgr; }
    int AudioConnection() const { return m_audioConn.load(); }

    // ---- page events (any thread): written to the console, then posted ----
    void PostEvent(const std::string& text);
    // The same with another text for the console (one whose secrets are masked).
    void PostEvent(const std::string& text, const std::string& consoleText);
    void OnError(const char* message, uint32_t code);

    // ---- connection bookkeeping ----
    // A playback of "connectandplayback": it may only start on a live link, so it waits
    // for its connection's "connected" report.
    struct PendingPlayback {
        uint32_t conn;
        int start, end, channel, window;
        bool due;  // reported connected: the main thread is to start it
    };
    // The connect step of every connecting command; returns the connection id. When the
    // engine keeps no more connections (GLES_V2_ConnectionLimit.h) and none can be
    // handed out again, it posts "OnBeforeConnect" with conn 0 and "OnError" with
    // code 2, "Too many connections", starts nothing and returns 0; when the engine
    // could not make a connection (a thread it needs could not be started), the same
    // with code 3, "Connection not started". Before the first view (no engine yet) it
    // goes on with conn 0, which the engine's operations ignore. A playback given (its
    // conn is ignored) is recorded for the connection before the connect starts, so a
    // connect that completes at once still finds it.
    uint32_t doConnect(const pp::VarDictionary& message, int winIndex, const PendingPlayback* playback = nullptr);
    void BindConnToWindow(uint32_t conn, int winIndex);
    void EraseModuleCtx(uint32_t conn);
    // Any thread; 0 when the instance has no record of conn.
    int GetModuleWinIndex(uint32_t conn);
    uint8_t GetModuleAllowAudio(uint32_t conn);
    void SetModuleAllowAudio(uint32_t conn, uint8_t allow);
    int GetModuleUsrdata(uint32_t conn);
    uint8_t GetModuleIsFisheye(uint32_t conn);
    uint8_t GetModuleInstallMode(uint32_t conn);
    bool HasModuleCtx(uint32_t conn);
    // Main thread. True when the instance holds conn: one of its connect steps handed it
    // out, and neither "disconnect" nor "disconnectall" has released it since; also
    // before the engine exists, whose absence every engine call ignores. Otherwise the
    // command goes no further: "<command>: no connection <conn>" is written to the
    // console as a warning. A handle not held has no window of its own, and a command
    // that took window 0 for it would blank whatever that window shows.
    bool HoldsOrWarns(uint32_t conn, const char* command);
    // The same for a request that starts something (request: a GLES_V2_Request); one for
    // a handle not held is refused to the page as well ("OnRequestFailed", error -1):
    // without it the page would wait for a stream or a file that never comes.
    bool HoldsOrRefuses(uint32_t conn, int request);
    // Posts "OnRequestFailed" for the request (a GLES_V2_Request) of conn. Any thread.
    void PostRequestFailed(int request, int error, uint32_t conn);
    // The first record of conn, holding m_moduleMutex until the result goes: no other
    // lookup of this instance may run on the same thread meanwhile (the lock is not
    // recursive). Empty when the instance has no record of conn. Any thread.
    LockedModuleCtx FindModuleCtx(uint32_t conn);
    uint32_t GetConnByWinIndex(int winIndex);
    uint32_t GetCurrentWindowConn();
    // 0 when conn is the audio connection and may be heard; -1 otherwise.
    int CheckAudioAllowed(uint32_t conn);
    // The lens-type notification of a connection.
    void NotifyFisheye(uint32_t conn, int value);
    // Any thread (the connection's own, on its "connected" report): hands the playbacks
    // waiting for conn to the main thread, which starts them as "startplayback" would
    // (StartDuePlaybacks). The start queues a request for the connect thread under the
    // connection table's lock, which tear-down holds while it joins the connections'
    // threads, so it is never made on one of them.
    void StartPendingPlayback(uint32_t conn);
    // Main thread: starts the playbacks marked due; how many it started.
    int StartDuePlaybacks();

    // The command names, in the order HandleMessage compares them.
    static std::vector<std::string> CommandNames();

private:
    using CommandHandler = void (DemoInstance::*)(const pp::VarDictionary& message);
    struct CommandEntry {
        const char* name;
        CommandHandler handler;
    };
    static const CommandEntry kCommands[];

    // Connection, playback and device commands.
    void CmdConnect(const pp::VarDictionary& m);
    void CmdConnectVideo(const pp::VarDictionary& m);
    void CmdDisconnectVideo(const pp::VarDictionary& m);
    void CmdOpenVideo(const pp::VarDictionary& m);
    void CmdCloseVideo(const pp::VarDictionary& m);
    void CmdDisconnect(const pp::VarDictionary& m);
    void CmdSearchRecord(const pp::VarDictionary& m);
    void CmdConnectAndSearchRecord(const pp::VarDictionary& m);
    void CmdStartPlayback(const pp::VarDictionary& m);
    void CmdStartDownloadPlayback(const pp::VarDictionary& m);
    void CmdStopDownloadPlayback(const pp::VarDictionary& m);
    void CmdContinueDownloadPlayback(const pp::VarDictionary& m);
    void CmdPauseDownloadPlayback(const pp::VarDictionary& m);
    void CmdConnectAndPlayback(const pp::VarDictionary& m);
    void CmdStopPlayback(const pp::VarDictionary& m);
    void CmdPausePlayback(const pp::VarDictionary& m);
    void CmdContinuePlayback(const pp::VarDictionary& m);
    void CmdCapturePicture(const pp::VarDictionary& m);
    void CmdStartRecord(const pp::VarDictionary& m);
    void CmdStopRecord(const pp::VarDictionary& m);
    void CmdSendData(const pp::VarDictionary& m);
    void CmdChangeStreamMode(const pp::VarDictionary& m);
    void CmdPtzCtrl(const pp::VarDictionary& m);
    void CmdStopPtz(const pp::VarDictionary& m);
    void CmdOpenAudio(const pp::VarDictionary& m);
    void CmdCloseAudio(const pp::VarDictionary& m);
    void CmdDisconnectAll(const pp::VarDictionary& m);
    // Window, view and animation commands.
    void CmdChangeWindows(const pp::VarDictionary& m);
    void CmdSplitScreen(const pp::VarDictionary& m);
    void CmdSwitchMode(const pp::VarDictionary& m);
    void CmdSetScreenCount(const pp::VarDictionary& m);
    void CmdStopLoadingAnimation(const pp::VarDictionary& m);
    void CmdStartLoadingAnimation(const pp::VarDictionary& m);
    void CmdStartMotionTracking(const pp::VarDictionary& m);
    void CmdStopMotionTracking(const pp::VarDictionary& m);
    void CmdStopAnimation(const pp::VarDictionary& m);
    void CmdUpdateViewAngle(const pp::VarDictionary& m);
    void CmdSetInstallMode(const pp::VarDictionary& m);
    void CmdEnableGrid(const pp::VarDictionary& m);
    void CmdDisableGrid(const pp::VarDictionary& m);
    void CmdGetCuriseSelectIndex(const pp::VarDictionary& m);
    void CmdStopPresetCurise(const pp::VarDictionary& m);
    void CmdStopCurise(const pp::VarDictionary& m);
    void CmdSwitchBMax(const pp::VarDictionary& m);
    void CmdStartAnimation(const pp::VarDictionary& m);
    void CmdGetCurrentPosition(const pp::VarDictionary& m);
    void CmdStartPresetCurise(const pp::VarDictionary& m);
    void CmdStartCurise(const pp::VarDictionary& m);
    // The cruise's swing between y = 45 and y = -45 degrees on view 0: each leg's end
    // starts the other. Window animation thread; wall is the context the leg ran on.
    static void OnCuriseSwingPlus(void* wall, void* instance, int window);
    static void OnCuriseSwingMinus(void* wall, void* instance, int window);
    // Starts one leg of a cruise or preset tour on the window; a leg that goes on when it
    // ends gets the swing callback it names, with the instance.
    static void StartTourLeg(GLES_V2_Context* wall, const TourLeg& leg, void* instance, int window);
    // TUTK commands (DemoInstance_tutkcommands.cpp). The LAN search runs on the main
    // thread and blocks it for 3 seconds; the channel-number query returns at once and
    // its result comes through OnTutkgetchannelnumber, posted by the first instance that
    // asked (while it lives).
    void CmdSearchDevice(const pp::VarDictionary& m);
    void CmdTutkGetChannelNumber(const pp::VarDictionary& m);
    void tutk_search_device();
    // The TUTK client's online callback, on its threads: (uid, status, channel total, error).
    static void OnTutkgetchannelnumber(const char* uid, int status, int channelTotal, int error);
    // Registers the online callback (at every engine set-up).
    void RegisterTutkCallback();
    // Stops results from reaching this instance; waits for one being posted to it.
    void DetachFromTutk();
    // Commands whose engine side is not in this build yet: logged, no effect.
    void CmdNotAvailable(const pp::VarDictionary& m);

    void FillEventTable(GLES_V2_ConnectorCallbacks* table);
    // The handle for a connect step (PickConnection over m_connList); 0 when none.
    uint32_t TakeConnection();
    // The user value and the init-completed sender of the wall's parameters block.
    void FillInitParams(GLES_V2_InitParams* params);
    // One field of the first record of conn, copied under m_moduleMutex; fallback when
    // the instance has no record of conn.
    template <typename T>
    T ReadModuleField(uint32_t conn, T Module_ctx::*field, T fallback)
    {
        const LockedModuleCtx record = FindModuleCtx(conn);
        return record ? record.get()->*field : fallback;
    }
    // The selected window for a negative window argument.
    int SelectedWhenNegative(int window);
    void OnSwapDone(int32_t result, uint32_t generation);
    void ReleaseEngine();
    bool HandleMouseDown(const pp::MouseInputEvent& mouse);

    GLES_V2_ConnectorManager* m_connMgr = nullptr;
    pp::Size plugin_size_;
    pp::CompletionCallbackFactory<DemoInstance> callback_factory_;
    pp::Graphics3D* context_ = nullptr;  // owned; null before set-up and after a loss
    GLES_V2_Context* m_mgn = nullptr;
    int m_Max = 0;
    // Init bound the GL functions to the host; only then does the destructor's
    // glTerminatePPAPI have a binding to release.
    bool m_glBound = false;
    LastClick m_lastClick;  // main thread
    struct {
        int x;
        int y;
    } m_mouse{};
    std::atomic<int> m_audioConn{0};  // connection whose audio plays; 0 none
    int m_currnet_window = 0;

    // Owned with the engine: the event table and parameters block handed to it.
    GLES_V2_ConnectorCallbacks* m_callbacks = nullptr;
    GLES_V2_InitParams* m_initParams = nullptr;
    // Bumped whenever a loop is retired; a swap completion of an older loop is ignored.
    uint32_t m_loopGeneration = 0;

    std::vector<ConnItem> m_connList;       // main thread only
    std::vector<Module_ctx> m_moduleList;   // under m_moduleMutex
    std::vector<PendingPlayback> m_pendingPlayback;  // under m_moduleMutex
    std::mutex m_moduleMutex;
};
