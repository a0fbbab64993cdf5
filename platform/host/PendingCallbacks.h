#pragma once
// The plug-in's completion callbacks that the host has accepted and not yet run. Every
// accepted callback runs exactly once: with its result when its task comes, or with
// PP_ERROR_ABORTED when the host shuts down first (so the plug-in can free what the
// callback carries). Track and Take are safe from any thread; AbortAll runs the
// callbacks on the calling (main) thread.
#include "pepper/c/pp_types.h"

#include <cstdint>
#include <map>
#include <mutex>

class PendingCallbacks {
public:
    uint64_t Track(const PP_CompletionCallback& callback);
    // The callback to run now, or false when it was aborted already.
    bool Take(uint64_t id, PP_CompletionCallback* callback);
    void AbortAll();

private:
    std::mutex mutex_;
    std::map<uint64_t, PP_CompletionCallback> pending_;
    uint64_t next_ = 1;
};
