#pragma once
// The TUTK client: plain functions over the TUTK IOTC and AV libraries.
//
// - The online check behind the page's channel-number query (tutksdk_online.cpp): a
//   probe thread logs a device in by its UID, learns its channel count, logs every
//   channel in and reports (uid, 1, channel count, 0) through the one process-wide online
//   callback; the loss of a listed device's session is reported as
//   (uid, 0, channel count, IOTC error) and the device is let go.
// - Handles, live streams and PTZ (tutksdk_handle.cpp, tutksdk_stream.cpp,
//   tutksdk_recv.cpp): a handle names a device by UID and rides on the listed device's
//   shared IOTC session and per-channel AV clients; opening a channel starts its video and
//   audio receive threads, whose frames go up through the upcalls given to tutk_init.
// - Record search, playback and device queries (tutksdk_search.cpp,
//   tutksdk_playback*.cpp, tutksdk_device.cpp).
//
// Threads: the callers' threads; one probe thread per online check and one login thread
// per further channel (joined by its probe); the IOTC library's status thread and one
// close thread per lost session; per receiving channel a video and an audio receive
// thread; per playing channel a playback video and a playback audio thread.
//
// Locks, in the order they may be taken:
//   g_tutk_request_mutex  serialises the record-search and playback functions (each sends
//                         a request and reads its answer on a shared AV client); held
//                         across their library calls; never taken by a library thread.
//   a session's stream_mutex / a playback channel's thread_mutex  guard the start and
//                         the join of their receive threads.
//   g_tutk_mutex          the device list, the probes in progress, the handle table, the
//                         search and playback lists, every session's and playback
//                         channel's owner, the upcall table and the online callback.
//                         Held while the online callback and every upcall run, so that an
//                         upcall never reaches a handle that tutk_close_p2phandle has let
//                         go. Never held across a library call that waits.
//   a device's session_mutex  its session list.
// Callbacks and upcalls must not call back into this client. The functions of one handle
// (and of its searches and playbacks) are called from one thread at a time, as a
// connector's task thread does.
// Callers' texts: a uid, user or password longer than 63 bytes is cut.
//
// Lifetime: a listed device is freed only by its teardown (session loss, set_session_status
// and the older stops), which takes it off the list, waits until no function still uses it
// (`users`), stops and joins its receive threads and only then frees it. No thread is
// ever cancelled: every receive thread is told to stop and joined before what it reads
// is freed, and every receive has a time-out.
//
// Results: the client's own negative codes below, or the library's.
// Logs never carry a password (user names may appear).
#include "Utils/LinkedList.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

// ---- the client's own results ----
constexpr int kTutkErrNullArgument = -2;
constexpr int kTutkErrBadArgument = -1000;      // bad argument, or nothing done
constexpr int kTutkErrAlreadyInit = -1200;
constexpr int kTutkErrNullUpcalls = -1210;
constexpr int kTutkErrNullHandle = -1300;
constexpr int kTutkErrHandleTableFull = -1310;
constexpr int kTutkErrNotRegistered = -1320;
constexpr int kTutkErrNotLoggedIn = -1330;       // the device is not listed
constexpr int kTutkErrBadUid = -1500;
constexpr int kTutkErrOpenFailed = -1600;
constexpr int kTutkErrNoThread = -1700;          // a thread the call needs could not be started
constexpr int kTutkErrNoChannel = -1800;         // no channel logged in
constexpr int kTutkErrNullSearch = -1900;        // a null or unknown search or playback

constexpr int kTutkFrameBufferSize = 1048576;
constexpr int kTutkAudioBufferSize = 1024;
// The most channels a device may report; a larger count is refused as a bad reply.
constexpr int kTutkMaxChannels = 64;
constexpr int kTutkHandleSlots = 256;
constexpr int kTutkSearchRecords = 100;          // records of one search batch

// ---- records ----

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

struct tutk_handle;

