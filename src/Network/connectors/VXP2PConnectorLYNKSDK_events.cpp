// LynkClient connector: the SDK's callback table and the fan-out of each SDK event to
// every authorised connection of the device (LynkShared.h says how deliveries stay
// safe against a concurrent close).
#include "Network/connectors/VXP2PConnectorLYNKSDK.h"

#include "Network/connectors/LynkShared.h"
#include "Network/connectors/P2PEventTable.h"
#include "Network/wire/RecordCopy.h"

#include <cstdint>
#include <climits>
#include <cstdio>
#include <mutex>

namespace {

lynk_callback_t g_lynk_callbacks{};
std::once_flag g_lynk_once;

// Collects under the list lock, delivers each target with the lock released.
template <typename Deliver>
bool FanOut(lynk_handle_t sdk, const std::function<bool(LynkContext*)>& accept, Deliver deliver)
{
    std::vector<LynkTarget> targets;
    {
        std::lock_guard<std::mutex> lock(LynkListLock());
        if (!LynkCollect(sdk, accept, &targets)) {
            return false;
        }
    }
    // The list lock is a plain std::mutex, so a handler that came back into BindDevice or loginP2P
    // would deadlock if it were still held here.
    for (const LynkTarget& target : targets) {
        deliver(target);
        // Owed once for each collected target, even where the connector has no handler; the null
        // checks sit inside the deliver lambdas so that they cannot skip this call.
        LynkDelivered(target);
    }
    return true;
}

bool Everyone(LynkContext*) { return true; }

void OnKConnect(lynk_handle_t h, void*, const char* type)
{
    const int length = PrintableLength(type, 64);  // the SDK's text may lack its zero
    FanOut(h, Everyone, [&](const LynkTarget& t) {
        std::printf("newp2p callback OnKConnect ret---->%.*s %u %u\n", length, type ? type : "",
                    unsigned(reinterpret_cast<uintptr_t>(h)), unsigned(reinterpret_cast<uintptr_t>(t.context)));
        if (t.events->OnConnect) t.events->OnConnect(t.connector, t.context->owner);
    });
}

// Does by hand what FanOut does, because collecting the targets, unbinding the contexts and
// delisting the device must happen under one hold of the list lock; with a gap, another connection
// could find and bind the dying device in between.
void OnKDisconnect(lynk_handle_t h, void*, int reason)
{
    std::vector<LynkTarget> targets;
    std::shared_ptr<LynkDevice> device;  // the list's reference, dropped at the end
    {
        std::lock_guard<std::mutex> lock(LynkListLock());
        const int position = lynk_find_device_for_handle(h);
        std::printf("newp2p callback OnKDisconnect ret=%d,context=%d,length=%d\n", reason, position,
                    LynkContextList().count());
        // Reached by a handle with no listed device, for instance on a second disconnect after the
        // first has removed the entry.
        if (position < 0) {
            std::printf("lynk_find_device_for_handle 2\n ");
            return;
        }
        // Targets are gathered while the contexts still point at the device and are still
        // authorised; the loop below clears both.
        LynkCollect(h, Everyone, &targets);
        device = LynkDeviceList().at(position)->value;
        // Every context of the device is unbound, delivered to or not; the device is
        // not used again.
        for (auto* node = LynkContextList().head; node; node = node->next) {
            if (node->value && node->value->device == device) {
                node->value->device.reset();
                node->value->authorised = false;
            }
        }
        // A BindDevice that already took this device from the list and has yet to test its state
        // sees that it is not LYNK_DEVICE_UP and tries again, no longer finding this entry.
        device->state.store(LYNK_DEVICE_DOWN);
        LynkDeviceList().removeAt(position);
    }
    for (size_t j = 0; j < targets.size(); ++j) {
        const LynkTarget& t = targets[j];
        std::printf("p2pSDK dll not Disconnect lynk callback j=%d context=%d\n", static_cast<int>(j),
                    static_cast<int>(reinterpret_cast<uintptr_t>(t.context)));
        if (t.events->OnDisconnect) t.events->OnDisconnect(t.connector, reason, t.context->owner);
        LynkDelivered(t);
    }
    // When nothing else holds the device, this closes its SDK connection here, on the
    // SDK's own thread, which the SDK allows.
}

// The SDK's int is not passed on: handlers learn only that an answer came, while loginP2P takes
// its result from the return value of lynk_login.
void OnKLoginResult(lynk_handle_t h, void*, int)
{
    FanOut(h, Everyone, [](const LynkTarget& t) {
        if (t.events->OnLoginResult) t.events->OnLoginResult(t.connector, t.context->owner);
    });
}

void OnKPtzResult(lynk_handle_t h, void*, int)
{
    FanOut(h, Everyone, [](const LynkTarget& t) {
        if (t.events->OnPtzResult) t.events->OnPtzResult(t.connector, t.context->owner);
    });
}

void OnOpenStream(lynk_handle_t, void*, int channel, int stream, int err, const char* description)
{
    const int length = PrintableLength(description, 128);
    const char* text = description ? description : "";
    std::printf("OnOpenStream --channel:%d --stream:%d --err:%d --cam_des:%.*s\n", channel, stream, err, length, text);
    if (err == LYNK_ERR_CONNECT_FULL) {
        std::printf("OnOpenStream connectFull===>channel:%d stream:%d err:%d cam_des:%.*s\n", channel, stream, err,
                    length, text);
    }
}

void OnCloseStream(lynk_handle_t, void*, int, int) {}

void OnKRecvLiveFrame(lynk_handle_t h, void*, unsigned int type, const char* data, unsigned long size,
                      unsigned int channel, unsigned long long time, unsigned int width, unsigned int height,
                      unsigned int sampleRate, unsigned int sampleWidth, unsigned int channels, const char* codec)
{
    // Handlers take the length as int: 3000000000 would reach them as -1294967296, so a size above
    // INT_MAX drops the frame without a log line.
    if (size > unsigned(INT_MAX)) {
        return;
    }
    // Runs inside LynkCollect with the list lock held, which fixes the order as list lock first,
    // context mutex second; taking them the other way round elsewhere could deadlock.
    auto sameChannel = [channel](LynkContext* context) {
        std::lock_guard<std::mutex> lock(context->mutex);
        // The sign test comes first because a channel of -1 would turn into 4294967295 and could
        // match an SDK channel of that value.
        return context->channel >= 0 && unsigned(context->channel) == channel;
    };
    FanOut(h, sameChannel, [&](const LynkTarget& t) {
        if (t.events->OnRecvFrame) {
            // type is narrowed to 16 bits, so 65537 would arrive as 1; data and codec are the
            // SDK's own pointers, passed without a copy.
            t.events->OnRecvFrame(t.connector, uint16_t(type), reinterpret_cast<const uint8_t*>(data), int(size), time,
                                  int(width), int(height), int(sampleRate), int(sampleWidth), int(channels), codec,
                                  t.context->owner);
        }
    });
}

// Unlike live frames, these go to a single connection: the handle is looked up among the contexts
// instead of the devices, and no channel is compared.
void OnKRecvRecFrame(lynk_handle_t h, void*, unsigned int type, const char* data, unsigned long size,
                     unsigned int value, unsigned long long time, unsigned int width, unsigned int height,
                     unsigned int sampleRate, unsigned int sampleWidth, unsigned int channels, unsigned int,
                     const char* codec)
{
    if (!h || size > unsigned(INT_MAX)) {
        return;
    }
    LynkTarget target;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(LynkListLock());
        const int position = lynk_find_context(h);
        if (position >= 0) {
            // LynkTargetFor can refuse; then found stays false and LynkDelivered, owed only for a
            // target obtained, is not called.
            found = LynkTargetFor(LynkContextList().at(position)->value, &target);
        }
    }
    if (!found) {
        return;
    }
    if (target.events->OnRecvFrameEx) {
        target.events->OnRecvFrameEx(target.connector, reinterpret_cast<const uint8_t*>(data), int(size), int(type),
                                     int(width), int(height), codec, int(sampleRate), int(sampleWidth), int(channels),
                                     int(value), time, 0, target.context->owner);
    }
    LynkDelivered(target);
}

