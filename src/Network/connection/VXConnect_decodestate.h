#pragma once
// What a connection's decode thread keeps between passes, and the small rules each pass
// applies (kept apart from the thread so that each can be checked on its own).
//
// Threads: DecodeThreadState belongs to the decode thread, except the recording group,
// which StartRecord/StopRecord change from the caller's thread; that group is guarded by
// recordMutex (held by the decode thread while it starts, feeds or pre-buffers a
// recording, so a stop never races a start).
#include "Network/wire/MediaFrameHeader.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

// ---- clock seam of the waits ----

class DecodeClock {
public:
    virtual ~DecodeClock() = default;
    virtual int32_t NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
    // One step of the picture hand-off wait: a clock that can tell when the picture is
    // taken ends it then.
    virtual void WaitHandOffMs(int ms) { SleepMs(ms); }
};

// ---- picture hand-off ----

constexpr int kHandOffPollMs = 10;
constexpr int kHandOffLimitMs = 200;

// Waits until rendered() is true, asking at least every 10 ms (and whenever the clock's
// hand-off step ends early), for at most 200 ms of the clock.
// True when the picture was taken, false on time-out.
template <typename Rendered>
bool WaitPictureHandOff(Rendered rendered, DecodeClock& clock)
{
    const int32_t start = clock.NowMs();
    for (;;) {
        if (rendered()) {
            return true;
        }
        if (clock.NowMs() - start >= kHandOffLimitMs) {
            return false;
        }
        clock.WaitHandOffMs(kHandOffPollMs);
    }
}

// ---- playback flow control ----

// The pause and resume counters: one slot for each of the channels 0..3 and one shared
// by every other channel number, so no channel indexes past them.
constexpr int kFlowSlots = 5;
int FlowSlot(int channel);

struct FlowCounters {
    int pause[kFlowSlots] = {};
    int resume[kFlowSlots] = {};
};

enum FlowCommand { FLOW_PAUSE = 14, FLOW_CONTINUE = 13 };  // the queued command numbers

struct FlowDecision {
    int commands[3] = {};     // FlowCommand values to queue, in order
    int count = 0;
    int playState = 0;        // the play state after the step
    bool lowerReportedTime = false;
};

// One pass of the remote playback's regulation (play state 1 playing, 2 paused):
// pause from 40 buffered frames, continue below 40, pause again at once from 100.
FlowDecision PlaybackFlowStep(int backlog, int playState, int* pauseCount, int* resumeCount);

// The download's regulation: pause above 500, continue below 250. 0 when neither.
int DownloadFlowCommand(int backlog, int playState);

// ---- live backlog ----

// Live video stays live: once a live reader lags by more than half the stream's group of
// pictures and a newer key frame is waiting, it skips to the newest key frame (playback
// and downloads keep every frame). A lag that grows past the limit is so cut at the next
// key frame, which bounds the delay to about one group of pictures. The limit is at least
// kLiveBacklogFloor frames (an all-key-frame stream must not skip at every hiccup), and
// kLiveBacklogUnknownGop frames until two key frames were seen.
constexpr int kLiveBacklogFloor = 10;
constexpr int kLiveBacklogUnknownGop = 50;
int LiveBacklogLimit(int gopFrames);
// True when unreadVideoFrames exceeds LiveBacklogLimit(gopFrames).
bool LiveBacklogTooLong(int unreadVideoFrames, int gopFrames);

// ---- times ----

// Interval handed to the recorder with a video frame: its real distance from the
// previous video frame, so that a recording keeps the camera's timing at whatever rate
// it sends and a gap in what the camera sent (a dropped link, a stall) stays a gap in
// its time. Without a frame before (previousVideo 0), or at a distance no gap can have
// (not above 0, or above kLongestRecordIntervalMs: a step of the device's clock, a
// stream of another time), it is the stream's own frame interval.
int RecordInterval(uint64_t timestamp, uint64_t previousVideo, int streamIntervalMs);
// The stream's own frame interval in ms: from the rate its timestamps show
// (MB_GetState), else from the rate its frames arrive at (MB_GetFrameRate), else 40.
int StreamFrameIntervalMs(int timestampRate, int arrivalRate);
// The pacing interval of a playback video frame: 20 when negative or above 5000 ms.
int PlaybackInterval(uint64_t timestamp, uint64_t lastPlayback);
// Milliseconds to sleep after a frame: the step to the last frame bounded by the
// interval, less the pass's own time and 10 ms, limited to 0..30.
int PacingSleepMs(uint64_t timestamp, uint64_t lastFrame, int interval, bool playback, int passElapsedMs);