// One channel of a device. Created by the probe (or the older login and open); freed
// with its device.
struct tutk_session {
    // The channel's AV index: -1 until its login succeeds, the login's error after a
    // failure. Written by the channel's login thread, read by the probe: atomic.
    std::atomic<int> av_index{-1};
    int channel = 0;                 // read-only after creation
    std::mutex stream_mutex;         // guards the two threads' start and join
    std::thread video_thread;        // live receive threads, under stream_mutex
    std::thread audio_thread;
    std::atomic<int> receiving{0};   // 1 while the two receive threads are to run
    char* frame_buffer = nullptr;    // kTutkFrameBufferSize bytes, owned; only its video thread writes it
    tutk_handle* owner = nullptr;    // the handle that last opened the channel; under g_tutk_mutex
    std::atomic<int> timeout{0};     // seconds the video thread waits for data (0: the default)
};

// One device. Owned by its probe until it is listed, then by g_tutk_device_list until
// its teardown. uid and sid are read-only once listed; user and pwd change under
// g_tutk_mutex (tutk_login2).
struct tutk_device {
    char uid[64] = {};
    char user[64] = {};
    char pwd[64] = {};
    int total_channel = -1;     // under g_tutk_mutex once listed
    int logged_in = 0;
    int sid = -1;
    std::mutex session_mutex;   // guards sessions (the list, not the sessions' fields)
    LinkedList<tutk_session*> sessions;
    // Set when the IOTC session is lost. While the probe still runs, the probe gives up;
    // once listed, the loss has been reported and the device waits for its teardown (at
    // once on the close thread, or, when that thread could not be started, at the next
    // check of its uid; until then it counts as not logged in).
    std::atomic<bool> lost{false};
    // Functions working on the device outside g_tutk_mutex; its teardown waits for 0.
    int users = 0;              // under g_tutk_mutex
};

// The 16-byte frame information of an AV frame, as read from the device.
struct tutk_frame_info {
    int codec_id = 0;
    int flags = 0;
    int cam_index = 0;
    int online = 0;
    int reserved0 = 0;          // the first of the three reserved bytes
    uint32_t reserve2 = 0;      // video: width << 16 | height
    uint32_t timestamp = 0;
};

// Sample rate, bits and channels of an audio frame's flags.
struct tutk_audio_format {
    int sample_rate;
    int bits;
    int channels;
};

// One found record of a search batch, 20 bytes.
struct tutk_record {
    uint32_t channel;
    uint8_t type;               // 1 or 2 (0 for an event kind without a record type)
    uint8_t pad[3];
    uint32_t begin;             // seconds, the event's local calendar time
    uint32_t end;               // 23:59:59 of the same day
    uint32_t spare;
};
static_assert(sizeof(tutk_record) == 20, "20-byte records");

// What tutk_rec_find_file_next returns: the batch's count and records.
struct tutk_record_block {
    uint32_t count;
    tutk_record records[kTutkSearchRecords];
};

// A record search. Created by a start, freed by a stop. Every field but the list
// membership is touched only under g_tutk_request_mutex; av_index may also be cleared
// by a device's teardown under g_tutk_mutex.
struct tutk_search {
    uint64_t begin = 0, end = 0;
    uint8_t type = 15;          // 15 all, 1 and 2 particular kinds
    uint32_t channel_count = 0;
    uint8_t* channels = nullptr;  // heap copy
    int sid = -1;
    char uid[64] = {};
    int current_channel = 0;
    int current_page = 0;
    int av_index = -1;          // AV client of the requests; -1 none
    bool own_session = false;   // the older start's own IOTC session
    tutk_record_block block{};
};

// One channel of a playback.
struct tutk_playback_channel {
    std::mutex thread_mutex;          // guards the two threads' start and join
    std::thread video_thread, audio_thread;
    std::atomic<int> running{0};
    char* video_buffer = nullptr;     // kTutkFrameBufferSize bytes
    char* audio_buffer = nullptr;     // kTutkAudioBufferSize bytes
    int channel = 0;
    int control_index = -1;           // the AV client that asked for the playback: its controls go there
    tutk_handle* owner = nullptr;     // under g_tutk_mutex
    std::atomic<int> playback_index{-1};  // the playback's own AV client; -1 until logged in
    int sid = -1;
    int logged_in = 0;
    std::atomic<int> timeout{10};     // seconds
    // Set by the device's teardown (under g_tutk_mutex and recv_mutex): the AV indexes
    // are gone with the session and are not used again.
    std::mutex recv_mutex;
    bool session_gone = false;        // under recv_mutex
};

