#pragma once
// VXP2PConnectorLYNKSDK: the connector over the peer-to-peer SDK LynkClient, with
// shared devices.
//
// Every connection of the process to one device (by id, or without an id by address
// and port) uses one SDK connection, kept in a shared device record that outlives the
// connectors which made it (LynkShared.h). Each connector owns one context record; its
// handle word is the context's address, so the registry finds the connector by it.
//
// Sharing is safe: a connection that binds to a device already listed is not trusted
// because the device is listed. It must prove its own credentials before it receives
// anything or may use the device: a verify token or user and password equal to those
// that logged the shared SDK connection in (compared in constant time), or else a
// separate short SDK connection that connects (and logs in) with them and is closed
// again. A failed proof returns the SDK's result (2 for a wrong password or token) and
// the context stays unauthorised; the shared connection is never logged in with
// unproved credentials, so a wrong password cannot log the other connections out.
//
// Results: the SDK's unchanged, plus the connector's own: -1 no context, -2 bad SDK
// handle, null play or search handle, or an unauthorised context opening a stream, -3
// a device without SDK handle, and 100 a context bound to no device (or not yet
// authorised). Operations that return a handle (findFileTaskStart, playBackStart,
// playBackStart2) return 0 for every refusal, so no code is mistaken for a handle.
//
// Threads: operations run on the owning connection's task thread (talk on the caller's
// thread, serialised by the connection); SDK events on LynkClient's threads. Blocking
// SDK calls hold only the device's own lock, never the global list lock. After
// closeP2P has returned, no event reaches the owner any more (see LynkShared.h); it
// waits for deliveries under way, so it must not be called from inside one.
#include "Network/DeviceSearchRelay.h"
#include "Network/VXP2PManager.h"

#include "lynk_client.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

struct LynkContext;

class VXP2PConnectorLYNKSDK : public VXP2PManager {
public:
    // Keeps the event table pointer (owned by the connection, which outlives this
    // connector); registers with the connector registry last.
    explicit VXP2PConnectorLYNKSDK(P2PEventTable* events);
    // Releases a context that closeP2P did not (so no list keeps a dangling owner).
    ~VXP2PConnectorLYNKSDK() override;

    intptr_t connect(intptr_t a, intptr_t b) override;
    intptr_t createP2PHandel(VXConnect* owner) override;
    int connect2(const char* deviceId, const char* ip, int16_t port, const char* verify) override;
    int connect3(const char* deviceId, const char* ip, int16_t port) override;
    const char* getConnectProto() override;
    const char* getConnectStepStr(int step) override;
    void closeP2P() override;
    int loginP2P(const char* user, const char* password) override;
    int openChannel(int channel, int stream, int open, VXConnect* owner) override;
    int ptzCtrl(int channel, int action, int start, intptr_t value1, intptr_t value2) override;
    int getChannelCount() override;
    intptr_t vconCreate(const char* name) override;
    int vconSend(intptr_t channel, const char* data, int length) override;
    int vconDestroy(intptr_t channel) override;
    intptr_t findFileTaskStart(const uint8_t* channels, int count, int32_t begin, int32_t end,
                               int typeMask) override;
    int findFileCount(intptr_t task) override;
    RecordSearchBlock* findFileNext(intptr_t task) override;
    int findFileTaskClose(intptr_t task) override;
    intptr_t playBackStart(const uint8_t* channels, int count, int32_t begin, int32_t end, int typeMask,
                           PlaybackFrameCallback callback, void* user) override;
    // A download: the same as playBackStart at the SDK's download pace; returns the
    // play handle, so the download can be stopped.
    intptr_t playBackStart2(const uint8_t* channels, int count, int32_t begin, int32_t end, int typeMask,
                            PlaybackFrameCallback callback, void* user) override;
    int playBackPause(intptr_t play) override;
    int playBackContinue(intptr_t play) override;
    int playBackSeek(intptr_t play, int a, int b, int c) override;
    int playBackStop(intptr_t play) override;
    int vop2pCall(int channel) override;
    int vop2pHangup() override;
    int vop2pTalkSend(const uint8_t* data, int length, uint64_t timestamp, const char* encoding, int sampleRate,
                      int bitsPerSample, int count, float value) override;
    int pullAlarmMsg(int a, int b, int c, int d) override;
    int setClientType(int value) override;
    int setClientInfoType(int value) override;
    int setClientInfoImei(const char* text) override;
    int setClientInfoIsp(const char* text) override;
    int setClientInfoBundleId(const char* text) override;
    int setClientInfoVersion(const char* text) override;
    int setTcptServer(const char* host, int16_t port) override;
    int resetTransfer() override;
    int checkTutkDevOnline(const char* deviceId, int timeout, TutkOnlineCallback callback, void* user) override;
    int reservedOp(int a, int b, int c, int d) override;
    P2PEventTable* getCallbacks() override { return mEvents; }

