// VXP2PConnector2: its LynkClient callback table and the forwarders in it, and the
// relays that no SDK slot calls.
#include "Network/VXP2PConnector2.h"

#include "Network/ConnectorRegistry.h"
#include "Network/LynkShared.h"
#include "Network/RecordCopy.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Routes LynkClient events to the connector that owns the SDK handle, and from there to its event
// table with the connection as last argument. Each forwarder looks the handle up through
// FindBySdkHandle; an event for a handle that is not ours goes to the same slot of the
// shared-device table, if that slot is filled. InstallSdkCallbacks must have run before the SDK
// can call these forwarders. The table has static storage because its address is handed to the
// SDK.
lynk_callback_t g_connector2_callbacks{};
std::once_flag g_connector2_once;
// Set after lynk_init has returned, so SdkTable answers null until the table is filled and handed
// over.
std::atomic<bool> g_connector2_installed{false};

// The shared-device connector's forwarders, for events of handles that are not ours.
const lynk_callback_t& Others() { return LynkSharedCallbacks(); }

// Keeps the low 32 bits of a pointer for %u in the logs. On a 64-bit build 0x123456789 is printed
// as the decimal value of 0x23456789, so the number is no usable address.
unsigned Word(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

void OnKConnect(lynk_handle_t h, void* context, const char* type)
{
    VXP2PConnector2* c = VXP2PConnector2::FindBySdkHandle(h);
    if (!c) {
        if (Others().on_connect) Others().on_connect(h, context, type);
        return;
    }
    // The precision from PrintableLength, given a limit of 64, bounds the printed text, and a null
    // type prints as an empty string.
    std::printf("newp2p callback OnKConnect ret---->%.*s %u %u\n", PrintableLength(type, 64), type ? type : "",
                Word(h), Word(context));
    P2PEventTable* e = c->getCallbacks();
    // Both the table and the single slot may be null; an event without a handler is dropped.
    if (e && e->OnConnect) e->OnConnect(c, e->connection);
}

void OnKDisconnect(lynk_handle_t h, void* context, int reason)
{
    VXP2PConnector2* c = VXP2PConnector2::FindBySdkHandle(h);
    if (!c) {
        if (Others().on_disconnect) Others().on_disconnect(h, context, reason);
        return;
    }
    std::printf("newp2p callback OnKDisconnect ret---\n");
    P2PEventTable* e = c->getCallbacks();
    if (e && e->OnDisconnect) e->OnDisconnect(c, reason, e->connection);
}

void OnKLoginResult(lynk_handle_t h, void* context, int result)
{
    VXP2PConnector2* c = VXP2PConnector2::FindBySdkHandle(h);
    if (!c) {
        if (Others().on_login_result) Others().on_login_result(h, context, result);
        return;
    }
    std::printf("OnKLoginResult ret---->%d %u %u\n", result, Word(h), Word(context));
    // Stored before the event is raised, because OnLoginResult does not carry the result and a
    // handler must be able to find it on the connector.
    c->StoreLoginResult(result);
    P2PEventTable* e = c->getCallbacks();
    if (e && e->OnLoginResult) e->OnLoginResult(c, e->connection);
}

void OnKPtzResult(lynk_handle_t h, void* context, int result)
{
    VXP2PConnector2* c = VXP2PConnector2::FindBySdkHandle(h);
    if (!c) {
        if (Others().on_ptz_result) Others().on_ptz_result(h, context, result);
        return;
    }
    // The result is not passed on: the handler learns that an answer came, not what it was.
    P2PEventTable* e = c->getCallbacks();
    if (e && e->OnPtzResult) e->OnPtzResult(c, e->connection);
}

// For our own handles the outcome is logged and no table event is raised; a failed open, with its
// err value, shows up in the log alone.
void OnOpenStream(lynk_handle_t h, void* context, int channel, int stream, int err, const char* description)
{
    if (!VXP2PConnector2::FindBySdkHandle(h)) {
        if (Others().on_open_stream) Others().on_open_stream(h, context, channel, stream, err, description);
        return;
    }
    std::printf("OnOpenStream --channel:%d --stream:%d --err:%d --cam_des:%.*s\n", channel, stream, err,
                PrintableLength(description, 128), description ? description : "");
}

// Closing a stream on one of our own handles does nothing here; the function exists to pass on the
// events of other handles.
void OnCloseStream(lynk_handle_t h, void* context, int channel, int stream)
{
    if (!VXP2PConnector2::FindBySdkHandle(h) && Others().on_close_stream) {
        Others().on_close_stream(h, context, channel, stream);
    }
}

void OnKRecvFrame(lynk_handle_t h, void* context, unsigned int type, const char* data, unsigned long size,
                  unsigned int channel, unsigned long long time, unsigned int width, unsigned int height,
                  unsigned int sampleRate, unsigned int sampleWidth, unsigned int channels, const char* codec)
{
    VXP2PConnector2* c = VXP2PConnector2::FindBySdkHandle(h);
    if (!c) {
        if (Others().on_recv_frame)
            Others().on_recv_frame(h, context, type, data, size, channel, time, width, height, sampleRate,
                                   sampleWidth, channels, codec);
        return;
    }
    P2PEventTable* e = c->getCallbacks();
    // The event takes the size as an int, so a larger one is dropped: 2147483648 is one above
    // INT_MAX and would not fit.
    if (size > unsigned(INT_MAX) || !e || !e->OnRecvFrame) {
        return;
    }
    e->OnRecvFrame(c, uint16_t(type), reinterpret_cast<const uint8_t*>(data), int(size), time, int(width),
                   int(height), int(sampleRate), int(sampleWidth), int(channels), codec, e->connection);
}

// Recorded frames go to OnRecvFrameEx, not to the OnRecvFrame of live ones. The genTime value
// reaches the shared-device forwarder but not our own event, whose argument before the connection
// is a constant 0.
void OnKRecvRecFrame(lynk_handle_t h, void* context, unsigned int type, const char* data, unsigned long size,
                     unsigned int value, unsigned long long time, unsigned int width, unsigned int height,
                     unsigned int sampleRate, unsigned int sampleWidth, unsigned int channels, unsigned int genTime,
                     const char* codec)
{
    VXP2PConnector2* c = VXP2PConnector2::FindBySdkHandle(h);
    if (!c) {
        if (Others().on_recv_rec_frame)
            Others().on_recv_rec_frame(h, context, type, data, size, value, time, width, height, sampleRate,
                                       sampleWidth, channels, genTime, codec);
        return;
    }
    P2PEventTable* e = c->getCallbacks();
    if (size > unsigned(INT_MAX) || !e || !e->OnRecvFrameEx) {
        return;
    }
    e->OnRecvFrameEx(c, reinterpret_cast<const uint8_t*>(data), int(size), int(type), int(width), int(height), codec,
                     int(sampleRate), int(sampleWidth), int(channels), int(value), time, 0, e->connection);
    std::printf("lynk OnKRecvRecFrame time_stamp=%llu enc=%.*s\n", time, PrintableLength(codec, 16),
                codec ? codec : "");
}

void OnKVconRecv(lynk_handle_t h, void* context, unsigned int channel, const char* data, unsigned long size)
{
    VXP2PConnector2* c = VXP2PConnector2::FindBySdkHandle(h);
    if (!c) {
        if (Others().on_vcon_recv) Others().on_vcon_recv(h, context, channel, data, size);
        return;
    }
    P2PEventTable* e = c->getCallbacks();
    // Uses the same event as OnKRemoteSetup and leaves the channel out, so a handler cannot tell
    // from the arguments which of the two callbacks delivered the data.
    if (size <= unsigned(INT_MAX) && e && e->OnRemoteSetup) e->OnRemoteSetup(c, data, int(size), e->connection);
}

void OnKRemoteSetup(lynk_handle_t h, void* context, const char* data, int size)
{
    VXP2PConnector2* c = VXP2PConnector2::FindBySdkHandle(h);
    if (!c) {
        if (Others().on_remote_setup) Others().on_remote_setup(h, context, data, size);
        return;
    }
    std::printf("lynk OnKRemoteSetup data_size=%d", size);
    P2PEventTable* e = c->getCallbacks();
    // The size is signed here, unlike in the frame callbacks, so the check is against negative
    // values; a size of 0 is still delivered.
    if (size >= 0 && e && e->OnRemoteSetup) e->OnRemoteSetup(c, data, size, e->connection);
}

void OnKError(lynk_handle_t h, void* context, int code, int detail)
{
    VXP2PConnector2* c = VXP2PConnector2::FindBySdkHandle(h);
    if (!c) {
        if (Others().on_error) Others().on_error(h, context, code, detail);
        return;
    }
    // Neither code nor detail is passed on; OnP2PError tells the handler only that an error
    // occurred.
    P2PEventTable* e = c->getCallbacks();
    if (e && e->OnP2PError) e->OnP2PError(c, e->connection);
}

}  // namespace

