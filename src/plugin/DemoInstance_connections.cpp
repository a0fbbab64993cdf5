// The instance's bookkeeping of the connections it started: the connect step, window
// binding, the lookups the commands and event senders make, and the audio gate.
#include "engine/GLES_V2_ConnectionLimit.h"
#include "engine/GLES_V2_Connections.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_Windows.h"
#include "plugin/CommandArgs.h"
#include "plugin/ConnectionPick.h"
#include "plugin/DemoInstance.h"
#include "plugin/EventText.h"
#include "render/window/ViewModes.h"

#include "pepper/cpp/module.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// "OnError" of a connect step that found no connection to use: every one the engine may
// keep is in use, or the engine could not make one (the process could not start a thread
// the connection or the engine's connect thread needs).
constexpr const char* kTooManyConnectionsMessage = "Too many connections";
constexpr uint32_t kTooManyConnectionsCode = 2;
constexpr const char* kNotStartedMessage = "Connection not started";
constexpr uint32_t kNotStartedCode = 3;

}  // namespace

uint32_t DemoInstance::doConnect(const pp::VarDictionary& message, int winIndex, const PendingPlayback* playback)
{
    const std::string connstr = CommandArgs::Text(message, "connstr");
    std::string verify = CommandArgs::Text(message, "verify");
    const uint8_t isfisheye = static_cast<uint8_t>(CommandArgs::Int(message, "isfisheye") & 0xFF);
    const uint8_t installmode = static_cast<uint8_t>(CommandArgs::Int(message, "installmode") & 0xFF);
    const int ctx = CommandArgs::Int(message, "ctx");

    const uint32_t conn = TakeConnection();
    PostEvent(EventText::BeforeConnect(conn, winIndex, ctx));
    // Before the first view there is no engine: the step goes on with conn 0, which the
    // engine's operations ignore. Once the engine was built, conn 0 means none was had.
    if (conn == 0 && (m_connMgr || m_mgn)) {
        std::fill(verify.begin(), verify.end(), '\0');
        if (GLES_V2_ConnectorCount(m_connMgr) >= kMaxConnections) {
            printf("handleConnect  doConnect refused: %d connections in use\n", kMaxConnections);
            OnError(kTooManyConnectionsMessage, kTooManyConnectionsCode);
        } else {
            printf("handleConnect  doConnect refused: no connection made\n");
            OnError(kNotStartedMessage, kNotStartedCode);
        }
        return 0;
    }
    printf("handleConnect  doConnect \n");
    char line[64];
    std::snprintf(line, sizeof line, "GLES_V2_CreateConnector:%d", static_cast<int>(conn));
    LogToConsole(PP_LOGLEVEL_LOG, pp::Var(line));
    {
        std::lock_guard<std::mutex> lock(m_moduleMutex);
        m_moduleList.push_back(Module_ctx{ctx, conn, winIndex, 0, isfisheye, installmode, this});
        if (playback && conn != 0) {
            PendingPlayback waiting = *playback;
            waiting.conn = conn;
            waiting.due = false;
            m_pendingPlayback.push_back(waiting);
        }
    }
    GLES_V2_ConnectDevice(m_connMgr, conn, connstr.c_str(), verify.c_str());
    // The verify text may be a password or a token: gone as soon as it was handed on.
    std::fill(verify.begin(), verify.end(), '\0');
    LogToConsole(PP_LOGLEVEL_LOG, pp::Var("GLES_V2_ConnectDevice."));
    GLES_V2_ProcessDrawQueue(m_mgn);
    return conn;
}

uint32_t DemoInstance::TakeConnection()
{
    // At the limit a failed connection is taken back: the page cannot free one itself
    // when it was never bound to a window ("disconnect" refuses those), so without this
    // a page retrying a dead device would be locked out for good.
    const ConnectionPick pick = PickConnection(&m_connList, EngineConnections(m_connMgr));
    if (pick.wasFailed) {
        EraseModuleCtx(pick.conn);  // its old record goes; the connect step adds the new one
    }
    return pick.conn;
}

void DemoInstance::BindConnToWindow(uint32_t conn, int winIndex)
{
    std::lock_guard<std::mutex> lock(m_moduleMutex);
    for (Module_ctx& record : m_moduleList) {
        if (record.conn == conn) {
            record.winIndex = winIndex;
            record.usrdata = winIndex;
            return;
        }
    }
}

void DemoInstance::EraseModuleCtx(uint32_t conn)
{
    std::lock_guard<std::mutex> lock(m_moduleMutex);
    m_pendingPlayback.erase(std::remove_if(m_pendingPlayback.begin(), m_pendingPlayback.end(),
                                           [conn](const PendingPlayback& p) { return p.conn == conn; }),
                            m_pendingPlayback.end());
    for (auto it = m_moduleList.begin(); it != m_moduleList.end(); ++it) {
        if (it->conn == conn) {
            m_moduleList.erase(it);
            return;
        }
    }
}