// Data-channel and remote-setup replies go to every connection of the device. Their
// text may echo credentials: only the length is logged.
void DeliverReply(lynk_handle_t h, const char* data, unsigned long size, const char* missingLog, const char* log)
{
    if (size > unsigned(INT_MAX)) {
        return;
    }
    const bool known = FanOut(h, Everyone, [&](const LynkTarget& t) {
        // log is used as a format string and must hold exactly one %d; it prints once per target,
        // whereas missingLog goes through %s and prints once at most.
        std::printf(log, int(size));
        if (t.events->OnRemoteSetup) t.events->OnRemoteSetup(t.connector, data, int(size), t.context->owner);
    });
    if (!known) {
        std::printf("%s", missingLog);
    }
}

void OnkVconRecv(lynk_handle_t h, void*, unsigned int, const char* data, unsigned long size)
{
    DeliverReply(h, data, size, "lynk_find_device_for_handle 3\n ", "OnkVconRecv_sdk---%d bytes\n");
}

void OnKRemoteSetup(lynk_handle_t h, void*, const char* data, int size)
{
    std::printf("lynk_find_device_for_handle OnKRemoteSetup 1\n ");
    // Tested before the conversion to unsigned, where -1 would become 4294967295.
    if (size < 0) {
        return;
    }
    DeliverReply(h, data, unsigned(size), "lynk_find_device_for_handle 4\n ", "OnkVconRecv---%d bytes\n");
}

void OnKError(lynk_handle_t h, void*, int, int)
{
    FanOut(h, Everyone, [](const LynkTarget& t) {
        if (t.events->OnP2PError) t.events->OnP2PError(t.connector, t.context->owner);
    });
}

}  // namespace

// Initialises first, so that the caller gets a filled table; concurrent first callers wait in
// call_once until the one running it has finished.
const lynk_callback_t& LynkSharedCallbacks()
{
    LynkInitOnce();
    return g_lynk_callbacks;
}

void LynkInitOnce()
{
    std::call_once(g_lynk_once, [] {
        g_lynk_callbacks = lynk_callback_t{};
        g_lynk_callbacks.on_connect = OnKConnect;
        g_lynk_callbacks.on_disconnect = OnKDisconnect;
        g_lynk_callbacks.on_login_result = OnKLoginResult;
        g_lynk_callbacks.on_ptz_result = OnKPtzResult;
        g_lynk_callbacks.on_open_stream = OnOpenStream;
        g_lynk_callbacks.on_close_stream = OnCloseStream;
        g_lynk_callbacks.on_recv_frame = OnKRecvLiveFrame;
        g_lynk_callbacks.on_recv_rec_frame = OnKRecvRecFrame;
        g_lynk_callbacks.on_vcon_recv = OnkVconRecv;
        g_lynk_callbacks.on_remote_setup = OnKRemoteSetup;
        g_lynk_callbacks.on_error = OnKError;
        // Comes last because the SDK may use the table as soon as it has the address.
        lynk_init(&g_lynk_callbacks);
    });
}
