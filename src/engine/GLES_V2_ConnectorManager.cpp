#include "engine/GLES_V2_ConnectorManager.h"

#include "Network/tables/ConnectManager2.h"
#include "Utils/HandleTable.h"
#include "Utils/ThreadStart.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_IdleFrame.h"
#include "engine/GLES_V2_ConnectionEvents.h"
#include "render/window/ParametricManagerV2.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// Managers are added, removed and deleted on the main thread, so what a lookup finds
// is good there.
HandleTable<GLES_V2_ConnectorManager>& Managers()
{
    static HandleTable<GLES_V2_ConnectorManager> table;
    return table;
}

void FreeRecord(GlesCommand* record)
{
    if (record && record->autoDelete) {
        // The verify text may hold a password or token.
        std::memset(record->verify, 0, sizeof record->verify);
        delete record;
    }
}

void InstallSinks(ConnectManager2* table)
{
    ConnectManager2Events& events = table->events();
    events.mOnVideoFrame = &GLES_V2_OnVideoFrame;
    events.mOnYUVFrame = &GLES_V2_OnYUVFrame;
    events.mOnFrameTime = &GLES_V2_OnFrameTime;
    events.mOnYUVInfo = &GLES_V2_OnYUVInfo;
    events.mOnStatus = &GLES_V2_OnStatus;
    events.mOnRecordSearchData = &GLES_V2_OnRecordSearchData;
    events.mOnPlaybackTime = &GLES_V2_OnPlaybackTime;
    events.mOnEvent = &GLES_V2_OnEvent;
    events.mOnRecordEvent = &GLES_V2_OnRecordEvent;
    events.mOnCaptureDone = &GLES_V2_OnCaptureDone;
    events.mOnRemoteSetupData = &GLES_V2_OnRemoteSetupData;
    events.mOnAudioFrame = &GLES_V2_OnAudioFrame;
    events.mOnEcho = &GLES_V2_OnEcho;
    events.mOnFishEyeType = &GLES_V2_OnFishEyeType;
    events.mOnFishEyeParameter = &GLES_OnFishEyeParameter;
}

}  // namespace

GLES_V2_ConnectorManager* GLES_V2_CreateConnectorManager(void* /*instance*/, GLES_V2_ConnectorCallbacks* callbacks)
{
    auto* manager = new GLES_V2_ConnectorManager();
    manager->mTable = new ConnectManager2(manager);
    InstallSinks(manager->mTable);
    manager->mCallbacks = callbacks;
    manager->mId = Managers().Add(manager);
    if (StartThread("GLES_V2_ConnectorThread", &manager->mThread, [manager] { GLES_V2_ConnectorThread(manager); }) !=
        0) {
        // Without the connect thread no queued request would ever run.
        GLES_V2_DestroyConnectorManager(manager);
        return nullptr;
    }
    return manager;
}

void GLES_V2_DestroyConnectorManager(GLES_V2_ConnectorManager* manager)
{
    if (!manager) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(manager->mWakeMutex);
        manager->mStop = true;
    }
    manager->mWake.notify_all();
    manager->mRan.notify_all();
    if (manager->mThread.joinable()) {
        manager->mThread.join();
    }
    Managers().Remove(manager->mId);
    {
        manager->mTable->Lock();
        for (int i = 0; i < manager->mConnectQueue.count(); ++i) {
            FreeRecord(manager->mConnectQueue.at(i)->value);
        }
        manager->mConnectQueue.release();
        manager->mTable->Unlock();
    }
    // The connections' threads are joined here, before any wall context can go, so no
    // sink runs against a destroyed wall.
    delete manager->mTable;
    manager->mTable = nullptr;
    {
        std::lock_guard<std::mutex> lock(manager->mMutex);
        for (int i = 0; i < manager->mContexts.count(); ++i) {
            if (GLES_V2_Context* context = manager->mContexts.at(i)->value) {
                context->mConnectorManager = nullptr;
            }
        }
        manager->mContexts.release();
    }
    delete manager;
}

GLES_V2_ConnectorManager* GLES_V2_FindConnectorManager(uint32_t id)
{
    return Managers().Find(id);
}

GLES_V2_Context* GLES_V2_NewestContext(GLES_V2_ConnectorManager* manager)
{
    if (!manager) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(manager->mMutex);
    const int count = manager->mContexts.count();
    return count > 0 ? manager->mContexts.at(count - 1)->value : nullptr;
}

void GLES_V2_RegisterContext(GLES_V2_ConnectorManager* manager, GLES_V2_Context* context)
{
    if (manager && context) {
        std::lock_guard<std::mutex> lock(manager->mMutex);
        manager->mContexts.insert(-1, context);
    }
}

void GLES_V2_UnregisterContext(GLES_V2_ConnectorManager* manager, GLES_V2_Context* context)
{
    if (manager) {
        std::lock_guard<std::mutex> lock(manager->mMutex);
        const int position = manager->mContexts.indexOf(context);
        if (position >= 0) {
            manager->mContexts.removeAt(position);
        }
    }
}

