#pragma once
// What a connection's owner table receives, for the connector tests, and a connection
// built with it.
#include "Network/connection/ConnectCallbacks.h"
#include "Network/connection/MediaBuffer.h"
#include "Network/connection/VXConnect.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordRow {
    int channel, type, begin, end, extra, last;
    bool operator==(const RecordRow& o) const
    {
        return channel == o.channel && type == o.type && begin == o.begin && end == o.end && extra == o.extra &&
               last == o.last;
    }
};

class ConnectorOwner {
public:
    std::vector<int> Statuses();
    std::vector<int> Extras();
    std::vector<RecordRow> Records();
    std::vector<std::string> Replies();

    // Waits until `condition` holds (checked without the owner's lock, so it may call
    // the accessors above), at most `timeout`.
    template <typename F>
    bool WaitUntil(F condition, std::chrono::milliseconds timeout = std::chrono::seconds(8))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (condition()) return true;
            std::unique_lock<std::mutex> lock(mMutex);
            if (mChanged.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                               std::chrono::milliseconds(20))) ==
                    std::cv_status::timeout &&
                std::chrono::steady_clock::now() >= deadline) {
                lock.unlock();
                return condition();
            }
        }
    }
    // Waits for at least `count` statuses.
    bool WaitStatuses(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(8));
    // Waits for the status `status` to be reported.
    bool WaitStatus(int status, std::chrono::milliseconds timeout = std::chrono::seconds(8));

    // A connection reporting to this owner.
    std::unique_ptr<VXConnect> MakeConnection();

private:
    static void OnStatus(VXConnect*, void* user, int status, int extra);
    static void OnRecord(VXConnect*, int channel, int type, int begin, int end, int extra, int last, void* user);
    static void OnReply(VXConnect*, const char* data, int length, void* user);

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<int> mStatuses, mExtras;
    std::vector<RecordRow> mRecords;
    std::vector<std::string> mReplies;
};

// Frames written into the connection's ring buffer since its last reset.
inline int FramesOf(VXConnect& conn) { return MB_GetFrameCount(conn.GetBuffer()); }

// Waits until `condition` holds, polling every 5 ms, at most `timeout`.
template <typename F>
bool Eventually(F condition, std::chrono::milliseconds timeout = std::chrono::seconds(8))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
