#include "plugin/DemoInstance.h"

#include "engine/GLES_V2_ConnectorManager.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_IdleFrame.h"
#include "engine/GLES_V2_Render.h"
#include "pepper/cpp/core.h"
#include "pepper/cpp/module.h"
#include "pepper/gles2/gl2_binding.h"

#include "Utils/Clock.h"

#include <cassert>
#include <cstdio>

DemoInstance::DemoInstance(PP_Instance instance)
    : pp::Instance(instance), pp::Graphics3DClient(this), callback_factory_(this)
{
    printf("DemoInstance  Instance\n");
}

DemoInstance::~DemoInstance()
{
    // The engine goes while its GL context is still current, and before the instance
    // its callbacks name; so does the TUTK client's route to it.
    DetachFromTutk();
    ReleaseEngine();
    // An instance whose Init found no GL interface has no binding to release: the
    // host destroys it right after that Init, and the check holds only for a bound one.
    const int terminated = glTerminatePPAPI();
    assert((terminated || !m_glBound) && "glTerminatePPAPI()");
    (void)terminated;
    delete context_;
    context_ = nullptr;
}

bool DemoInstance::Init(uint32_t, const char*[], const char*[])
{
    RequestInputEvents(PP_INPUTEVENT_CLASS_MOUSE);
    RequestInputEvents(PP_INPUTEVENT_CLASS_WHEEL);
    m_lastClick = {};
    m_mouse = {};
    m_Max = 0;
    pp::Module* module = pp::Module::Get();
    m_glBound = module && glInitializePPAPI(module->get_browser_interface()) != 0;
    return m_glBound;
}

void DemoInstance::DidChangeView(const pp::Rect& position, const pp::Rect&)
{
    if (position.width() == 0 || position.height() == 0) {
        return;
    }
    plugin_size_ = position.size();
    // What the page or the user does may change any cell: the next frame draws them all.
    GLES_V2_MarkFullRedraw(m_mgn);
    printf("DemoInstance::DidChangeView\n");
    InitGL(0);
}

void DemoInstance::Graphics3DContextLost()
{
    delete context_;
    context_ = nullptr;
    // The lost context's engine is of no further use; free it before a new context is
    // made current, so its GL deletes cannot touch the new one.
    ReleaseEngine();
    pp::Core::CallOnMainThread(0, callback_factory_.NewCallback(&DemoInstance::InitGL), 0);
}

void DemoInstance::ReleaseEngine()
{
    ++m_loopGeneration;
    // Connections and the connect thread first: once they are joined no sink can reach
    // the wall, which then goes.
    GLES_V2_DestroyConnectorManager(m_connMgr);
    m_connMgr = nullptr;
    {
        // Waiting playbacks name connections of the engine that went.
        std::lock_guard<std::mutex> lock(m_moduleMutex);
        m_pendingPlayback.clear();
    }
    GLES_V2_DestroyContext(m_mgn);
    m_mgn = nullptr;
    delete m_callbacks;
    m_callbacks = nullptr;
    delete m_initParams;
    m_initParams = nullptr;
}

void DemoInstance::InitGL(int32_t)
{
    assert(plugin_size_.width() && plugin_size_.height() && "plugin_size_.width() && plugin_size_.height()");
    m_audioConn.store(0);

    if (context_) {
        context_->ResizeBuffers(plugin_size_.width(), plugin_size_.height());
        GLES_V2_Resize(m_mgn, plugin_size_.width(), plugin_size_.height());
        return;
    }

    // Asked for first: a back buffer kept across swaps lets a frame redraw only the
    // windows with a new picture. A host that refuses it gets the plain list.
    const int32_t attributes[] = {PP_GRAPHICS3DATTRIB_SWAP_BEHAVIOR, PP_GRAPHICS3DATTRIB_BUFFER_PRESERVED,
                                  PP_GRAPHICS3DATTRIB_ALPHA_SIZE, 8,
                                  PP_GRAPHICS3DATTRIB_BLUE_SIZE, 8,
                                  PP_GRAPHICS3DATTRIB_GREEN_SIZE, 8,
                                  PP_GRAPHICS3DATTRIB_RED_SIZE, 8,
                                  PP_GRAPHICS3DATTRIB_DEPTH_SIZE, 0,
                                  PP_GRAPHICS3DATTRIB_STENCIL_SIZE, 0,
                                  PP_GRAPHICS3DATTRIB_SAMPLES, 0,
                                  PP_GRAPHICS3DATTRIB_SAMPLE_BUFFERS, 0,
                                  PP_GRAPHICS3DATTRIB_WIDTH, plugin_size_.width(),
                                  PP_GRAPHICS3DATTRIB_HEIGHT, plugin_size_.height(),
                                  PP_GRAPHICS3DATTRIB_NONE};
    context_ = new pp::Graphics3D(this, attributes);
    bool preserved = !context_->is_null();
    if (!preserved) {
        delete context_;
        context_ = new pp::Graphics3D(this, attributes + 2);
    }
    if (!context_->is_null() && BindGraphics(*context_)) {
        glSetCurrentContextPPAPI(context_->pp_resource());
    } else {
        printf("Graphics3D context_ is NULL\n");
        delete context_;
        context_ = new pp::Graphics3D();
        glSetCurrentContextPPAPI(0);
    }

    RegisterTutkCallback();
    LogToConsole(PP_LOGLEVEL_LOG, pp::Var("Start init ......................"));

    m_initParams = new GLES_V2_InitParams();
    FillInitParams(m_initParams);

    m_callbacks = new GLES_V2_ConnectorCallbacks();
    FillEventTable(m_callbacks);

    m_connMgr = GLES_V2_CreateConnectorManager(this, m_callbacks);
    printf("GLES_V2_CreateConnectorManager : %u \n", m_connMgr->mId);
    m_mgn = GLES_V2_CreateContext(plugin_size_.width(), plugin_size_.height(), 0, 0, m_connMgr, m_initParams);
    if (m_mgn) {
        m_mgn->mPreservedBackBuffer = preserved && !context_->is_null();
    }
    MainLoop(0);
}

void DemoInstance::MainLoop(int32_t result)
{
    if (result != 0 || !context_) {
        return;
    }
    GLES_V2_ProcessDrawQueue(m_mgn);
    // Without a wall there is nothing to draw, but the swap keeps the loop turning.
    const FrameKind frame = m_mgn ? GLES_V2_DrawFrame(m_mgn, GetTickMs()) : FrameKind::Full;
    if (frame == FrameKind::None) {
        // Nothing new to show: no draw and no swap, look again shortly.
        pp::Core::CallOnMainThread(kIdlePollMs,
                                   callback_factory_.NewCallback(&DemoInstance::OnSwapDone, m_loopGeneration), 0);
        return;
    }
    const pp::CompletionCallback done = callback_factory_.NewCallback(&DemoInstance::OnSwapDone, m_loopGeneration);
    const int32_t swap = context_->SwapBuffers(done);
    if (swap != PP_OK_COMPLETIONPENDING) {
        // The host refused the swap outright (no bound context) and will never run the
        // callback: run it with the error, which stops the loop like a failed swap.
        done.Run(swap);
    }
}

void DemoInstance::OnSwapDone(int32_t result, uint32_t generation)
{
    if (generation != m_loopGeneration) {
        return;
    }
    MainLoop(result);
}