    // Test views of the shared records.
    static int DeviceCount();   // devices listed now
    static int ContextCount();  // contexts listed now

    // Nothing in the system calls the members below (VXP2PConnectorLYNKSDK_online.cpp).
    // record: 400 bytes, the device's IP text at its start, its id text 16 bytes in
    // (each ends at its first NUL or at the next field). When the device is not listed,
    // starts a watcher thread that looks it up in the device list every poll interval
    // (8000 ms) until it is listed; the watcher belongs to this connector, which stops
    // and joins it when destroyed (or when a later call replaces it). 0 done (also
    // when already listed); -1 for a null record, one shorter than 400 bytes, or a
    // watcher that cannot be started. Connector's thread.
    int lynk_login_online(const void* record, int length);
    // True while the watcher runs (tests).
    bool IsLoginOnlineWatching();
    // The watchers' poll interval; tests shorten it.
    static void SetLoginOnlinePoll(std::chrono::milliseconds interval);

    // A first-generation frame callback of the SDK, not placed in the SDK's table: the
    // two 8-bit values, data and length go to OnRecvData of every authorised connection
    // of the device with this SDK handle. A negative length, or data missing for a
    // positive one, is dropped. SDK's thread.
    static void OnKRecvFrame(lynk_handle_t sdk, void* user, uint8_t value, uint8_t type, const char* data,
                             int length);

    // Stores the callback and user value (a second call replaces them) and starts the
    // SDK's device search (lynk_search_device_start with this connector as its user
    // value); the SDK's result. The SDK prints what it finds and reports no record, so
    // nothing reaches the relay below but a direct call. The search runs until
    // lynk_search_device_stop.
    int SearchDeviceStart(SearchDeviceCallback callback, void* user);
    // Relays one 104-byte device record (user: the connector): the stored callback gets
    // the address of the connector's own copy, valid until the next relay. Null record
    // or connector: nothing.
    static void OnSearchDeviceResult(const void* record, void* user);
    // Relays an online-check answer (user: the connector) to the callback that
    // checkTutkDevOnline stored, with its user value; nothing when none is stored.
    static void OnTutkOnlineResult(int result, void* user);
    // The name of the SDK this connector speaks: "LYNK".
    static const char* GetSdkType() { return "LYNK"; }

private:
    void SetHandleWord(intptr_t value);
    // Binds the context to the listed device, or makes and lists one (connect2 with a
    // token, connect3 without).
    int BindDevice(const char* token);
    // Unlists the context, waits for its deliveries, drops its stream reference and its
    // playback, and frees it.
    void ReleaseContext();
    // Drops the context's stream reference (lynk_close_stream when it was the last).
    void ReleaseStream();
    intptr_t StartPlayback(const uint8_t* channels, int count, int32_t begin, int32_t end, int typeMask,
                           bool download);

    P2PEventTable* mEvents = nullptr;   // the connection's table; not owned
    LynkContext* mContext = nullptr;    // owned; listed in g_lynk_context_list
    RecordSearchBlock mRecords{};       // filled by findFileNext
    TutkOnlineCallback mTutkCallback = nullptr;
    void* mTutkUser = nullptr;
    DeviceSearchRelay mSearch;          // the search's callback and last relayed record

    void StopLoginOnlineWatch();
    // The lynk_login_online watcher: its stop flag and wake-up under mWatchMutex.
    std::thread mWatch;
    std::mutex mWatchMutex;
    std::condition_variable mWatchWake;
    bool mWatchStop = false;
    std::atomic<bool> mWatching{false};
};