// A playback. Created by a start, freed by a stop. Fields written only by its start.
struct tutk_playback {
    uint64_t begin = 0, end = 0;
    uint8_t type = 0;
    int sid = -1;
    char uid[64] = {};
    uint32_t channel_count = 0;
    uint8_t block[4] = {};
    tutk_playback_channel* play_list = nullptr;  // channel_count of them
    void* frame_callback = nullptr;
    bool own_session = false;         // its sid is not a listed device's (never the case today)
};

// The upcalls through which frames and status leave the client; each gets the handle and
// the handle's frame callback (its context). Any may be null. All run with g_tutk_mutex
// held, on the receive threads.
struct tutk_upcalls {
    // A live stream ended by the device (value: the AV library's code).
    void (*status)(tutk_handle* handle, void* context, int value);
    // Video: (type 1 key / 2 other, data, size, timestamp, width, height, first reserved
    // byte, 0, 0, codec name). Audio: (type 0, data, size, timestamp, width, height,
    // sample rate, bits, channels, codec name).
    void (*live_frame)(tutk_handle* handle, void* context, int type, const uint8_t* data, int size,
                       uint64_t timestamp, int v1, int v2, int v3, int v4, int v5, const char* codec);
    // Recorded frames: video (type, data, size, width, height, channel, 0, 0, 0, timestamp,
    // 99, codec); audio (type 0, data, size, width, height, rate, bits, channels, 0,
    // timestamp, 99, codec).
    void (*playback_frame)(tutk_handle* handle, int type, void* context, const uint8_t* data, int size, int v1,
                           int v2, int v3, int v4, int v5, int v6, uint64_t timestamp, int extra, const char* codec);
};

// A connector's handle: it names a device by UID. Created by tutk_create_p2phandle,
// freed by tutk_close_p2phandle. Fields under g_tutk_mutex.
struct tutk_handle {
    void* frame_callback = nullptr;   // handed back with every upcall
    char user[64] = {};
    char pwd[64] = {};
    char uid[64] = {};
    int sid = -1;                     // the session the handle made itself; -1 otherwise
};

extern std::mutex g_tutk_mutex;
extern std::mutex g_tutk_request_mutex;
extern LinkedList<tutk_device*>& g_tutk_device_list;
extern LinkedList<tutk_search*>& g_tutk_search_list;
extern LinkedList<tutk_playback*>& g_tutk_playback_list;
// Read by get_tutk_device and set_session_status_playback; nothing adds to it.
extern LinkedList<tutk_device*>& g_tutk_playback_device_list;

// ---- the online check ----

// Stores the callback; null leaves the stored one.
void tutk_set_online_callback(tutk_online_callback callback);
// Starts the online check of request->uid: -2 for a null request, otherwise 0 when its
// thread started, else the negative error number (nothing started, no callback). The
// result comes later through the callback: (uid, 1, channel count, 0) once every channel
// logged in, (uid, 0, 0, error) when the check failed; a device already listed or already
// being probed gives no callback.
int tutk_get_channel_number(const tutk_online_request* request);
// The one-time library set-up; 0 when already done, else the last library result.
int tutk_global_init();
// The listed device with that uid, or null. Caller holds g_tutk_mutex.
tutk_device* tutk_find_device(const char* uid);
// The channel count of the listed, logged-in device (>= 1), -1 when none, -2 for null.
int tutk_get_device_channel_count(const char* uid);
// The library's session-status callback of the online check (negative error: lost).
void tutk_session_status_cb(int sid, int error);

// ---- handles (tutksdk_handle.cpp) ----