struct PlaybackTimeReport {
    bool report = false;
    uint64_t value64 = 0;
    int value = 0;
    int lastReported = 0;  // what the connection remembers afterwards
};
// Whether a recorded video frame with the device's playback time `extra` reports a
// playback time, and with which values.
PlaybackTimeReport DecidePlaybackTime(int extra, uint64_t timestamp, int lastReported);

// The last reported playback time lowered by one, so that the next report goes out; it
// is the device's number, so the lowest int stays as it is.
int LoweredReportedTime(int reportedTime);

// Writes the local calendar time of `seconds` as "YYYY-MM-DD hh:mm:ss" (19 characters
// and a NUL; needs 20 bytes). Empty text when it cannot be converted.
void FormatFrameTime(int64_t seconds, char* out, int size);

// The playback pacing clock (microseconds), so recorded video plays at its own speed.
class PlaybackPacer {
public:
    void Reset() { mClockUs = 0; mBaseUs = 0; }
    // Waits until the frame's due time (its step from the previous frame after the
    // clock's own start); the first frame after Reset waits one second to fill the
    // buffer. sleepMs is the pass's computed sleep, used when the clock did not move.
    void Wait(uint64_t timestampMs, int sleepMs, DecodeClock& clock);

private:
    int64_t mClockUs = 0;
    uint64_t mBaseUs = 0;  // the device's time, in microseconds (saturated)
};

// ---- audio ----

// AAC by name ("AAC", "AAC1", any case) or by an ADTS header at 8000 or 16000 Hz.
bool IsAacAudio(const char* codec, const uint8_t* payload, int length);
// The recorder's audio type: 1 AAC, 2 A-law, 3 mu-law; `current` for other names.
int RecorderAudioType(const char* codec, bool aac, int current);
// The recorder's kind of a frame: its type for video, -1 AAC and 0 G.711 for audio.
int RecordKind(int type, bool aac);

// ---- the codecs of a recording ----

// Whether video frames of this codec name are recorded as H.265: unless the name says
// H.264 (the rule by which a stream's arrival sets the connection's HEVC flag).
uint8_t RecordHevc(const char* codec);
// True when a frame is of another codec than the running recording was opened with: a
// video frame of the other video codec, or audio of another known type (1 AAC, 2 A-law,
// 3 mu-law) than a recording with audio (recordAudioType not 0) takes.
bool RecordCodecChanged(int type, const char* codec, bool aac, uint8_t recordHevc, int recordAudioType);

// ---- record pre-buffer ----

struct RecordFrame {
    std::vector<uint8_t> payload;  // own copy: length bytes, then kEncodedFramePadding zeroed bytes
    int32_t length = 0;
    int32_t type = 0;
    char codec[kMediaCodecNameSize] = {};
    int32_t spare = 0;
    uint64_t timestamp = 0;
};

// Frames since the newest key frame, for a recording about to start. Bounded: a group of
// pictures that outgrows it is dropped whole, and collecting resumes at the next key
// frame (a pre-buffer that does not start at a key frame is of no use to a recorder).
constexpr int kPreBufferMaxFrames = 600;
constexpr size_t kPreBufferMaxBytes = 4u * 1024u * 1024u;  // a few seconds of a main stream

class RecordPreBuffer {
public:
    // A key frame empties it first; other frames are kept only behind a key frame.
    // True when the frame was kept.
    bool Offer(const uint8_t* payload, int length, int type, const char* codec, uint64_t timestamp);
    void Clear();
    int Count() const { return int(mFrames.size()); }
    size_t Bytes() const { return mBytes; }
    const std::deque<RecordFrame>& Frames() const { return mFrames; }

private:
    std::deque<RecordFrame> mFrames;
    size_t mBytes = 0;
};

// What a pass has to tell the owner about its recording (OnRecordEvent), once it has
// let go of recordMutex.
struct RecordNotice {
    bool due = false;
    uint8_t flag = 0;  // RecordEventFlag
    int value = 0;     // the recorder's result
};

