#pragma once
// LynkConnectorBase: what the two LynkClient connectors (VXP2PConnector2, one SDK handle
// each, and VXP2PConnectorLYNKSDK, shared devices) answer alike. Both derive from it and
// declare only what they do their own way.
//
// LynkClient has no client-information settings, relay server or transfer reset, so
// both connectors accept those and do nothing (0, where the base says -1), and
// reservedOp is 0 as well. A search or play handle is the SDK's own and needs no
// connector state: counting a search, closing it, pausing and continuing a playback go
// straight to the SDK (-2 for a null handle); the SDK cannot seek (-1, -2 for a null
// handle). A data channel needs no closing (vconDestroy 0). The online check is stored,
// never started: checkTutkDevOnline keeps the callback and user value (a second call
// replaces them) and answers 0; RelayTutkOnline hands a result to them.
//
// Threads: as VXP2PManager. The stored callback is written and read on the owner's
// thread.
#include "Network/connectors/VXP2PManager.h"

#include <cstdint>

class LynkConnectorBase : public VXP2PManager {
public:
    int vconDestroy(intptr_t channel) override;
    int findFileCount(intptr_t task) override;
    int findFileTaskClose(intptr_t task) override;
    int playBackPause(intptr_t play) override;
    int playBackContinue(intptr_t play) override;
    int playBackSeek(intptr_t play, int a, int b, int c) override;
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

protected:
    // Calls the callback checkTutkDevOnline stored with (null, result, its user value);
    // nothing when none is stored.
    void RelayTutkOnline(int result) const;

private:
    TutkOnlineCallback mTutkCallback = nullptr;
    void* mTutkUser = nullptr;
};
