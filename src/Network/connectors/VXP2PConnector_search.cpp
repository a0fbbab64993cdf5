// VXP2PConnector: libhlnet's device search and debug level.
#include "Network/connectors/VXP2PConnector.h"

#include "hlnet.h"

#include <map>
#include <mutex>

namespace {

struct Search {
    SearchDeviceCallback callback = nullptr;
    void* user = nullptr;
};

// Running searches by key. The library is given the key, never the connector, so a
// report that comes after the connector is gone finds nothing. Reports are delivered
// under the lock, so that EndSearch waits for one under way.
std::mutex g_searchMutex;
std::map<intptr_t, Search> g_searches;
intptr_t g_nextSearchKey = 1;

void OnSearchResult(const vx_search_result_t* result, void* user)
{
    if (!result) {
        return;
    }
    // The library's record is only valid during the call; the callee gets its own copy.
    const vx_search_result_t copy = *result;
    static_assert(sizeof copy == 104, "the device record is 104 bytes");
    std::lock_guard<std::mutex> lock(g_searchMutex);
    auto it = g_searches.find(reinterpret_cast<intptr_t>(user));
    if (it != g_searches.end() && it->second.callback) {
        it->second.callback(reinterpret_cast<intptr_t>(&copy), it->second.user);
    }
}

}  // namespace

int VXP2PConnector::SearchDeviceStart(SearchDeviceCallback callback, void* user)
{
    intptr_t key;
    {
        std::lock_guard<std::mutex> lock(g_searchMutex);
        if (!mSearchKey) {
            mSearchKey = g_nextSearchKey++;
        }
        g_searches[mSearchKey] = Search{callback, user};
        key = mSearchKey;
    }
    return vx_p2p_search_device(&OnSearchResult, reinterpret_cast<void*>(key));
}

void VXP2PConnector::EndSearch()
{
    std::lock_guard<std::mutex> lock(g_searchMutex);
    if (mSearchKey) {
        g_searches.erase(mSearchKey);
        mSearchKey = 0;
    }
}

int VXP2PConnector::SetDebugLevel(int level)
{
    return vx_p2p_set_debug_level(level);
}
