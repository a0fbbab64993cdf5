#pragma once
// VXP2PManager: the interface of every connector (the object through which one
// connection talks to one device over one outside library).
//
// 41 virtual operations in a fixed order. Every one but getCallbacks has a default
// here that touches nothing: closeP2P does nothing; getConnectProto, getConnectStepStr
// and findFileNext return null; every other operation returns -1. A connector declares
// only the operations it answers otherwise and reports failure for the rest through
// these defaults. Results are the library's own, passed through unchanged.
//
// Lifetime: created by the connection's connect handler, which hands it the address of
// the connection's private P2PEventTable. A connector constructor registers itself as
// its last step (AddConnector) and its destructor unregisters first (RemoveConnector).
// The owner calls closeP2P before deleting it; after closeP2P has returned, the
// library calls back no more for this connector's handle, so no event can reach a
// connection or a ring buffer that is about to be freed.
//
// Threads: the connection's task thread makes every call except the talk operations
// (vop2pCall, vop2pHangup, vop2pTalkSend), which run on the caller's thread.
//
// Failure values, for every operation below unless it says otherwise: an int result is
// the library's own code, 0 for success; a connector adds -1 (no library link, or the
// operation is not offered: the base returns it) and -2 (a handle argument of 0). A
// pointer-sized handle result (search, playback, data channel, library handle) names
// nothing when it is 0 or negative. Text and byte arguments are read during the call
// and never kept; callbacks and their user values are kept as each operation says.
#include "Network/connectors/P2PEventTable.h"
#include "Network/wire/RecordSearchBlock.h"

#include <cstdint>

class VXConnect;

typedef void (*SearchDeviceCallback)(intptr_t value, void* user);
typedef void (*TutkOnlineCallback)(const char* deviceId, int online, void* user);

class VXP2PManager {
public:
    VXP2PManager() = default;
    VXP2PManager(const VXP2PManager&) = delete;
    VXP2PManager& operator=(const VXP2PManager&) = delete;

