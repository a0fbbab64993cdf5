// Opening and closing live streams by IO controls, and PTZ.
#include "tutk/tutksdk_internal.h"

#include "AVAPIs.h"

#include <cstring>
#include <vector>

using namespace tutk_client;

namespace {

constexpr unsigned int kStreamCapabilityReq = 808, kStreamCapabilityResp = 809;
constexpr unsigned int kIoSetStream = 1462;
constexpr unsigned int kIoStartVideo = 511, kIoStopVideo = 767, kIoStartAudio = 768, kIoStopAudio = 769;
constexpr unsigned int kIoPtz = 4097;

// {u32 channel, u32 0}: the payload of the start and stop controls.
void ChannelPayload(int channel, char out[8])
{
    std::memset(out, 0, 8);
    const uint32_t c = uint32_t(channel);
    std::memcpy(out, &c, 4);
}

// {u8 channel, u16 stream (1 or 0) unaligned at byte 1, u8 0}.
void StreamPayload(int channel, int stream, char out[4])
{
    const uint16_t s = stream ? 1 : 0;
    out[0] = char(channel);
    std::memcpy(out + 1, &s, 2);
    out[3] = 0;
}

// The device of the handle and its session of the channel, with a use of the device;
// kTutkErrNotLoggedIn / kTutkErrBadArgument when there is none.
int FindChannel(tutk_handle* handle, int channel, DeviceUse* use, tutk_session** session, char* uid)
{
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    std::memcpy(uid, handle->uid, 64);
    tutk_device* d = UseDeviceLocked(handle->uid);
    if (!d) {
        Log("not find device sid\n");
        return kTutkErrNotLoggedIn;
    }
    use->reset(d);
    *session = SessionOfChannel(d, channel);
    return *session && (*session)->av_index.load() >= 0 ? 0 : kTutkErrBadArgument;
}

void SetOwner(tutk_session* s, tutk_handle* handle)
{
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    s->owner = handle;
}

// Sends two of the start or stop controls of a channel, in order; the first failure
// (logged) or 0.
int SendPair(tutk_session* s, int channel, unsigned int first, unsigned int second)
{
    char payload[8];
    ChannelPayload(channel, payload);
    const int av = s->av_index.load();
    for (unsigned int type : {first, second}) {
        const int r = avSendIOCtrl(av, type, payload, sizeof payload);
        if (r < 0) {
            Log("%s%d :err\n", __FILE__, __LINE__);
            return r;
        }
    }
    return 0;
}

// Stops the stream: audio, then video; stops and joins the threads.
int CloseLive(tutk_session* s, int channel)
{
    Log("close stream\n");
    const int r = SendPair(s, channel, kIoStopAudio, kIoStopVideo);
    if (r < 0)
        return r;
    std::lock_guard<std::mutex> guard(s->stream_mutex);
    StopLiveThreads(s);
    return r;
}

// Starts video then audio; starts the threads unless they run.
int StartLive(tutk_session* s, int channel, bool setTimeout)
{
    const int r = SendPair(s, channel, kIoStartVideo, kIoStartAudio);
    if (r < 0)
        return r;
    std::lock_guard<std::mutex> guard(s->stream_mutex);
    if (!s->receiving.load()) {
        if (setTimeout)
            s->timeout.store(StreamTimeoutSeconds());
        if (!StartLiveThreads(s)) {
            SendPair(s, channel, kIoStopAudio, kIoStopVideo);  // nothing would receive it
            return kTutkErrNoThread;
        }
    }
    return r;
}

// The open or close of both forms on the channel's session: the session becomes the
// handle's, the local buffer is cleaned, then the controls. The older form waits for the
// device's word on the stream choice and leaves the session's time-out as it was.
int Switch(tutk_handle* handle, tutk_session* s, int channel, int stream, int open, const char* uid, bool older)
{
    SetOwner(s, handle);
    const int av = s->av_index.load();
    avClientCleanLocalBuf(av);
    int r;
    if (open) {
        Log("open stream\n");
        char payload[4];
        StreamPayload(channel, stream, payload);
        r = avSendIOCtrl(av, kIoSetStream, payload, sizeof payload);
        if (r < 0) {
            Log("tutk avSendIOCtrl %s%d :err ret = %d p2p_handle->m_cUid=%s\n", __FILE__, __LINE__, r, uid);
            return r;
        }
        Log("tutk avSendIOCtrl ret == %d index=%d p2p_handle->m_cUid=%s\n", r, av, uid);
        if (older) {
            unsigned int type = 0;
            char reply[1024];
            avRecvIOCtrl(av, &type, reply, sizeof reply, 25000);
        }
        r = StartLive(s, channel, !older);
    } else {
        r = CloseLive(s, channel);
    }
    if (r < 0)
        return r;
    Log("open stream fail\n");
    return r;
}

}  // namespace

