/*
 * Keeps completion callbacks under increasing ids until they are taken or aborted. Take() removes
 * what it returns, so a callback is handed out at most once, whichever thread asks first.
 */
#include "PendingCallbacks.h"

#include <utility>
#include <vector>

uint64_t PendingCallbacks::Track(const PP_CompletionCallback& callback)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t id = next_++;
    pending_[id] = callback;
    return id;
}

bool PendingCallbacks::Take(uint64_t id, PP_CompletionCallback* callback)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pending_.find(id);
    if (it == pending_.end()) {
        return false;
    }
    *callback = it->second;
    pending_.erase(it);
    return true;
}

void PendingCallbacks::AbortAll()
{
    std::map<uint64_t, PP_CompletionCallback> aborted;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Callbacks run without the lock, so one that calls Track() does not deadlock; its new
        // entry stays pending.
        aborted.swap(pending_);
    }
    for (auto& entry : aborted) {
        if (entry.second.func) {
            entry.second.func(entry.second.user_data, PP_ERROR_ABORTED);
        }
    }
}
