/*
 * Supplies the fallback behaviour of a connector, so that a derived class overrides just the
 * operations its library can answer. The operations here ignore their arguments and return a fixed
 * failure value at once, leaving the object unchanged. Two pieces do real work: a free function
 * that forwards a channel request through virtual dispatch, and the setter that routes a handle
 * change through the registry.
 */
#include "Network/connectors/VXP2PManager.h"

#include "Network/connectors/ConnectorRegistry.h"

// Defined here rather than in the header, which on common ABIs gives the class's virtual table a
// single home in this unit. It does not unregister anything: that is left to the derived
// destructor.
VXP2PManager::~VXP2PManager() = default;
intptr_t VXP2PManager::connect(intptr_t, intptr_t) { return -1; }
intptr_t VXP2PManager::createP2PHandel(VXConnect*) { return -1; }
int VXP2PManager::connect2(const char*, const char*, int16_t, const char*) { return -1; }
int VXP2PManager::connect3(const char*, const char*, int16_t) { return -1; }
const char* VXP2PManager::getConnectProto() { return nullptr; }
const char* VXP2PManager::getConnectStepStr(int) { return nullptr; }
void VXP2PManager::closeP2P() {}
int VXP2PManager::loginP2P(const char*, const char*) { return -1; }
int VXP2PManager::openChannel(int, int, int, VXConnect*) { return -1; }
int VXP2PManager::ptzCtrl(int, int, int, intptr_t, intptr_t) { return -1; }
// The failure value is negative, so a caller must test it before using the result as a size; a
// plain counting loop up to it runs zero times.
int VXP2PManager::getChannelCount() { return -1; }
intptr_t VXP2PManager::vconCreate(const char*) { return -1; }
int VXP2PManager::vconSend(intptr_t, const char*, int) { return -1; }
int VXP2PManager::vconDestroy(intptr_t) { return -1; }
intptr_t VXP2PManager::findFileTaskStart(const uint8_t*, int, int32_t, int32_t, int) { return -1; }
int VXP2PManager::findFileCount(intptr_t) { return -1; }
// Null is also the normal end of a search, so a loop that reads until null stops at once on a
// connector without searches.
RecordSearchBlock* VXP2PManager::findFileNext(intptr_t) { return nullptr; }
int VXP2PManager::findFileTaskClose(intptr_t) { return -1; }
intptr_t VXP2PManager::playBackStart(const uint8_t*, int, int32_t, int32_t, int, PlaybackFrameCallback, void*)
{
    return -1;
}
intptr_t VXP2PManager::playBackStart2(const uint8_t*, int, int32_t, int32_t, int, PlaybackFrameCallback, void*)
{
    return -1;
}
int VXP2PManager::playBackPause(intptr_t) { return -1; }
int VXP2PManager::playBackContinue(intptr_t) { return -1; }
int VXP2PManager::playBackSeek(intptr_t, int, int, int) { return -1; }
int VXP2PManager::playBackStop(intptr_t) { return -1; }
int VXP2PManager::searchDevice(SearchDeviceCallback, void*) { return -1; }
int VXP2PManager::vop2pCall(int) { return -1; }
int VXP2PManager::vop2pHangup() { return -1; }
int VXP2PManager::vop2pTalkSend(const uint8_t*, int, uint64_t, const char*, int, int, int, float) { return -1; }
int VXP2PManager::pullAlarmMsg(int, int, int, int) { return -1; }
int VXP2PManager::setClientType(int) { return -1; }
int VXP2PManager::setClientInfoType(int) { return -1; }
int VXP2PManager::setClientInfoImei(const char*) { return -1; }
int VXP2PManager::setClientInfoIsp(const char*) { return -1; }
int VXP2PManager::setClientInfoBundleId(const char*) { return -1; }
int VXP2PManager::setClientInfoVersion(const char*) { return -1; }
int VXP2PManager::setTcptServer(const char*, int16_t) { return -1; }
int VXP2PManager::resetTransfer() { return -1; }
int VXP2PManager::checkTutkDevOnline(const char*, int, TutkOnlineCallback, void*) { return -1; }
int VXP2PManager::reservedOp(int, int, int, int) { return -1; }

int openChannel(VXP2PManager* connector, int channel, int stream, int open)
{
    // The member call is virtual, so a derived connector's own openChannel runs. A result of -1
    // does not tell a null connector from one that keeps the default.
    return connector ? connector->openChannel(channel, stream, open, nullptr) : -1;
}

// Passes the field's address, not a new value to store later, so the registry can do the write
// itself while it holds its lock.
void VXP2PManager::SetHandleWord(intptr_t value) { SetRegisteredHandle(&mLibraryHandle, value); }