void VXP2PConnector2::InstallSdkCallbacks()
{
    // Runs once per process however many connectors ask. A thread that arrives during the first
    // run waits for it, so on return the table is installed.
    std::call_once(g_connector2_once, [] {
        // The shared-device connector's table goes in first, so that ours, which passes
        // on what is not ours, is the one the SDK keeps.
        LynkInitOnce();
        // Clears every slot first, so an SDK event without a forwarder below has a null entry.
        g_connector2_callbacks = lynk_callback_t{};
        g_connector2_callbacks.on_connect = OnKConnect;
        g_connector2_callbacks.on_disconnect = OnKDisconnect;
        g_connector2_callbacks.on_login_result = OnKLoginResult;
        g_connector2_callbacks.on_ptz_result = OnKPtzResult;
        g_connector2_callbacks.on_open_stream = OnOpenStream;
        g_connector2_callbacks.on_close_stream = OnCloseStream;
        g_connector2_callbacks.on_recv_frame = OnKRecvFrame;
        g_connector2_callbacks.on_recv_rec_frame = OnKRecvRecFrame;
        g_connector2_callbacks.on_vcon_recv = OnKVconRecv;
        g_connector2_callbacks.on_remote_setup = OnKRemoteSetup;
        g_connector2_callbacks.on_error = OnKError;
        lynk_init(&g_connector2_callbacks);
        g_connector2_installed.store(true);
    });
}

