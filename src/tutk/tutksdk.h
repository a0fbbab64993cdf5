#pragma once
// The TUTK client: plain functions over the TUTK IOTC and AV libraries. This part is the
// online check behind the page's channel-number query: a probe thread logs a device in
// by its UID, learns its channel count, logs every channel in and reports
// (uid, 1, channel count, 0) through the one process-wide online callback; the loss of a
// listed device's session is reported as (uid, 0, channel count, IOTC error).
//
// Threads and locks: the callers' threads (the page's main thread), one probe thread per
// request, one login thread per further channel (joined by its probe), the IOTC
// library's status thread and one close thread per lost session. g_tutk_mutex guards
// g_tutk_device_list, the probes in progress and the callback, and is held while the
// callback runs; a device's session_mutex guards its session list. The callback must
// not call back into this client.
#include "Utils/LinkedList.h"

#include <atomic>
#include <mutex>
#include <pthread.h>

// What a caller asks for; copied by tutk_get_channel_number. Every field terminated.
struct tutk_online_request {
    char uid[64];
    char user[64];
    char pwd[64];
};
static_assert(sizeof(tutk_online_request) == 192, "three 64-byte texts");

// (uid, logged-in flag, channel count, error): (uid, 1, n, 0) when the device and all
// its channels are logged in, (uid, 0, n, error < 0) when its session was lost.
typedef void (*tutk_online_callback)(const char* uid, int online, int channel_total, int error);

// One channel of a device. Created by the probe; freed with its device.
struct tutk_session {
    // The channel's AV index: -1 until its login succeeds, the login's error after a
    // failure. Written by the channel's login thread, read by the probe: atomic.
    std::atomic<int> av_index{-1};
    int channel = 0;
    pthread_t video_thread{};   // live receive threads; not started by the online check
    pthread_t audio_thread{};
    int receiving = 0;
    char* frame_buffer = nullptr;  // kTutkFrameBufferSize bytes, owned, first word 0
    void* owner = nullptr;
    int timeout = 0;
};

// One device. Owned by its probe until it is listed, then by g_tutk_device_list until
// its session is lost. uid, user, pwd, sid are read-only once listed.
struct tutk_device {
    char uid[64] = {};
    char user[64] = {};
    char pwd[64] = {};
    int total_channel = -1;     // written by the probe before listing; read-only after
    int logged_in = 0;
    int sid = -1;
    std::mutex session_mutex;   // guards sessions
    LinkedList<tutk_session*> sessions;
    // Set when the IOTC session is lost while the probe still runs: the probe gives up.
    std::atomic<bool> lost{false};
};

constexpr int kTutkFrameBufferSize = 1048576;
// The most channels a device may report; a larger count is refused as a bad reply.
constexpr int kTutkMaxChannels = 64;
// The client's own results.
constexpr int kTutkErrNullArgument = -2;

extern std::mutex g_tutk_mutex;
extern LinkedList<tutk_device*>& g_tutk_device_list;

// Stores the callback; null leaves the stored one.
void tutk_set_online_callback(tutk_online_callback callback);
// Starts the online check of request->uid: -2 for a null request, otherwise the
// thread-creation result (0 when started). The result comes later, through the callback,
// and only on success: a device already listed or already being probed, an unknown UID,
// wrong credentials or a device whose channels do not all log in give no callback.
int tutk_get_channel_number(const tutk_online_request* request);
// The one-time library set-up; 0 when already done, else the last library result.
int tutk_global_init();
// The listed device with that uid, or null. Caller holds g_tutk_mutex.
tutk_device* tutk_find_device(const char* uid);
// The channel count of the listed, logged-in device (>= 1), -1 when none, -2 for null.
int tutk_get_device_channel_count(const char* uid);

// Reads a stream-capability reply of size bytes from the device: its channel count
// (first 32-bit word, 1..kTutkMaxChannels), or 0 for a reply too short or out of range.
int tutk_channel_count_of_reply(const char* reply, int size);

// The library's session-status callback (negative error: the session is lost).
void tutk_session_status_cb(int sid, int error);

// ---- seams for tests ----
// The probe's wait for its channel logins: poll every poll_ms, give up after limit_ms
// (defaults 1000 and 30000).
void tutk_set_login_wait(int poll_ms, int limit_ms);
// Probe and close threads still running.
int tutk_running_threads();
