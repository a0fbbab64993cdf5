// TUTK stand-in: the LAN search. Nothing is broadcast: the search asks the simulator for
// its device list and keeps the online devices that have a UID.
#include "TutkState.h"

#include <algorithm>
#include <cstring>

namespace tutk {
namespace {

// Waits for the running search, if there is one. Called with the state lock held and returns with
// it held, but lets go in between because the search thread takes the same lock to store its
// result; joining under the lock would deadlock.
void joinSearch(std::unique_lock<std::mutex>& lock)
{
    // Moving the handle out under the lock leaves an empty one behind, so a second caller finds
    // nothing to join.
    std::thread t = std::move(state().searchThread);
    lock.unlock();
    if (t.joinable())
        t.join();
    lock.lock();
}

}  // namespace
}  // namespace tutk

using namespace tutk;

extern "C" {

IOTC_API int IOTC_Search_Device_Start(int waitMs, int)
{
    std::unique_lock<std::mutex> lock(state().mutex);
    if (!state().iotcReady)
        return IOTC_ER_NOT_INITIALIZED;
    if (waitMs <= 0)
        return IOTC_ER_INVALID_ARG;
    // A new search replaces the one before.
    joinSearch(lock);
    state().searching = true;
    state().searchDone = false;
    state().found.clear();
    // The shorter time wins: a waitMs of 5000 with a timeoutMs() of 3000 gives 3000.
    const int wait = std::min(waitMs, timeoutMs());
    // The list is fetched and filtered into a local vector without the lock, so result calls are
    // not held up by the network.
    state().searchThread = std::thread([wait] {
        std::vector<devicesim::wire::DeviceEntry> devices;
        std::vector<st_SearchDeviceInfo> found;
        if (devicesim::client::fetchDeviceList(wait, &devices)) {
            for (const auto& d : devices) {
                if (d.uid.empty() || !d.online)
                    continue;
                st_SearchDeviceInfo r{};
                copyField(r.UID, sizeof r.UID, d.uid);
                copyField(r.IP, sizeof r.IP, d.ip);
                r.port = d.port;
                copyField(r.DeviceName, sizeof r.DeviceName, d.name);
                found.push_back(r);
            }
        }
        std::lock_guard<std::mutex> lock(state().mutex);
        // A stop during the fetch has cleared searching, and the late result is then discarded.
        if (state().searching)
            state().found = std::move(found);
        state().searchDone = true;
    });
    return IOTC_ER_NoERROR;
}

IOTC_API int IOTC_Search_Device_Result(struct st_SearchDeviceInfo* array, int arrayLen, int)
{
    if (!array || arrayLen <= 0)
        return IOTC_ER_INVALID_ARG;
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!state().iotcReady)
        return IOTC_ER_NOT_INITIALIZED;
    if (!state().searching)
        return IOTC_ER_NO_SEARCH;
    // Copies what fits in the caller's array and leaves the found list as it is, so repeated calls
    // return the same devices. Zero means none found so far.
    const int n = int(std::min<size_t>(state().found.size(), size_t(arrayLen)));
    if (n > 0)
        std::memcpy(array, state().found.data(), size_t(n) * sizeof *array);
    return n;
}

IOTC_API int IOTC_Search_Device_Stop(void)
{
    std::unique_lock<std::mutex> lock(state().mutex);
    // Cleared before the join, so that the thread being waited for does not fill the list again.
    state().searching = false;
    state().found.clear();
    joinSearch(lock);
    return IOTC_ER_NoERROR;
}

}  // extern "C"
