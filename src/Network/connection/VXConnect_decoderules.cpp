// The decode thread's rules: flow control, intervals, playback times, pacing, audio
// classification and the record pre-buffer.
#include "Network/connection/VXConnect_decodestate.h"

#include "media/MediaLimits.h"
#include "media/RecordInput.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace {
constexpr int kFlowPauseAt = 40;
constexpr int kFlowUrgentPauseAt = 100;
constexpr int kFlowBounces = 4;
constexpr int kDownloadPauseAbove = 500;
constexpr int kDownloadContinueBelow = 250;
constexpr int kDefaultFrameIntervalMs = 40;
constexpr int kHighestFrameRate = 120;
constexpr int64_t kPacerStepLimitUs = 10000000;
constexpr int64_t kPacerStepClampUs = 5000000;
constexpr int64_t kPacerAheadLimitUs = 500001;
constexpr int kPacerPrerollMs = 1000;
}  // namespace

int FlowSlot(int channel) { return channel >= 0 && channel < kFlowSlots - 1 ? channel : kFlowSlots - 1; }

FlowDecision PlaybackFlowStep(int backlog, int playState, int* pauseCount, int* resumeCount)
{
    FlowDecision d;
    d.playState = playState;
    if (backlog >= kFlowPauseAt && d.playState == 1) {
        *resumeCount = 0;
        d.commands[d.count++] = FLOW_PAUSE;
        if (*pauseCount >= kFlowBounces) {
            d.commands[d.count++] = FLOW_CONTINUE;
            d.playState = 1;
            *pauseCount = 0;
        } else {
            ++*pauseCount;
            d.playState = 2;
        }
    } else if (backlog < kFlowPauseAt && d.playState == 2) {
        *pauseCount = 0;
        d.commands[d.count++] = FLOW_CONTINUE;
        if (*resumeCount >= kFlowBounces) {
            d.commands[d.count++] = FLOW_CONTINUE;
            d.playState = 2;
            *resumeCount = 0;
        } else {
            ++*resumeCount;
            d.playState = 1;
        }
    }
    if (backlog >= kFlowUrgentPauseAt && d.playState == 2) {
        d.lowerReportedTime = true;  // the caller queues the extra pause (see its guard)
    }
    return d;
}

int LiveBacklogLimit(int gopFrames)
{
    if (gopFrames <= 0) {
        return kLiveBacklogUnknownGop;
    }
    const int half = gopFrames / 2;
    return half < kLiveBacklogFloor ? kLiveBacklogFloor : half;
}

bool LiveBacklogTooLong(int unreadVideoFrames, int gopFrames)
{
    return unreadVideoFrames > LiveBacklogLimit(gopFrames);
}

int DownloadFlowCommand(int backlog, int playState)
{
    if (backlog > kDownloadPauseAbove && playState == 1) {
        return FLOW_PAUSE;
    }
    if (backlog < kDownloadContinueBelow && playState == 2) {
        return FLOW_CONTINUE;
    }
    return 0;
}

int RecordInterval(uint64_t timestamp, uint64_t previousVideo, int streamIntervalMs)
{
    // The camera's own distance: a fixed 66 ms for every distance of 40 ms or less would
    // play a 25 fps camera's recording at 0.6 times its speed.
    const int64_t delta = int64_t(timestamp - previousVideo);
    return previousVideo != 0 && delta > 0 && delta <= kLongestRecordIntervalMs ? int(delta) : streamIntervalMs;
}

int StreamFrameIntervalMs(int timestampRate, int arrivalRate)
{
    for (const int rate : {timestampRate, arrivalRate}) {
        if (rate >= 1 && rate <= kHighestFrameRate) {
            return 1000 / rate;
        }
    }
    return kDefaultFrameIntervalMs;
}

int PlaybackInterval(uint64_t timestamp, uint64_t lastPlayback)
{
    const int64_t delta = int64_t(timestamp - lastPlayback);
    return delta > 5000 || delta < 0 ? 20 : int(delta);
}

int PacingSleepMs(uint64_t timestamp, uint64_t lastFrame, int interval, bool playback, int passElapsedMs)
{
    if (interval < 0) {
        interval = 0;
    }
    // A step backwards wraps to a huge unsigned value and so takes the interval.
    uint64_t step = lastFrame == 0 ? uint64_t(interval) : timestamp - lastFrame;
    if (step > uint64_t(interval)) {
        step = uint64_t(interval);
    }
    int d = int(step);
    if (playback && d > 1000) {
        d = interval;
    }
    int sleep = d - passElapsedMs - 10;
    return sleep < 0 ? 0 : sleep > 30 ? 30 : sleep;
}

PlaybackTimeReport DecidePlaybackTime(int extra, uint64_t timestamp, int lastReported)
{
    PlaybackTimeReport r;
    r.lastReported = lastReported;
    if (extra == lastReported && extra != 0) {
        return r;
    }
    if (extra <= 0) {
        r.report = true;
        r.value64 = timestamp;
        r.value = 0;
    } else {
        r.value64 = 0;
        r.value = extra;
        r.report = extra > lastReported;
    }
    if (r.report) {
        r.lastReported = r.value > 0 ? r.value : int32_t(uint32_t(r.value64));
    }
    return r;
}

int LoweredReportedTime(int reportedTime)
{
    return reportedTime == INT32_MIN ? reportedTime : reportedTime - 1;
}

