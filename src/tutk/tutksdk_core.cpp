// The TUTK client's shared machinery: its lists, its log, its times, the uses of a device
// and the teardown that lets a device go.
#include "tutk/tutksdk_internal.h"

#include "AVAPIs.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

// Holds the state that the client's threads share, and governs how a device is opened, kept alive
// and let go. OpenSession connects, and the caller may then list a tutk_device under g_tutk_mutex.
// Code that works on a listed device outside that lock first counts a use with one of the
// UseDevice functions and gives it back through ReleaseDevice. TeardownDevice unlists the device,
// waits for the count to reach zero, stops the threads, then frees the device and closes its
// session. Where locks nest here, g_tutk_mutex is taken before a device's session_mutex or a
// channel's recv_mutex.
std::mutex g_tutk_mutex;
std::mutex g_tutk_request_mutex;
// Never destroyed: threads of the library and of the client may run while the process
// exits, and a listed device stays reachable until then.
LinkedList<tutk_device*>& g_tutk_device_list = *new LinkedList<tutk_device*>;
LinkedList<tutk_search*>& g_tutk_search_list = *new LinkedList<tutk_search*>;
LinkedList<tutk_playback*>& g_tutk_playback_list = *new LinkedList<tutk_playback*>;
LinkedList<tutk_device*>& g_tutk_playback_device_list = *new LinkedList<tutk_device*>;