int tutk_open_stream2(tutk_handle* handle, int channel, int stream, int open)
{
    Log("&&&&&&&&&&& tutk open stream\n");
    if (!handle || channel < 0 || channel >= kTutkMaxChannels || (stream != 0 && stream != 1) ||
        (open != 0 && open != 1)) {
        Log("%s%d :err\n", __FILE__, __LINE__);
        return kTutkErrBadArgument;
    }
    {
        std::lock_guard<std::mutex> lock(g_tutk_mutex);
        if (!IsRegisteredLocked(handle)) {
            Log("%s%d :err\n", __FILE__, __LINE__);
            return kTutkErrNotRegistered;
        }
    }
    DeviceUse use;
    tutk_session* s = nullptr;
    char uid[64];
    if (const int e = FindChannel(handle, channel, &use, &s, uid))
        return e;  // no session, or not logged in: nothing is sent
    return Switch(handle, s, channel, stream, open, uid, false);
}

int tutk_open_stream(tutk_handle* handle, int channel, int stream, int open)
{
    Log("&&&&&&&&&&& tutk open stream\n");
    if (!handle || channel < 0 || channel >= kTutkMaxChannels || (stream != 0 && stream != 1) ||
        (open != 0 && open != 1)) {
        Log("%s%d :err\n", __FILE__, __LINE__);
        return kTutkErrBadArgument;
    }
    DeviceUse use;
    char user[64], pwd[64], uid[64];
    int sid;
    {
        std::lock_guard<std::mutex> lock(g_tutk_mutex);
        if (!IsRegisteredLocked(handle))
            return kTutkErrNotRegistered;
        use.reset(UseDeviceLocked(handle->uid));
        if (!use.get()) {
            Log("not find device sid\n");
            return kTutkErrNotLoggedIn;
        }
        std::memcpy(user, handle->user, sizeof user);
        std::memcpy(pwd, handle->pwd, sizeof pwd);
        std::memcpy(uid, handle->uid, sizeof uid);
        sid = use.get()->sid;
    }
    tutk_device* d = use.get();
    tutk_session* control = LastLoggedInSession(d);
    if (!control) {
        Log("open stream fail\n");
        return kTutkErrOpenFailed;
    }
    // The channel count, as the online check asks for it.
    const char empty[4] = {0, 0, 0, 0};
    int r = avSendIOCtrl(control->av_index.load(), kStreamCapabilityReq, empty, sizeof empty);
    if (r < 0) {
        Log("avSendIOCtrl:IOTYPE_USER_IPCAM_GETSUPPORTSTREAM_REQ fail index %d ret [%d]\n", control->av_index.load(), r);
        use.reset();  // the clean-up waits for every use to end
        set_session_status(sid, r);
        return r;
    }
    unsigned int type = 0;
    char reply[1024];
    const int got = avRecvIOCtrl(control->av_index.load(), &type, reply, sizeof reply, 60);
    const int count = got > 0 && type == kStreamCapabilityResp ? tutk_channel_count_of_reply(reply, got) : 0;
    if (count > 0) {
        {
            std::lock_guard<std::mutex> lock(g_tutk_mutex);
            d->total_channel = count;
        }
        std::lock_guard<std::mutex> sessions(d->session_mutex);
        for (int ch = d->sessions.count(); ch < count; ++ch) {
            d->sessions.insert(-1, NewSession(ch, -1));
            Log("add channel %d\n", ch);
        }
    } else if (got > 0) {
        Log("get channel number fail\n");
    }
    std::vector<tutk_session*> list;
    {
        std::lock_guard<std::mutex> sessions(d->session_mutex);
        for (int i = 0; i < d->sessions.count(); ++i)
            list.push_back(d->sessions.at(i)->value);
    }
    for (tutk_session* s : list) {
        if (s->av_index.load() >= 0)
            continue;
        unsigned int servType = 0;
        int resend = 0;
        const int index =
            avClientStart2(sid, user, pwd, 10, &servType, static_cast<unsigned char>(s->channel), &resend);
        if (index < 0)
            Log("nIndex %d login fali index %d,nSid=%d\n", s->channel, index, sid);
        s->av_index.store(index);
    }
    tutk_session* s = SessionOfChannel(d, channel);
    if (!s || s->av_index.load() < 0) {
        Log("open stream fail\n");
        return kTutkErrOpenFailed;
    }
    return Switch(handle, s, channel, stream, open, uid, true);
}

int tutk_ptz_ctrl(tutk_handle* handle, int index, int action, int, int speed)
{
    if (!handle) {
        Log("%s%d :err\n", __FILE__, __LINE__);
        return kTutkErrNullHandle;
    }
    if (index < 0)
        return kTutkErrBadArgument;
    char uid[64] = "";
    {
        // The device is named in the log only while the handle is live to be read.
        std::lock_guard<std::mutex> lock(g_tutk_mutex);
        if (IsRegisteredLocked(handle))
            std::memcpy(uid, handle->uid, sizeof uid);
    }
    uid[sizeof uid - 1] = '\0';
    char payload[8] = {};
    payload[0] = char(tutk_ptz_code(action));
    payload[1] = char(speed & 0xFF);
    payload[5] = char(index & 0xFF);
    const int r = avSendIOCtrl(index, kIoPtz, payload, sizeof payload);
    Log("tutk ptz uid=%s index %d action %d speed %d ret %d\n", uid, index, action, speed, r);
    return r < 0 ? kTutkErrBadArgument : 0;
}