const lynk_callback_t* VXP2PConnector2::SdkTable()
{
    return g_connector2_installed.load() ? &g_connector2_callbacks : nullptr;
}

// The registry is searched by the handle's integer value. The dynamic_cast turns a connector of
// another class into null, which the forwarders treat as not ours and pass on.
VXP2PConnector2* VXP2PConnector2::FindBySdkHandle(lynk_handle_t handle)
{
    if (!handle) {
        return nullptr;
    }
    return dynamic_cast<VXP2PConnector2*>(FindConnectorByHandle(reinterpret_cast<intptr_t>(handle)));
}

// The user value must be the VXP2PConnector2 pointer itself, since the cast from void* checks
// nothing. A null user or result is dropped before the relay.
void VXP2PConnector2::OnSearchDeviceResult(const void* result, void* user)
{
    auto* self = static_cast<VXP2PConnector2*>(user);
    if (!self || !result) {
        return;
    }
    self->mSearch.Relay(result);
}

void VXP2PConnector2::OnTutkOnlineResult(int result, void* user)
{
    auto* self = static_cast<VXP2PConnector2*>(user);
    if (self && self->mTutkCallback) {
        // The callback's first argument is always null here; its receiver has to recognise the
        // request by mTutkUser.
        self->mTutkCallback(nullptr, result, self->mTutkUser);
    }
}

// Unlike the table's forwarders, this one drops events of unknown handles and does not pass them
// to the shared-device connector. A negative length is dropped too, while 0 is delivered.
void VXP2PConnector2::OnKRecvRawFrame(lynk_handle_t handle, void*, uint8_t value, uint8_t type, const char* data,
                                      int length)
{
    VXP2PConnector2* c = FindBySdkHandle(handle);
    P2PEventTable* e = c ? c->getCallbacks() : nullptr;
    if (e && e->OnRecvData && length >= 0) {
        e->OnRecvData(c, value, type, reinterpret_cast<const uint8_t*>(data), length, e->connection);
    }
}

void VXP2PConnector2::OnEmpty() {}