void GLES_V2_QueueConnectCommand(GLES_V2_ConnectorManager* manager, GlesCommand* record)
{
    if (!manager || !manager->mTable) {
        FreeRecord(record);
        return;
    }
    manager->mTable->Lock();
    manager->mConnectQueue.insert(-1, record);
    {
        // Counted with the append, under the table lock: the count of the records
        // queued so far is then never ahead of the queue.
        std::lock_guard<std::mutex> lock(manager->mWakeMutex);
        ++manager->mQueued;
    }
    manager->mTable->Unlock();
    manager->mWake.notify_one();
}

void GLES_V2_FlushConnectQueue(GLES_V2_ConnectorManager* manager)
{
    if (!manager || !manager->mTable) {
        return;
    }
    std::unique_lock<std::mutex> lock(manager->mWakeMutex);
    const uint64_t queued = manager->mQueued;
    manager->mRan.wait(lock, [&] { return manager->mDone >= queued || manager->mStop.load(); });
}

void GLES_V2_RunConnectCommand(GLES_V2_ConnectorManager* manager, GlesCommand* record)
{
    ConnectManager2* table = manager->mTable;
    GLES_V2_Context* context = GLES_V2_NewestContext(manager);
    ParametricManagerV2* window = GLES_V2_WindowOf(context, record->index);
    switch (record->command) {
    case GLES_COMMAND_CONNECT:
        if (window) {
            window->StartLoading(record->index);
        }
        printf("glesV2 conect cmd->ConnStr=%s   cmd->conn=%d/n", record->ConnStr, static_cast<int>(record->conn));
        table->Connect(record->ConnStr, record->verify, record->conn);
        table->OpenChannel(record->StreamID, record->channel, record->index, record->conn);
        if (context) {
            context->mDrawQueue.ResetFrameSlot(record->index);
        }
        break;
    case GLES_COMMAND_CLOSECHANNEL:
        if (record->index >= 0 && window) {
            window->SetOverlayVisible(false);
            window->SetTextVisible(false);
        }
        if (!record->conn) {
            printf("CloseChannel cmd->conn=%d\n", static_cast<int>(record->conn));
            break;
        }
        table->CloseChannel(record->StreamID, record->channel, record->conn);
        table->Disconnect(record->conn);
        if (record->index >= 0 && window) {
            window->StopLoading(record->index);
        }
        break;
    case GLES_COMMAND_OPENSTREAM:
        if (window) {
            window->ResetTransform();
            window->StartLoading(record->index);
        }
        printf("cmd->StreamID=%d,cmd->channel=%d,cmd->index=%d,cmd->conn=%d,\n", record->StreamID, record->channel,
               record->index, static_cast<int>(record->conn));
        table->OpenChannel(record->StreamID, record->channel, record->index, record->conn);
        break;
    case GLES_COMMAND_CONNECTONLY:
        table->Connect(record->ConnStr, record->verify, record->conn);
        break;
    case GLES_COMMAND_DISCONNECT:
        if (window) {
            window->SetOverlayVisible(false);
            window->SetTextVisible(false);
        }
        table->Disconnect(record->conn);
        break;
    case GLES_COMMAND_STARTPLAYBACK:
        if (window) {
            window->ResetTransform();
            window->StartLoading(record->index);
        }
        table->StartPlayback(record->StreamID, record->y, record->channel, record->index, record->conn);
        break;
    case GLES_COMMAND_PAUSEPLAYBACK:
        table->PauseDecode(record->conn);
        break;
    case GLES_COMMAND_DISCONNECTALL:
        // Run after every earlier request, so it also finds the windows that requests
        // queued just before it were opening: none keeps spinning for a stream that the
        // release ends. (Their pictures were dropped, and the windows put back to their
        // logos, on the page's thread when the request came.)
        for (const int index : table->StoredWindows()) {
            if (ParametricManagerV2* shown = GLES_V2_WindowOf(context, index)) {
                shown->SetOverlayVisible(false);
                shown->SetTextVisible(false);
                shown->StopLoading(index);
            }
        }
        table->DisconnectAll();
        break;
    default:
        break;
    }
    // A window's channel opened, closed or restarted here shows differently from now on.
    if (window) {
        GLES_V2_MarkFullRedraw(context);
    }
}

void GLES_V2_ConnectorThread(GLES_V2_ConnectorManager* manager)
{
    manager->mRunning = 1;
    uint64_t seen = 0;
    while (true) {
        {
            // Waiting for a record instead of looking every millisecond: an idle wall's
            // connect thread costs nothing, and a queued record still runs at once.
            std::unique_lock<std::mutex> lock(manager->mWakeMutex);
            manager->mWake.wait(lock, [&] { return manager->mStop.load() || manager->mQueued != seen; });
            if (manager->mStop.load()) {
                break;
            }
            seen = manager->mQueued;
        }
        manager->mTable->Lock();
        // The records queued at the start of the pass, in order; later ones wait a pass.
        const int pending = manager->mConnectQueue.count();
        for (int i = 0; i < pending && manager->mConnectQueue.count() > 0; ++i) {
            GlesCommand* record = manager->mConnectQueue.at(0)->value;
            manager->mConnectQueue.removeAt(0);
            if (record) {
                GLES_V2_RunConnectCommand(manager, record);
            }
            FreeRecord(record);
            {
                std::lock_guard<std::mutex> lock(manager->mWakeMutex);
                ++manager->mDone;
            }
            manager->mRan.notify_all();
        }
        manager->mTable->Unlock();
    }
}
