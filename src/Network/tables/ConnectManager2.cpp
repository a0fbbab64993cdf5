/*
 * Owns a growing table of device connections and lets callers address them by numeric id. A
 * command looks up its id, checks that the handle has a connection and forwards to it; events come
 * back on the connection's threads through static adaptors, which recover the handle from the user
 * value and call the owner's sinks. Each handle is entered both in an id map, for lookup, and in a
 * list, for operations over the whole table, so creation and destruction must keep the two in
 * step. A handle has to outlive its connection's threads, which is why connections are deleted
 * first.
 */
#include "Network/tables/ConnectManager2.h"

#include "Network/connection/ConnectCallbacks.h"
#include "Network/connection/ConnectionMedia.h"
#include "Network/wire/P2PChunk.h"
#include "Network/connection/VXConnect.h"
#include "media/VXMedia.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// The cast is valid because CreateConnection puts the handle itself in mUser; changing what is
// stored there means changing this too.
ConnectionHandle* HandleOf(void* user)
{
    return static_cast<ConnectionHandle*>(user);
}

}  // namespace

ConnectManager2::ConnectManager2(void* owner) : mOwner(owner) {}

ConnectManager2::~ConnectManager2()
{
    // The lock is held to the end, thread joins included. A sink that runs during the teardown
    // must therefore not call Count, GetTotalBitrate or another operation that takes mMutex: it
    // would wait for this lock while this thread waits for it.
    std::lock_guard<std::mutex> lock(mMutex);
    const auto start = std::chrono::steady_clock::now();
    // Every connection is told to stop before any is waited for: their task threads end
    // side by side, each closing its own link. What is still queued for a device is
    // dropped: the whole engine is going. A device gets kTearDownGraceMs in all to
    // answer the goodbyes; a link still busy then is ended at its library, so devices
    // that do not answer cost that bound once, not the libraries' reply time-out.
    printf("ConnectManager2: closing %d connections\n", mList.count());
    // Kept for the closing message, because the list is empty by then.
    const int closing = mList.count();
    std::vector<VXConnect*> connections;
    for (int i = 0; i < mList.count(); ++i) {
        ConnectionHandle* h = mList.at(i)->value;
        if (h && h->connection) {
            h->connection->BeginStop(true);
            connections.push_back(h->connection);
        }
    }
    // With no connections this is true at once, so an empty table skips the wait.
    const auto allDone = [&] {
        for (VXConnect* connection : connections) {
            if (!connection->IsTaskThreadDone()) {
                return false;
            }
        }
        return true;
    };
    // Counted from before the first BeginStop, so time spent issuing the stops comes out of the
    // same allowance.
    const auto grace = start + std::chrono::milliseconds(kTearDownGraceMs);
    // Polls in steps of 5 ms, so the loop ends shortly after the last task thread does instead of
    // using up the whole grace period.
    while (!allDone() && std::chrono::steady_clock::now() < grace) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    int interrupted = 0;
    for (VXConnect* connection : connections) {
        // Asked again for each connection, since a thread may have finished after the loop gave
        // up; only links still busy are cut and counted.
        if (!connection->IsTaskThreadDone()) {
            connection->InterruptLink();
            ++interrupted;
        }
    }
    // Takes entries from the front until none are left. The handle is read out before removeAt,
    // because position 0 then names the next entry.
    while (mList.count() > 0) {
        ConnectionHandle* h = mList.at(0)->value;
        mList.removeAt(0);
        if (h) {
            mIds.Remove(h->id);
            // The connection goes before its handle: until its threads are joined, an adaptor may
            // still read h.
            delete h->connection;
            delete h;
        }
    }
    const long ms = long(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    printf("ConnectManager2: closed %d connections in %ld ms (%d links ended unanswered)\n", closing, ms, interrupted);
}

// Builds the handle, the callback table and the connection in that order, and returns the new id,
// or 0 when the connection's threads could not be started. The callback table passes to the
// connection, which frees it; the handle stays with this table until DestroyConnection or the
// destructor.
uint32_t ConnectManager2::CreateConnection()
{
    auto* h = new ConnectionHandle();
    auto* callbacks = new ConnectCallbacks();
    callbacks->mUser = h;
    // The adaptors are installed whether or not the owner has set the matching sink; each one
    // checks its sink when an event arrives.
    callbacks->OnVideoFrame = &OnVideoFrameAdaptor;
    callbacks->OnFrameTime = &OnFrameTimeAdaptor;
    callbacks->OnRecordSearchData = &OnRecordSearchDataAdaptor;
    callbacks->OnStatus = &OnStatusAdaptor;
    callbacks->OnPlaybackTime = &OnPlaybackTimeAdaptor;
    callbacks->OnRemoteSetupData = &OnRemoteSetupDataAdaptor;
    callbacks->OnAudioFrame = &OnAudioFrameAdaptor;
    callbacks->OnCaptureDone = &OnCaptureDoneAdaptor;
    callbacks->OnRecordEvent = &OnRecordEventAdaptor;
    callbacks->OnTimeStamp = &OnTimeStampAdaptor;
    callbacks->OnChunkMessage = &OnChunkMessageAdaptor;
    callbacks->OnFishEyeType = &OnFishEyeTypeAdaptor;
    callbacks->OnFishEyeParameter = &OnFishEyeParameterAdaptor;
    callbacks->OnEvent = &OnEventAdaptor;
    // Must be set before the connection is constructed, since the adaptors follow h->manager
    // without a null check.
    h->manager = this;
    h->owner = mOwner;
    // The id goes in before the connection's threads start, so that whatever they
    // report reads a finished handle. Until the connection is set the table's
    // operations treat the handle as one without a connection.
    h->id = mIds.Add(h);
    auto* connection = new VXConnect(callbacks);
    if (!connection->IsUsable()) {
        // A connection without its threads would take commands and never run them: the
        // page would wait for ever. Nothing reported through h yet, so it goes at once.
        std::printf("ConnectManager2: connection %u not made\n", h->id);
        delete connection;  // joins the thread that did start, frees the callback table
        mIds.Remove(h->id);
        delete h;
        return 0;
    }
    // From here on commands reach the connection. Its threads already run, so a sink may have been
    // given this handle before this point.
    h->connection = connection;
    // Taken only for the insertion, so starting the connection's threads does not hold up
    // operations on the other connections.
    std::lock_guard<std::mutex> lock(mMutex);
    mList.insert(-1, h);
    return h->id;
}

// Removes the handle from both indexes, then frees it; an unknown or already destroyed id does
// nothing. Because the deletion joins the connection's threads, a sink must not call this for the
// connection that is reporting to it: the thread would wait for itself.
void ConnectManager2::DestroyConnection(uint32_t conn)
{
    ConnectionHandle* h = mIds.Find(conn);
    if (!h) {
        return;
    }
    // The id goes first, so a lookup made while the connection is winding down finds nothing.
    mIds.Remove(conn);
    const int position = mList.indexOf(h);
    // Guards against a handle that is in the id map but not in the list, where there is no
    // position to remove.
    if (position >= 0) {
        mList.removeAt(position);
    }
    delete h->connection;  // joins its threads: no adaptor runs with h after this
    delete h;
}

ConnectionHandle* ConnectManager2::Find(uint32_t conn)
{
    // Id 0 is what CreateConnection returns on failure, so it is answered with null without asking
    // the map. Callers can pass a failed id on to the other operations, which then treat it as
    // unknown.
    return conn ? mIds.Find(conn) : nullptr;
}

// Returns conn when the handle has a connection and 0 otherwise. A non-zero result says only that
// the request was handed over; how the link came out arrives later through the status sink.
uint32_t ConnectManager2::Connect(const char* connectString, const char* verifyString, uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    if (!h || !h->connection) {
        return 0;
    }
    // The buffer is emptied before the new link is requested, so data left from an earlier link is
    // not taken for the start of the new stream.
    h->connection->ResetBuffer();
    h->connection->Connect(connectString, verifyString);
    // Re-arms the first-picture report: the next frame with a known width goes to mOnFirstFrame
    // again, even if an earlier link on this handle already had one.
    h->firstFrame.store(0);
    return conn;
}

// Ends the link but keeps the handle, its id and its window, so the same id can be given to
// Connect again.
void ConnectManager2::Disconnect(uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    if (!h || !h->connection) {
        return;
    }
    h->connection->Disconnect();
    if (ConnectionMedia* media = h->connection->GetMedia()) {
        // Without this GetViewState would go on reporting the last state set for a connection that
        // has been told to disconnect.
        media->SetViewState(0);
    }
}

// Uses ReleaseP2P, not Disconnect, and leaves view states as they are. The handles stay in the
// table and their ids stay valid.
void ConnectManager2::DisconnectAll()
{
    for (int i = 0; i < mList.count(); ++i) {
        ConnectionHandle* h = mList.at(i)->value;
        if (h && h->connection) {
            h->connection->ReleaseP2P();
        }
    }
}

// Returns one value per handle in list order, so a window shared by two handles appears twice.
// Handles that were never bound are included with their initial value; use GetBoundWindow to tell
// those apart.
std::vector<int> ConnectManager2::StoredWindows()
{
    std::vector<int> windows;
    for (int i = 0; i < mList.count(); ++i) {
        if (ConnectionHandle* h = mList.at(i)->value) {
            windows.push_back(h->window.load());
        }
    }
    return windows;
}

// Here stream comes before channel, while the connection's own OpenChannel takes channel first;
// the call below swaps them.
void ConnectManager2::OpenChannel(int stream, int channel, int window, uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    if (!h || !h->connection) {
        return;
    }
    // The window is stored before the bound mark, so a thread that sees the mark also finds a
    // stored window. Both precede the request, so frames that result from it are reported with the
    // new window.
    h->window.store(window);
    h->windowBound.store(1);
    h->connection->SetWindowIndex(window);
    printf("ConnectManager2 lconn->conn->OpenChannel \n");
    h->connection->OpenChannel(channel, stream);
}

void ConnectManager2::CloseChannel(int stream, int channel, uint32_t conn)
{
    if (ConnectionHandle* h = Find(conn); h && h->connection) {
        // The same swap as in OpenChannel: channel first for the connection.
        h->connection->CloseChannel(channel, stream);
    }
}

void ConnectManager2::StartPlayback(int start, int end, int channel, int window, uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    if (!h || !h->connection) {
        return;
    }
    // Binds the window before the request, as OpenChannel does, so the first played frame already
    // carries it.
    h->window.store(window);
    h->windowBound.store(1);
    h->connection->StartPlayback(start, end, channel);
}

void ConnectManager2::StopPlayback(int channel, uint32_t conn)
{
    if (ConnectionHandle* h = Find(conn); h && h->connection) {
        h->connection->StopPlayback(channel);
    }
}

void ConnectManager2::PausePlayback(int channel, uint32_t conn)
{
    if (ConnectionHandle* h = Find(conn); h && h->connection) {
        h->connection->PausePlayback(channel);
    }
}

void ConnectManager2::ContinuePlayback(int channel, uint32_t conn)
{
    if (ConnectionHandle* h = Find(conn); h && h->connection) {
        h->connection->ContinuePlayback(channel);
    }
}

// Takes channel and id before the times, unlike StartPlayback, and leaves the handle's window and
// bound mark untouched.
void ConnectManager2::DoDownloadStartPlayback(int channel, uint32_t conn, int start, int end)
{
    if (ConnectionHandle* h = Find(conn); h && h->connection) {
        printf("HandleConnect DoDownloadStartPlayback conn = %u\n", conn);
        h->connection->StartDownloadPlayback(channel, start, end);
    }
}

void ConnectManager2::StopDownloadPlayback(int channel, uint32_t conn)
{
    if (ConnectionHandle* h = Find(conn); h && h->connection) {
        h->connection->StopDownloadPlayback(channel);
    }
}

void ConnectManager2::SearchRec(int start, int end, int channel, uint32_t conn)
{
    if (ConnectionHandle* h = Find(conn); h && h->connection) {
        // Only starts the search; the records come one at a time through
        // OnRecordSearchDataAdaptor, with its last flag marking the end.
        h->connection->SearchRec(start, end, channel);
        printf("startTime = %d, endTime  = %d\n, channel = %d\n", start, end, channel);
    }
}

void ConnectManager2::SendData(const char* buffer, int length, uint32_t conn)
{
    // A null buffer or a negative length is dropped without a report to the caller. Length 0 with
    // a real buffer is passed on.
    if (ConnectionHandle* h = Find(conn); h && h->connection && buffer && length >= 0) {
        h->connection->SendData(buffer, length);
    }
}

void ConnectManager2::CtrlPTZWithCallback(int command, int channel, int value1, int value2, uint32_t conn)
{
    if (ConnectionHandle* h = Find(conn); h && h->connection) {
        // The two values travel in the callback and user words of the connection's command.
        h->connection->CtrlPTZWithCallback(command, channel, reinterpret_cast<void*>(static_cast<intptr_t>(value1)),
                                           reinterpret_cast<void*>(static_cast<intptr_t>(value2)));
    }
}

void ConnectManager2::CtrlPTZ(int command, int channel, uint32_t conn)
{
    if (ConnectionHandle* h = Find(conn); h && h->connection) {
        h->connection->CtrlPTZ(command, channel);
    }
}

void ConnectManager2::StopPTZ(int channel, uint32_t conn)
{
    if (ConnectionHandle* h = Find(conn); h && h->connection) {
        h->connection->StopPTZ(channel);
    }
}

bool ConnectManager2::CaptureImage(const char* file, int fullSize, uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    if (!h || !h->connection) {
        return false;
    }
    printf("ConnectManager2::CaptureImage \n");
    return h->connection->CaptureImage(file, fullSize);
}

bool ConnectManager2::CaptureImageSilent(const char* file, uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    return h && h->connection && h->connection->CaptureImageSilent(file);
}

// Returns 1 when recording started, and 0 both for an id without a connection and when the
// connection refuses.
int ConnectManager2::StartRecord(const char* file, uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    if (!h || !h->connection) {
        return 0;
    }
    // Printing a null string with %s is undefined, hence the empty text; the connection itself
    // still receives the null.
    printf("ConnectManager2::StartRecord, filename:%s, conn:%u\n", file ? file : "", conn);
    return h->connection->StartRecord(file) ? 1 : 0;
}

void ConnectManager2::StopRecord(uint32_t conn)
{
    if (ConnectionHandle* h = Find(conn); h && h->connection) {
        h->connection->StopRecord();
    }
}

// The failure value -1 counts as true in a plain condition, so callers must compare the result and
// not just test it.
int ConnectManager2::IsOldP2P(uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    return h && h->connection ? h->connection->IsOldP2P() : -1;
}

void ConnectManager2::PauseDecode(uint32_t conn)
{
    if (ConnectionHandle* h = Find(conn); h && h->connection) {
        h->connection->PauseDecode();
    }
}

void ConnectManager2::ResumeDecode(uint32_t conn)
{
    if (ConnectionHandle* h = Find(conn); h && h->connection) {
        h->connection->ResumeDecode();
    }
}

// The pointer remains owned by the handle and is good only until the connection is destroyed;
// callers must not delete it.
VXConnect* ConnectManager2::GetConnect(uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    return h ? h->connection : nullptr;
}

VXMedia* ConnectManager2::GetMedia(uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    ConnectionMedia* media = h && h->connection ? h->connection->GetMedia() : nullptr;
    return media ? media->GetVXMedia() : nullptr;
}

// Has three outcomes: false for an unknown id, true for a known handle that has no media yet, and
// otherwise the state stored in the media.
bool ConnectManager2::GetViewState(uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    if (!h) {
        return false;
    }
    ConnectionMedia* media = h->connection ? h->connection->GetMedia() : nullptr;
    return media ? media->GetViewState() != 0 : true;
}

// The state lives in the media object. Without one nothing is remembered, so ClearViewState
// followed by GetViewState on such a handle still gives true.
void ConnectManager2::SetViewState(uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    if (ConnectionMedia* media = h && h->connection ? h->connection->GetMedia() : nullptr) {
        media->SetViewState(1);
    }
}

void ConnectManager2::ClearViewState(uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    if (ConnectionMedia* media = h && h->connection ? h->connection->GetMedia() : nullptr) {
        media->SetViewState(0);
    }
}

bool ConnectManager2::GetWallMode(uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    ConnectionMedia* media = h && h->connection ? h->connection->GetMedia() : nullptr;
    return media && media->GetWallMode() != 0;
}

// Gives the stored window even if neither OpenChannel nor StartPlayback has bound one; -1 means
// the id is unknown.
int ConnectManager2::GetWindowIndex(uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    return h ? h->window.load() : -1;
}

int ConnectManager2::GetBoundWindow(uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    // The mark separates a window that was really assigned from the field's initial value, which
    // on its own could pass for a valid index.
    return h && h->windowBound.load() ? h->window.load() : -1;
}

// An unknown id gives -1, while a known handle without a connection gives 0, so only the first
// reads as an error.
int ConnectManager2::GetBitrate(uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    if (!h) {
        return -1;
    }
    return h->connection ? h->connection->GetBitrate() : 0;
}

// Adds up the connections directly instead of calling GetBitrate by id, so a missing connection
// adds nothing and no -1 can get into the sum.
int ConnectManager2::GetTotalBitrate()
{
    std::lock_guard<std::mutex> lock(mMutex);
    int total = 0;
    for (int i = 0; i < mList.count(); ++i) {
        ConnectionHandle* h = mList.at(i)->value;
        if (h && h->connection) {
            total += h->connection->GetBitrate();
        }
    }
    return total;
}

// -2 means an unknown id and -1 a handle without a connection, the same split as GetChannelNo in
// ConnectManager.
int ConnectManager2::GetChannelNo(uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    if (!h) {
        return -2;
    }
    return h->connection ? h->connection->GetChannelNo() : -1;
}

bool ConnectManager2::IsRecording(uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    return h && h->connection && h->connection->IsRecording();
}

void ConnectManager2::UpdateCircleCenter(int radius, int x, int y, uint32_t conn)
{
    if (ConnectionHandle* h = Find(conn); h && h->connection) {
        h->connection->UpdateCircleCenter(radius, x, y);
    }
}

bool ConnectManager2::IsIdleAfterFailedConnect(uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    return h && h->connection && h->connection->IsIdleAfterFailedConnect();
}

int ConnectManager2::Call(int channel, uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    return h && h->connection ? h->connection->Call(channel) : -1;
}

int ConnectManager2::HangUp(uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    return h && h->connection ? h->connection->HangUp() : -1;
}

int ConnectManager2::SendAudioPacket(const uint8_t* data, int length, uint64_t timestamp, const char* encoding,
                                     int sampleRate, int bitsPerSample, int count, float value, uint32_t conn)
{
    ConnectionHandle* h = Find(conn);
    // Null data is accepted only with length 0. So (null, 0) is forwarded, while (null, 160) and a
    // negative length with or without data return -1.
    if (!h || !h->connection || (length > 0 && !data) || length < 0) {
        return -1;
    }
    return h->connection->SendAudioPacket(data, length, timestamp, encoding, sampleRate, bitsPerSample, count, value);
}

void ConnectManager2::PullAlarmMsg(int a, int channel, int c, int d, uint32_t conn)
{
    if (ConnectionHandle* h = Find(conn); h && h->connection) {
        h->connection->PullAlarmMsg(a, channel, c, d);
    }
}

// The search belongs to no particular connection, so the first one in the list carries it; with an
// empty list nothing happens.
void ConnectManager2::SearchDevice()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mList.count() > 0) {
        ConnectionHandle* h = mList.at(0)->value;
        if (h && h->connection) {
            h->connection->SearchDevice();
        }
    }
}

