#pragma once
// VXP2PConnector2: a connector over the peer-to-peer SDK LynkClient with one SDK handle
// of its own and no shared devices (compare VXP2PConnectorLYNKSDK). The library handle
// word is the SDK handle: null before createP2PHandel, -1 after closeP2P; "no handle"
// below means either.
//
// Results: the SDK's unchanged, plus -1 for no handle (loginP2P: 100) and -2 for a null
// search or play handle. What both LynkClient connectors answer alike is
// LynkConnectorBase's; every operation not declared here or there is VXP2PManager's
// default (openChannel, playBackStart2, searchDevice and pullAlarmMsg -1, so this
// connector opens no live stream through the interface; the two connect texts null).
//
// Events: LynkClient takes one callback table a process. The first connector of this
// kind installs its table (after the shared-device connector's own set-up, so that the
// table this one installs is the last). Each forwarder finds the connector of this kind
// by the SDK handle in the registry and calls the event table given to the constructor,
// with that table's connection last; an event for a handle that no connector of this
// kind has goes on to the shared-device connector's forwarders, so both kinds work in
// one process.
//
// Threads: operations run on the owner's thread (the connection's task thread); SDK
// events on LynkClient's threads. The login result is written by the SDK's thread and
// read by loginP2P, hence atomic. closeP2P takes the connector out of the registry's
// sight before it closes the SDK handle; lynk_close returns once no callback for the
// handle runs, so deleting after closeP2P is safe. The destructor closes a handle that
// closeP2P did not.
#include "Network/connectors/DeviceSearchRelay.h"
#include "Network/connectors/LynkConnectorBase.h"

#include "lynk_client.h"

#include <atomic>
#include <cstdint>

class VXP2PConnector2 : public LynkConnectorBase {
public:
    // Keeps the event table pointer (owned by the caller, which outlives this
    // connector); registers with the connector registry last.
    explicit VXP2PConnector2(P2PEventTable* events);
    ~VXP2PConnector2() override;

    // handle := lynk_create(user); the SDK gives `user` back to every callback.
    intptr_t createP2PHandel(VXConnect* user) override;
    // lynk_connect2 on this connector's own SDK handle.
    int connect2(const char* deviceId, const char* ip, int16_t port, const char* verify) override;
    // Only ports 0 and 10000 are tried; any other port is -1 without an SDK call.
    int connect3(const char* deviceId, const char* ip, int16_t port) override;
    // Waits 200 ms, then the handle word is -1 and the SDK handle is closed.
    void closeP2P() override;
    // The SDK's result, or the one the login-result callback reported within a second.
    int loginP2P(const char* user, const char* password) override;
    // lynk_ptz_ctrl with the action, speed and extra value; the start flag is not passed.
    int ptzCtrl(int channel, int action, int start, intptr_t value1, intptr_t value2) override;
    // 0 with a handle, -1 without: the SDK reports no channel count.
    int getChannelCount() override;
    // 0: the remote set-up needs no data channel of its own.
    intptr_t vconCreate(const char* name) override;
    // lynk_remote_setup with the text; the channel argument is not used.
    int vconSend(intptr_t channel, const char* data, int length) override;
    // The SDK's search handle; -1 without handle.
    intptr_t findFileTaskStart(const uint8_t* channels, int count, int32_t begin, int32_t end,
                               int typeMask) override;
    // At most 300 records of a batch are copied (a longer batch is cut and logged).
    RecordSearchBlock* findFileNext(intptr_t task) override;
    // Recorded frames come through the SDK's recorded-frame callback (OnRecvFrameEx);
    // the callback and user value given here are not used.
    intptr_t playBackStart(const uint8_t* channels, int count, int32_t begin, int32_t end, int typeMask,
                           PlaybackFrameCallback callback, void* user) override;
    // lynk_rec_play_stop; -2 for a null play handle.
    int playBackStop(intptr_t play) override;
    // Talk on this connector's SDK handle (lynk_vop2p_*); -1 without handle.
    int vop2pCall(int channel) override;
    int vop2pHangup() override;
    int vop2pTalkSend(const uint8_t* data, int length, uint64_t timestamp, const char* encoding, int sampleRate,
                      int bitsPerSample, int count, float value) override;
    P2PEventTable* getCallbacks() override { return mEvents; }

    // ---- members no slot or caller reaches ----
    // Opens (open != 0) or closes a live stream; the SDK's result, -1 without handle.
    int OpenStream(int channel, int stream, int open);
    // A download-paced playback (lynk_rec_play_start2); the play handle, 0 on failure.
    intptr_t PlayBackStartDownload(const uint8_t* channels, int count, int32_t begin, int32_t end, int typeMask);
    // Stores the callback and user value, then lynk_search_device_start.
    int SearchDeviceStart(SearchDeviceCallback callback, void* user);
    // Relays a 104-byte search result (user: the connector): the stored callback gets
    // the address of this connector's copy of it.
    static void OnSearchDeviceResult(const void* result, void* user);
    // Relays an online-check answer (user: the connector) to the callback stored by
    // checkTutkDevOnline.
    static void OnTutkOnlineResult(int result, void* user);
    // A first-generation raw frame: forwarded to the event table's OnRecvData.
    static void OnKRecvRawFrame(lynk_handle_t handle, void* context, uint8_t value, uint8_t type, const char* data,
                                int length);
    static void OnEmpty();

    // The SDK handle of a connector of this kind, for the forwarders: null when none.
    static VXP2PConnector2* FindBySdkHandle(lynk_handle_t handle);
    // The callback table this kind installed, null before the first connector: a test that
    // replaces the process's table puts this one back.
    static const lynk_callback_t* SdkTable();
    // Written by the login-result callback.
    void StoreLoginResult(int result) { mLoginResult.store(result); }

private:
    // Fills this kind's SDK callback table and installs it, once a process.
    static void InstallSdkCallbacks();
    bool HasHandle() const { return mLibraryHandle != 0 && mLibraryHandle != -1; }
    lynk_handle_t Sdk() const { return reinterpret_cast<lynk_handle_t>(mLibraryHandle); }

    P2PEventTable* mEvents = nullptr;   // not owned
    std::atomic<int> mLoginResult{0};
    RecordSearchBlock mRecords{};       // filled by findFileNext
    DeviceSearchRelay mSearch;          // the search's callback and last relayed result
};
