#pragma once
// VX_OpenAL: the process-wide PCM output. One instance, made by the first GetInstance
// and never freed, with one OpenAL device, one context and one streaming source fed
// by at most kMaxQueuedBuffers queued buffers. Its users (each wall, a file player)
// hold it between Acquire and Release; the last Release closes the device and context,
// and the next Acquire opens them again.
//
// Audio that arrives while the queue is full is dropped rather than delayed, so the
// output never lags more than six packets behind the stream. The first packet after
// start-up, or after Clear, only creates the source and is not played.
//
// No sound device (a headless machine, ALSOFT_DRIVERS pointing nowhere) is not an
// error: the instance exists without device or context and every operation is a
// silent no-op, so the plug-in starts and runs without sound.
//
// Threads: every operation takes the instance's one mutex for its whole OpenAL
// sequence, so a decode thread's openAudio and the main thread's Clear never overlap.
// The state callback runs with that mutex held: it must not call back into the
// instance.
#include <atomic>
#include <cstdint>
#include <mutex>

typedef void (*OpenalStateCallback)(int queued, int processed, void* user);

// Buffer formats by kind; every caller in this system passes kOpenalMono16.
enum OpenalFormatKind {
    kOpenalMono8 = 0,
    kOpenalMono16 = 1,
    kOpenalStereo8 = 2,
    kOpenalStereo16 = 3,  // also any other value
};

// Largest PCM packet openAudio takes (one second of 48 kHz 16-bit stereo).
constexpr int kMaxPcmPacketBytes = 192000;

// True for a packet openAudio may queue: non-null, 1..kMaxPcmPacketBytes bytes and a
// whole number of sample frames of frameBytes each.
bool IsAcceptablePcmPacket(const void* pcm, int bytes, int frameBytes);
// The rate a packet plays at: 0 means 8000; 1000..192000 as given; anything else -1.
int PcmPlaybackRate(int sampleRate);

class VX_OpenAL {
public:
    static constexpr int kMaxQueuedBuffers = 6;

    // Makes and initialises the instance on the first call (InitOpenAL with no user);
    // every call then sets the format and the user value (null leaves it) and returns
    // the instance. Never null. Thread-safe.
    static VX_OpenAL* GetInstance(void* user, int formatKind);

    // Opens the default device and makes a context current. False without a device
    // or context (the instance then stays silent). Releases what it held before.
    bool InitOpenAL(void* user);
    // InitOpenAL(null), then format and user.
    void Reinit(void* user, int formatKind);
    void SetFormat(int formatKind);
    void SetUserData(void* user);
    void SetStateCallback(OpenalStateCallback callback);

    // Queues one packet of PCM at sampleRate (0: 8000). Played buffers are reclaimed
    // first, and the source is started when it is not playing, so a queue that ran
    // dry plays the new packet and nothing old. Returns 1 queued; 0 not (no device,
    // this packet made the source, queue full, bad packet or rate, OpenAL refused).
    int openAudio(const int16_t* pcm, int bytes, int sampleRate);

    // Reclaims played buffers; a source that is not playing is started (then false).
    // False also without a source.
    bool Update();
    // Creates the streaming source (looping off, gain 1) when there is none, so the
    // next openAudio is played; a source that exists is kept with its queue. No-op
    // without a context.
    void CreateSource();
    // Creates the source if there is none; starts it unless it is playing.
    void Play();
    // Stops the source and clears it.
    void Stop();
    // Stops and deletes the source with every queued buffer (next openAudio makes a
    // new source and is not played). No-op without a source.
    void Clear();
    // Clears, then destroys the context and closes the device: silent from then on
    // until InitOpenAL.
    void Close();
    // A user's hold on the output: the first one after a last Release opens the device
    // and context again (InitOpenAL with the user value kept); the last Release closes
    // them. A device left open is reported at every exit ("alc_cleanup: 1 device not
    // closed") and would stay open after the last wall has gone. An instance nobody
    // acquired keeps its device as GetInstance opened it. Release without a hold does
    // nothing.
    void Acquire();
    void Release();

    // The counts the last reclaim kept (openAudio and Update reclaim before they queue or
    // start anything): the buffers queued then, played ones included, and the played
    // ones it then deleted. 0 before any reclaim and after Clear.
    int GetQueued();
    int GetProcessed();
    void SetDebugPrint(bool on);
    bool HasDevice();
    bool HasSource();

    // The engine's playing flag: set after it queued PCM, cleared after it cleared
    // the output. The instance only carries it.
    std::atomic<uint8_t> mPlaying{0};

private:
    VX_OpenAL() = default;
    bool InitLocked(void* user);
    void CreateSourceLocked();
    void ReclaimLocked();
    // Unqueues and deletes count buffers from the head of the queue (played ones).
    void UnqueueLocked(int count);
    void PlayLocked();
    void ClearLocked();
    void CloseLocked();
    int SourceInt(int param);

    std::mutex mMutex;  // guards everything below
    void* m_Device = nullptr;   // ALCdevice*
    void* m_Context = nullptr;  // ALCcontext*
    unsigned int mSource = 0;   // 0 = none
    int mFormat = 0;            // OpenAL format enum
    int mFrameBytes = 2;
    int mLastQueued = 0;
    int mLastProcessed = 0;
    bool mDebugPrint = false;
    int mUsers = 0;  // holds taken by Acquire and not yet released
    void* mUser = nullptr;
    OpenalStateCallback mStateCallback = nullptr;
};

// The players' pointer to the one instance; the engine's GL set-up and the file
// player set it from VX_OpenAL::GetInstance. Null until then.
extern std::atomic<VX_OpenAL*> g_audioPlayer;
