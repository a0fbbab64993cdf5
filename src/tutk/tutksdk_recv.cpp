// The live receive threads of a session: AV frames in, upcalls out.
#include "tutk/tutksdk_internal.h"

#include "AVAPIs.h"

#include <chrono>

using namespace tutk_client;

namespace {

using Clock = std::chrono::steady_clock;

// What the live stream does when it has waited its time-out: nothing more than ending.
void tutk_stream_timeout_hook(tutk_session*) {}

// Works under the same lock rule as the playback upcall: g_tutk_mutex is held during the callback,
// which therefore must not take it. The timestamp comes before the five values here, not after
// them.
void UpcallLive(tutk_session* s, int type, const char* data, int size, uint64_t timestamp, int v1, int v2, int v3,
                int v4, int v5, const char* codec)
{
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    tutk_handle* h = s->owner;
    if (h && g_tutk_upcalls.live_frame)
        g_tutk_upcalls.live_frame(h, h->frame_callback, type, reinterpret_cast<const uint8_t*>(data), size, timestamp,
                                  v1, v2, v3, v4, v5, codec);
}

void UpcallStatus(tutk_session* s, int value)
{
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    tutk_handle* h = s->owner;
    if (h && g_tutk_upcalls.status)
        g_tutk_upcalls.status(h, h->frame_callback, value);
}

// Expects a code that IsEndCode accepted, so the last branch stands for IOTC_ER_INVALID_SID.
void LogEnd(int r)
{
    if (r == AV_ER_SESSION_CLOSE_BY_REMOTE)
        Log("[thread_ReceiveVideo] AV_ER_SESSION_CLOSE_BY_REMOTE\n");
    else if (r == AV_ER_REMOTE_TIMEOUT_DISCONNECT)
        Log("[thread_ReceiveVideo] AV_ER_REMOTE_TIMEOUT_DISCONNECT\n");
    else
        Log("[thread_ReceiveVideo] Session cant be used anymore\n");
    Log("recv video data disconnect need reconnect!");
}

void tutk_recv_stream(tutk_session* s)
{
    Log("tutk_recv_stream\n");
    // Read once for the life of the thread: an index stored later by a new login is used only by
    // threads started after it.
    const int av = s->av_index.load();
    avClientCleanLocalBuf(av);
    // A positive time-out of the session wins, otherwise the general one applies.
    // tutk_open_stream2 stores the general value before starting the threads, while
    // tutk_open_stream leaves the session's own.
    const int timeout = s->timeout.load() > 0 ? s->timeout.load() : StreamTimeoutSeconds();
    auto last = Clock::now();
    int end = 0;
    while (s->receiving.load()) {
        char info[16];
        int actual = 0, expected = 0, infoSize = 0;
        unsigned int frameNo = 0;
        const int r = avRecvFrameData2(av, s->frame_buffer, kTutkFrameBufferSize, &actual, &expected, info,
                                       int(sizeof info), &infoSize, &frameNo);
        // An oversized frame counts as a sign of life too: it renews the time-out and is then
        // dropped by ReadVideoFrame.
        if (r >= 0 || r == AV_ER_BUFPARA_MAXSIZE_INSUFF) {
            last = Clock::now();
            VideoFrame v;
            if (ReadVideoFrame(r, expected, info, infoSize, s->channel, &v))
                UpcallLive(s, v.type, s->frame_buffer, v.length, v.info.timestamp, v.width, v.height, v.info.reserved0,
                           0, 0, v.codec);
            continue;
        }
        if (IsEndCode(r)) {
            LogEnd(r);
            // Kept for the status upcall after the loop. A time-out or a requested stop leaves it
            // 0, so neither is reported as a lost session.
            end = r;
            break;
        }
        // No complete frame yet (also for a code this loop does not know).
        SleepMs(1);
        if (Clock::now() - last >= std::chrono::seconds(timeout)) {
            Log("recv video data time out large than 10s!");
            tutk_stream_timeout_hook(s);
            break;
        }
    }
    Log("tutk_session channel %d tutk recv stream exit\n", s->channel);
    // Also ends the audio loop, which watches the same flag, and lets a later StartLive see that
    // the threads must be started again.
    s->receiving.store(0);
    // Without this upcall a session lost under the stream would go unreported: the
    // connector turns it into the connection's link loss.
    if (end)
        UpcallStatus(s, end);
}

// Does not test for end codes: they are logged like other errors, and the loop runs until
// receiving is cleared, by StopLiveThreads or by the video thread when it ends.
void tutk_recv_audio(tutk_session* s)
{
    Log("tutk_recv_audio\n");
    const int av = s->av_index.load();
    char buffer[kTutkAudioBufferSize];
    auto last = Clock::now();
    bool idle = true;  // the last read found nothing: wait before the next
    while (s->receiving.load()) {
        // Only after a read that found nothing: a wait before every read caps the thread
        // at 40 frames a second, and a device's 20 ms frames (50 a second) would pile up
        // in the library until its queue drops them.
        if (idle)
            SleepMs(25);
        char info[16];
        unsigned int frameNo = 0;
        const int r = avRecvAudioData(av, buffer, int(sizeof buffer), info, int(sizeof info), &frameNo);
        idle = r < 0;
        if (r < 0) {
            if (r == AV_ER_LOSED_THIS_FRAME)
                Log("AV_ER_LOSED_THIS_FRAME[%d]\n", int(frameNo));
            else if (r == AV_ER_BUFPARA_MAXSIZE_INSUFF)
                Log("tutk_session channel %d audio frame larger than its %d-byte buffer: dropped\n", s->channel,
                    kTutkAudioBufferSize);
            else
                Log("1111  audio Other error[%d]!!!\n", r);
            // Silence is only logged here. Restarting the clock makes the line appear once per
            // period instead of at each 25 ms poll.
            if (Clock::now() - last >= std::chrono::seconds(StreamTimeoutSeconds())) {
                Log("continue time large than 10s!");
                last = Clock::now();
            }
            continue;
        }
        last = Clock::now();
        AudioFrame a;
        if (ReadAudioFrame(r, info, &a))
            UpcallLive(s, 0, buffer, a.length, a.timestamp, a.width, a.height, a.format.sample_rate, a.format.bits,
                       a.format.channels, a.codec);
    }
    Log("tutk_session channel %d tutk recv audio exit\n", s->channel);
}

}  // namespace