int ConnectManager2::GetBitrateUnchecked(uint32_t conn)
{
    // A handle is created with its connection, so the unchecked read only differs from
    // GetBitrate while a handle has none; reading through null there would crash.
    return GetBitrate(conn);
}

// Returns the number of handles in the table, which also counts those without a connection that
// were passed over.
int ConnectManager2::CloseAllChannels()
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (int i = 0; i < mList.count(); ++i) {
        ConnectionHandle* h = mList.at(i)->value;
        if (h && h->connection) {
            // The value of IsOldP2P is used as the stream number, here and in ReopenAllChannels;
            // the two must agree or a different stream would be reopened than was closed.
            h->connection->CloseChannel(h->connection->GetChannelNo(), h->connection->IsOldP2P());
        }
    }
    return mList.count();
}

void ConnectManager2::ReopenAllChannels()
{
    std::lock_guard<std::mutex> lock(mMutex);
    constexpr int kReopenPositions = 36;
    // Bounded by both the limit and the list: with 10 handles it visits positions 0 to 9, with 40
    // it visits 0 to 35 and leaves the other four alone.
    for (int i = 0; i < kReopenPositions && i < mList.count(); ++i) {
        ConnectionHandle* h = mList.at(i)->value;
        if (h && h->connection) {
            h->connection->OpenChannel(h->connection->GetChannelNo(), h->connection->IsOldP2P());
        }
    }
}