void FormatFrameTime(int64_t seconds, char* out, int size)
{
    if (!out || size <= 0) {
        return;
    }
    out[0] = '\0';
    const time_t t = time_t(seconds);
    struct tm local;
    if (!localtime_r(&t, &local)) {
        return;
    }
    std::snprintf(out, size_t(size), "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

void PlaybackPacer::Wait(uint64_t timestampMs, int sleepMs, DecodeClock& clock)
{
    const int32_t t0 = clock.NowMs();
    // The timestamp is the device's: any 64-bit value may come. In microseconds it
    // saturates instead of overflowing, and steps are taken between whole 64-bit values:
    // cut to their low 32 bits, a jump of more than 71 minutes in the recording (or a
    // wrapped product) would become a random step, and the pacer would wait or race.
    const uint64_t tsUs = timestampMs > UINT64_MAX / 1000 ? UINT64_MAX : timestampMs * 1000;
    if (mClockUs == 0) {
        // Never 0 once started, even when the clock reads 0.
        mClockUs = int64_t(t0) * 1000 + 1;
        mBaseUs = tsUs;
        clock.SleepMs(kPacerPrerollMs);
        return;
    }
    int64_t step = 0;
    if (tsUs > mBaseUs) {
        const uint64_t ahead = tsUs - mBaseUs;
        step = ahead > uint64_t(kPacerStepLimitUs) ? kPacerStepClampUs : int64_t(ahead);
    }
    const int64_t target = mClockUs + step;
    // Sleep (rather than spin) in 1 ms steps until the frame is due, so a playback does
    // not keep a core busy between its frames; a target more than half a second ahead
    // is not waited for.
    for (;;) {
        const int64_t nowUs = int64_t(clock.NowMs()) * 1000;
        if (!(nowUs < target - 100 && target - nowUs < kPacerAheadLimitUs)) {
            break;
        }
        clock.SleepMs(1);
    }
    mClockUs += step;
    mBaseUs += uint64_t(step);
    if (clock.NowMs() == t0 && sleepMs > 0) {
        clock.SleepMs(sleepMs);
    }
}

bool IsAacAudio(const char* codec, const uint8_t* payload, int length)
{
    if (codec && (strcasecmp(codec, "AAC") == 0 || strcasecmp(codec, "AAC1") == 0)) {
        return true;
    }
    if (!payload || length < 3) {
        return false;
    }
    if (payload[0] != 0xFF || (payload[1] & 0xF0) != 0xF0) {
        return false;
    }
    const int rateIndex = (payload[2] >> 2) & 0x0F;
    return rateIndex == 11 || rateIndex == 8;
}

int RecorderAudioType(const char* codec, bool aac, int current)
{
    if (aac) {
        return 1;
    }
    if (codec && strcasecmp(codec, "G711A") == 0) {
        return 2;
    }
    if (codec && strcasecmp(codec, "G711U") == 0) {
        return 3;
    }
    return current;
}

int RecordKind(int type, bool aac) { return type != MEDIA_FRAME_AUDIO ? type : aac ? -1 : 0; }

uint8_t RecordHevc(const char* codec) { return codec && std::strncmp(codec, "H264", 4) == 0 ? 0 : 1; }

bool RecordCodecChanged(int type, const char* codec, bool aac, uint8_t recordHevc, int recordAudioType)
{
    if (type != MEDIA_FRAME_AUDIO) {
        return RecordHevc(codec) != recordHevc;
    }
    const int audioType = RecorderAudioType(codec, aac, 0);
    return recordAudioType != 0 && audioType != 0 && audioType != recordAudioType;
}

bool RecordPreBuffer::Offer(const uint8_t* payload, int length, int type, const char* codec, uint64_t timestamp)
{
    if (type == MEDIA_FRAME_KEY) {
        Clear();
    }
    if ((mFrames.empty() && type != MEDIA_FRAME_KEY) || length < 0 || (length > 0 && !payload)) {
        return false;
    }
    if (mFrames.size() >= size_t(kPreBufferMaxFrames) || mBytes + size_t(length) > kPreBufferMaxBytes) {
        Clear();
        return false;
    }
    RecordFrame frame;
    // The recorder's parsers read past the last byte.
    frame.payload.reserve(size_t(length) + kEncodedFramePadding);
    frame.payload.assign(payload, payload + length);
    frame.payload.resize(size_t(length) + kEncodedFramePadding, 0);
    frame.length = length;
    frame.type = type;
    if (codec) {
        std::strncpy(frame.codec, codec, sizeof(frame.codec) - 1);
    }
    frame.timestamp = timestamp;
    mFrames.push_back(std::move(frame));
    mBytes += size_t(length);
    return true;
}

void RecordPreBuffer::Clear()
{
    mFrames.clear();
    mBytes = 0;
}

int PreBufferInterval(const std::deque<RecordFrame>& frames, size_t index, int streamIntervalMs)
{
    if (frames[index].type == MEDIA_FRAME_AUDIO) {
        return 0;
    }
    for (size_t i = index; i-- > 0;) {
        if (frames[i].type != MEDIA_FRAME_AUDIO) {
            return RecordInterval(frames[index].timestamp, frames[i].timestamp, streamIntervalMs);
        }
    }
    return streamIntervalMs;
}
