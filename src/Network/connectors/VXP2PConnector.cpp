/*
 * Drives one libhlnet handle per connector and routes the library's callbacks back to the right
 * connection. Live events carry a library handle, so EventsFor searches the connector registry for
 * it and takes that connector's event table. A handle must come from connect or createP2PHandel
 * first; connect2, connect3, login, channels, searches and playback starts then use it until
 * closeP2P. Calls that need the handle and lack it give -1 or null, and a zero task, playback or
 * channel gives -2 or null. Recorded frames bypass the registry: the library hands back the
 * connector itself as the user value.
 */
#include "Network/connectors/VXP2PConnector.h"

#include "Network/connectors/ConnectorRegistry.h"
#include "Network/wire/P2PChunk.h"
#include "Network/wire/RecordCopy.h"

#include "hlnet.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

vx_p2p_callback_t g_vx_p2p_callbacks{};
std::once_flag g_vx_p2p_once;

// The connector's event table for a library handle, or null when no connector has it.
P2PEventTable* EventsFor(VX_P2P_HANDLE handle, VXP2PManager** connector)
{
    *connector = handle ? FindConnectorByHandle(handle) : nullptr;
    // The registry lock is already released here, so the event handlers run without it and may use
    // the registry themselves.
    return *connector ? (*connector)->getCallbacks() : nullptr;
}

void OnOldP2pConnect(VX_P2P_HANDLE h, int)
{
    VXP2PManager* c;
    if (P2PEventTable* e = EventsFor(h, &c)) {
        if (e->OnConnect) e->OnConnect(c, e->connection);
    }
}

void OnOldP2pDisconnect(VX_P2P_HANDLE h, int reason)
{
    VXP2PManager* c;
    if (P2PEventTable* e = EventsFor(h, &c)) {
        if (e->OnDisconnect) e->OnDisconnect(c, reason, e->connection);
        std::printf("VXP2PConnect::OnOldP2pDisconnect  ret= %d\n", reason);
    }
}

// The five media values land in the parameters the event table calls unused1 to unused5, in the
// same order. An empty frame (size 0) is still delivered; a negative size is dropped.
void OnOldP2pFrame(VX_P2P_HANDLE h, uint16_t type, const char* data, int size, uint32_t tsLow, uint32_t tsHigh,
                   int width, int height, int sampleRate, int sampleWidth, int channels, const char* codec)
{
    VXP2PManager* c;
    P2PEventTable* e = EventsFor(h, &c);
    if (!e || !e->OnRecvFrame || size < 0) {
        return;
    }
    // tsHigh is widened before the shift, because shifting a 32-bit value by 32 is undefined. High
    // 1 and low 5 give 4294967301.
    const uint64_t timestamp = uint64_t(tsHigh) << 32 | tsLow;
    e->OnRecvFrame(c, type, reinterpret_cast<const uint8_t*>(data), size, timestamp, width, height, sampleRate,
                   sampleWidth, channels, codec, e->connection);
}

void OnOldP2pLogin(VX_P2P_HANDLE h, int)
{
    VXP2PManager* c;
    if (P2PEventTable* e = EventsFor(h, &c)) {
        if (e->OnLoginResult) e->OnLoginResult(c, e->connection);
    }
}

void OnOldP2pPtz(VX_P2P_HANDLE h, int)
{
    VXP2PManager* c;
    if (P2PEventTable* e = EventsFor(h, &c)) {
        if (e->OnPtzResult) e->OnPtzResult(c, e->connection);
    }
}

void OnOldP2pEvent(VX_P2P_HANDLE h, int)
{
    VXP2PManager* c;
    if (P2PEventTable* e = EventsFor(h, &c)) {
        if (e->OnEmptyEvent) e->OnEmptyEvent(c, e->connection);
    }
}

void OnOldP2pError(VX_P2P_HANDLE h, int, int)
{
    VXP2PManager* c;
    if (P2PEventTable* e = EventsFor(h, &c)) {
        if (e->OnP2PError) e->OnP2PError(c, e->connection);
    }
}