// Both video loops and the playback audio loop stop on these codes. Other negative results mean to
// them that no frame is there yet, and they poll again.
bool tutk_client::IsEndCode(int r)
{
    return r == AV_ER_SESSION_CLOSE_BY_REMOTE || r == AV_ER_REMOTE_TIMEOUT_DISCONNECT || r == IOTC_ER_INVALID_SID;
}

// Turns a receive result and its 16-byte information into a VideoFrame. On false the frame must be
// skipped, and out may be partly filled.
bool tutk_client::ReadVideoFrame(int result, int expected, const char* info, int infoSize, int channel,
                                 VideoFrame* out)
{
    out->length = tutk_received_length(result, kTutkFrameBufferSize);
    if (out->length < 0) {
        // A negative result is an error code and not a size, so the log then shows the size the
        // library expected.
        Log("tutk_session channel %d frame of %d bytes larger than its %d-byte buffer: dropped\n", channel,
            result >= 0 ? result : expected, kTutkFrameBufferSize);
        return false;
    }
    // The callers' info buffer has 16 bytes, so a larger reported size is cut to keep the parser
    // inside it.
    if (!tutk_parse_frame_info(info, infoSize < 16 ? infoSize : 16, &out->info)) {
        Log("tutk_session channel %d frame without its frame information: dropped\n", channel);
        return false;
    }
    // Width sits in the upper 16 bits and height in the lower: 0x07800438 gives 0x0780 = 1920 by
    // 0x0438 = 1080.
    out->width = int(out->info.reserve2 >> 16);
    out->height = int(out->info.reserve2 & 0xFFFF);
    // Nonzero flags give type 1, zero gives 2. Audio upcalls pass 0, so the callback can tell the
    // three apart.
    out->type = out->info.flags ? 1 : 2;
    out->codec = tutk_video_codec_name(out->info.codec_id);
    if (!out->codec) {
        Log("Unknow videocode, uiWidth:%d, uiHeight:%d, flags:%d, reserve2:%d\n", out->width, out->height,
            out->info.flags, int(out->info.reserve2));
        return false;
    }
    return true;
}

bool tutk_client::ReadAudioFrame(int result, const char* info, AudioFrame* out)
{
    tutk_frame_info fi;
    out->length = tutk_received_length(result, kTutkAudioBufferSize);
    // The audio receive reports no information size, so the full 16 bytes are parsed.
    if (out->length < 0 || !tutk_parse_frame_info(info, 16, &fi))
        return false;
    out->codec = tutk_audio_codec_name(fi.codec_id);
    if (!out->codec) {
        Log("UNKNOWN\n");
        return false;
    }
    // For audio the flags field carries sample rate, bits and channels, where for video it decides
    // the frame type.
    out->format = tutk_audio_format_of(fi.flags);
    out->width = int(fi.reserve2 >> 16);
    out->height = int(fi.reserve2 & 0xFFFF);
    out->timestamp = fi.timestamp;
    return true;
}

bool tutk_client::StartLiveThreads(tutk_session* s)
{
    // Threads that ended by themselves are joined before new ones start.
    JoinThread(&s->video_thread);
    JoinThread(&s->audio_thread);
    // Set only after both joins: an old audio loop still running would see the flag raised again
    // and its join would not return.
    s->receiving.store(1);
    if (StartThread("tutk_recv_stream", &s->video_thread, [s] { tutk_recv_stream(s); }) != 0) {
        Log("pthread_create tutk_recv_stream fail\n");
        s->receiving.store(0);
        return false;
    }
    // A missing audio thread is not a failure: the video runs on and the caller gets true.
    if (StartThread("tutk_recv_audio", &s->audio_thread, [s] { tutk_recv_audio(s); }) != 0)
        Log("pthread_create tutk_recv_audio fail\n");
    return true;
}

// The flag is cleared before the joins, or the loops would not end. The caller must not hold
// g_tutk_mutex, which a thread may need to finish its last upcall.
void tutk_client::StopLiveThreads(tutk_session* s)
{
    s->receiving.store(0);
    JoinThread(&s->video_thread);
    JoinThread(&s->audio_thread);
}
