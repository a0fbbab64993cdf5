#pragma once
// VXP2PConnector: the connector over the NAT-traversal library libhlnet (vx_p2p_*).
//
// Nearly every operation forwards to one library function on this connector's library
// handle and returns the library's result unchanged. The connector's own results are
// -1 (no handle, PTZ action outside 0..15) and -2 (null search, play or data-channel
// handle).
//
// Events: the library's callback table is filled and vx_p2p_init called once per
// process, by the first connector constructed. Each callback finds its connector
// through the registry by the library handle and calls the connector's copy of the
// connection's P2PEventTable (word 0, the connection, travels with the copy).
//
// Threads: operations run on the owning connection's task thread (talk on the caller's
// thread, serialised by the connection). Callbacks run on libhlnet's threads. The
// handle word is only written under the registry's lock, so a concurrent registry
// search never reads it mid-write; closeP2P takes the connector out of sight (handle
// -1) before it closes the library handle, and vx_p2p_close returns only when
// no callback for the handle is running, so deleting after closeP2P is safe.
#include "Network/connection/LinkInterrupt.h"
#include "Network/connectors/VXP2PManager.h"

#include <atomic>
#include <cstdint>

class VXP2PConnector : public VXP2PManager, public LinkInterrupt {
public:
    // Copies the 16-word event table; registers with the connector registry last.
    explicit VXP2PConnector(const P2PEventTable* events);
    // Leaves the registry first, then forgets its search and online checks (waiting for
    // a report under way).
    ~VXP2PConnector() override;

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
    P2PEventTable* getCallbacks() override { return &mEvents; }
    // Closes the library handle from any thread (LinkInterrupt.h): a call blocked on it
    // returns, and the connector's later calls find it closed.
    void interruptLink() override;

    // The library code for a connection's PTZ action 0..15; -1 outside that range.
    static int MapPtzAction(int action);

    // Nothing in the system calls the two below (VXP2PConnector_search.cpp).
    // Starts libhlnet's device search and returns its result. Each device found comes on
    // a library thread as callback(address of a copy of its 104-byte record, valid for
    // the call, user). The search cannot be cancelled in the library, so reports are
    // routed through a process-wide table rather than this pointer: once this connector
    // is destroyed they reach nobody, and the destructor waits for one under way (a
    // callback must therefore not destroy its connector). A second call replaces the
    // callback and user of the first.
    int SearchDeviceStart(SearchDeviceCallback callback, void* user);
    // The library's debug level, for every connection; the library's result.
    static int SetDebugLevel(int level);

    // Forwarders of the libhlnet callback table's shape for event table slots 3 and 7,
    // which are not placed in the table (its slots 2 and 6 stay empty), so the library
    // never calls them (VXP2PConnector_forwarders.cpp). Each finds its connector by the
    // library handle and calls the connector's event table with the connection last; an
    // unknown handle, a negative length or missing data for a positive one reaches
    // nobody. Library thread.
    // (handle, two 16-bit values, data, length) to OnRecvData (the second value is the
    // frame type).
    static void OnOldP2pRecvData(intptr_t handle, uint16_t value, uint16_t type, const char* data, int length);
    // (handle, data, length) to OnRemoteSetup.
    static void OnOldP2pRemoteSetup(intptr_t handle, const char* data, int length);

private:
    // True while the handle names a live library connection.
    bool HasHandle() const { return mLibraryHandle != 0 && mLibraryHandle != -1; }
    // The base's SetHandleWord, and the handle that interruptLink may close.
    void SetHandleWord(intptr_t value);
    intptr_t StartPlayback(const uint8_t* channels, int count, int32_t begin, int32_t end, int typeMask,
                           int download, PlaybackFrameCallback callback, void* user);
    static void OnPlaybackFrame(const char* data, int size, int type, int width, int height, const char* codec,
                                int sampleRate, int sampleWidth, int channels, int genTime, uint64_t timestamp,
                                int extra, void* user);

    P2PEventTable mEvents{};                     // copy of the connection's table
    // The live library handle for interruptLink (0 when none): set with the handle word,
    // taken by whichever of closeP2P and interruptLink closes it first.
    std::atomic<intptr_t> mLinkHandle{0};
    RecordSearchBlock mRecords{};                // filled by findFileNext
    // The connection's recorded-frame function for the open playback (task thread
    // writes it before the playback starts; the library's thread reads it).
    PlaybackFrameCallback mPlaybackCallback = nullptr;
    void* mPlaybackUser = nullptr;
    // This connector's owner id among the pending online-check answers (0: it never
    // asked); each check's callback and user live there, under its lock.
    uint32_t mOnlineOwner = 0;
    void ForgetOnlineChecks();  // VXP2PConnector_online.cpp; waits for an answer under way
    // The search's key in the table of running searches (0: none); the callback and
    // user live in that table, under its lock.
    intptr_t mSearchKey = 0;
    void EndSearch();
};
