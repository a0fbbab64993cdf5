// The old connection table: construction, destruction and the slot operations, each a
// forward to the slot's connection.
#include "Network/ConnectManager.h"

#include "Network/ConnectionMedia.h"
#include "Network/VXConnect.h"

#include <cstdio>

ConnectManager::ConnectManager(void* owner) : mOwner(owner)
{
    for (int i = 0; i < kConnectManagerSlots; ++i) {
        mSlots[i].index = i;
        mSlots[i].manager = this;
        mSlots[i].owner = owner;
    }
    // Comes last, so that online checks meet slots that are already filled in.
    RegisterForOnlineChecks();
}

// The order matters: outside users of the table are stopped first, then the disconnect threads are
// joined because they hold plain connection pointers, and only then are the connections deleted.
ConnectManager::~ConnectManager()
{
    UnregisterFromOnlineChecks();
    StopTransfer();
    for (ConnectSlot& slot : mSlots) {
        if (slot.disconnectThread.joinable()) {
            slot.disconnectThread.join();
        }
    }
    // The pointers are moved out under the lock but deleted without it, since a delete waits for
    // threads that may themselves need the slot lock.
    VXConnect* connections[kConnectManagerSlots] = {};
    {
        std::lock_guard<std::mutex> lock(mSlotMutex);
        for (int i = 0; i < kConnectManagerSlots; ++i) {
            connections[i] = mSlots[i].connection;
            mSlots[i].connection = nullptr;
        }
    }
    // Each delete joins the connection's threads and closes its link: no adaptor runs
    // for the slot afterwards.
    for (VXConnect* conn : connections) {
        delete conn;
    }
}

// Does the range check for the slot functions; null means no such slot.
ConnectSlot* ConnectManager::SlotAt(int slot)
{
    return slot >= 0 && slot < kConnectManagerSlots ? &mSlots[slot] : nullptr;
}

// Null for a bad slot and for one that has never connected, so callers need one check for both.
// The lock covers just the read: the pointer is used after it is released, so no connection may be
// deleted while other calls are running.
VXConnect* ConnectManager::ConnectionAt(int slot)
{
    ConnectSlot* s = SlotAt(slot);
    if (!s) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mSlotMutex);
    return s->connection;
}

VXConnect* ConnectManager::GetConnection(int slot) { return ConnectionAt(slot); }

// Creates the slot's connection on first use and reuses it later. The returned slot number says
// only that the slot exists; it tells nothing about whether the connect worked.
int ConnectManager::Connect(const char* connectString, const char* verifyString, int channel, int slot)
{
    ConnectSlot* s = SlotAt(slot);
    if (!s) {
        return -1;
    }
    VXConnect* conn;
    {
        std::lock_guard<std::mutex> lock(mSlotMutex);
        // Test and creation share one lock, so two calls at once cannot both create a connection.
        if (!s->connection) {
            s->connection = new VXConnect(MakeCallbacks(s));
        }
        conn = s->connection;
    }
    // A reused connection may still hold data of its previous link, so the buffer is reset before
    // connecting again.
    conn->ResetBuffer();
    conn->ConnectChannel(connectString, verifyString, channel);
    s->busy.store(0);
    return slot;
}

void ConnectManager::Disconnect(int slot)
{
    if (VXConnect* conn = ConnectionAt(slot)) conn->Disconnect();
}

void ConnectManager::OpenChannel(int channel, int stream, int slot)
{
    if (VXConnect* conn = ConnectionAt(slot)) conn->OpenChannel(channel, stream);
}

void ConnectManager::CloseChannel(int channel, int stream, int slot)
{
    if (VXConnect* conn = ConnectionAt(slot)) conn->CloseChannel(channel, stream);
}

void ConnectManager::CtrlPTZ(int action, int channel, int slot)
{
    if (VXConnect* conn = ConnectionAt(slot)) conn->CtrlPTZ(action, channel);
}

void ConnectManager::StopPTZ(int channel, int slot)
{
    if (VXConnect* conn = ConnectionAt(slot)) conn->StopPTZ(channel);
}

void ConnectManager::StartPlayback(int start, int end, int channel, int slot)
{
    if (VXConnect* conn = ConnectionAt(slot)) conn->StartPlayback(start, end, channel);
}

