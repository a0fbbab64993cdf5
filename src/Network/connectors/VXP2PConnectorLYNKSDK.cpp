// LynkClient connector: context life cycle, streams, control, records, playback, talk.
#include "Network/connectors/VXP2PConnectorLYNKSDK.h"

#include "Network/connectors/ConnectorRegistry.h"
#include "Network/wire/LynkRecordCopy.h"
#include "Network/connectors/LynkShared.h"

#include <cstdio>
#include <cstring>

VXP2PConnectorLYNKSDK::VXP2PConnectorLYNKSDK(P2PEventTable* events) : mEvents(events)
{
    LynkInitOnce();
    AddConnector(this);
}

VXP2PConnectorLYNKSDK::~VXP2PConnectorLYNKSDK()
{
    std::printf("~VXP2PConnectorLYNKSDK()\n");
    // Leaves the registry first, so that lookups stop finding this object before its watcher
    // thread and context are taken down. ReleaseContext does nothing if closeP2P has already run.
    RemoveConnector(this);
    StopLoginOnlineWatch();
    ReleaseContext();
}

int VXP2PConnectorLYNKSDK::DeviceCount()
{
    // The count is a snapshot: it may be out of date as soon as the lock is released.
    std::lock_guard<std::mutex> lock(LynkListLock());
    return LynkDeviceList().count();
}

int VXP2PConnectorLYNKSDK::ContextCount()
{
    std::lock_guard<std::mutex> lock(LynkListLock());
    return LynkContextList().count();
}

intptr_t VXP2PConnectorLYNKSDK::createP2PHandel(VXConnect* owner)
{
    ReleaseContext();  // a second call replaces the first context
    auto* ctx = new LynkContext;
    ctx->owner = owner;
    // Taken under the lock but printed after it, so the global list is not held during output.
    int length;
    {
        std::lock_guard<std::mutex> lock(LynkListLock());
        LynkContextList().insert(-1, ctx);
        length = LynkContextList().count();
    }
    mContext = ctx;
    std::printf("g_lynk_context_list length %d\n", length);
    SetHandleWord(reinterpret_cast<intptr_t>(ctx));
    return mLibraryHandle;
}

// Gives up this context's share in its open stream; mContext must not be null. With two contexts
// on one stream the count goes from 2 to 1 and the stream stays open; the second release brings it
// to 0, erases the entry and closes the stream on the SDK.
void VXP2PConnectorLYNKSDK::ReleaseStream()
{
    LynkContext* ctx = mContext;
    const std::pair<int, int> key = ctx->openStream;
    // Cleared before any early return, so a repeated call finds {-1, -1} and cannot lower the
    // count twice.
    ctx->openStream = {-1, -1};
    // The context holds the device weakly here. If the record is already gone, its counts went
    // with it and nothing is left to close.
    std::shared_ptr<LynkDevice> device = ctx->streamDevice.lock();
    ctx->streamDevice.reset();
    if (key.first < 0 || !device) {
        return;
    }
    // Held across the SDK close as well, so another context cannot open the same stream between
    // the count reaching 0 and the close. It is declared after device, so it unlocks before the
    // last reference can free the record.
    std::lock_guard<std::mutex> deviceLock(device->mutex);
    auto it = device->streamRefs.find(key);
    if (it == device->streamRefs.end()) {
        return;
    }
    if (--it->second == 0) {
        device->streamRefs.erase(it);
        // For a device in any other state the entry is dropped without an SDK call.
        if (device->state.load() == LYNK_DEVICE_UP) {
            const int result = lynk_close_stream(device->sdk, key.first, key.second);
            std::printf("LYNKL lynk_close_stream : %d, h:%p, channel:%d, streamid:%d", result, device->sdk, key.first,
                        key.second);
        }
    }
}

