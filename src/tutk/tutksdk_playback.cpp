// Playback of recordings by the record-play-control IO controls, each channel over a
// playback AV channel of its own.
#include "tutk/tutksdk_internal.h"

#include "AVAPIs.h"

#include <cstring>

using namespace tutk_client;

namespace {

// A start through StartChannel accepts only reply type 795, while tutk_rec_play_control also
// accepts type 7. Both are read by the same parser, so the type test is all that tells them apart.
constexpr unsigned int kIoPlayControlReq = 794, kIoPlayControlResp = 795;
constexpr unsigned int kIoLegacyPlayControlResp = 7;
constexpr uint32_t kPlayStart = 16, kPlayPause = 0, kPlayStop = 1;
constexpr int kReplySize = 1024;
// Retry limits of a channel's start.
constexpr int kMaxSends = 7, kMaxReceiveFailures = 5, kMaxLoginFailures = 5, kMaxNotStarted = 7, kMaxOtherType = 4,
              kMaxBusy = 7;
// The repeated stop request of tutk_rec_play_stop2: every 25 ms, at most this often.
constexpr int kMaxStopSends = 20;

// Fills the 24-byte request: channel in bytes 0 to 3, command in bytes 4 to 7, both in the
// machine's byte order, and the begin time from byte 12 on. For channel 2 and a start, a
// little-endian machine writes 02 00 00 00 10 00 00 00.
void BuildRequest(int channel, uint32_t command, int64_t begin, char out[24])
{
    // Bytes 8 to 11 are written by nothing below, so this is what makes them zero instead of stack
    // contents.
    std::memset(out, 0, 24);
    const uint32_t c = uint32_t(channel);
    std::memcpy(out, &c, 4);
    std::memcpy(out + 4, &command, 4);
    tutk_date_time_from_seconds(begin, reinterpret_cast<uint8_t*>(out + 12));
}

// Compares addresses and never reads through play, so a pointer whose playback has ended just
// gives -1. Both callers hold g_tutk_mutex, and the index means nothing once that is released.
int IndexOfPlayback(const tutk_playback* play)
{
    for (int i = 0; i < g_tutk_playback_list.count(); ++i)
        if (g_tutk_playback_list.at(i)->value == play)
            return i;
    return -1;
}

// Takes no lock and stops nothing: the playback must be off g_tutk_playback_list and its channel
// threads joined, since they work with these buffers.
void FreePlayback(tutk_playback* play)
{
    for (uint32_t i = 0; i < play->channel_count; ++i) {
        delete[] play->play_list[i].video_buffer;
        delete[] play->play_list[i].audio_buffer;
    }
    delete[] play->play_list;
    delete play;
}

// Logs the playback AV channel in: its AV index, or the last failure.
int tutk_playback_login_run(int sid, const char* user, const char* pwd, int channel)
{
    Log("tutk_playback_login_run start\n");
    unsigned int servType = 0;
    int resend = 0;
    // Blocks for up to 4 seconds, so the five tries of StartChannel can take about 20.
    const int index = avClientStart2(sid, user, pwd, 4, &servType, static_cast<unsigned char>(channel), &resend);
    Log("tutk_playback_login_run end\n");
    return index;
}

// Starts one channel of the playback: true once its threads run.
bool StartChannel(tutk_playback* play, tutk_playback_channel* ch, const char* user, const char* pwd, bool second)
{
    char request[24];
    BuildRequest(ch->channel, kPlayStart, int64_t(play->begin), request);
    // Each kind of failure has its own count, which is not reset when another kind occurs, so the
    // loop must end. The limits tolerate 6 failed sends, 4 failed receives, 3 foreign replies, 6
    // busy answers and 6 answers without a start: 25 repeats at most.
    int sends = 0, receiveFailures = 0, loginFailures = 0, notStarted = 0, otherType = 0, busyAnswers = 0;
    for (;;) {
        if (avSendIOCtrl(ch->control_index, kIoPlayControlReq, request, sizeof request) < 0) {
            if (++sends >= kMaxSends)
                return false;
            SleepMs(25);
            continue;
        }
        // The time starts at byte 12 of the request, with the year's low byte first: 2024 is
        // stored as 232 and 7, and 232 + 7 * 256 gives it back.
        const uint8_t* b = reinterpret_cast<const uint8_t*>(request + 12);
        Log("GroupPlay: [%04d-%02d-%02d %02d:%02d:%02d]\n", b[0] | b[1] << 8, b[2], b[3], b[5], b[6], b[7]);
        unsigned int type = 0;
        char reply[kReplySize];
        // Waits up to 25 seconds, so five silent rounds hold the caller, and with it
        // g_tutk_request_mutex, for about two minutes.
        const int got = avRecvIOCtrl(ch->control_index, &type, reply, sizeof reply, 25000);
        if (got <= 0) {
            Log("AVIOCTRL_RECORD_PLAY_START fail:%d;\n", got);
            if (++receiveFailures >= kMaxReceiveFailures)
                return false;
            SleepMs(20);
            continue;
        }
        uint32_t command = 0;
        int channel = 0, busy = 0;
        // The type is tested first, so a reply to some other request is never parsed as a play
        // reply.
        if (type != kIoPlayControlResp || !tutk_parse_play_reply(reply, got, &command, &channel, &busy)) {
            Log("play back avRecvIOCtrl ioType = %x\n", type);
            if (++otherType >= kMaxOtherType)
                return false;
            SleepMs(20);
            continue;
        }
        // Tested before the command, so a busy answer leads to a stop request whatever command it
        // carries.
        if (busy) {
            // Another viewer plays back: ask the device to stop it, then start again.
            if (second)
                Log("mean someone  in the playback\n");
            char stop[24];
            BuildRequest(ch->channel, kPlayStop, int64_t(play->begin), stop);
            // The result is not looked at: if the stop is not taken, the next start is answered
            // busy again and counts towards kMaxBusy. The stop also goes out on the seventh busy
            // answer, just before giving up.
            avSendIOCtrl(ch->control_index, kIoPlayControlReq, stop, sizeof stop);
            if (++busyAnswers >= kMaxBusy)
                return false;
            SleepMs(20);
            continue;
        }
        if (command != kPlayStart) {
            Log("device not playback\n");
            if (++notStarted >= kMaxNotStarted)
                return false;
            SleepMs(20);
            continue;
        }
        // The login uses the channel named in the device's reply, not ch->channel, which only
        // addresses the control requests.
        int index = tutk_playback_login_run(ch->sid, user, pwd, channel);
        // The first try is made above and loginFailures counts it here, so kMaxLoginFailures = 5
        // means five logins in all.
        while (index < 0 && ++loginFailures < kMaxLoginFailures)
            index = tutk_playback_login_run(ch->sid, user, pwd, channel);
        if (index < 0) {
            Log("play back avClientStart failed[%d, %d]\n", channel, index);
            return false;
        }
        Log("avClientStart success[%d, %d]\n", channel, index);
        // The index, the login mark and the time-out are set before the threads start, so the
        // threads find them in place.
        ch->playback_index.store(index);
        ch->logged_in = 1;
        ch->timeout.store(PlaybackTimeoutSeconds(second));
        {
            std::lock_guard<std::mutex> guard(ch->thread_mutex);
            if (StartPlaybackThreads(ch))
                return true;
        }
        // Nothing would receive the channel: it ends as one whose login failed.
        avClientStop(index);
        // With the client already stopped, -1 keeps StopChannel from stopping the same index a
        // second time.
        ch->playback_index.store(-1);
        ch->logged_in = 0;
        return false;
    }
}

// Checks the handle and records the playback under g_tutk_mutex, then starts the channels one
// after another without it, because logins and replies can take many seconds. What StartChannel
// returns is not used: the caller gets a playback even if some channels did not start, and must
// stop it like any other.
tutk_playback* StartPlayback(tutk_handle* handle, int count, const uint8_t* channels, int64_t begin, int64_t end,
                             int type, bool second)
{
    Log("tutk_rec_play_start\n");
    if (!handle || !channels || count < 1 || count > 256)
        return nullptr;
    // Held to the end, because the channels share one control client: two requests at once could
    // each receive the other's reply. It is taken before g_tutk_mutex here and in the other
    // requests below.
    std::lock_guard<std::mutex> request(g_tutk_request_mutex);
    // Declared outside the block that locks g_tutk_mutex, because its destructor takes that mutex.
    // On the early returns the inner lock is released first, then the use ends.
    DeviceUse use;
    tutk_playback* play = new tutk_playback();
    char user[64], pwd[64];
    int control = -1;
    {
        std::lock_guard<std::mutex> lock(g_tutk_mutex);
        // Must come before anything is read through handle, which may have been removed from the
        // table.
        if (!IsRegisteredLocked(handle)) {
            delete play;
            return nullptr;
        }
        use.reset(UseDeviceLocked(handle->uid));
        tutk_session* session = use.get() ? LastLoggedInSession(use.get()) : nullptr;
        if (!session) {
            // A start that ends here keeps no record: nobody could stop it.
            Log(use.get() ? "not get session\n" : "not get device\n");
            delete play;
            return nullptr;
        }
        control = session->av_index.load();
        // Copied while the lock protects the handle, as the logins below run after it is released.
        std::memcpy(user, handle->user, sizeof user);
        std::memcpy(pwd, handle->pwd, sizeof pwd);
        play->begin = uint64_t(begin);
        play->end = uint64_t(end);
        play->type = uint8_t(type);
        play->sid = use.get()->sid;
        std::memcpy(play->uid, handle->uid, sizeof play->uid);
        play->channel_count = uint32_t(count);
        play->frame_callback = handle->frame_callback;
        play->play_list = new tutk_playback_channel[size_t(count)];
        for (int i = 0; i < count; ++i) {
            tutk_playback_channel& ch = play->play_list[i];
            ch.channel = channels[i];
            // Requests of all channels go through this one AV client; only the recordings get
            // clients of their own.
            ch.control_index = control;
            ch.owner = handle;
            ch.sid = play->sid;
        }
        g_tutk_playback_list.insert(-1, play);
    }
    for (uint32_t i = 0; i < play->channel_count; ++i) {
        tutk_playback_channel& ch = play->play_list[i];
        ch.video_buffer = new char[kTutkFrameBufferSize];
        ch.audio_buffer = new char[kTutkAudioBufferSize];
        StartChannel(play, &ch, user, pwd, second);
    }
    Log("tutk_rec_play_start2 end\n");
    return play;
}

// The playback off its list with a use of the device that carries it (none when the
// device is gone); false when unknown.
bool TakePlayback(tutk_playback* play, DeviceUse* use)
{
    // Finding and removing happen under one lock, so of two stops of the same playback only one
    // gets it and frees it.
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    const int at = play ? IndexOfPlayback(play) : -1;
    if (at < 0)
        return false;
    g_tutk_playback_list.removeAt(at);
    // Looked up by session and not by uid: a device that has since come back on another session
    // does not carry this playback.
    use->reset(UseDeviceBySidLocked(play->sid));
    return true;
}

// Stops a channel's threads and its playback AV client (unless its session is gone).
void StopChannel(tutk_playback_channel* ch)
{
    {
        std::lock_guard<std::mutex> guard(ch->thread_mutex);
        // The threads are joined before the AV client they receive from is stopped.
        StopPlaybackThreads(ch);
    }
    std::lock_guard<std::mutex> fence(ch->recv_mutex);
    const int index = ch->playback_index.load();
    // When the session is gone its AV clients went with it, and the index could by now belong to
    // another one.
    if (index >= 0 && !ch->session_gone) {
        Log("play back stop index = %d\n", index);
        avClientStop(index);
    }
    ch->playback_index.store(-1);
}

// Takes the playback off its list, asks the device to stop every channel (sending the
// request until it is taken, at most `sends` times, 25 ms apart), stops and joins the
// channels' threads and frees the playback. *device: a listed device carried it, on
// session *sid. False for an unknown playback.
bool StopPlayback(tutk_playback* play, int sends, bool* device = nullptr, int* sid = nullptr)
{
    // Keeps the device and its session from being torn down while the stop requests are sent.
    DeviceUse use;
    if (!TakePlayback(play, &use)) {
        Log("playbcak_handle is null\n");
        return false;
    }
    for (uint32_t i = 0; i < play->channel_count; ++i) {
        tutk_playback_channel& ch = play->play_list[i];
        if (use.get() && ch.control_index >= 0) {
            char stop[24];
            BuildRequest(ch.channel, kPlayStop, int64_t(play->begin), stop);
            Log("playback_handle->play_list[i].index %d channel %d", ch.control_index, ch.channel);
            // With sends = 20 an unreachable device gets 20 requests and 19 pauses, about 475 ms
            // per channel; with sends = 1 there is one request and no pause.
            for (int sent = 1; avSendIOCtrl(ch.control_index, kIoPlayControlReq, stop, sizeof stop) < 0; ++sent) {
                if (sent >= sends) {
                    Log("tutk play back channel %d: stop not taken after %d requests\n", ch.channel, sent);
                    break;
                }
                SleepMs(25);
            }
        }
        StopChannel(&ch);
    }
    if (device)
        *device = use.get() != nullptr;
    // Has to be read before FreePlayback below.
    if (sid)
        *sid = play->sid;
    // Ended before returning, as a caller may go on to close the session, and that teardown waits
    // until nobody uses the device.
    use.reset();
    FreePlayback(play);
    return true;
}

// Sends the same command for pausing and continuing, and keeps no record of which state the
// playback is in. A channel that fails does not stop the others: the last failure is returned, and
// 0 only if every request was taken.
int Toggle(tutk_playback* play)
{
    // Both stop functions take this mutex too, so play cannot be freed during the loop, although
    // g_tutk_mutex is released before it.
    std::lock_guard<std::mutex> request(g_tutk_request_mutex);
    DeviceUse use;
    {
        std::lock_guard<std::mutex> lock(g_tutk_mutex);
        if (!play || IndexOfPlayback(play) < 0)
            return kTutkErrNullSearch;
        use.reset(UseDeviceBySidLocked(play->sid));
    }
    int result = 0;
    for (uint32_t i = 0; i < play->channel_count; ++i) {
        const tutk_playback_channel& ch = play->play_list[i];
        if (ch.control_index < 0 || !use.get()) {
            Log("PlayCtr failed[%d < 0]\n", ch.control_index);
            result = kTutkErrBadArgument;
            continue;
        }
        char request[24];
        BuildRequest(ch.channel, kPlayPause, int64_t(play->begin), request);
        const int r = avSendIOCtrl(ch.control_index, kIoPlayControlReq, request, sizeof request);
        if (r < 0) {
            Log("avSendIOCtrl:IOTYPE_USER_IPCAM_RECORD_PLAYCONTROL fail[%d]\n", r);
            result = r;
        }
    }
    return result;
}

}  // namespace