namespace tutk_client {

// Paired with g_tutk_mutex: ReleaseDevice signals it after dropping a use, and TeardownDevice
// waits on it for its own device's count.
std::condition_variable g_tutk_cv;
// Devices already off the main list whose threads may still run; tutk_close_p2phandle walks it to
// clear their owners.
LinkedList<tutk_device*>& g_tutk_dying_list = *new LinkedList<tutk_device*>;
tutk_upcalls g_tutk_upcalls{};
bool g_tutk_initialised = false;

namespace {

std::atomic<tutk_log_sink> g_sink{nullptr};
// Atomic, so the getters below need no lock. The suffix gives the unit: Ms or S.
std::atomic<int> g_loginPollMs{1000}, g_loginLimitMs{30000}, g_streamTimeoutS{10}, g_playbackTimeoutS{10},
    g_playback2TimeoutS{14}, g_listWindowMs{4000}, g_searchWaitMs{3000};
// How long a lost session's receive threads get to see the loss themselves.
constexpr int kLostGraceMs = 5000;

// Zero or less keeps the current setting, so a tutk_timing can change one field and leave the
// others at 0.
void Store(std::atomic<int>& where, int value)
{
    if (value > 0)
        where.store(value);
}

template <typename T>
int IndexIn(LinkedList<T*>& list, const T* value)
{
    for (int i = 0; i < list.count(); ++i)
        if (list.at(i)->value == value)
            return i;
    return -1;
}

}  // namespace

void Log(const char* format, ...)
{
    // Longer text is cut to 1023 characters, for stdout and the sink alike.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fputs(line, stdout);
    // Loaded once, so the pointer tested is the one called even if another thread changes the
    // sink.
    if (tutk_log_sink sink = g_sink.load())
        sink(line);
}

int LoginPollMs() { return g_loginPollMs.load(); }
int LoginLimitMs() { return g_loginLimitMs.load(); }
int StreamTimeoutSeconds() { return g_streamTimeoutS.load(); }
int PlaybackTimeoutSeconds(bool second) { return second ? g_playback2TimeoutS.load() : g_playbackTimeoutS.load(); }
int ListWindowMs() { return g_listWindowMs.load(); }
int SearchWaitMs() { return g_searchWaitMs.load(); }

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The field must hold 64 bytes: a 70-character text keeps its first 63, and a null one leaves the
// field empty. Clearing comes first, so text must not point into the field itself.
void CopyText(char* field, const char* text)
{
    std::memset(field, 0, 64);
    if (text)
        std::strncpy(field, text, 63);
}

// Call with g_tutk_mutex held. A non-null result must be given back with ReleaseDevice, or a
// teardown of that device waits forever.
tutk_device* UseDeviceLocked(const char* uid)
{
    tutk_device* d = tutk_find_device(uid);
    if (d)
        ++d->users;
    return d;
}

tutk_device* UseDeviceBySidLocked(int sid)
{
    for (int i = 0; i < g_tutk_device_list.count(); ++i) {
        tutk_device* d = g_tutk_device_list.at(i)->value;
        if (d->sid == sid) {
            ++d->users;
            return d;
        }
    }
    return nullptr;
}

// Takes g_tutk_mutex itself, so the caller must not hold it. Afterwards the device may be freed at
// once and must not be touched.
void ReleaseDevice(tutk_device* device)
{
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    --device->users;
    // Wakes all waiters, because several teardowns can share the condition and each checks its own
    // device.
    g_tutk_cv.notify_all();
}

// The pointer outlives session_mutex, so the caller needs a counted use of the device to keep the
// session from being freed.
tutk_session* SessionOfChannel(tutk_device* device, int channel)
{
    std::lock_guard<std::mutex> lock(device->session_mutex);
    for (int i = 0; i < device->sessions.count(); ++i)
        if (device->sessions.at(i)->value->channel == channel)
            return device->sessions.at(i)->value;
    return nullptr;
}

tutk_session* LastLoggedInSession(tutk_device* device)
{
    std::lock_guard<std::mutex> lock(device->session_mutex);
    for (int i = device->sessions.count() - 1; i >= 0; --i)
        if (device->sessions.at(i)->value->av_index.load() >= 0)
            return device->sessions.at(i)->value;
    return nullptr;
}

tutk_session* NewSession(int channel, int av)
{
    tutk_session* s = new tutk_session();
    s->av_index.store(av);
    s->channel = channel;
    s->frame_buffer = new char[kTutkFrameBufferSize];
    // Only the first 4 bytes are cleared; the rest of the buffer is uninitialised.
    std::memset(s->frame_buffer, 0, 4);
    return s;
}

// The threads must have been stopped before this. The inner block releases session_mutex before
// the device that contains it is deleted.
void FreeDevice(tutk_device* device, bool stopClients)
{
    {
        std::lock_guard<std::mutex> lock(device->session_mutex);
        for (int i = 0; i < device->sessions.count(); ++i) {
            tutk_session* s = device->sessions.at(i)->value;
            if (stopClients && s->av_index.load() >= 0)
                avClientStop(s->av_index.load());
            delete[] s->frame_buffer;
            delete s;
        }
        device->sessions.release();
    }
    delete device;
}

// Enter with g_tutk_mutex held through lock; it comes back unlocked. The caller must not hold a
// use of the device itself, since the wait below would never end.
void TeardownDevice(tutk_device* device, std::unique_lock<std::mutex>& lock, bool lost)
{
    const int at = IndexIn(g_tutk_device_list, device);
    if (at >= 0)
        g_tutk_device_list.removeAt(at);
    g_tutk_dying_list.insert(-1, device);
    const int sid = device->sid;
    for (int i = 0; i < g_tutk_search_list.count(); ++i) {
        tutk_search* s = g_tutk_search_list.at(i)->value;
        // Searches that borrow this session lose their channel index; those with a session of
        // their own keep it.
        if (!s->own_session && s->sid == sid)
            s->av_index = -1;
    }
    for (int i = 0; i < g_tutk_playback_list.count(); ++i) {
        tutk_playback* p = g_tutk_playback_list.at(i)->value;
        for (uint32_t c = 0; c < p->channel_count; ++c) {
            tutk_playback_channel& ch = p->play_list[c];
            if (ch.sid != sid)
                continue;
            // Taking recv_mutex waits out whoever holds it, so the flag never changes in the
            // middle of their work.
            std::lock_guard<std::mutex> fence(ch.recv_mutex);
            ch.session_gone = true;
        }
    }
    // The wait gives up g_tutk_mutex, which lets ReleaseDevice in. New uses can't start, as the
    // device is no longer listed.
    g_tutk_cv.wait(lock, [&] { return device->users == 0; });
    lock.unlock();
    // Nobody else reaches the device now.
    std::vector<tutk_session*> sessions;
    {
        std::lock_guard<std::mutex> guard(device->session_mutex);
        for (int i = 0; i < device->sessions.count(); ++i)
            sessions.push_back(device->sessions.at(i)->value);
    }
    if (lost) {
        // One deadline serves all sessions: if the first uses up the 5000 ms, the next is stopped
        // without further waiting.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLostGraceMs);
        for (tutk_session* s : sessions)
            while (s->receiving.load() && std::chrono::steady_clock::now() < deadline)
                SleepMs(2);
    }
    for (tutk_session* s : sessions) {
        std::lock_guard<std::mutex> guard(s->stream_mutex);
        StopLiveThreads(s);
    }
    {
        // No thread of it runs any more: tutk_close_p2phandle stops looking at it.
        std::lock_guard<std::mutex> relock(g_tutk_mutex);
        // The index is looked up afresh, because other teardowns may have changed the list while
        // the lock was free.
        g_tutk_dying_list.removeAt(IndexIn(g_tutk_dying_list, device));
    }
    FreeDevice(device, true);
    // Uses the saved sid, as the device is gone; its AV clients were stopped before the session
    // under them closes.
    IOTC_Session_Close(sid);
}

// A listed device goes through the full teardown, which also closes the session; an unlisted sid
// is simply closed.
void CloseSession(int sid)
{
    std::unique_lock<std::mutex> lock(g_tutk_mutex);
    for (int i = 0; i < g_tutk_device_list.count(); ++i) {
        tutk_device* d = g_tutk_device_list.at(i)->value;
        if (d->sid == sid) {
            TeardownDevice(d, lock, false);
            return;
        }
    }
    lock.unlock();
    IOTC_Session_Close(sid);
}

// Returns the session id or a negative library error. fail is a format that takes one int.
int OpenSession(const char* uid, IOTC_SessionStatusCB callback, const char* fail)
{
    const int sid = IOTC_Get_SessionID();
    if (sid < 0) {
        Log(fail, sid);
        return sid;
    }
    const int r = IOTC_Connect_ByUID_Parallel(uid, sid);
    if (r < 0)
        return r;
    st_SInfo info{};
    if (IOTC_Session_Check(r, &info) >= 0) {
        static const char* const kModes[] = {"Device is from %s:%d[%s] Mode=P2P\n", "Device is from %s:%d[%s] Mode=RLY\n",
                                             "Device is from %s:%d[%s] Mode=LAN\n"};
        // The table has three entries, so a higher mode is not logged.
        if (info.Mode <= 2)
            Log(kModes[info.Mode], info.RemoteIP, int(info.RemotePort), info.UID);
    }
    if (callback)
        IOTC_Session_Check_ByCallBackFn(r, callback);
    return r;
}

}  // namespace tutk_client

using namespace tutk_client;

void tutk_set_timing(const tutk_timing& t)
{
    Store(g_loginPollMs, t.login_poll_ms);
    Store(g_loginLimitMs, t.login_limit_ms);
    Store(g_streamTimeoutS, t.stream_timeout_s);
    Store(g_playbackTimeoutS, t.playback_timeout_s);
    Store(g_playback2TimeoutS, t.playback2_timeout_s);
    Store(g_listWindowMs, t.list_window_ms);
    Store(g_searchWaitMs, t.search_wait_ms);
}

// Unlike tutk_set_timing, zero or less restores the default: (0, 5000) gives a 1000 ms poll and a
// 5000 ms limit.
void tutk_set_login_wait(int poll_ms, int limit_ms)
{
    g_loginPollMs.store(poll_ms > 0 ? poll_ms : 1000);
    g_loginLimitMs.store(limit_ms > 0 ? limit_ms : 30000);
}

void tutk_set_log_sink(tutk_log_sink sink)
{
    g_sink.store(sink);
}