void ConnectManager::StopPlayback(int channel, int slot)
{
    if (VXConnect* conn = ConnectionAt(slot)) conn->StopPlayback(channel);
}

void ConnectManager::PausePlayback(int channel, int slot)
{
    if (VXConnect* conn = ConnectionAt(slot)) conn->PausePlayback(channel);
}

void ConnectManager::ContinuePlayback(int channel, int slot)
{
    if (VXConnect* conn = ConnectionAt(slot)) conn->ContinuePlayback(channel);
}

void ConnectManager::SearchRec(int start, int end, int channel, int slot)
{
    if (VXConnect* conn = ConnectionAt(slot)) conn->SearchRec(start, end, channel);
}

void ConnectManager::SendData(const char* buffer, int length, int slot)
{
    VXConnect* conn = ConnectionAt(slot);
    // A null buffer or negative length is dropped without notice; a length of 0 is passed on.
    if (conn && buffer && length >= 0) conn->SendData(buffer, length);
}

// -1 stands for a bad or empty slot; otherwise the connection's own result is returned.
int ConnectManager::Call(int channel, int slot)
{
    VXConnect* conn = ConnectionAt(slot);
    return conn ? conn->Call(channel) : -1;
}

int ConnectManager::HangUp(int slot)
{
    VXConnect* conn = ConnectionAt(slot);
    return conn ? conn->HangUp() : -1;
}

int ConnectManager::SendAudioPacket(const uint8_t* data, int length, uint64_t timestamp, const char* encoding,
                                    int sampleRate, int bitsPerSample, int count, float value, int slot)
{
    VXConnect* conn = ConnectionAt(slot);
    return conn ? conn->SendAudioPacket(data, length, timestamp, encoding, sampleRate, bitsPerSample, count, value)
                : -1;
}

bool ConnectManager::CaptureImage(const char* file, int fullSize, int slot)
{
    VXConnect* conn = ConnectionAt(slot);
    return conn && conn->CaptureImage(file, fullSize);
}

bool ConnectManager::StartRecord(const char* file, int slot)
{
    VXConnect* conn = ConnectionAt(slot);
    return conn && conn->StartRecord(file);
}

void ConnectManager::StopRecord(int slot)
{
    if (VXConnect* conn = ConnectionAt(slot)) conn->StopRecord();
}

bool ConnectManager::IsRecording(int slot)
{
    VXConnect* conn = ConnectionAt(slot);
    return conn && conn->IsRecording();
}

int ConnectManager::GetBitrate(int slot)
{
    VXConnect* conn = ConnectionAt(slot);
    return conn ? conn->GetBitrate() : -1;
}

// Asks the connections directly instead of using GetBitrate(slot), whose -1 for empty slots would
// lower the sum. Two connections at 300 and 200 give 500 however many slots are empty.
int ConnectManager::GetTotalBitrate()
{
    int total = 0;
    for (int i = 0; i < kConnectManagerSlots; ++i) {
        if (VXConnect* conn = ConnectionAt(i)) total += conn->GetBitrate();
    }
    return total;
}

// Tells the two failures apart: -2 for a slot out of range, -1 for one without a connection.
// StartDisconnectThread uses these two values the other way round.
int ConnectManager::GetChannelNo(int slot)
{
    if (!SlotAt(slot)) {
        return -2;
    }
    VXConnect* conn = ConnectionAt(slot);
    return conn ? conn->GetChannelNo() : -1;
}

// Calls each for every slot that has a connection and returns how many there were, not how many
// succeeded. The slot lock is not held during the call, so each may take its time or use the
// table.
template <typename F>
int ConnectManager::ForEachConnection(F each)
{
    int count = 0;
    for (int i = 0; i < kConnectManagerSlots; ++i) {
        if (VXConnect* conn = ConnectionAt(i)) {
            each(conn);
            ++count;
        }
    }
    return count;
}

int ConnectManager::CloseAllChannels()
{
    return ForEachConnection([](VXConnect* c) { c->CloseChannel(c->GetChannelNo(), c->GetStreamNo()); });
}

