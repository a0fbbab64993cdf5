// VXP2PConnectorLYNKSDK: the members nothing calls: the online watch of
// lynk_login_online, the first-generation frame forwarder, the device search and the
// relay of the stored online-check callback.
#include "Network/connectors/VXP2PConnectorLYNKSDK.h"

#include "Network/connectors/LynkShared.h"
#include "Network/connectors/P2PEventTable.h"
#include "Utils/ThreadStart.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The record starts with 16 bytes of ip text, followed by the id in the remaining 384 (400 - 16),
// so the id offset doubles as the ip's capacity.
constexpr int kLoginOnlineRecordSize = 400;
constexpr int kLoginOnlineIdOffset = 16;

std::atomic<long long> g_loginOnlinePollMs{8000};

// Text of a fixed field: up to its first NUL, never past its end.
std::string FieldText(const char* field, size_t capacity)
{
    return std::string(field, strnlen(field, capacity));
}

bool DeviceListed(const std::string& id, const std::string& ip)
{
    // The record carries no port: any port of the address is the device's (taken as
    // port 0, a device reached on its port would never be seen and its events lost).
    std::lock_guard<std::mutex> lock(LynkListLock());
    return lynk_find_device(id, ip, kAnyLynkPort) >= 0;
}

}  // namespace

void VXP2PConnectorLYNKSDK::SetLoginOnlinePoll(std::chrono::milliseconds interval)
{
    // Zero or a negative interval becomes 1 ms, so the watcher cannot spin without pause; a wait
    // already under way keeps its old length.
    g_loginOnlinePollMs.store(interval.count() > 0 ? interval.count() : 1);
}

int VXP2PConnectorLYNKSDK::lynk_login_online(const void* record, int length)
{
    if (!record || length < kLoginOnlineRecordSize) {
        return -1;
    }
    const char* bytes = static_cast<const char*>(record);
    const std::string ip = FieldText(bytes, kLoginOnlineIdOffset);
    const std::string id = FieldText(bytes + kLoginOnlineIdOffset, kLoginOnlineRecordSize - kLoginOnlineIdOffset);
    // Returns before the stop below, so a watch for another record keeps running.
    if (DeviceListed(id, ip)) {
        return 0;
    }
    StopLoginOnlineWatch();  // one watcher per connector: the newest record wins
    {
        std::lock_guard<std::mutex> lock(mWatchMutex);
        mWatchStop = false;
    }
    // Set before the thread exists: a watcher that finds the device at once clears the flag, and
    // setting it afterwards would leave it true with nothing running.
    mWatching.store(true);
    const int started = StartThread("lynk_login_online", &mWatch, [this, id, ip] {
        std::unique_lock<std::mutex> lock(mWatchMutex);
        while (!mWatchStop) {
            // Released during the lookup, so StopLoginOnlineWatch can set its flag meanwhile and
            // the watcher does not hold this mutex together with the list lock.
            lock.unlock();
            const bool listed = DeviceListed(id, ip);
            lock.lock();
            if (listed) {
                break;
            }
            // The predicate is tested before sleeping, so a stop signalled during the unlocked
            // lookup is not missed.
            mWatchWake.wait_for(lock, std::chrono::milliseconds(g_loginOnlinePollMs.load()),
                                [this] { return mWatchStop; });
        }
        mWatching.store(false);
    });
    if (started != 0) {
        mWatching.store(false);
        std::printf("lynk_login_online device id = %s, device ip = %s pthread_create fail\n", id.c_str(), ip.c_str());
        return -1;
    }
    return 0;
}

bool VXP2PConnectorLYNKSDK::IsLoginOnlineWatching()
{
    return mWatching.load();
}

// Must not be called from the watcher thread, which cannot join itself; with no watch running it
// only sets the flag, which lynk_login_online clears before its next start.
void VXP2PConnectorLYNKSDK::StopLoginOnlineWatch()
{
    {
        std::lock_guard<std::mutex> lock(mWatchMutex);
        mWatchStop = true;
    }
    mWatchWake.notify_all();
    // Joined with mWatchMutex released, since the watcher needs that mutex to see the flag and
    // leave.
    if (mWatch.joinable()) {
        mWatch.join();
    }
}

void VXP2PConnectorLYNKSDK::OnKRecvFrame(lynk_handle_t sdk, void*, uint8_t value, uint8_t type, const char* data,
                                         int length)
{
    std::printf("OnKRecvFrame..........\n");
    if (!sdk || length < 0 || (length > 0 && !data)) {
        return;
    }
    std::vector<LynkTarget> targets;
    {
        std::lock_guard<std::mutex> lock(LynkListLock());
        if (!LynkCollect(sdk, [](LynkContext*) { return true; }, &targets)) {
            return;
        }
    }
    for (const LynkTarget& target : targets) {
        if (target.events->OnRecvData) {
            target.events->OnRecvData(target.connector, value, type, reinterpret_cast<const uint8_t*>(data), length,
                                      target.context->owner);
        }
        LynkDelivered(target);
    }
}

int VXP2PConnectorLYNKSDK::SearchDeviceStart(SearchDeviceCallback callback, void* user)
{
    // Stored before the start, so a result that arrives early finds its callback.
    mSearch.callback = callback;
    mSearch.user = user;
    return lynk_search_device_start(this);
}

void VXP2PConnectorLYNKSDK::OnSearchDeviceResult(const void* record, void* user)
{
    // The cast is right only if user was made from a VXP2PConnectorLYNKSDK pointer itself; a base
    // class pointer turned into void* could give a wrong address.
    if (auto* self = static_cast<VXP2PConnectorLYNKSDK*>(user)) {
        self->mSearch.Relay(record);
    }
}

void VXP2PConnectorLYNKSDK::OnTutkOnlineResult(int result, void* user)
{
    if (auto* self = static_cast<VXP2PConnectorLYNKSDK*>(user)) {
        self->RelayTutkOnline(result);
    }
}
