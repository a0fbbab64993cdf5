#pragma once
// The connection table of one engine connector manager: creates and destroys
// connections (a ConnectionHandle with its VXConnect each), forwards the engine's
// requests to them, and adapts each connection's owner callbacks to the engine's event
// slots.
//
// Identities: the page and the engine name a connection by its 32-bit id ("conn"),
// never by address. Every operation takes the id last; an id this table does not hold
// is treated like a null handle (no effect, the failure value).
//
// Threads and locks: create and destroy run on the main thread; the connect thread runs
// queued requests while holding Lock(); DestroyConnection and DisconnectAll expect the
// caller to hold it. The forwarding operations take no lock: each connection serialises
// its own commands. The adaptors run on the connection's threads and only read the
// handle and the event slots, which the engine fills once before any connection exists.
#include "Utils/HandleTable.h"
#include "Utils/LinkedList.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class ConnectManager2;
class VXConnect;
class VXMedia;

// One connection of the table. id, manager, owner and connection are set before the
// connection's threads can report and are read-only afterwards. window and firstFrame
// are written by the main and connect threads while the adaptors read them on the
// connection's decode, task and library threads, with no lock between them: atomic.
struct ConnectionHandle {
    uint32_t id = 0;           // the page-visible "conn"
    std::atomic<int> window{0};  // stored by OpenChannel and StartPlayback; 0 until then
    // Set once OpenChannel or StartPlayback stored a window: until then window 0 is only
    // the route of the connection's status events, not a window it shows.
    std::atomic<uint8_t> windowBound{0};
    std::atomic<uint8_t> firstFrame{0};  // set once the first picture was reported; cleared by Connect
    ConnectManager2* manager = nullptr;
    void* owner = nullptr;     // the engine connector manager
    VXConnect* connection = nullptr;  // owned
};

// The engine's event slots (filled by the connector manager; a null slot is skipped).
struct ConnectManager2Events {
    void (*mOnVideoFrame)(int width, int height, VXConnect* conn, int size, int frameType, int zero, int window,
                          ConnectionHandle* h, void* owner) = nullptr;
    void (*mOnYUVFrame)(VXConnect* conn, void* owner) = nullptr;
    void (*mOnCaptureDone)(uint8_t success, ConnectionHandle* h, const char* fileName) = nullptr;
    void (*mOnRecordEvent)(uint8_t flag, ConnectionHandle* h, int value) = nullptr;
    void (*mOnFrameTime)(VXConnect* conn, const char* text, int size, int window, void* owner) = nullptr;
    void (*mOnYUVInfo)(VXConnect* conn, void* owner) = nullptr;
    void (*mOnStatus)(VXConnect* conn, void* owner, int status, int extra, int window, ConnectionHandle* h) = nullptr;
    void (*mOnRecordSearchData)(VXConnect* conn, int begin, int end, int8_t type, ConnectionHandle* h, bool last,
                                void* owner) = nullptr;
    void (*mOnPlaybackTime)(VXConnect* conn, uint32_t low, uint32_t high, int time, ConnectionHandle* h,
                            void* owner) = nullptr;
    void (*mOnEvent)(VXConnect* conn, uint32_t low, uint32_t high, int value, ConnectionHandle* h,
                     void* owner) = nullptr;
    void (*mOnRemoteSetupData)(VXConnect* conn, const char* data, int length, ConnectionHandle* h,
                               void* owner) = nullptr;
    void (*mOnAudioFrame)(VXConnect* conn, const uint8_t* samples, int bytes, ConnectionHandle* h,
                          void* owner) = nullptr;
    void (*mOnFrameNotify)(int window) = nullptr;
    void (*mOnTimeStamp)(VXConnect* conn, uint32_t seconds, VXConnect* same, void* owner) = nullptr;
    void (*mOnChunkMessage)(VXConnect* conn, const void* chunk, void* owner) = nullptr;
    void (*mOnFirstFrame)(int width, int height, VXConnect* conn, int size, int frameType, int zero, int window,
                          void* owner) = nullptr;
    void* (*mOnEcho)(void* a, void* b, void* c, void* d, void* e) = nullptr;
    void (*mOnFishEyeType)(ConnectionHandle* h, int installMode, int window, void* owner) = nullptr;
    void (*mOnFishEyeParameter)(ConnectionHandle* h, const void* record, const void* points, int count, int window,
                                int lensCount, void* owner) = nullptr;
};

