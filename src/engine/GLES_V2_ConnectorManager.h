#pragma once
// The connector manager ties the engine to the connection layer: it keeps the
// instance's event table and the wall contexts registered with it (the engine always
// uses the newest), and will own the connection table and the connect thread.
//
// Threads: created and destroyed on the main thread; mContexts is changed there only.
#include "Utils/LinkedList.h"
#include "engine/GlesCommand.h"

#include <cstdint>
#include <mutex>

struct GLES_V2_Context;
class ConnectionHandle;

// The instance's event table: zero-filled and filled by the instance; every function
// gets the table's user word last; a null slot is skipped.
struct GLES_V2_ConnectorCallbacks {
    void* user;
    void (*OnSearchRecData)(uint32_t manager, int64_t begin, int64_t end, int8_t type, uint32_t conn,
                            int8_t last, void* user);
    void (*OnConnected)(uint32_t manager, uint32_t conn, void* user);
    void (*OnDisconnected)(uint32_t manager, uint32_t conn, int error, void* user);
    void (*OnDisconnectAll)(uint32_t manager, uint32_t conn, int error, void* user);
    void (*OnPlaybackUpdateTime)(uint32_t manager, int64_t time, int timeInt, uint32_t conn, void* user);
    void (*OnDownLoadProgressUpdate)(uint32_t manager, int64_t value, int valueInt, uint32_t conn, void* user);
    void (*OnFirstFrame)(uint32_t manager, int8_t wallMode, int width, int height, uint32_t conn, void* user);
    void (*OnVconData)(uint32_t manager, const char* data, int length, uint32_t conn, void* user);
    void (*OnVideoFrame)(uint32_t manager, const uint8_t* rgba, int size, int width, int height, uint32_t conn,
                         void* user);
    void (*OnFisheyeNotify)(void* connObject, int installMode, void* user);
    void (*OnAudioData)(uint32_t conn, const int16_t* samples, int byteCount, void* user);
};

struct GLES_V2_ConnectorManager {
    uint32_t mId = 0;  // the page-visible "handle" of this manager
    std::mutex mMutex;
    LinkedList<GlesCommand*> mConnectQueue;
    LinkedList<GLES_V2_Context*> mContexts;
    GLES_V2_ConnectorCallbacks* mCallbacks = nullptr;  // not owned
    int mRunning = 0;
};

// A new manager with the instance's event table (not owned). Never null.
GLES_V2_ConnectorManager* GLES_V2_CreateConnectorManager(void* instance, GLES_V2_ConnectorCallbacks* callbacks);
// Frees the manager and the records left in its connect queue; its contexts must have
// been destroyed first. Main thread.
void GLES_V2_DestroyConnectorManager(GLES_V2_ConnectorManager* manager);
// The manager with that page-visible id, or null.
GLES_V2_ConnectorManager* GLES_V2_FindConnectorManager(uint32_t id);
// The newest wall context registered with the manager, or null.
GLES_V2_Context* GLES_V2_NewestContext(GLES_V2_ConnectorManager* manager);
void GLES_V2_RegisterContext(GLES_V2_ConnectorManager* manager, GLES_V2_Context* context);
void GLES_V2_UnregisterContext(GLES_V2_ConnectorManager* manager, GLES_V2_Context* context);