// Interval given with pre-buffered frame `index` when the buffer is written out: for
// video RecordInterval from the previous video frame of the buffer (the first one has
// none and takes the stream's interval), 0 for audio.
int PreBufferInterval(const std::deque<RecordFrame>& frames, size_t index, int streamIntervalMs);

// ---- one frame as a pass reads it ----

struct BufferFrame {
    const uint8_t* data = nullptr;  // inside the ring buffer, until the reader's release
    int size = 0;
    int type = 0;
    int extra = 0;
    uint64_t timestamp = 0;
    char codec[kMediaCodecNameSize] = {};
    uint32_t opening = 0;  // the connection's opening count before the frame was read
};

// ---- the thread's state ----

constexpr int kRecordFileNameSize = 200;
// The video frame of this size that ends every playback and download.
constexpr int kPlaybackEndFrameSize = 8;
constexpr int kPreBufferStartFrames = 8;      // a recording without audio starts with this many
constexpr int kDefaultRecordBitRate = 5030;
// The file declares the stream's own frame rate, which the recorder reads from the
// stream itself (media/MediaRecorder.h): the connection's measured rates are whole
// numbers, and a download's may arrive faster than real time.
constexpr int kStreamsOwnFrameRate = -1;
constexpr int kAacPcmBufferSize = 16000;
constexpr int kShortRecordBytes = 400000;

struct DecodeThreadState {
    // Decode thread only.
    FlowCounters flow;
    int lastReportedTime = 0;
    uint64_t lastDecodedVideoTimestamp = 0;
    // Recording intervals: kept across openings, so that the first picture after a link
    // came back is stamped by its distance from the last one before it went.
    uint64_t lastVideoTimestamp = 0;
    uint8_t downloadFirstSeen = 0;
    uint64_t downloadFirstTimestamp = 0;
    int downloadBitRate = -1;
    int downloadAudioType = 0;
    int32_t lastDownloadFlowMs = 0;             // when the download last queued a pause/continue
    int lastDownloadFlow = 0;                   // which one (0 none yet)
    int32_t lastUrgentPauseMs = 0;              // when a playback last queued an urgent pause
    uint8_t urgentPauseQueued = 0;
    PlaybackPacer pacer;
    // A live backlog skip while a local recording runs: frames up to the next key frame
    // are still recorded but neither decoded nor played, so the file keeps every frame.
    uint8_t catchingUp = 0;
    // The decode gate's generation (VXConnect::mDecodeGateChanges) whose playback has
    // passed its end frame, plus one (0: none). Nothing follows that frame: the stall
    // watch leaves the playback be until the next opening moves the gate.
    uint32_t playbackEndedGate = 0;
    std::vector<uint8_t> aacPcm = std::vector<uint8_t>(kAacPcmBufferSize);

    // Written by the decode thread, read anywhere.
    std::atomic<uint8_t> audioSeen{0};
    std::atomic<uint8_t> audioIsAac{0};
    std::atomic<int> audioType{0};

    // Recording: under recordMutex.
    std::mutex recordMutex;
    char recordFile[kRecordFileNameSize] = {};
    uint8_t recordArmed = 0;
    uint8_t preBufferFlushed = 0;
    uint8_t liveRecord = 0;
    RecordPreBuffer preBuffer;
    // The codecs the running recording was opened with (RecordHevc, the audio type).
    uint8_t recordHevc = 0;
    int recordAudioType = 0;
    // A file name refused for a download: the download it was to go into does not run
    // (a DownloadRefusal).
    uint8_t downloadRefusal = 0;
    uint8_t downloadEnded = 0;  // the download under way has passed its end frame
};

// What a refused record file name means for the connection's downloads. A download goes
// into its file and nowhere else: without the file it would run to its end, report that
// end, and keep nothing.
enum DownloadRefusal : uint8_t {
    DOWNLOAD_NOT_REFUSED = 0,
    // Refused while the connection showed nothing: the name was for the next download,
    // which does not start (a startrecord or stoprecord before it takes this back).
    DOWNLOAD_NEXT_REFUSED = 1,
    // Refused for the download under way: its frames are dropped unreported until the
    // stop queued with the refusal has run.
    DOWNLOAD_THIS_REFUSED = 2,
};