// Applies the flag to media that exist now; a connection created later does not pick it up. The
// result is the size of the table, not the number of media changed.
int ConnectManager2::SetAllFrameOutputOff(uint8_t flag)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (int i = 0; i < mList.count(); ++i) {
        ConnectionHandle* h = mList.at(i)->value;
        if (ConnectionMedia* media = h && h->connection ? h->connection->GetMedia() : nullptr) {
            media->SetSkipFrameCallback(flag);
        }
    }
    return mList.count();
}

// Acts on the first handle in the list only. An empty list, or a missing connection, media or
// decoder, gives false, which cannot be told from the decoder's own false.
bool ConnectManager2::MediaOpFirst(int value)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mList.count() == 0) {
        return false;
    }
    ConnectionHandle* h = mList.at(0)->value;
    ConnectionMedia* media = h && h->connection ? h->connection->GetMedia() : nullptr;
    VXMedia* decoder = media ? media->GetVXMedia() : nullptr;
    return decoder ? decoder->ReturnFalse(value) : false;
}

int ConnectManager2::Count()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mList.count();
}

// ---- adaptors (the connection's threads) ----

void ConnectManager2::OnVideoFrameAdaptor(VXConnect* conn, const uint8_t*, int size, int frameType, void* user)
{
    // The handle is valid throughout an adaptor because its connection's threads are joined before
    // it is freed.
    ConnectionHandle* h = HandleOf(user);
    const int width = conn->GetVideoWidth();
    const int height = conn->GetVideoHeight();
    // No size is known yet, so the frame goes unreported. Returning before the exchange below
    // keeps the first-picture report for a frame that has a size.
    if (width == 0) {
        return;
    }
    const ConnectManager2Events& events = h->manager->mEvents;
    // Read once, so the sinks called for this frame agree on the window even if OpenChannel
    // rebinds it meanwhile.
    const int window = h->window.load();
    if (events.mOnVideoFrame) {
        events.mOnVideoFrame(width, height, conn, size, frameType, 0, window, h, h->owner);
    }
    if (events.mOnFrameNotify) {
        events.mOnFrameNotify(window);
    }
    // The exchange is atomic, so just one caller sees 0 and reports. It comes first in the
    // condition, so the flag is set even with no sink installed; a sink added afterwards hears
    // nothing until Connect clears the flag.
    if (h->firstFrame.exchange(1) == 0 && events.mOnFirstFrame) {
        events.mOnFirstFrame(width, height, conn, size, frameType, 0, window, h->owner);
    }
}

