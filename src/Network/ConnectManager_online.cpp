// The old connection table's TUTK online check through libhlnet.
//
// libhlnet answers on a thread of its own, possibly after the table is gone. So the
// library's user value is not the table but the number of a check in a process-wide
// registry; an answer whose check or table is no longer registered is dropped, and a
// table leaving the registry waits for an answer being delivered to it.
#include "Network/ConnectManager.h"

#include "hlnet.h"

#include <cstdio>
#include <map>

namespace {

struct OnlineCheck {
    uint32_t table;
    std::string uid;  // reported with the answer: each check keeps its own
};

struct OnlineRegistry {
    std::mutex mutex;
    std::condition_variable idle;
    std::map<uint32_t, ConnectManager*> tables;
    std::map<uint32_t, int> delivering;  // per table: answers being delivered now
    std::map<uint32_t, OnlineCheck> checks;
    uint32_t nextTable = 1;
    uint32_t nextCheck = 1;
};

// Never destroyed: an answer may come while the process ends.
OnlineRegistry& Registry()
{
    static OnlineRegistry* registry = new OnlineRegistry;
    return *registry;
}

}  // namespace

void ConnectManager::RegisterForOnlineChecks()
{
    OnlineRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    mTableId = r.nextTable++;
    r.tables[mTableId] = this;
}

void ConnectManager::UnregisterFromOnlineChecks()
{
    OnlineRegistry& r = Registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    r.tables.erase(mTableId);
    for (auto it = r.checks.begin(); it != r.checks.end();) {
        it = it->second.table == mTableId ? r.checks.erase(it) : std::next(it);
    }
    r.idle.wait(lock, [&] { return r.delivering[mTableId] == 0; });
    r.delivering.erase(mTableId);
}

int ConnectManager::doCheckTutkOnline(const char* deviceId, int timeout, const char* uid)
{
    std::printf("ConnectManager::doCheckTutkOnline  timeout = %d\n", timeout);
    const std::string copy = uid ? uid : "";
    {
        std::lock_guard<std::mutex> lock(mUidMutex);
        mLastTutkUid = copy;
    }
    OnlineRegistry& r = Registry();
    uint32_t check;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        check = r.nextCheck++;
        r.checks[check] = OnlineCheck{mTableId, copy};
    }
    const int result = vx_p2p_check_tutk_dev_online(deviceId, timeout, &ConnectManager::OnTutkOnlineResult,
                                                    reinterpret_cast<void*>(uintptr_t(check)));
    if (result != 0) {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.checks.erase(check);
    }
    return result;
}

void ConnectManager::OnTutkOnlineResult(int result, void* user)
{
    const uint32_t check = uint32_t(reinterpret_cast<uintptr_t>(user));
    OnlineRegistry& r = Registry();
    ConnectManager* table;
    OnlineCheck found;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.checks.find(check);
        if (it == r.checks.end()) {
            return;
        }
        found = it->second;
        r.checks.erase(it);
        auto t = r.tables.find(found.table);
        if (t == r.tables.end()) {
            return;
        }
        table = t->second;
        ++r.delivering[found.table];
    }
    if (table->mEvents.mOnTutkOnline) {
        table->mEvents.mOnTutkOnline(result, found.uid.c_str(), table->mOwner);
    }
    std::lock_guard<std::mutex> lock(r.mutex);
    if (--r.delivering[found.table] == 0) {
        r.idle.notify_all();
    }
}

std::string ConnectManager::LastTutkUid()
{
    std::lock_guard<std::mutex> lock(mUidMutex);
    return mLastTutkUid;
}