void OnOldP2pVcon(vx_vcon_t* vcon, const char* data, int length)
{
    if (!vcon || length < 0) {
        return;
    }
    VXP2PManager* c;
    if (P2PEventTable* e = EventsFor(vcon->p2p, &c)) {
        // The address of the library's vcon record serves as the channel value, while its p2p
        // field picks the connector.
        if (e->OnVconRecv) e->OnVconRecv(c, reinterpret_cast<intptr_t>(vcon), data, length, e->connection);
    }
}

void OnOldP2pConnectReq(VX_P2P_HANDLE h, int, int, int, uint16_t, int)
{
    VXP2PManager* c;
    if (P2PEventTable* e = EventsFor(h, &c)) {
        if (e->OnConnectReq) e->OnConnectReq(c, e->connection);
    }
}

void OnOldP2pOpenChannel(VX_P2P_HANDLE h, int a, int b, int r)
{
    VXP2PManager* c;
    if (P2PEventTable* e = EventsFor(h, &c)) {
        if (e->OnOpenChannel) e->OnOpenChannel(c, a, b, r, e->connection);
    }
}

void OnOldP2pChunk(VX_P2P_HANDLE h, vx_chunk_t* chunk)
{
    VXP2PManager* c;
    P2PEventTable* e = EventsFor(h, &c);
    // Lengths are unsigned in the library and signed in P2PChunk; 2147483648 would turn negative,
    // so a chunk with a length above 2147483647 is dropped whole.
    if (!e || !e->OnRecvChunk || !chunk || chunk->total_length > uint32_t(INT32_MAX) ||
        chunk->chunk_length > uint32_t(INT32_MAX)) {
        return;
    }
    // piece lives on this stack, so a receiver that needs it after returning must copy it.
    P2PChunk piece{int32_t(chunk->total_length), int32_t(chunk->chunk_length),
                   reinterpret_cast<const uint8_t*>(chunk->data)};
    e->OnRecvChunk(c, &piece, e->connection);
}

void InitLibraryOnce()
{
    // Runs once per process; constructors racing on other threads wait here until vx_p2p_init has
    // returned. The table is a global, so its address stays valid afterwards, and entries not
    // assigned stay null.
    std::call_once(g_vx_p2p_once, [] {
        g_vx_p2p_callbacks = vx_p2p_callback_t{};
        g_vx_p2p_callbacks.on_connect = OnOldP2pConnect;
        g_vx_p2p_callbacks.on_disconnect = OnOldP2pDisconnect;
        g_vx_p2p_callbacks.on_recv_frame = OnOldP2pFrame;
        g_vx_p2p_callbacks.on_login_result = OnOldP2pLogin;
        g_vx_p2p_callbacks.on_ptz_result = OnOldP2pPtz;
        g_vx_p2p_callbacks.on_event = OnOldP2pEvent;
        g_vx_p2p_callbacks.on_error = OnOldP2pError;
        g_vx_p2p_callbacks.on_vcon_recv = OnOldP2pVcon;
        g_vx_p2p_callbacks.on_connect_req = OnOldP2pConnectReq;
        g_vx_p2p_callbacks.on_open_channel = OnOldP2pOpenChannel;
        g_vx_p2p_callbacks.on_recv_chunk = OnOldP2pChunk;
        vx_p2p_init(&g_vx_p2p_callbacks);
    });
}

// The connection's PTZ action (index) to the library's code.
constexpr int kPtzCodes[16] = {15, 8, 0, 1, 2, 3, 9, 10, 11, 12, 13, 14, 26, 28, 30, 29};

}  // namespace

VXP2PConnector::VXP2PConnector(const P2PEventTable* events)
{
    std::printf("VXP2PConnector  create\n");
    InitLibraryOnce();
    if (events) {
        mEvents = *events;
    }
    // Registered last: from here on a callback can find this connector, so its event table must
    // already be filled.
    AddConnector(this);
}

VXP2PConnector::~VXP2PConnector()
{
    std::printf("~VXP2PConnector()\n");
    // Unlisted before the rest is torn down, so that new lookups no longer reach an object being
    // destroyed.
    RemoveConnector(this);
    EndSearch();
    ForgetOnlineChecks();
}