class ConnectManager2 {
public:
    explicit ConnectManager2(void* owner);
    // Destroys every connection left: all are told to stop first (dropping what they
    // still had queued), then each is joined, so their links close side by side. A
    // link whose task thread has not ended kTearDownGraceMs after the start is ended
    // at its library (VXConnect::InterruptLink): the tear-down waits that long for
    // devices that do not answer, never a library's reply time-out. Prints how long it
    // took.
    ~ConnectManager2();
    static constexpr int kTearDownGraceMs = 1000;
    ConnectManager2(const ConnectManager2&) = delete;
    ConnectManager2& operator=(const ConnectManager2&) = delete;

    ConnectManager2Events& events() { return mEvents; }

    // A new connection with its threads; its id, or 0 when the connection cannot be made
    // (its ring buffer or one of its threads could not be created: nothing is kept).
    uint32_t CreateConnection();
    // Removes and frees the connection (its threads are joined first). Caller holds Lock().
    void DestroyConnection(uint32_t conn);
    // The handle of an id this table holds, or null.
    ConnectionHandle* Find(uint32_t conn);

    uint32_t Connect(const char* connectString, const char* verifyString, uint32_t conn);
    void Disconnect(uint32_t conn);
    // ReleaseP2P for every connection. Caller holds Lock().
    void DisconnectAll();
    // The stored window (GetWindowIndex) of every connection, in table order. Caller
    // holds Lock().
    std::vector<int> StoredWindows();
    void OpenChannel(int stream, int channel, int window, uint32_t conn);
    void CloseChannel(int stream, int channel, uint32_t conn);
    void StartPlayback(int start, int end, int channel, int window, uint32_t conn);
    void StopPlayback(int channel, uint32_t conn);
    void PausePlayback(int channel, uint32_t conn);
    void ContinuePlayback(int channel, uint32_t conn);
    void DoDownloadStartPlayback(int channel, uint32_t conn, int start, int end);
    void StopDownloadPlayback(int channel, uint32_t conn);
    uint32_t PauseDownloadPlayback(int value, uint32_t conn) { return conn; }
    uint32_t ContinueDownloadPlayback(int value, uint32_t conn) { return conn; }
    void SearchRec(int start, int end, int channel, uint32_t conn);
    void SendData(const char* buffer, int length, uint32_t conn);
    void CtrlPTZWithCallback(int command, int channel, int value1, int value2, uint32_t conn);
    void CtrlPTZ(int command, int channel, uint32_t conn);
    void StopPTZ(int channel, uint32_t conn);
    bool CaptureImage(const char* file, int fullSize, uint32_t conn);
    bool CaptureImageSilent(const char* file, uint32_t conn);
    int StartRecord(const char* file, uint32_t conn);
    void StopRecord(uint32_t conn);
    int IsOldP2P(uint32_t conn);  // -1 without connection
    void PauseDecode(uint32_t conn);
    void ResumeDecode(uint32_t conn);
    VXConnect* GetConnect(uint32_t conn);
    VXMedia* GetMedia(uint32_t conn);
    bool GetViewState(uint32_t conn);  // false without handle, true without connection
    void SetViewState(uint32_t conn);
    void ClearViewState(uint32_t conn);
    bool GetWallMode(uint32_t conn);
    int GetWindowIndex(uint32_t conn);  // -1 without handle
    // The window the connection was opened or played back in: -1 without handle and for
    // a connection never opened in a window.
    int GetBoundWindow(uint32_t conn);
    int GetBitrate(uint32_t conn);      // 0 without connection, -1 without handle
    int GetTotalBitrate();
    int GetChannelNo(uint32_t conn);    // -1 without connection, -2 without handle
    bool IsRecording(uint32_t conn);
    void UpdateCircleCenter(int radius, int x, int y, uint32_t conn);
    int Count();

