// The old connection table's TUTK online check through libhlnet.
//
// libhlnet answers on a thread of its own, possibly after the table is gone, so the
// library's user value is the key of the check in a process-wide registry of pending
// answers (PendingAnswers.h), never the table.
#include "Network/tables/ConnectManager.h"
#include "Network/connectors/PendingAnswers.h"

#include "hlnet.h"

#include <cstdio>

namespace {

struct OnlineCheck {
    ConnectManager* table = nullptr;
    std::string uid;  // reported with the answer: each check keeps its own
};

// Never destroyed: an answer may come while the process ends.
PendingAnswers<OnlineCheck>& Checks()
{
    static auto* checks = new PendingAnswers<OnlineCheck>;
    return *checks;
}

}  // namespace

void ConnectManager::RegisterForOnlineChecks()
{
    mTableId = Checks().NewOwner();
}

void ConnectManager::UnregisterFromOnlineChecks()
{
    Checks().ForgetOwner(mTableId);
}

int ConnectManager::doCheckTutkOnline(const char* deviceId, int timeout, const char* uid)
{
    std::printf("ConnectManager::doCheckTutkOnline  timeout = %d\n", timeout);
    const std::string copy = uid ? uid : "";
    {
        std::lock_guard<std::mutex> lock(mUidMutex);
        mLastTutkUid = copy;
    }
    const uint32_t check = Checks().Add(mTableId, OnlineCheck{this, copy});
    const int result = vx_p2p_check_tutk_dev_online(deviceId, timeout, &ConnectManager::OnTutkOnlineResult,
                                                    reinterpret_cast<void*>(uintptr_t(check)));
    if (result != 0) {
        Checks().Drop(check);
    }
    return result;
}

void ConnectManager::OnTutkOnlineResult(int result, void* user)
{
    Checks().Take(uint32_t(reinterpret_cast<uintptr_t>(user)), [result](OnlineCheck& check) {
        if (check.table->mEvents.mOnTutkOnline) {
            check.table->mEvents.mOnTutkOnline(result, check.uid.c_str(), check.table->mOwner);
        }
    });
}

std::string ConnectManager::LastTutkUid()
{
    std::lock_guard<std::mutex> lock(mUidMutex);
    return mLastTutkUid;
}