void VXP2PConnector::SetHandleWord(intptr_t value)
{
    VXP2PManager::SetHandleWord(value);
    // Mirrors the word for interruptLink on other threads. Values that are not positive become 0,
    // so the -1 set by closeP2P reads as nothing to close.
    mLinkHandle.store(value > 0 ? value : 0);
}

// The exchange takes the handle and leaves 0 in one step, so of several concurrent calls just one
// closes it. mLibraryHandle is left alone, since the task thread may be using it.
void VXP2PConnector::interruptLink()
{
    // The task thread's own close then finds the handle closed, which the library
    // rejects without harm.
    const intptr_t handle = mLinkHandle.exchange(0);
    if (handle > 0) {
        std::printf("VXP2PConnector::interruptLink vx_p2p_close\n");
        vx_p2p_close(handle);
    }
}

// Action 2 maps to code 0, so 0 is a valid result and only a negative one means no mapping;
// actions 0 and 15 give 15 and 29, while 16 gives -1.
int VXP2PConnector::MapPtzAction(int action)
{
    return action >= 0 && action < 16 ? kPtzCodes[action] : -1;
}

intptr_t VXP2PConnector::connect(intptr_t a, intptr_t b)
{
    SetHandleWord(vx_p2p_connect(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b)));
    return mLibraryHandle;
}

intptr_t VXP2PConnector::createP2PHandel(VXConnect*)
{
    SetHandleWord(vx_p2p_create_p2phandle());
    std::printf("VXP2PConnector::createP2PHandel mHandle=%ld", long(mLibraryHandle));
    return mLibraryHandle;
}

int VXP2PConnector::connect2(const char* deviceId, const char* ip, int16_t port, const char* verify)
{
    if (!HasHandle()) return -1;
    // The port arrives signed: 40000 comes in as -25536, and the cast to uint16_t restores 40000.
    return vx_p2p_connect2(mLibraryHandle, deviceId, ip, uint16_t(port), verify);
}

int VXP2PConnector::connect3(const char* deviceId, const char* ip, int16_t port)
{
    if (!HasHandle()) return -1;
    std::printf("connect3 ..ipaddr:=%s, devid = %s,port=%d\n", ip ? ip : "", deviceId ? deviceId : "", port);
    return vx_p2p_connect3(mLibraryHandle, deviceId, ip, uint16_t(port));
}

const char* VXP2PConnector::getConnectProto()
{
    return HasHandle() ? vx_p2p_GetConnectProto(mLibraryHandle) : nullptr;
}

const char* VXP2PConnector::getConnectStepStr(int step)
{
    return HasHandle() ? vx_p2p_GetConnectStepStr(mLibraryHandle, step) : nullptr;
}

void VXP2PConnector::closeP2P()
{
    if (!HasHandle()) {
        return;
    }
    const intptr_t old = mLibraryHandle;
    // The word changes before the close, so callbacks for the old handle no longer find this
    // connector and interruptLink has nothing left to close. The local copy keeps the handle for
    // vx_p2p_close.
    SetHandleWord(-1);
    std::printf("closeP2P vx_p2p_close \n");
    // Blocks the caller for at least 10 ms; a callback that found the connector before the word
    // changed may still be running.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    vx_p2p_close(old);
}

int VXP2PConnector::loginP2P(const char* user, const char* password)
{
    if (!HasHandle()) return -1;
    return vx_p2p_login(mLibraryHandle, user, password);
}

int VXP2PConnector::openChannel(int channel, int stream, int open, VXConnect*)
{
    if (!HasHandle()) return -1;
    // Both texts must keep the same two int conversions, because one argument list serves either.
    // A zero open selects closing through the same library call.
    std::printf(open ? "old openchannel ..nChannelId=%d...nStreamId=%d.\n"
                     : "old closechannel ..nChannelId=%d...nStreamId=%d.\n",
                channel, stream);
    return vx_p2p_open_channel(mLibraryHandle, channel, stream, open);
}

int VXP2PConnector::ptzCtrl(int channel, int action, int start, intptr_t value1, intptr_t value2)
{
    const int code = MapPtzAction(action);
    if (!HasHandle() || code < 0) return -1;
    return vx_p2p_ptz_ctrl(mLibraryHandle, channel, code, start, int(value1), int(value2));
}

