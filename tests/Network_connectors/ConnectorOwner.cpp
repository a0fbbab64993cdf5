/*
 * Collects what a VXConnect reports and hands it to the test thread. The static callbacks recover
 * the owner from the user pointer, append under mMutex, then wake waiters through mChanged. The
 * accessors return copies taken under the same mutex, so a test can inspect them while reports
 * keep arriving. The callback table holds the owner's raw address, so the owner has to outlive its
 * connections.
 */
#include "ConnectorOwner.h"

#include <thread>

std::vector<int> ConnectorOwner::Statuses()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mStatuses;
}

std::vector<int> ConnectorOwner::Extras()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mExtras;
}

std::vector<RecordRow> ConnectorOwner::Records()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRecords;
}

std::vector<std::string> ConnectorOwner::Replies()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mReplies;
}

bool ConnectorOwner::WaitStatuses(size_t count, std::chrono::milliseconds timeout)
{
    // Statuses() locks mMutex itself; that works because WaitUntil calls the predicate unlocked.
    return WaitUntil([&] { return Statuses().size() >= count; }, timeout);
}

bool ConnectorOwner::WaitStatus(int status, std::chrono::milliseconds timeout)
{
    return WaitUntil([&] {
        for (int s : Statuses()) {
            if (s == status) return true;
        }
        return false;
    }, timeout);
}

std::unique_ptr<VXConnect> ConnectorOwner::MakeConnection()
{
    auto* callbacks = new ConnectCallbacks{};
    callbacks->mUser = this;
    callbacks->OnStatus = &ConnectorOwner::OnStatus;
    callbacks->OnRecordSearchData = &ConnectorOwner::OnRecord;
    callbacks->OnRemoteSetupData = &ConnectorOwner::OnReply;
    return std::unique_ptr<VXConnect>(new VXConnect(callbacks));
}

void ConnectorOwner::OnStatus(VXConnect*, void* user, int status, int extra)
{
    auto* self = static_cast<ConnectorOwner*>(user);
    {
        std::lock_guard<std::mutex> lock(self->mMutex);
        // Both pushes share one lock, so entry i of mStatuses and entry i of mExtras belong to the
        // same report.
        self->mStatuses.push_back(status);
        self->mExtras.push_back(extra);
    }
    self->mChanged.notify_all();
}

void ConnectorOwner::OnRecord(VXConnect*, int channel, int type, int begin, int end, int extra, int last, void* user)
{
    auto* self = static_cast<ConnectorOwner*>(user);
    {
        std::lock_guard<std::mutex> lock(self->mMutex);
        self->mRecords.push_back(RecordRow{channel, type, begin, end, extra, last});
    }
    self->mChanged.notify_all();
}

void ConnectorOwner::OnReply(VXConnect*, const char* data, int length, void* user)
{
    auto* self = static_cast<ConnectorOwner*>(user);
    {
        std::lock_guard<std::mutex> lock(self->mMutex);
        // Built from pointer and length: the reply needs no terminator and embedded zero bytes are
        // kept.
        self->mReplies.emplace_back(data, size_t(length));
    }
    self->mChanged.notify_all();
}
