#pragma once
// The connector manager ties the engine to the connection layer: it owns the
// connection table ConnectManager2 (whose event slots it fills with the engine's
// sinks), keeps the instance's event table and the wall contexts registered with it
// (the engine always uses the newest), and runs the connect thread, which executes the
// slow connection requests of the page from mConnectQueue.
//
// Threads: created and destroyed on the main thread; mContexts is changed there only.
// mConnectQueue is guarded by the ConnectManager2 lock, which the connect thread holds
// while it runs queued records.
#include "Utils/LinkedList.h"
#include "engine/GlesCommand.h"

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <thread>

struct GLES_V2_Context;
class ConnectManager2;

// The instance's event table: zero-filled and filled by the instance; every function
// gets the table's user word last; a null slot is skipped. "manager" and "conn" are the
// page-visible ids of the connector manager and the connection.
struct GLES_V2_ConnectorCallbacks {
    void* user;
    void (*OnSearchRecData)(uint32_t manager, int begin, int end, int8_t type, uint32_t conn, int8_t last,
                            void* user);
    void (*OnConnected)(uint32_t manager, uint32_t conn, void* user);
    void (*OnDisconnected)(uint32_t manager, uint32_t conn, int error, void* user);
    void (*OnDisconnectAll)(uint32_t manager, uint32_t conn, int error, void* user);
    void (*OnPlaybackUpdateTime)(uint32_t manager, uint32_t msLow, uint32_t msHigh, int sztime, uint32_t conn,
                                 void* user);
    void (*OnDownLoadProgressUpdate)(uint32_t manager, uint32_t valueLow, uint32_t valueHigh, int progress,
                                     uint32_t conn, void* user);
    // width x height: the stream's decoded size.
    void (*OnFirstFrame)(uint32_t manager, uint8_t wallMode, int width, int height, uint32_t conn, void* user);
    void (*OnVconData)(uint32_t manager, const char* data, int length, uint32_t conn, void* user);
    // Every picture, on the connection's decode thread: rgba (borrowed for the call) holds
    // size bytes, a width x height picture as converted for its window (smaller than the
    // decoded size when the window shows it smaller); null, 0 and 0 x 0 without one.
    void (*OnVideoFrame)(uint32_t manager, const uint8_t* rgba, int size, int width, int height, uint32_t conn,
                         void* user);
    void (*OnFisheyeNotify)(uint32_t conn, int installMode, void* user);
    void (*OnAudioData)(uint32_t conn, const int16_t* samples, int byteCount, void* user);
    // A "startrecord" that made no recording, or a recording that failed (event: the
    // connection's RecordEventFlag; value: the recorder's result). Without it a refused
    // name or a recorder that stops on a full disk would leave the page believing it
    // records: the evidence would be missing with nothing said.
    void (*OnRecordEvent)(uint32_t manager, uint8_t event, int value, uint32_t conn, void* user);
    // A request that ended without what it asked for: a stream the device refused or
    // did not answer (or one asked of a connection without a link), a snapshot that was
    // not written. request: a GLES_V2_Request; error: the connector's result, or -1.
    void (*OnRequestFailed)(uint32_t manager, int request, int error, uint32_t conn, void* user);
};

// The requests OnRequestFailed names.
enum GLES_V2_Request : int {
    GLES_V2_REQUEST_OPENVIDEO = 0,  // a live stream in a window
    GLES_V2_REQUEST_PLAYBACK = 1,   // a playback in a window
    GLES_V2_REQUEST_DOWNLOAD = 2,   // a download into the recording file
    GLES_V2_REQUEST_SNAPSHOT = 3,   // the next picture as a PNG file
};

struct GLES_V2_ConnectorManager {
    uint32_t mId = 0;                 // the page-visible "handle" of this manager
    ConnectManager2* mTable = nullptr;  // owned
    std::mutex mMutex;                // guards mContexts (read by the connection threads)
    std::thread mThread;              // the connect thread
    LinkedList<GlesCommand*> mConnectQueue;  // under the ConnectManager2 lock
    LinkedList<GLES_V2_Context*> mContexts;  // changed on the main thread, under mMutex
    GLES_V2_ConnectorCallbacks* mCallbacks = nullptr;  // not owned
    std::atomic<int> mRunning{0};
    std::atomic<bool> mStop{false};
    // The connect thread sleeps until a record is queued or the manager stops; a flush
    // (GLES_V2_FlushConnectQueue) sleeps until the records queued before it have run.
    // Both counts change under the table lock as well, so they follow the queue's order.
    std::mutex mWakeMutex;
    std::condition_variable mWake;
    std::condition_variable mRan;
    uint64_t mQueued = 0;  // records queued so far, under mWakeMutex
    uint64_t mDone = 0;    // of them, run (or dropped at the stop), under mWakeMutex
};

// A new manager with its connection table and connect thread; callbacks is not owned.
// Null when the connect thread cannot be started.
GLES_V2_ConnectorManager* GLES_V2_CreateConnectorManager(void* instance, GLES_V2_ConnectorCallbacks* callbacks);
// Stops and joins the connect thread, frees the queued records and destroys every
// connection (joining their threads). Its contexts must have been destroyed first. Main
// thread.
void GLES_V2_DestroyConnectorManager(GLES_V2_ConnectorManager* manager);
// The manager with that page-visible id, or null. Main thread: the manager stays valid
// there until GLES_V2_DestroyConnectorManager.
GLES_V2_ConnectorManager* GLES_V2_FindConnectorManager(uint32_t id);
// The newest wall context registered with the manager, or null.
GLES_V2_Context* GLES_V2_NewestContext(GLES_V2_ConnectorManager* manager);
void GLES_V2_RegisterContext(GLES_V2_ConnectorManager* manager, GLES_V2_Context* context);
void GLES_V2_UnregisterContext(GLES_V2_ConnectorManager* manager, GLES_V2_Context* context);

// Appends a record to the connect queue under the table lock; the queue takes it over.
void GLES_V2_QueueConnectCommand(GLES_V2_ConnectorManager* manager, GlesCommand* record);
// Returns once the connect thread has run every record queued before the call (at once
// without records, without a manager, or once the manager stops). The records only hand
// work on to the connections, so this waits for no device. Any thread but the connect
// thread, which would wait for itself; the caller must not hold the table lock.
void GLES_V2_FlushConnectQueue(GLES_V2_ConnectorManager* manager);
// Runs one connect-queue record (connect thread, table lock held).
void GLES_V2_RunConnectCommand(GLES_V2_ConnectorManager* manager, GlesCommand* record);
// The connect thread's body.
void GLES_V2_ConnectorThread(GLES_V2_ConnectorManager* manager);