int VXP2PConnector::getChannelCount()
{
    return HasHandle() ? vx_p2p_getChannelCount(mLibraryHandle) : -1;
}

intptr_t VXP2PConnector::vconCreate(const char* name)
{
    return HasHandle() ? vx_p2p_vcon_create(mLibraryHandle, name) : -1;
}

int VXP2PConnector::vconSend(intptr_t channel, const char* data, int length)
{
    if (channel == 0) return -2;
    // The library takes the length before the data, the reverse of this method's order.
    return vx_p2p_vcon_send(channel, length, data);
}

int VXP2PConnector::vconDestroy(intptr_t channel)
{
    if (channel == 0) return -2;
    return vx_p2p_vcon_destroy(channel);
}

intptr_t VXP2PConnector::findFileTaskStart(const uint8_t* channels, int count, int32_t begin, int32_t end,
                                           int typeMask)
{
    if (!HasHandle()) return -1;
    return vx_p2p_rec_FindFileTaskStart(mLibraryHandle, channels, count, uint32_t(begin), uint32_t(end), typeMask);
}

int VXP2PConnector::findFileCount(intptr_t task)
{
    if (task == 0) return -2;
    return vx_p2p_rec_FindFileCount(task);
}

// The result lives in mRecords inside the connector: the next call overwrites it, whichever task
// it is for, so a caller must copy what it keeps.
RecordSearchBlock* VXP2PConnector::findFileNext(intptr_t task)
{
    if (task == 0) return nullptr;
    const vx_rec_list_t* list = vx_p2p_rec_FindFileNext(task);
    // Cleared before the null check, so a finished search leaves no old entries behind in the
    // shared block.
    mRecords.count = 0;
    std::memset(mRecords.records, 0, sizeof(mRecords.records));
    if (!list) {
        return nullptr;
    }
    // The library's count is bounded before it indexes the fixed-size array; a list with no
    // entries ends as null, like no list at all.
    const uint32_t count = ClampRecordCount(list->count, "libhlnet");
    mRecords.count = count;
    for (uint32_t i = 0; i < count; ++i) {
        const vx_rec_record_t& r = list->records[i];
        mRecords.records[i] = RecordSearchEntry{r.channel, r.type, r.begin_time, r.end_time, 0};
    }
    return count ? &mRecords : nullptr;
}

int VXP2PConnector::findFileTaskClose(intptr_t task)
{
    if (task == 0) return -2;
    // The library wants the address of a handle, so it gets a local one; whatever it writes there
    // is lost, and the caller must drop its own value.
    VX_TASK_HANDLE copy = task;
    return vx_p2p_rec_FindFileTaskClose(&copy);
}

// user is the connector given to vx_p2p_rec_PlaybackStartV2, not the connection's value, which is
// swapped in as the last argument. No registry lookup happens here, so the connector must outlive
// the playback.
void VXP2PConnector::OnPlaybackFrame(const char* data, int size, int type, int width, int height,
                                     const char* codec, int sampleRate, int sampleWidth, int channels, int genTime,
                                     uint64_t timestamp, int extra, void* user)
{
    auto* self = static_cast<VXP2PConnector*>(user);
    if (self && self->mPlaybackCallback && size >= 0) {
        self->mPlaybackCallback(reinterpret_cast<const uint8_t*>(data), size, type, width, height, codec, sampleRate,
                                sampleWidth, channels, genTime, timestamp, extra, self->mPlaybackUser);
    }
}