int DemoInstance::GetModuleWinIndex(uint32_t conn)
{
    return ReadModuleField(conn, &Module_ctx::winIndex, int(0));
}

bool DemoInstance::HasModuleCtx(uint32_t conn)
{
    return static_cast<bool>(FindModuleCtx(conn));
}

LockedModuleCtx DemoInstance::FindModuleCtx(uint32_t conn)
{
    std::unique_lock<std::mutex> lock(m_moduleMutex);
    for (Module_ctx& record : m_moduleList) {
        if (record.conn == conn) {
            return LockedModuleCtx(std::move(lock), &record);
        }
    }
    return LockedModuleCtx();
}

uint8_t DemoInstance::GetModuleAllowAudio(uint32_t conn)
{
    return ReadModuleField(conn, &Module_ctx::allowAudio, uint8_t(0));
}

void DemoInstance::SetModuleAllowAudio(uint32_t conn, uint8_t allow)
{
    std::lock_guard<std::mutex> lock(m_moduleMutex);
    for (Module_ctx& record : m_moduleList) {
        if (record.conn == conn) {
            record.allowAudio = allow;
            printf("SetModuleAllowAudio, conn:%d, allow:%d\n", static_cast<int>(conn), allow);
            return;
        }
    }
}

int DemoInstance::GetModuleUsrdata(uint32_t conn)
{
    return ReadModuleField(conn, &Module_ctx::usrdata, int(0));
}

uint8_t DemoInstance::GetModuleIsFisheye(uint32_t conn)
{
    return ReadModuleField(conn, &Module_ctx::isfisheye, uint8_t(0));
}

uint8_t DemoInstance::GetModuleInstallMode(uint32_t conn)
{
    return ReadModuleField(conn, &Module_ctx::installmode, uint8_t(0));
}

uint32_t DemoInstance::GetConnByWinIndex(int winIndex)
{
    std::lock_guard<std::mutex> lock(m_moduleMutex);
    for (const Module_ctx& record : m_moduleList) {
        if (record.winIndex == winIndex) {
            return record.conn;
        }
    }
    return 0;
}

uint32_t DemoInstance::GetCurrentWindowConn()
{
    return GetConnByWinIndex(GLES_V2_GetSelected(m_mgn));
}

int DemoInstance::CheckAudioAllowed(uint32_t conn)
{
    return conn != 0 && static_cast<uint32_t>(m_audioConn.load()) == conn && GetModuleAllowAudio(conn) != 0 ? 0 : -1;
}

namespace {

// The main-thread task of StartPendingPlayback. It names the instance by its handle, not
// its address: an instance destroyed before the task runs is no longer found.
void RunDuePlaybacks(void* user, int32_t result)
{
    std::unique_ptr<PP_Instance> instance(static_cast<PP_Instance*>(user));
    pp::Module* module = pp::Module::Get();
    if (result != PP_OK || !module) {
        return;  // the host is shutting down
    }
    if (auto* self = dynamic_cast<DemoInstance*>(module->InstanceForPPInstance(*instance))) {
        self->StartDuePlaybacks();
    }
}

}  // namespace

void DemoInstance::StartPendingPlayback(uint32_t conn)
{
    bool marked = false;
    {
        std::lock_guard<std::mutex> lock(m_moduleMutex);
        for (PendingPlayback& waiting : m_pendingPlayback) {
            if (waiting.conn == conn && !waiting.due) {
                waiting.due = true;
                marked = true;
            }
        }
    }
    pp::Module* module = pp::Module::Get();
    if (marked && module && module->core()) {
        // The host's call-on-main-thread may be used from any thread.
        module->core()->CallOnMainThread(0, PP_CompletionCallback{&RunDuePlaybacks, new PP_Instance(pp_instance()), 0},
                                         0);
    }
}

int DemoInstance::StartDuePlaybacks()
{
    std::vector<PendingPlayback> due;
    {
        std::lock_guard<std::mutex> lock(m_moduleMutex);
        for (auto it = m_pendingPlayback.begin(); it != m_pendingPlayback.end();) {
            if (it->due) {
                due.push_back(*it);
                it = m_pendingPlayback.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const PendingPlayback& p : due) {
        GLES_V2_StartPlayback(m_connMgr, p.start, p.end, p.channel, p.window, p.conn);
    }
    return static_cast<int>(due.size());
}

void DemoInstance::NotifyFisheye(uint32_t conn, int value)
{
    printf("************************************OnFisheyeNotify : %d\n", value);
    int window = -1;
    uint8_t installmode = 0;
    {
        std::lock_guard<std::mutex> lock(m_moduleMutex);
        for (Module_ctx& record : m_moduleList) {
            if (record.conn == conn) {
                record.isfisheye = 1;
                window = record.winIndex;
                installmode = record.installmode;
                break;
            }
        }
    }
    if (window < 0) {
        return;
    }
    GLES_V2_SetInstallMode(m_mgn, installmode, window);
    GLES_V2_SwitchMode(m_mgn, SCRN_HEMISPHERE, window, 0);
}
