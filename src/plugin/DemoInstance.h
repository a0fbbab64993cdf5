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
#include "pepper/cpp/instance.h"
#include "pepper/cpp/rect.h"

#include <atomic>
#include <cstdint>

struct GLES_V2_ConnectorManager;
struct GLES_V2_ConnectorCallbacks;
struct GLES_V2_Context;
struct GLES_V2_InitParams;

class DemoInstance : public pp::Instance, public pp::Graphics3DClient {
public:
    explicit DemoInstance(PP_Instance instance);
    ~DemoInstance() override;

    bool Init(uint32_t argc, const char* argn[], const char* argv[]) override;
    void DidChangeView(const pp::View& view) override { pp::Instance::DidChangeView(view); }
    void DidChangeView(const pp::Rect& position, const pp::Rect& clip) override;

    void Graphics3DContextLost() override;

    // The set-up or resize step; the argument is ignored (completion-callback signature).
    void InitGL(int32_t result);
    // One turn of the render loop: drain, render, swap; the swap's completion re-enters.
    void MainLoop(int32_t result);

    GLES_V2_Context* GetGLESContext() const { return m_mgn; }
    GLES_V2_ConnectorManager* GetConnectorManager() const { return m_connMgr; }
    int AudioConnection() const { return m_audioConn.load(); }

private:
    void OnSwapDone(int32_t result, uint32_t generation);
    void ReleaseEngine();

    GLES_V2_ConnectorManager* m_connMgr = nullptr;
    pp::Size plugin_size_;
    pp::CompletionCallbackFactory<DemoInstance> callback_factory_;
    pp::Graphics3D* context_ = nullptr;  // owned; null before set-up and after a loss
    GLES_V2_Context* m_mgn = nullptr;
    int m_Max = 0;
    struct {
        int x;
        int y;
        int32_t time;
    } m_lastClick{};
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
};