void ConnectManager2::OnFrameTimeAdaptor(VXConnect* conn, char* text, int, void* user, uint64_t)
{
    ConnectionHandle* h = HandleOf(user);
    if (h->manager->mEvents.mOnFrameTime) {
        // The sink is given the constant 46080 whatever size came with the text, so it must not be
        // read as the text's length. The timestamp is not handed on.
        h->manager->mEvents.mOnFrameTime(conn, text, 46080, h->window.load(), h->owner);
    }
}

void ConnectManager2::OnRecordSearchDataAdaptor(VXConnect* conn, int, int type, int begin, int end, int, int last,
                                                void* user)
{
    ConnectionHandle* h = HandleOf(user);
    if (h->manager->mEvents.mOnRecordSearchData) {
        // The type is narrowed to a signed byte, so values outside -128 to 127 change: 200 arrives
        // as -56. Any non-zero last becomes true.
        h->manager->mEvents.mOnRecordSearchData(conn, begin, end, static_cast<int8_t>(type), h, last != 0, h->owner);
        printf("begin_time = %d, end_time= %d\n", begin, end);
    }
}

void ConnectManager2::OnStatusAdaptor(VXConnect* conn, void* user, int status, int extra)
{
    ConnectionHandle* h = HandleOf(user);
    // The window is read when the event arrives, so a status that was caused before a rebinding
    // can still carry the newer window.
    if (h->manager->mEvents.mOnStatus) {
        h->manager->mEvents.mOnStatus(conn, h->owner, status, extra, h->window.load(), h);
    }
}

