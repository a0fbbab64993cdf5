/*
 * Turns integer handles back into SDK pointers for the search and playback calls, and answers the
 * operations LynkClient lacks with constants. The one piece of state is the callback pair that
 * checkTutkDevOnline stores and RelayTutkOnline later uses.
 */
#include "Network/connectors/LynkConnectorBase.h"

#include "lynk_client.h"

int LynkConnectorBase::vconDestroy(intptr_t) { return 0; }

int LynkConnectorBase::findFileCount(intptr_t task)
{
    return lynk_rec_find_file_count(reinterpret_cast<lynk_search_t>(task));
}

int LynkConnectorBase::findFileTaskClose(intptr_t task)
{
    return task ? lynk_rec_find_file_stop(reinterpret_cast<lynk_search_t>(task)) : -2;
}

int LynkConnectorBase::playBackPause(intptr_t play)
{
    return play ? lynk_rec_play_pause(reinterpret_cast<lynk_play_t>(play)) : -2;
}

int LynkConnectorBase::playBackContinue(intptr_t play)
{
    return play ? lynk_rec_play_continue(reinterpret_cast<lynk_play_t>(play)) : -2;
}

int LynkConnectorBase::playBackSeek(intptr_t play, int, int, int) { return play ? -1 : -2; }

int LynkConnectorBase::setClientType(int) { return 0; }
int LynkConnectorBase::setClientInfoType(int) { return 0; }
int LynkConnectorBase::setClientInfoImei(const char*) { return 0; }
int LynkConnectorBase::setClientInfoIsp(const char*) { return 0; }
int LynkConnectorBase::setClientInfoBundleId(const char*) { return 0; }
int LynkConnectorBase::setClientInfoVersion(const char*) { return 0; }
int LynkConnectorBase::setTcptServer(const char*, int16_t) { return 0; }
int LynkConnectorBase::resetTransfer() { return 0; }

// A 0 here only means that the pair was stored; the callback stays silent until a derived class
// relays a result.
int LynkConnectorBase::checkTutkDevOnline(const char*, int, TutkOnlineCallback callback, void* user)
{
    mTutkCallback = callback;
    mTutkUser = user;
    return 0;
}

int LynkConnectorBase::reservedOp(int, int, int, int) { return 0; }

void LynkConnectorBase::RelayTutkOnline(int result) const
{
    // The pair is kept after the call, so a second result reaches the same callback; its first
    // argument is null.
    if (mTutkCallback) {
        mTutkCallback(nullptr, result, mTutkUser);
    }
}
