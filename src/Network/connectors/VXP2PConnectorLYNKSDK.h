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
// What both LynkClient connectors answer alike is LynkConnectorBase's; every operation
// not declared here or there is VXP2PManager's default (connect, searchDevice and
// pullAlarmMsg -1, the two connect texts null).
//
// Threads: operations run on the owning connection's task thread (talk on the caller's
// thread, serialised by the connection); SDK events on LynkClient's threads. Blocking
// SDK calls hold only the device's own lock, never the global list lock. After
// closeP2P has returned, no event reaches the owner any more (see LynkShared.h); it
// waits for deliveries under way, so it must not be called from inside one.
#include "Network/connectors/DeviceSearchRelay.h"
#include "Network/connection/LinkInterrupt.h"
#include "Network/connectors/LynkConnectorBase.h"

#include "lynk_client.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

struct LynkContext;
struct LynkDevice;

class VXP2PConnectorLYNKSDK : public LynkConnectorBase, public LinkInterrupt {
public:
    // Keeps the event table pointer (owned by the connection, which outlives this
    // connector); registers with the connector registry last.
    explicit VXP2PConnectorLYNKSDK(P2PEventTable* events);
    // Releases a context that closeP2P did not (so no list keeps a dangling owner).
    ~VXP2PConnectorLYNKSDK() override;

    // A new context owned by this connector; its address is the handle word.
    intptr_t createP2PHandel(VXConnect* owner) override;
    // Binds the context to the listed device, proving the credentials, or makes and lists
    // one (lynk_connect2 with the token, lynk_connect without).
    int connect2(const char* deviceId, const char* ip, int16_t port, const char* verify) override;
    int connect3(const char* deviceId, const char* ip, int16_t port) override;
    // Releases the context; the device and its SDK connection stay for the others.
    void closeP2P() override;
    // Logs the shared device in, or proves the credentials against it.
    int loginP2P(const char* user, const char* password) override;
    // Opens or closes the channel's stream on the shared device, counted per context.
    int openChannel(int channel, int stream, int open, VXConnect* owner) override;
    // lynk_ptz_ctrl on the shared device: the action unmapped, the start flag not passed.
    int ptzCtrl(int channel, int action, int start, intptr_t value1, intptr_t value2) override;
    // 0 with a context, -1 without: the SDK reports no channel count.
    int getChannelCount() override;
    // The handle word itself: the context is the data channel.
    intptr_t vconCreate(const char* name) override;
    // lynk_remote_setup on the shared device; the channel argument is not used.
    int vconSend(intptr_t channel, const char* data, int length) override;
    // The SDK's search handle on the shared device; 0 for every refusal.
    intptr_t findFileTaskStart(const uint8_t* channels, int count, int32_t begin, int32_t end,
                               int typeMask) override;
    // The SDK's 20-byte records as they come, at most 300; null for a null search or none left.
    RecordSearchBlock* findFileNext(intptr_t task) override;
    // A playback over an SDK connection of its own, made from what the context recorded;
    // the play handle, 0 for every refusal. Recorded frames come through the SDK's
    // recorded-frame callback; callback and user are not used.
    intptr_t playBackStart(const uint8_t* channels, int count, int32_t begin, int32_t end, int typeMask,
                           PlaybackFrameCallback callback, void* user) override;
    // A download: the same playback as playBackStart (lynk_rec_play_start, at the
    // recording's pace); returns the play handle, so the download can be stopped.
    intptr_t playBackStart2(const uint8_t* channels, int count, int32_t begin, int32_t end, int typeMask,
                            PlaybackFrameCallback callback, void* user) override;
    // Stops the context's own playback and closes its SDK connection; -1 for a play
    // handle the context does not hold.
    int playBackStop(intptr_t play) override;
    // Talk on the shared device (lynk_vop2p_*); -1 without an authorised device.
    int vop2pCall(int channel) override;
    int vop2pHangup() override;
    int vop2pTalkSend(const uint8_t* data, int length, uint64_t timestamp, const char* encoding, int sampleRate,
                      int bitsPerSample, int count, float value) override;
    P2PEventTable* getCallbacks() override { return mEvents; }
    // Ends, from any thread (LinkInterrupt.h), the SDK connections a call of this
    // connector may be blocked on: its playback's own and its device's. The device is
    // shared: every connection bound to it loses it (LynkEndDevice).
    void interruptLink() override;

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
    // Binds the context to the listed device, or makes and lists one (connect2 with a
    // token, connect3 without).
    int BindDevice(const char* token);
    // Unlists the context, waits for its deliveries, drops its stream reference and its
    // playback, and frees it.
    void ReleaseContext();
    // Drops the context's stream reference (lynk_close_stream when it was the last).
    void ReleaseStream();
    // download: only what is logged differs.
    intptr_t StartPlayback(const uint8_t* channels, int count, int32_t begin, int32_t end, int typeMask,
                           bool download);

    P2PEventTable* mEvents = nullptr;   // the connection's table; not owned
    // What interruptLink ends, under mLinkMutex (the task thread notes them; any thread
    // reads them): the device this connector binds or connects, the playback's own SDK
    // connection while it exists.
    std::mutex mLinkMutex;
    std::weak_ptr<LynkDevice> mLinkDevice;
    lynk_handle_t mLinkPlay = nullptr;
    void NoteLinkDevice(const std::shared_ptr<LynkDevice>& device);
    void NoteLinkPlay(lynk_handle_t play);
    LynkContext* mContext = nullptr;    // owned; listed in g_lynk_context_list
    RecordSearchBlock mRecords{};       // filled by findFileNext
    DeviceSearchRelay mSearch;          // the search's callback and last relayed record

    void StopLoginOnlineWatch();
    // The lynk_login_online watcher: its stop flag and wake-up under mWatchMutex.
    std::thread mWatch;
    std::mutex mWatchMutex;
    std::condition_variable mWatchWake;
    bool mWatchStop = false;
    std::atomic<bool> mWatching{false};
};