void ConnectManager2::OnYUVFrameAdaptor(VXConnect* conn, const uint8_t*, const uint8_t*, const uint8_t*, int, int,
                                        void* user)
{
    ConnectionHandle* h = HandleOf(user);
    if (h->manager->mEvents.mOnYUVFrame) {
        h->manager->mEvents.mOnYUVFrame(conn, h->owner);
    }
}

void ConnectManager2::OnYUVInfoAdaptor(VXConnect* conn, const uint8_t*, const uint8_t*, const uint8_t*, int,
                                       void* user)
{
    ConnectionHandle* h = HandleOf(user);
    if (h->manager->mEvents.mOnYUVInfo) {
        h->manager->mEvents.mOnYUVInfo(conn, h->owner);
    }
}

void ConnectManager2::OnPlaybackTimeAdaptor(VXConnect* conn, uint64_t value64, int value, void* user)
{
    ConnectionHandle* h = HandleOf(user);
    if (h->manager->mEvents.mOnPlaybackTime) {
        // The 64-bit value travels as two halves, low first. For 0x0000000100000002 the sink gets
        // 2 and then 1, and rebuilds it as high shifted left by 32, or'ed with low.
        h->manager->mEvents.mOnPlaybackTime(conn, static_cast<uint32_t>(value64), static_cast<uint32_t>(value64 >> 32),
                                            value, h, h->owner);
    }
}