    // Nothing in the engine calls the operations below; they complete the table.
    // SearchDevice and the all-connection operations walk mList under Lock(), which
    // they take themselves: a caller must not hold it.
    void PausePlayback2(int channel, uint32_t conn) { PausePlayback(channel, conn); }
    void ContinuePlayback2(int channel, uint32_t conn) { ContinuePlayback(channel, conn); }
    // The talk operations of the connection; -1 without connection.
    int Call(int channel, uint32_t conn);
    int HangUp(uint32_t conn);
    int SendAudioPacket(const uint8_t* data, int length, uint64_t timestamp, const char* encoding, int sampleRate,
                        int bitsPerSample, int count, float value, uint32_t conn);
    void PullAlarmMsg(int a, int channel, int c, int d, uint32_t conn);
    // The device search of the first connection, when the table holds any.
    void SearchDevice();
    // GetBitrate without telling a handle without connection apart: -1 without handle,
    // 0 without connection (there is nothing to count).
    int GetBitrateUnchecked(uint32_t conn);
    // CloseChannel / OpenChannel for every connection with its own channel, with its
    // IsOldP2P value as the stream.
    // CloseAllChannels returns the number of connections; ReopenAllChannels looks at the
    // first 36 only.
    int CloseAllChannels();
    void ReopenAllChannels();
    // Sets every decoder's output-off byte (its picture callbacks are skipped while set);
    // the number of connections.
    int SetAllFrameOutputOff(uint8_t flag);
    // The decoder's answer-false operation on the first connection; false without one.
    bool MediaOpFirst(int value);
    // VXConnect::IsIdleAfterFailedConnect of the connection; false for an id not held.
    bool IsIdleAfterFailedConnect(uint32_t conn);

    void* GetOwner() const { return mOwner; }
    void Lock() { mMutex.lock(); }
    void Unlock() { mMutex.unlock(); }

private:
    static void OnVideoFrameAdaptor(VXConnect* conn, const uint8_t* picture, int size, int frameType, void* user);
    static void OnFrameTimeAdaptor(VXConnect* conn, char* text, int size, void* user, uint64_t timestamp);
    static void OnRecordSearchDataAdaptor(VXConnect* conn, int channel, int type, int begin, int end, int extra,
                                          int last, void* user);
    static void OnStatusAdaptor(VXConnect* conn, void* user, int status, int extra);
    static void OnPlaybackTimeAdaptor(VXConnect* conn, uint64_t value64, int value, void* user);
    static void OnRemoteSetupDataAdaptor(VXConnect* conn, const char* data, int length, void* user);
    static void OnAudioFrameAdaptor(VXConnect* conn, const uint8_t* samples, int bytes, void* user);
    static void OnCaptureDoneAdaptor(VXConnect* conn, uint8_t success, const char* fileName, void* user);
    static void OnRecordEventAdaptor(VXConnect* conn, uint8_t flag, int value, void* user);
    static void OnTimeStampAdaptor(VXConnect* conn, uint64_t value, void* user);
    static void OnChunkMessageAdaptor(VXConnect* conn, struct P2PChunk* chunk, void* user);
    static void OnFishEyeTypeAdaptor(VXConnect* conn, int installMode, void* user);
    static void OnFishEyeParameterAdaptor(VXConnect* conn, const void* record, const void* points, int count,
                                          int lensCount, void* user);
    static void OnEventAdaptor(VXConnect* conn, uint64_t value64, int value, void* user);

public:
    // Built but not installed in a connection's table (slots 5 and 6 stay null): they
    // pass the connection on to mOnYUVFrame / mOnYUVInfo without the planes.
    static void OnYUVFrameAdaptor(VXConnect* conn, const uint8_t* y, const uint8_t* u, const uint8_t* v, int size,
                                  int frameType, void* user);
    static void OnYUVInfoAdaptor(VXConnect* conn, const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, int size,
                                 void* user);

private:

    LinkedList<ConnectionHandle*> mList;  // guarded by mMutex for changes and walks
    // Handles are removed and deleted on the main thread with mMutex held, after their
    // connection's threads are joined: a found handle is good on the main thread, under
    // Lock(), and on its own connection's threads.
    HandleTable<ConnectionHandle> mIds;
    void* mOwner;
    std::mutex mMutex;
    ConnectManager2Events mEvents;
};