// Once per process: 0, -1200 when already done (the first upcalls stay), -1210 for null.
int tutk_init(const tutk_upcalls* upcalls);
// A new handle registered in the handle table; null before tutk_init, for a null frame
// callback or a full table.
tutk_handle* tutk_create_p2phandle(void* frame_callback);
// Stops the receive threads of the sessions the handle owns (joined) and lets go of its
// sessions and playbacks, then frees it: 0, -1300 null, -1320 not registered. No upcall
// for the handle runs after it returns.
int tutk_close_p2phandle(tutk_handle* handle);
// Names the device: 0 when it is listed and logged in, -1 otherwise; -1300, -1500.
int tutk_connect3_2(tutk_handle* handle, const char* uid);
// The older form: lists the device on a session of its own when it is not listed.
// 0 when listed (before or now), the IOTC error when its session fails; -1300, -1500.
int tutk_connect3(tutk_handle* handle, const char* uid);
// The status callback that tutk_connect3 registers and the clean-up of the older open:
// tears down the listed device with that sid, whatever the error (no online callback).
void set_session_status(int sid, int error);
// Stores the account in the handle and the listed device: 0, -1300, -1330.
int tutk_login2(tutk_handle* handle, const char* user, const char* pwd);
// The older form: as tutk_login2, then logs channel 0 in when the device has no session
// and tries every channel not logged in again: 0 when a channel is logged in, -1800
// when none is, the login's error when channel 0 fails.
int tutk_login(tutk_handle* handle, const char* user, const char* pwd);

// ---- live streams and PTZ (tutksdk_stream.cpp) ----

// Opens (open 1) or closes (0) stream 0 or 1 of a channel by IO controls on the channel's
// AV client; opening starts the two receive threads unless they run, closing stops and
// joins them. -1000 for bad arguments or a channel without a logged-in session (nothing
// is sent), -1330 for a device not listed, -1700 when the video receive thread could
// not be started (the stream is stopped again), else the last send's result.
int tutk_open_stream2(tutk_handle* handle, int channel, int stream, int open);
// The older form: logs in every channel not logged in first and waits for the device's
// answer to the stream choice; -1600 when the channel has no logged-in session.
int tutk_open_stream(tutk_handle* handle, int channel, int stream, int open);
// Sends PTZ action `action` at `speed` on AV client `index` (an AV index, as the
// sessions hold them), which the command also carries: 0, -1300 for a null handle,
// -1000 for a negative index or a failed send. The handle is read (its UID, for the log)
// only while it is registered: a handle that is not is never dereferenced.
int tutk_ptz_ctrl(tutk_handle* handle, int index, int action, int spare, int speed);

// ---- record search (tutksdk_search.cpp) ----

tutk_search* tutk_rec_find_file_start2(tutk_handle* handle, int count, const uint8_t* channels, int64_t begin,
                                       int64_t end, int type);
// The older form on an IOTC session of its own.
tutk_search* tutk_rec_find_file_start(tutk_handle* handle, int count, const uint8_t* channels, int64_t begin,
                                      int64_t end, int type);
// The number of events of every channel; -1900 for a null or unknown search.
int tutk_rec_find_file_count(tutk_search* search);
// The next batch (one page of one channel); null for a null or unknown search and after
// the last channel ("search complete").
const tutk_record_block* tutk_rec_find_file_next(tutk_search* search);
// Frees the search: 0, -1900. The older stop also stops its AV client and closes its
// session (a listed device's session is torn down with its device).
int tutk_rec_find_file_stop2(tutk_search* search);
int tutk_rec_find_file_stop(tutk_search* search);

// ---- playback (tutksdk_playback.cpp) ----

// Starts playback of every channel at begin; the record (also when channels fail), null
// for a null handle, a bad channel array or a device or session not found.
tutk_playback* tutk_rec_play_start(tutk_handle* handle, int count, const uint8_t* channels, int64_t begin,
                                   int64_t end, int type);
// As tutk_rec_play_start with a 14-second receive time-out.
tutk_playback* tutk_rec_play_start2(tutk_handle* handle, int count, const uint8_t* channels, int64_t begin,
                                    int64_t end, int type);
// Pause and continue are one toggle of the device's: 0, the send's error, -1900.
int tutk_rec_play_pause(tutk_playback* play);
int tutk_rec_play_continue(tutk_playback* play);
// Stops and frees the playback (threads joined): 0, -1900. No playback upcall for it
// runs after it returns. The older stop also stops the control client and tears down
// the device whose session carried it.
int tutk_rec_play_stop2(tutk_playback* play);
int tutk_rec_play_stop(tutk_playback* play);
// One-shot start on channel 1 of a listed device: the playback channel's AV index, or a
// negative result. The caller stops that AV client.
int tutk_rec_play_control(const char* uid, int64_t begin);

