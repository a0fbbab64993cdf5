#pragma once
// What the TUTK client's files share among themselves; not for callers. Locks and
// lifetimes as in tutksdk.h.
#include "tutk/tutksdk.h"

#include "Utils/ThreadStart.h"

#include "IOTCAPIs.h"

#include <condition_variable>
#include <mutex>

namespace tutk_client {

// Writes one diagnostic line to standard output (and to the test sink). Never give it a
// password.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The times of tutk_set_timing, read atomically.
int LoginPollMs();
int LoginLimitMs();
int StreamTimeoutSeconds();
int PlaybackTimeoutSeconds(bool second);
int ListWindowMs();
int SearchWaitMs();

// Wakes the teardowns that wait for a device's users; used with g_tutk_mutex.
extern std::condition_variable g_tutk_cv;
// Devices taken off g_tutk_device_list whose teardown still runs (their receive threads
// may still make upcalls). Under g_tutk_mutex; a device leaves it before it is freed.
extern LinkedList<tutk_device*>& g_tutk_dying_list;
// Set by tutk_init, under g_tutk_mutex.
extern tutk_upcalls g_tutk_upcalls;
extern bool g_tutk_initialised;

// The listed device of that uid (or sid) with one more user, or null. Caller holds
// g_tutk_mutex.
tutk_device* UseDeviceLocked(const char* uid);
tutk_device* UseDeviceBySidLocked(int sid);
// A probe of that uid is running. Caller holds g_tutk_mutex.
bool IsProbingLocked(const char* uid);
// Ends one use; takes g_tutk_mutex.
void ReleaseDevice(tutk_device* device);

// A use of a device for the life of the object (null: none).
class DeviceUse {
public:
    explicit DeviceUse(tutk_device* device = nullptr) : mDevice(device) {}
    ~DeviceUse() { reset(); }
    DeviceUse(const DeviceUse&) = delete;
    DeviceUse& operator=(const DeviceUse&) = delete;
    tutk_device* get() const { return mDevice; }
    // Ends the use held (takes g_tutk_mutex: not with it held) and holds `device`'s
    // instead, a use already counted by UseDevice*Locked.
    void reset(tutk_device* device = nullptr)
    {
        if (mDevice)
            ReleaseDevice(mDevice);
        mDevice = device;
    }

private:
    tutk_device* mDevice;
};

// The device's session for that channel, or its last session with a non-negative AV
// index; null when none. Take the device's session_mutex inside.
tutk_session* SessionOfChannel(tutk_device* device, int channel);
tutk_session* LastLoggedInSession(tutk_device* device);
// A new session with its buffer, first word 0.
tutk_session* NewSession(int channel, int av);
// Frees sessions and the device (no thread may run on them); with stopClients, stops
// their AV clients first.
void FreeDevice(tutk_device* device, bool stopClients);

// Takes the listed device off the list and lets it go: searches and playbacks on its
// session lose their AV clients, the teardown waits until nobody uses the device, stops
// and joins every receive thread (for a lost session it first gives them a moment to
// end by themselves, so that they report the loss), stops the AV clients, closes the
// session and frees the device. Called with g_tutk_mutex held through `lock`; returns
// with it released.
void TeardownDevice(tutk_device* device, std::unique_lock<std::mutex>& lock, bool lost);
// Closes an IOTC session: a listed device's with its device, any other directly.
void CloseSession(int sid);

// Opens a new IOTC session to uid with the mode log and the status callback: the sid,
// or a negative result. fail names the log line for a failed session id.
int OpenSession(const char* uid, IOTC_SessionStatusCB callback, const char* fail);

// A received audio frame of `result` bytes: its length, codec name and format, read from
// its frame information; false (logged "UNKNOWN" for a codec not known) when it is not
// to be handed up. (tutksdk_recv.cpp)
struct AudioFrame {
    int length;
    const char* codec;
    tutk_audio_format format;
    int width, height;
    uint32_t timestamp;
};
bool ReadAudioFrame(int result, const char* info, AudioFrame* out);
// A received video frame: result is the receive's (a size, or the library's "larger than
// the buffer", logged and dropped), infoSize what came of its information; false when it
// is not to be handed up (logged: too large, no information, "Unknow videocode").
struct VideoFrame {
    int length;
    const char* codec;
    tutk_frame_info info;
    int width, height;
    int type;                   // 1 key frame, 2 other
};
bool ReadVideoFrame(int result, int expected, const char* info, int infoSize, int channel, VideoFrame* out);
// The receive codes after which a stream is over: closed by the device, the device's
// time-out, a session that can't be used any more.
bool IsEndCode(int result);

// Live receive threads of a session (tutksdk_recv.cpp); caller holds stream_mutex.
// False when the video thread could not be started (then nothing runs); a session whose
// audio thread could not be started receives video only.
bool StartLiveThreads(tutk_session* session);
void StopLiveThreads(tutk_session* session);
// The handle is in the table. Caller holds g_tutk_mutex.
bool IsRegisteredLocked(const tutk_handle* handle);
// Copies a text into a 64-byte field, cut and terminated.
void CopyText(char* field, const char* text);
// Joins a thread that was started (no-op otherwise).
inline void JoinThread(std::thread* thread)
{
    if (thread->joinable())
        thread->join();
}
// Sleeps ms milliseconds.
void SleepMs(int ms);

// Playback threads (tutksdk_playrecv.cpp); caller holds the channel's thread_mutex.
bool StartPlaybackThreads(tutk_playback_channel* channel);
void StopPlaybackThreads(tutk_playback_channel* channel);

}  // namespace tutk_client