// Takes the context apart in a fixed order: unlist it, wait for running deliveries, detach its
// handles under the list lock, then make the SDK calls without that lock. Freeing it before the
// wait ends would leave a delivery working on deleted memory.
void VXP2PConnectorLYNKSDK::ReleaseContext()
{
    LynkContext* ctx = mContext;
    if (!ctx) {
        return;
    }
    lynk_handle_t playSdk;
    lynk_play_t play;
    std::shared_ptr<LynkDevice> device;  // dropped (and maybe closed) after the lock
    {
        // A unique_lock because the wait below has to release the list lock, so that deliveries
        // under way can finish and lower busy.
        std::unique_lock<std::mutex> lock(LynkListLock());
        const int index = LynkContextList().indexOf(ctx);
        if (index >= 0) {
            LynkContextList().removeAt(index);
        }
        // No new delivery can find the context now; wait for those under way.
        LynkIdle().wait(lock, [ctx] { return ctx->busy == 0; });
        if (ctx->device) {
            std::printf("## VXP2PConnectorLYNKSDK::closeP2P ID:%s IP:%s \n ", ctx->id.c_str(), ctx->ip.c_str());
            if (LynkDeviceListed(ctx->device.get())) {
                std::printf("## VXP2PConnectorLYNKSDK DoClose...\n ");
            }
        }
        device = std::move(ctx->device);
        ctx->authorised = false;
        // The playback handles are moved out and nulled under the lock, so whoever looks at the
        // context under it sees no playback while the slow stop and close run outside.
        playSdk = ctx->playSdk;
        play = ctx->play;
        ctx->playSdk = nullptr;
        ctx->play = nullptr;
    }
    // Needs mContext still set, and the local device still held: the context's stream reference is
    // weak and would find nothing if the record had just been freed.
    ReleaseStream();
    if (play) {
        lynk_rec_play_stop(play);
    }
    if (playSdk) {
        // Forgotten before the close, so a later interruptLink does not pick up a handle that is
        // already closed.
        NoteLinkPlay(nullptr);
        lynk_close(playSdk);
    }
    // The credentials are wiped before delete hands their memory back.
    WipeSecret(ctx->user);
    WipeSecret(ctx->password);
    WipeSecret(ctx->token);
    mContext = nullptr;
    delete ctx;
}

void VXP2PConnectorLYNKSDK::NoteLinkDevice(const std::shared_ptr<LynkDevice>& device)
{
    std::lock_guard<std::mutex> lock(mLinkMutex);
    // Stored weakly: noting a device for interruptLink does not keep it alive.
    mLinkDevice = device;
}

void VXP2PConnectorLYNKSDK::NoteLinkPlay(lynk_handle_t play)
{
    std::lock_guard<std::mutex> lock(mLinkMutex);
    mLinkPlay = play;
}

void VXP2PConnectorLYNKSDK::interruptLink()
{
    std::shared_ptr<LynkDevice> device;
    lynk_handle_t play = nullptr;
    {
        // Both references are taken and cleared in one step, so a second interrupt finds nothing
        // to end. The SDK calls follow outside the mutex, where they cannot hold up a task thread
        // that wants to note or forget a handle.
        std::lock_guard<std::mutex> lock(mLinkMutex);
        device = mLinkDevice.lock();
        mLinkDevice.reset();
        play = mLinkPlay;
        mLinkPlay = nullptr;
    }
    std::printf("VXP2PConnectorLYNKSDK::interruptLink device %s, playback %s\n", device ? "ended" : "none",
                play ? "ended" : "none");
    // The task thread closes these handles again as it finishes; the SDK rejects a
    // closed handle.
    if (play) {
        lynk_close(play);
    }
    LynkEndDevice(device);
}

void VXP2PConnectorLYNKSDK::closeP2P()
{
    if (!mContext) {
        return;
    }
    // The word is cleared while the context still exists, so the registry no longer matches its
    // address once the memory is freed and perhaps reused.
    SetHandleWord(0);
    ReleaseContext();
}

