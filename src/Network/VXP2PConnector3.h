#pragma once
// VXP2PConnector3: the connector over the system's own TUTK client (tutk/tutksdk.h).
//
// It connects to a TUTK device that the online check has logged in already, logs in,
// opens and closes live streams, searches records and plays them back; every other
// operation answers -1. Nothing in the connection's connector choice creates it.
//
// Events: the TUTK client's upcall table is filled and tutk_init called once per process,
// by the first connector constructed. Each upcall finds its connector through the
// registry by the TUTK handle and calls the event table given to the constructor, with
// the table's connection (word 0) last.
//
// Ownership and threads: the event table belongs to the caller and must outlive the
// connector. Operations run on the owning connection's task thread; upcalls run on the
// TUTK client's receive threads (with the client's lock held: an event function must not
// call back into the TUTK client). closeP2P closes the TUTK handle first, after which no
// upcall for it runs, so deleting the connector after closeP2P is safe. The handle word
// is rewritten only while the connector is out of the registry.
#include "Network/VXP2PManager.h"

#include <cstdint>

class VXP2PConnector3 : public VXP2PManager {
public:
    // Registers with the connector registry last.
    explicit VXP2PConnector3(P2PEventTable* events);
    ~VXP2PConnector3() override;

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
    P2PEventTable* getCallbacks() override { return mEvents; }

    // Not in the interface, and nothing calls it: a LAN search (blocking for the search's
    // wait) that hands each device found to callback as a pointer to a
    // TutkSearchResult, valid for the call, with user. -1 when nothing was found, else
    // the number of devices.
    int SearchTutkDevices(SearchDeviceCallback callback, void* user);

    int GetLoginResult() const { return mLoginResult; }

    // Two functions that do nothing; nothing calls them.
    void Nop1() {}
    void Nop2() {}

private:
    bool HasHandle() const { return mLibraryHandle != 0 && mLibraryHandle != -1; }
    void SetHandleWord(intptr_t value);

    P2PEventTable* mEvents;            // the caller's table
    int mLoginResult = 0;
    RecordSearchBlock mRecords{};      // filled by findFileNext
    SearchDeviceCallback mSearchCallback = nullptr;
    void* mSearchUser = nullptr;
};

// One device of SearchTutkDevices, 104 bytes, every text terminated.
struct TutkSearchResult {
    char id[32];        // UID
    char address[24];   // "IP:port"
    char name[48];      // device name, cut
};
static_assert(sizeof(TutkSearchResult) == 104, "the 104-byte search record");

// The TUTK side's request that a connection play its recordings again: context is the
// value the TUTK client hands back with every upcall, which this connector makes its
// connection (createP2PHandel). The connection's RestartPlayback(start, end, channel)
// queues the stop and the new start. Nothing calls it. 0 asked, kTutkErrNullArgument
// (-2) for a null context. The caller keeps the connection alive during the call.
int tutk_restart_playback(void* context, int start, int end, int channel);