void ConnectManager2::OnRemoteSetupDataAdaptor(VXConnect* conn, const char* data, int length, void* user)
{
    ConnectionHandle* h = HandleOf(user);
    if (h->manager->mEvents.mOnRemoteSetupData) {
        h->manager->mEvents.mOnRemoteSetupData(conn, data, length, h, h->owner);
    }
}

void ConnectManager2::OnAudioFrameAdaptor(VXConnect* conn, const uint8_t* samples, int bytes, void* user)
{
    ConnectionHandle* h = HandleOf(user);
    if (h->manager->mEvents.mOnAudioFrame) {
        h->manager->mEvents.mOnAudioFrame(conn, samples, bytes, h, h->owner);
    }
}

void ConnectManager2::OnCaptureDoneAdaptor(VXConnect*, uint8_t success, const char* fileName, void* user)
{
    ConnectionHandle* h = HandleOf(user);
    if (h->manager->mEvents.mOnCaptureDone) {
        // This sink gets the handle in place of the connection and no separate owner argument; it
        // can reach the owner through the handle.
        h->manager->mEvents.mOnCaptureDone(success, h, fileName);
    }
}

void ConnectManager2::OnRecordEventAdaptor(VXConnect*, uint8_t flag, int value, void* user)
{
    ConnectionHandle* h = HandleOf(user);
    if (h->manager->mEvents.mOnRecordEvent) {
        h->manager->mEvents.mOnRecordEvent(flag, h, value);
    }
}