// Keeps at most one stream per context and counts the viewers of each stream on the shared device.
// The SDK is asked to open for the first viewer and to close after the last; those between change
// only the count.
int VXP2PConnectorLYNKSDK::openChannel(int channel, int stream, int open, VXConnect*)
{
    LynkContext* ctx = mContext;
    if (!ctx) {
        return -1;
    }
    std::shared_ptr<LynkDevice> device;
    {
        std::lock_guard<std::mutex> lock(LynkListLock());
        if (!ctx->device || !ctx->authorised) return -2;
        if (!ctx->device->sdk) return -3;
        if (!LynkDeviceListed(ctx->device.get())) return -1;
        // A counted copy keeps the record alive after the list lock is gone, so the SDK calls
        // below run without blocking other connections.
        device = ctx->device;
    }
    const std::pair<int, int> key{channel, stream};
    if (open) {
        // Moving from channel 0 stream 0 to channel 0 stream 1 first gives up the old pair;
        // opening the pair already held skips this and is not counted again.
        if (ctx->openStream != key) {
            ReleaseStream();
        }
        {
            // The channel is set before the stream opens, so that its first frames already find
            // it.
            std::lock_guard<std::mutex> channelLock(ctx->mutex);
            ctx->channel = channel;
        }
        if (ctx->openStream == key) {
            return 0;
        }
        int result = 0;
        std::lock_guard<std::mutex> deviceLock(device->mutex);
        // Creates the entry with 0 when the stream is new. A failed first open erases it again, so
        // no entry with a count of 0 stays behind.
        int& refs = device->streamRefs[key];
        // The device sends one stream per SDK connection; a second viewer rides it.
        if (refs == 0) {
            result = lynk_open_stream(device->sdk, channel, stream);
        }
        if (result == 0) {
            ++refs;
            ctx->openStream = key;
            ctx->streamDevice = device;
        } else if (refs == 0) {
            device->streamRefs.erase(key);
        }
        return result;
    }
    {
        // -1, not the channel: the device's stream may stay open for another connection,
        // whose frames would go on reaching this one after its close.
        std::lock_guard<std::mutex> channelLock(ctx->mutex);
        ctx->channel = -1;
    }
    // The context's own stream ends through the count. The answer is 0 whether or not this was the
    // last viewer, and the SDK's close result is only logged.
    if (ctx->openStream == key) {
        ReleaseStream();
        return 0;
    }
    std::lock_guard<std::mutex> deviceLock(device->mutex);
    // Here the context asks to close a stream it does not hold. It is left alone while others
    // count on it; with no viewers the close goes straight to the SDK.
    auto it = device->streamRefs.find(key);
    if (it != device->streamRefs.end() && it->second > 0) {
        return 0;  // other connections still watch it
    }
    const int result = lynk_close_stream(device->sdk, channel, stream);
    std::printf("LYNKL lynk_close_stream : %d, h:%p, channel:%d, streamid:%d", result, device->sdk, channel, stream);
    return result;
}

int VXP2PConnectorLYNKSDK::ptzCtrl(int channel, int action, int, intptr_t value1, intptr_t value2)
{
    // The local reference keeps the device record alive for the length of the SDK call, even if
    // the last other holder drops it meanwhile. The other operations on the shared device do the
    // same.
    std::shared_ptr<LynkDevice> device;
    const int check = LynkCheckedDevice(mContext, &device);
    if (check != 0) {
        return check;
    }
    return lynk_ptz_ctrl(device->sdk, channel, action, int(value1), int(value2));
}

int VXP2PConnectorLYNKSDK::getChannelCount() { return mContext ? 0 : -1; }

intptr_t VXP2PConnectorLYNKSDK::vconCreate(const char*) { return mContext ? mLibraryHandle : -1; }

int VXP2PConnectorLYNKSDK::vconSend(intptr_t, const char* data, int length)
{
    std::shared_ptr<LynkDevice> device;
    const int check = LynkCheckedDevice(mContext, &device);
    if (check != 0) {
        return check;
    }
    // The request carries credentials: only its result is logged.
    const int result = lynk_remote_setup(device->sdk, data, length);
    std::printf("VXP2PConnector2::vconSend-->%d\n", result);
    return result;
}