tutk_playback* tutk_rec_play_start(tutk_handle* handle, int count, const uint8_t* channels, int64_t begin, int64_t end,
                                   int type)
{
    return StartPlayback(handle, count, channels, begin, end, type, false);
}

// Differs from tutk_rec_play_start in the receive time-out of its channels and in logging a busy
// device; the start sequence is the same.
tutk_playback* tutk_rec_play_start2(tutk_handle* handle, int count, const uint8_t* channels, int64_t begin,
                                    int64_t end, int type)
{
    return StartPlayback(handle, count, channels, begin, end, type, true);
}

int tutk_rec_play_pause(tutk_playback* play) { return Toggle(play); }
int tutk_rec_play_continue(tutk_playback* play) { return Toggle(play); }

// Leaves the device and its session online, so another playback can be started on them. The
// pointer is invalid after a return of 0.
int tutk_rec_play_stop2(tutk_playback* play)
{
    Log("tutk_rec_play_stop\n");
    std::lock_guard<std::mutex> request(g_tutk_request_mutex);
    return StopPlayback(play, kMaxStopSends) ? 0 : kTutkErrNullSearch;
}

int tutk_rec_play_stop(tutk_playback* play)
{
    Log("tutk_rec_play_stop\n");
    std::unique_lock<std::mutex> request(g_tutk_request_mutex);
    bool device = false;
    int sid = -1;
    if (!StopPlayback(play, 1, &device, &sid))
        return kTutkErrNullSearch;
    // Released first, so that other requests are not held up while the teardown waits for the
    // device's users.
    request.unlock();
    // This form ends the session that carried the playback, and with it its control
    // client: a listed device's session goes with its device, never from under it.
    if (device)
        CloseSession(sid);
    return 0;
}