void ConnectManager2::OnTimeStampAdaptor(VXConnect* conn, uint64_t value, void* user)
{
    ConnectionHandle* h = HandleOf(user);
    if (h->manager->mEvents.mOnTimeStamp) {
        // Divides before cutting to 32 bits, so 5000999 becomes 5000 and only quotients of 2^32 or
        // more wrap. The connection is passed twice, as the first and the third argument.
        h->manager->mEvents.mOnTimeStamp(conn, static_cast<uint32_t>(value / 1000), conn, h->owner);
    }
}

void ConnectManager2::OnChunkMessageAdaptor(VXConnect* conn, P2PChunk* chunk, void* user)
{
    ConnectionHandle* h = HandleOf(user);
    if (h->manager->mEvents.mOnChunkMessage) {
        h->manager->mEvents.mOnChunkMessage(conn, chunk, h->owner);
    }
}

void ConnectManager2::OnFishEyeTypeAdaptor(VXConnect*, int installMode, void* user)
{
    ConnectionHandle* h = HandleOf(user);
    if (h->manager->mEvents.mOnFishEyeType) {
        h->manager->mEvents.mOnFishEyeType(h, installMode, h->window.load(), h->owner);
    }
}

void ConnectManager2::OnFishEyeParameterAdaptor(VXConnect*, const void* record, const void* points, int count,
                                                int lensCount, void* user)
{
    ConnectionHandle* h = HandleOf(user);
    if (h->manager->mEvents.mOnFishEyeParameter) {
        // The window is placed between the two counts, so the order differs from the adaptor's own
        // parameters; count and lensCount are both int, and a mix-up would still compile.
        h->manager->mEvents.mOnFishEyeParameter(h, record, points, count, h->window.load(), lensCount, h->owner);
    }
}

void ConnectManager2::OnEventAdaptor(VXConnect* conn, uint64_t value64, int value, void* user)
{
    ConnectionHandle* h = HandleOf(user);
    if (h->manager->mEvents.mOnEvent) {
        // Split into low and high halves in the same order as the playback time, so a sink can
        // rebuild both values alike.
        h->manager->mEvents.mOnEvent(conn, static_cast<uint32_t>(value64), static_cast<uint32_t>(value64 >> 32), value,
                                     h, h->owner);
    }
}
