#pragma once
// What connections cost a process, for the tests and benchmarks of failed connects: the
// failures the engine reports (its OnDisconnected slot) and the threads of the process.
// Header-only.
#include "Network/connection/ConnectionMedia.h"
#include "Network/connectors/DefaultConnectors.h"
#include "Network/connection/VXConnect.h"
#include "engine/GLES_V2_ConnectorManager.h"
#include "support/ProcessFigures.h"

#include <cstdlib>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Install OnDisconnected in a GLES_V2_ConnectorCallbacks table with this as its user.
struct FailureCount {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    static void OnDisconnected(uint32_t, uint32_t, int, void* user)
    {
        auto* self = static_cast<FailureCount*>(user);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            ++self->count;
        }
        self->changed.notify_all();
    }
    // True once n failures were reported (deadline 20 s).
    bool WaitFor(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return count >= n; });
    }
};

// Threads of this process now.
inline int ProcessThreadCount()
{
    return CountFolderEntries("/proc/self/task");
}

// Points the connection libraries at an address where nothing listens, so that every
// connect fails at once (a device that is gone), and fills callbacks to count the
// failures into `failures`. Call before the connector manager is created.
inline void PrepareFailingConnects(FailureCount* failures, GLES_V2_ConnectorCallbacks* callbacks)
{
    setenv("DEVICESIM_ADDR", "127.0.0.1:1", 1);
    VXConnect::InitP2PEvents("");
    InstallDefaultConnectors();
    SetConnectionMediaFactory(nullptr);
    *callbacks = GLES_V2_ConnectorCallbacks{};
    callbacks->user = failures;
    callbacks->OnDisconnected = &FailureCount::OnDisconnected;
}