// There is one callback pair per connector, not per playback: a second start redirects the frames
// of a playback still running. The pair also stays set when the start fails.
intptr_t VXP2PConnector::StartPlayback(const uint8_t* channels, int count, int32_t begin, int32_t end,
                                       int typeMask, int download, PlaybackFrameCallback callback, void* user)
{
    std::printf(download ? "VXP2PConnector1::playBackStart2 begin\n" : "VXP2PConnector1::playBackStart begin\n");
    if (!HasHandle()) return -1;
    std::printf(download ? "VXP2PConnector1::playBackStart2 begining\n"
                         : "VXP2PConnector1::playBackStart begining\n");
    // The library calls the trampoline, which hands the frame to the connection's
    // function; both are set before the library can deliver the first frame.
    mPlaybackCallback = callback;
    mPlaybackUser = user;
    const intptr_t play = vx_p2p_rec_PlaybackStartV2(mLibraryHandle, channels, count, uint32_t(begin),
                                                     uint32_t(end), typeMask, download,
                                                     &VXP2PConnector::OnPlaybackFrame, this);
    const char* proto = vx_p2p_GetConnectProto(mLibraryHandle);
    std::printf("VXP2PConnector1::playBackStart end vx_p2p_GetConnectProto= %.*s\n ", PrintableLength(proto, 32),
                proto ? proto : "");
    return play;
}

intptr_t VXP2PConnector::playBackStart(const uint8_t* channels, int count, int32_t begin, int32_t end,
                                       int typeMask, PlaybackFrameCallback callback, void* user)
{
    return StartPlayback(channels, count, begin, end, typeMask, 0, callback, user);
}

intptr_t VXP2PConnector::playBackStart2(const uint8_t* channels, int count, int32_t begin, int32_t end,
                                        int typeMask, PlaybackFrameCallback callback, void* user)
{
    return StartPlayback(channels, count, begin, end, typeMask, 1, callback, user);
}

int VXP2PConnector::playBackPause(intptr_t play) { return play ? vx_p2p_rec_PlaybackPause(play) : -2; }
int VXP2PConnector::playBackContinue(intptr_t play) { return play ? vx_p2p_rec_PlaybackContinue(play) : -2; }

int VXP2PConnector::playBackSeek(intptr_t play, int a, int b, int c)
{
    return play ? vx_p2p_rec_PlaybackSeek(play, a, b, c) : -2;
}

int VXP2PConnector::playBackStop(intptr_t play)
{
    if (play == 0) return -2;
    std::printf("vx_p2p_rec_PlaybackStop...\n");
    return vx_p2p_rec_PlaybackStop(play);
}

int VXP2PConnector::vop2pCall(int channel) { return HasHandle() ? vx_p2p_vop2p_call(mLibraryHandle, channel) : -1; }
int VXP2PConnector::vop2pHangup() { return HasHandle() ? vx_p2p_vop2p_hangup(mLibraryHandle) : -1; }

int VXP2PConnector::vop2pTalkSend(const uint8_t* data, int length, uint64_t timestamp, const char* encoding,
                                  int sampleRate, int bitsPerSample, int count, float value)
{
    if (!HasHandle()) return -1;
    return vx_p2p_vop2p_talk_send(mLibraryHandle, reinterpret_cast<const char*>(data), length, timestamp, encoding,
                                  sampleRate, bitsPerSample, count, value);
}

int VXP2PConnector::pullAlarmMsg(int a, int b, int c, int d)
{
    return HasHandle() ? vx_p2p_pull_alarmmsg(mLibraryHandle, a, b, c, d) : -1;
}

// The setters from here to resetTransfer pass no handle, so nothing ties them to this connector
// and they can be called before it has one.
int VXP2PConnector::setClientType(int value) { return vx_p2p_set_clienttype(value); }
int VXP2PConnector::setClientInfoType(int value) { return vx_p2p_set_clientinfo_type(value); }
int VXP2PConnector::setClientInfoImei(const char* text) { return vx_p2p_set_clientinfo_imei(text); }
int VXP2PConnector::setClientInfoIsp(const char* text) { return vx_p2p_set_clientinfo_isp(text); }
int VXP2PConnector::setClientInfoBundleId(const char* text) { return vx_p2p_set_clientinfo_bundleid(text); }
int VXP2PConnector::setClientInfoVersion(const char* text) { return vx_p2p_set_clientinfo_version(text); }
int VXP2PConnector::setTcptServer(const char* host, int16_t port) { return vx_p2p_set_tcpt_server(host, uint16_t(port)); }
int VXP2PConnector::resetTransfer() { return vx_p2p_reset_transfer(); }

// Answers 0 without calling the library, handle or not.
int VXP2PConnector::reservedOp(int, int, int, int) { return 0; }