intptr_t VXP2PConnectorLYNKSDK::findFileTaskStart(const uint8_t* channels, int count, int32_t begin, int32_t end,
                                                  int typeMask)
{
    // Every refusal is 0, the interface's "no search": a code such as 100 could not be
    // told from a search handle.
    std::shared_ptr<LynkDevice> device;
    if (LynkCheckedDevice(mContext, &device) != 0) {
        return 0;
    }
    // The channel numbers as text: the bytes themselves end in no zero to print them by.
    std::string chn;
    // Bytes 0 and 2 give the text "0,2"; a null list gives an empty text.
    for (int i = 0; channels && i < count; ++i) {
        chn += (i ? "," : "") + std::to_string(channels[i]);
    }
    std::printf("findFileTaskStart xxxx chn=%s", chn.c_str());
    // The times are widened with their sign before they become unsigned, so -1 turns into the
    // largest 64-bit value. Of typeMask only the low 8 bits are passed.
    return reinterpret_cast<intptr_t>(lynk_rec_find_file_start(device->sdk, count, channels, uint64_t(int64_t(begin)),
                                                               uint64_t(int64_t(end)), uint8_t(typeMask)));
}

RecordSearchBlock* VXP2PConnectorLYNKSDK::findFileNext(intptr_t task)
{
    if (task == 0) {
        return nullptr;
    }
    // The result lies in this connector's single block, so the caller has to finish with one batch
    // before asking for the next.
    return CopyLynkRecords(lynk_rec_find_file_next(reinterpret_cast<lynk_search_t>(task)), &mRecords);
}

// Replaces any playback of the context with a new one: the old is detached and closed, a separate
// SDK connection is made and logged in, and the recording is started on it. A failure after the
// old one is closed does not bring it back.
intptr_t VXP2PConnectorLYNKSDK::StartPlayback(const uint8_t* channels, int count, int32_t begin, int32_t end,
                                              int typeMask, bool download)
{
    std::printf("VXP2PConnector2::playBackStart begin\n");
    LynkContext* ctx = mContext;
    if (!ctx || !ctx->owner) {
        return 0;
    }
    {
        // A playback is only for a connection that proved its credentials.
        std::lock_guard<std::mutex> lock(LynkListLock());
        if (!ctx->authorised) {
            return 0;
        }
    }
    lynk_handle_t old = nullptr;
    lynk_play_t oldPlay = nullptr;
    {
        std::lock_guard<std::mutex> lock(LynkListLock());
        std::swap(old, ctx->playSdk);
        std::swap(oldPlay, ctx->play);
    }
    // The play ends before the connection it runs on is closed; playBackStop and ReleaseContext
    // keep the same order.
    if (oldPlay) lynk_rec_play_stop(oldPlay);
    if (old) lynk_close(old);

    // The playback has its own SDK connection, made with what the context recorded.
    lynk_handle_t d = lynk_create(ctx->owner);
    std::printf("p2p_handle is %u\n", unsigned(reinterpret_cast<uintptr_t>(d)));
    if (!d) {
        return 0;
    }
    NoteLinkPlay(d);  // before its connect, which may wait for the device
    const auto closePlaySdk = [&] {
        NoteLinkPlay(nullptr);
        lynk_close(d);
    };
    const char* id = ctx->id.c_str();
    const char* ip = ctx->ip.c_str();
    // With a token the connect itself carries the proof and no login follows. Without one, the
    // recorded user and password are sent in the login below.
    int err = ctx->token.empty() ? lynk_connect(d, id, ip, ctx->port)
                                 : lynk_connect2(d, id, ip, ctx->port, ctx->token.c_str());
    if (err != 0) {
        std::printf("lynk_connect::err = %d \n", err);
        closePlaySdk();
        return 0;
    }
    if (ctx->token.empty()) {
        const int rc = lynk_login(d, ctx->user.c_str(), ctx->password.c_str());
        if (rc != 0) {
            std::printf("lynk_login::err = %d \n", rc);
            closePlaySdk();
            return 0;
        }
    }
    {
        // Set before the start call, so that frames arriving before it returns already have a
        // context.
        std::lock_guard<std::mutex> lock(LynkListLock());
        ctx->playSdk = d;  // recorded frames of d are this context's from now on
    }
    lynk_play_t play =
        lynk_rec_play_start(d, count, channels, uint64_t(int64_t(begin)), uint64_t(uint32_t(end)), uint8_t(typeMask));
    if (!play) {
        {
            // The handle is withdrawn from the context under the lock before it is closed, so no
            // frame is matched to a closed connection.
            std::lock_guard<std::mutex> lock(LynkListLock());
            ctx->playSdk = nullptr;
        }
        closePlaySdk();
        return 0;
    }
    // A download keeps its play handle, so that its stop can end it and close its SDK
    // connection.
    std::printf("VXP2PConnector2::playBackStart ---->end:%d,end:%d ret:%d\n", begin, end,
                download ? 0 : int(reinterpret_cast<intptr_t>(play)));
    std::lock_guard<std::mutex> lock(LynkListLock());
    ctx->play = play;
    return reinterpret_cast<intptr_t>(play);
}