// ---- device queries (tutksdk_device.cpp) ----

// The NVR channel count on a session of its own, or -1.
int tutk_get_nvr_channel_number(const char* uid, const char* user, const char* pwd);
// LAN search into a 17,408-byte block: u32 count, then per device 174 bytes (UID at 0,
// IP at 21, u16 port at 38, name at 40). Returns the count, or a negative result.
constexpr int kTutkSearchBlockSize = 17408;
constexpr int kTutkSearchEntrySize = 174;
int tutk_search_device(uint8_t* out);
// The device of that uid in g_tutk_playback_device_list, or null.
tutk_device* get_tutk_device(const char* uid);
// Would tear down a device of g_tutk_playback_device_list; nothing registers it.
void set_session_status_playback(int sid, int error);

// ---- device data, checked where it enters (tutksdk_wire.cpp) ----

// The channel count of a stream-capability or NVR reply of size bytes (first 32-bit
// word, 1..kTutkMaxChannels), or 0 for a reply too short or out of range.
int tutk_channel_count_of_reply(const char* reply, int size);
// Reads a frame information record of infoSize bytes; false when shorter than 16.
bool tutk_parse_frame_info(const char* info, int infoSize, tutk_frame_info* out);
// "H264" and the rest for the video codec ids 76..80, else null.
const char* tutk_video_codec_name(int codec_id);
// "AAC" and the rest for the audio codec ids 136..143, else null.
const char* tutk_audio_codec_name(int codec_id);
// The audio flags' rate (0 for an index past the table), bits and channels.
tutk_audio_format tutk_audio_format_of(int flags);
// A receive's result as a length: the result when it is 0..capacity, else -1.
int tutk_received_length(int result, int capacity);
// The PTZ control code of an action (0 for actions outside the table).
int tutk_ptz_code(int action);

// An event-list reply (793), read within its size.
struct tutk_list_event_reply {
    uint32_t channel;
    int in_reply;               // events to walk: bounded by the bytes and by the batch
    uint32_t all_pages;         // events of all pages, at most kTutkMaxEvents
    uint32_t claimed;           // the reply's own count at byte 12
};
constexpr uint32_t kTutkMaxEvents = 100000;
// False for a reply shorter than its 24-byte head or an all-pages count past the bound.
bool tutk_parse_list_event_reply(const char* reply, int size, tutk_list_event_reply* out);
// A record-play reply (795): command, playback channel (0..255) and busy flag; false
// when shorter than 13 bytes or its channel is no AV channel.
bool tutk_parse_play_reply(const char* reply, int size, uint32_t* command, int* channel, int* busy);
// An 8-byte date-time reading: true and its local calendar time in seconds, false when
// it is no calendar reading (month 0, day 31 of a 30-day month, hour 24, ...).
bool tutk_date_time_to_local(const uint8_t* reading, int64_t* seconds);
// Seconds to the 8-byte date-time reading the devices take: UTC, weekday 0.
void tutk_date_time_from_seconds(int64_t seconds, uint8_t* reading);

// ---- seams for tests ----

// Times the client waits by; 0 keeps a value. Defaults: login poll 1000 ms and limit
// 30000 ms (online check), stream time-out 10 s, playback time-outs 10 s and 14 s,
// the event-list window 4000 ms, the LAN search's wait 3000 ms.
struct tutk_timing {
    int login_poll_ms, login_limit_ms;
    int stream_timeout_s;
    int playback_timeout_s, playback2_timeout_s;
    int list_window_ms;
    int search_wait_ms;
};
void tutk_set_timing(const tutk_timing& timing);
// The online check's wait (kept for its tests): tutk_set_timing of the two login values.
void tutk_set_login_wait(int poll_ms, int limit_ms);
// Probe and close threads still running.
int tutk_running_threads();
// Playback receive loops ended by their time-out, process-wide.
int tutk_playback_timeouts();
// Every line the client logs also goes to sink (null: none). For tests.
typedef void (*tutk_log_sink)(const char* line);
void tutk_set_log_sink(tutk_log_sink sink);