    virtual ~VXP2PManager();                                                            // 0
    // Nothing calls it; -1.
    virtual intptr_t connect(intptr_t a, intptr_t b);                                   // 1
    // Opens the library link and returns its handle (or the connector's context); 0 or -1
    // on failure. owner is not owned; it outlives the connector.
    virtual intptr_t createP2PHandel(VXConnect* owner);                                 // 2
    // 0 success, 1 time-out, 2 wrong password, anything else failure (-1 without a link).
    virtual int connect2(const char* deviceId, const char* ip, int16_t port, const char* verify);  // 3
    virtual int connect3(const char* deviceId, const char* ip, int16_t port);          // 4: as connect2
    // Texts owned by the library, valid until closeP2P; null without a link or a text.
    virtual const char* getConnectProto();                                              // 5
    virtual const char* getConnectStepStr(int step);                                    // 6
    // Ends the library link; a second call does nothing. No result.
    virtual void closeP2P();                                                            // 7
    // As connect2: 0 success, 1 time-out, 2 wrong password, anything else failure.
    virtual int loginP2P(const char* user, const char* password);                      // 8
    // open 1 opens, 0 closes; 0 success. owner is not owned.
    virtual int openChannel(int channel, int stream, int open, VXConnect* owner);      // 9
    // action 0..15, which the connector maps to its device's codes; start 1 starts, 0
    // stops; 0 success.
    virtual int ptzCtrl(int channel, int action, int start, intptr_t value1, intptr_t value2);  // 10
    // The channel count, negative on failure.
    virtual int getChannelCount();                                                      // 11
    // A data-channel handle; -1 on failure.
    virtual intptr_t vconCreate(const char* name);                                      // 12
    virtual int vconSend(intptr_t channel, const char* data, int length);              // 13
    virtual int vconDestroy(intptr_t channel);                                          // 14
    // A search handle; 0 (the library) or -1 (no link) on failure. channels: count
    // channel numbers, read during the call.
    virtual intptr_t findFileTaskStart(const uint8_t* channels, int count, int32_t begin, int32_t end,
                                       int typeMask);                                    // 15
    // Records found, negative on failure.
    virtual int findFileCount(intptr_t task);                                           // 16
    // The next records, or null when none are left (or on failure). The block belongs to
    // the connector: valid until the next findFileNext or the connector's deletion.
    virtual RecordSearchBlock* findFileNext(intptr_t task);                             // 17
    virtual int findFileTaskClose(intptr_t task);                                       // 18
    // A play handle; 0 (the library) or -1 (no link) on failure. The connector keeps
    // callback and user and calls them on the library's thread until playBackStop or
    // closeP2P has returned; the user value stays the caller's.
    virtual intptr_t playBackStart(const uint8_t* channels, int count, int32_t begin, int32_t end, int typeMask,
                                   PlaybackFrameCallback callback, void* user);         // 19
    // The same, for a download.
    virtual intptr_t playBackStart2(const uint8_t* channels, int count, int32_t begin, int32_t end, int typeMask,
                                    PlaybackFrameCallback callback, void* user);        // 20
    virtual int playBackPause(intptr_t play);                                           // 21
    virtual int playBackContinue(intptr_t play);                                        // 22
    virtual int playBackSeek(intptr_t play, int a, int b, int c);                       // 23: nothing calls it
    virtual int playBackStop(intptr_t play);                                            // 24
    // No connector offers it: -1 everywhere; callback and user are not kept.
    virtual int searchDevice(SearchDeviceCallback callback, void* user);                // 25
    // Talk: 0 success. data is read during the call.
    virtual int vop2pCall(int channel);                                                 // 26
    virtual int vop2pHangup();                                                          // 27
    virtual int vop2pTalkSend(const uint8_t* data, int length, uint64_t timestamp, const char* encoding,
                              int sampleRate, int bitsPerSample, int count, float value);  // 28
    virtual int pullAlarmMsg(int a, int b, int c, int d);                               // 29
    // Library settings that nothing calls; the library's result, -1 in the base.
    virtual int setClientType(int value);                                               // 30
    virtual int setClientInfoType(int value);                                           // 31
    virtual int setClientInfoImei(const char* text);                                    // 32
    virtual int setClientInfoIsp(const char* text);                                     // 33
    virtual int setClientInfoBundleId(const char* text);                                // 34
    virtual int setClientInfoVersion(const char* text);                                 // 35
    virtual int setTcptServer(const char* host, int16_t port);                          // 36
    virtual int resetTransfer();                                                        // 37
    // Nothing calls it. The connector keeps callback and user (a second call replaces
    // them); where its library answers, they are called on the library's thread while
    // the connector lives.
    virtual int checkTutkDevOnline(const char* deviceId, int timeout, TutkOnlineCallback callback,
                                   void* user);                                         // 38
    // Nothing calls it; -1 in the base and the TUTK connector, 0 in the hlnet and the two
    // LynkClient connectors.
    virtual int reservedOp(int a, int b, int c, int d);                                 // 39
    // The connection's event table (word 0 is the owning VXConnect): the connection's
    // own or the connector's copy of it, valid while the connector lives; null only for
    // a connector built without one.
    virtual P2PEventTable* getCallbacks() = 0;                                          // 40

    // The value that names this connector to its library and to the registry.
    intptr_t getHandle() const { return mLibraryHandle; }

protected:
    // Writes mLibraryHandle under the registry's lock. The connector keeps its place in
    // the registry: of two with the same handle, the one registered first still gets the
    // events after either changed its handle.
    void SetHandleWord(intptr_t value);

    // Written by the connector (on the task thread, through SetHandleWord once
    // registered) before the library can call back with it; read by the registry's
    // search.
    intptr_t mLibraryHandle = 0;
};

// Opens (open 1) or closes (0) a channel's stream on a connector with the three values
// alone: no connection is given as its owner. Nothing in the system calls it. The
// connector's result; -1 for a null connector. The connector's thread.
int openChannel(VXP2PManager* connector, int channel, int stream, int open);
