#pragma once
// VXP2PManager: the interface of every connector (the object through which one
// connection talks to one device over one outside library).
//
// 41 virtual operations in a fixed order. Every one but getCallbacks has a default
// here that only returns a failure value (-1, 0 or null) and touches nothing, so a
// connector overrides what its library offers and reports failure for the rest.
// Results are the library's own, passed through unchanged.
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
#include "Network/P2PEventTable.h"
#include "Network/RecordSearchBlock.h"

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
    virtual intptr_t connect(intptr_t a, intptr_t b);                                   // 1
    // The library handle (or context) of this connector; 0 or -1 on failure.
    virtual intptr_t createP2PHandel(VXConnect* owner);                                 // 2
    // 0 success, 1 time-out, 2 wrong password, anything else failure.
    virtual int connect2(const char* deviceId, const char* ip, int16_t port, const char* verify);  // 3
    virtual int connect3(const char* deviceId, const char* ip, int16_t port);          // 4
    virtual const char* getConnectProto();                                              // 5
    virtual const char* getConnectStepStr(int step);                                    // 6
    virtual void closeP2P();                                                            // 7
    virtual int loginP2P(const char* user, const char* password);                      // 8
    virtual int openChannel(int channel, int stream, int open, VXConnect* owner);      // 9
    virtual int ptzCtrl(int channel, int action, int start, intptr_t value1, intptr_t value2);  // 10
    virtual int getChannelCount();                                                      // 11
    virtual intptr_t vconCreate(const char* name);                                      // 12: -1 on failure
    virtual int vconSend(intptr_t channel, const char* data, int length);              // 13
    virtual int vconDestroy(intptr_t channel);                                          // 14
    virtual intptr_t findFileTaskStart(const uint8_t* channels, int count, int32_t begin, int32_t end,
                                       int typeMask);                                    // 15: 0 on failure
    virtual int findFileCount(intptr_t task);                                           // 16
    virtual RecordSearchBlock* findFileNext(intptr_t task);                             // 17: null when done
    virtual int findFileTaskClose(intptr_t task);                                       // 18
    virtual intptr_t playBackStart(const uint8_t* channels, int count, int32_t begin, int32_t end, int typeMask,
                                   PlaybackFrameCallback callback, void* user);         // 19: 0 on failure
    virtual intptr_t playBackStart2(const uint8_t* channels, int count, int32_t begin, int32_t end, int typeMask,
                                    PlaybackFrameCallback callback, void* user);        // 20: 0 on failure
    virtual int playBackPause(intptr_t play);                                           // 21
    virtual int playBackContinue(intptr_t play);                                        // 22
    virtual int playBackSeek(intptr_t play, int a, int b, int c);                       // 23
    virtual int playBackStop(intptr_t play);                                            // 24
    virtual int searchDevice(SearchDeviceCallback callback, void* user);                // 25
    virtual int vop2pCall(int channel);                                                 // 26
    virtual int vop2pHangup();                                                          // 27
    virtual int vop2pTalkSend(const uint8_t* data, int length, uint64_t timestamp, const char* encoding,
                              int sampleRate, int bitsPerSample, int count, float value);  // 28
    virtual int pullAlarmMsg(int a, int b, int c, int d);                               // 29
    virtual int setClientType(int value);                                               // 30
    virtual int setClientInfoType(int value);                                           // 31
    virtual int setClientInfoImei(const char* text);                                    // 32
    virtual int setClientInfoIsp(const char* text);                                     // 33
    virtual int setClientInfoBundleId(const char* text);                                // 34
    virtual int setClientInfoVersion(const char* text);                                 // 35
    virtual int setTcptServer(const char* host, int16_t port);                          // 36
    virtual int resetTransfer();                                                        // 37
    virtual int checkTutkDevOnline(const char* deviceId, int timeout, TutkOnlineCallback callback,
                                   void* user);                                         // 38
    virtual int reservedOp(int a, int b, int c, int d);                                 // 39
    // The connection's event table (word 0 is the owning VXConnect).
    virtual P2PEventTable* getCallbacks() = 0;                                          // 40

    // The value that names this connector to its library and to the registry.
    intptr_t getHandle() const { return mLibraryHandle; }

protected:
    // Written by the connector (on the task thread) before the library can call back
    // with it; read by the registry's search.
    intptr_t mLibraryHandle = 0;
};