// Opens the channel and stream numbers the connection reports now, so after CloseAllChannels it
// depends on the connection still keeping them.
int ConnectManager::ReopenAllChannels()
{
    return ForEachConnection([](VXConnect* c) { c->OpenChannel(c->GetChannelNo(), c->GetStreamNo()); });
}

void ConnectManager::SearchDevice(int slot)
{
    if (VXConnect* conn = ConnectionAt(slot)) conn->SearchDevice();
}

void ConnectManager::PullAlarmMsg(int a, int channel, int c, int d, int slot)
{
    if (VXConnect* conn = ConnectionAt(slot)) conn->PullAlarmMsg(a, channel, c, d);
}

void ConnectManager::PauseDecode(int slot)
{
    if (VXConnect* conn = ConnectionAt(slot)) conn->PauseDecode();
}

void ConnectManager::ResumeDecode(int slot)
{
    if (VXConnect* conn = ConnectionAt(slot)) conn->ResumeDecode();
}

// False can also mean that there is no connection, or that it has no media object yet.
bool ConnectManager::GetWallMode(int slot)
{
    VXConnect* conn = ConnectionAt(slot);
    ConnectionMedia* media = conn ? conn->GetMedia() : nullptr;
    return media && media->GetWallMode() != 0;
}

bool ConnectManager::GetViewState(int slot)
{
    VXConnect* conn = ConnectionAt(slot);
    ConnectionMedia* media = conn ? conn->GetMedia() : nullptr;
    return media && media->GetViewState() != 0;
}

void ConnectManager::SetViewState(uint8_t state, int slot)
{
    VXConnect* conn = ConnectionAt(slot);
    if (ConnectionMedia* media = conn ? conn->GetMedia() : nullptr) media->SetViewState(state);
}

// True means that the arguments were accepted and the connection was asked. All six outputs are
// required and lens must be 0 or 1; on false nothing is written.
bool ConnectManager::GetFishEyeParameter(float* x, float* y, float* radius, float* r1, float* r2, float* r3,
                                         int lens, int slot)
{
    VXConnect* conn = ConnectionAt(slot);
    if (!conn || !x || !y || !radius || !r1 || !r2 || !r3 || (lens != 0 && lens != 1)) {
        return false;
    }
    conn->getFishEyeParameter(x, y, radius, r1, r2, r3, lens);
    return true;
}

std::vector<uint8_t> ConnectManager::GetLensData(int slot)
{
    VXConnect* conn = ConnectionAt(slot);
    return conn ? conn->GetLensData() : std::vector<uint8_t>();
}

void ConnectManager::SetPlaybackSizeOverride(uint8_t flag, int width, int height, int slot)
{
    if (VXConnect* conn = ConnectionAt(slot)) conn->SetPlaybackSizeOverride(flag, width, height);
}

void ConnectManager::SetTimeZone(int hours, int slot)
{
    // The value comes in hundredths and is cut to whole units by integer division: 800 is stored
    // as 8, and 530 as 5. ConnectionAt also checks the range, so indexing mSlots is valid here.
    // Without a connection the value is ignored.
    if (ConnectionAt(slot)) mSlots[slot].timeZone.store(hours / 100);
}

int ConnectManager::GetTimeZone(int slot)
{
    ConnectSlot* s = SlotAt(slot);
    return s ? s->timeZone.load() : -1;
}

// Runs the disconnect on a thread of its own so the caller need not wait for it. The connection
// stays in its slot and can be used by a later Connect.
int ConnectManager::StartDisconnectThread(int slot)
{
    ConnectSlot* s = SlotAt(slot);
    if (!s) {
        return -1;
    }
    VXConnect* conn = ConnectionAt(slot);
    if (!conn) {
        return -2;
    }
    // Assigning to a std::thread that is still joinable ends the program, so the previous one is
    // joined first. A second call therefore waits until the first disconnect has finished.
    if (s->disconnectThread.joinable()) {
        s->disconnectThread.join();
    }
    std::printf("ConnectManager::StartDisconnectThread slot=%d\n", slot);
    // The thread holds a plain pointer, which stays valid because the destructor joins this thread
    // before it deletes the connection.
    s->disconnectThread = std::thread([conn] { conn->Disconnect(); });
    return 0;
}