intptr_t VXP2PConnectorLYNKSDK::playBackStart(const uint8_t* channels, int count, int32_t begin, int32_t end,
                                              int typeMask, PlaybackFrameCallback, void*)
{
    return StartPlayback(channels, count, begin, end, typeMask, false);
}

intptr_t VXP2PConnectorLYNKSDK::playBackStart2(const uint8_t* channels, int count, int32_t begin, int32_t end,
                                               int typeMask, PlaybackFrameCallback, void*)
{
    return StartPlayback(channels, count, begin, end, typeMask, true);
}

// Negative values are refused first, so an error code carried along as a handle does not reach the
// SDK.
int VXP2PConnectorLYNKSDK::playBackStop(intptr_t play)
{
    if (play < 0) return -1;
    if (play == 0) return -2;
    LynkContext* ctx = mContext;
    if (!ctx) return -1;
    lynk_handle_t playSdk;
    {
        std::lock_guard<std::mutex> lock(LynkListLock());
        // A handle left over from a playback that has since been replaced fails this comparison,
        // so a late stop cannot end the newer playback.
        if (!ctx->play || reinterpret_cast<intptr_t>(ctx->play) != play) {
            return -1;
        }
        // Cleared in the same locked step as the check, so of two stops for one handle the second
        // gets -1.
        ctx->play = nullptr;
        playSdk = ctx->playSdk;
        ctx->playSdk = nullptr;
    }
    const int result = lynk_rec_play_stop(reinterpret_cast<lynk_play_t>(play));
    if (playSdk) {
        NoteLinkPlay(nullptr);
        lynk_close(playSdk);
    }
    return result;
}

// Each failed device check becomes -1 here and in the two talk calls below, while ptzCtrl and
// vconSend pass the check's own code on.
int VXP2PConnectorLYNKSDK::vop2pCall(int channel)
{
    std::shared_ptr<LynkDevice> device;
    return LynkCheckedDevice(mContext, &device) == 0 ? lynk_vop2p_call(device->sdk, channel) : -1;
}

int VXP2PConnectorLYNKSDK::vop2pHangup()
{
    std::shared_ptr<LynkDevice> device;
    return LynkCheckedDevice(mContext, &device) == 0 ? lynk_vop2p_hangup(device->sdk) : -1;
}

int VXP2PConnectorLYNKSDK::vop2pTalkSend(const uint8_t* data, int length, uint64_t timestamp, const char* encoding,
                                         int sampleRate, int bitsPerSample, int count, float value)
{
    std::shared_ptr<LynkDevice> device;
    if (LynkCheckedDevice(mContext, &device) != 0) {
        return -1;
    }
    return lynk_vop2p_send(device->sdk, reinterpret_cast<const char*>(data), length, timestamp, encoding, sampleRate,
                           bitsPerSample, count, value);
}