// Makes a single attempt and creates no playback: no record is listed and no receive thread
// started, and the result is the bare AV index or an error. It logs in as the device's own user,
// where StartPlayback uses the handle's.
int tutk_rec_play_control(const char* uid, int64_t begin)
{
    if (!uid)
        return kTutkErrBadUid;
    std::lock_guard<std::mutex> request(g_tutk_request_mutex);
    DeviceUse use;
    int control = -1, sid = -1;
    char user[64], pwd[64];
    {
        std::lock_guard<std::mutex> lock(g_tutk_mutex);
        use.reset(UseDeviceLocked(uid));
        tutk_session* session = use.get() ? LastLoggedInSession(use.get()) : nullptr;
        if (!session)
            return kTutkErrNotLoggedIn;
        control = session->av_index.load();
        sid = use.get()->sid;
        std::memcpy(user, use.get()->user, sizeof user);
        std::memcpy(pwd, use.get()->pwd, sizeof pwd);
    }
    char req[24];
    // The request always names channel 1, but the login below follows the channel in the reply.
    BuildRequest(1, kPlayStart, begin, req);
    const int sent = avSendIOCtrl(control, kIoPlayControlReq, req, sizeof req);
    if (sent < 0)
        return sent;
    unsigned int type = 0;
    char reply[kReplySize];
    const int got = avRecvIOCtrl(control, &type, reply, sizeof reply, 25000);
    uint32_t command = 0;
    int channel = 0, busy = 0;
    // The length is tested first, so the parser never sees a failed or empty receive. A busy
    // answer is only logged here, and the login is tried all the same.
    if (got <= 0 || (type != kIoLegacyPlayControlResp && type != kIoPlayControlResp) ||
        !tutk_parse_play_reply(reply, got, &command, &channel, &busy))
        return got <= 0 ? got : kTutkErrBadArgument;
    Log("RECORD_PLAYCONTROL_RESP*******:%d, %d, %d;\n", int(command), channel, busy);
    unsigned int servType = 0;
    int resend = 0;
    const int index = avClientStart2(sid, user, pwd, 30, &servType, static_cast<unsigned char>(channel), &resend);
    if (index >= 0)
        Log("avClientStart success[%d, %d]\n", channel, index);
    else
        Log("avClientStart failed[%d, %d]\n", channel, index);
    return index;
}
