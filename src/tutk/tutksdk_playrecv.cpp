// The playback receive threads of a playback channel: recorded AV frames in, playback
// upcalls out.
#include "tutk/tutksdk_internal.h"

#include "AVAPIs.h"

#include <atomic>
#include <chrono>

using namespace tutk_client;

namespace {

using Clock = std::chrono::steady_clock;
// The value the playback upcalls carry in place of a device playback time.
constexpr int kPlaybackExtra = 99;

// Shared by the video threads of all playback channels, hence atomic. It grows by one when a video
// loop gives up waiting, not when it ends by an end code or a stop.
std::atomic<int> g_timeouts{0};

// Holds g_tutk_mutex from the owner check through the call itself, so an owner cleared under that
// mutex is not called afterwards. The callback must not lock it again on this thread: a std::mutex
// is not recursive.
void UpcallPlayback(tutk_playback_channel* ch, int type, const char* data, int size, int v1, int v2, int v3, int v4,
                    int v5, uint64_t timestamp, const char* codec)
{
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    tutk_handle* h = ch->owner;
    if (h && g_tutk_upcalls.playback_frame)
        g_tutk_upcalls.playback_frame(h, type, h->frame_callback, reinterpret_cast<const uint8_t*>(data), size, v1, v2,
                                      v3, v4, v5, 0, timestamp, kPlaybackExtra, codec);
}

// One receive on the playback's AV client, unless its session is gone (then an end code).
template <typename F>
int Receive(tutk_playback_channel* ch, F&& receive)
{
    // The flag is read and the receive made under one lock, so whoever takes recv_mutex waits
    // until a running receive has returned.
    std::lock_guard<std::mutex> fence(ch->recv_mutex);
    // This code is one IsEndCode accepts, so both loops leave by their ordinary end path.
    if (ch->session_gone)
        return IOTC_ER_INVALID_SID;
    return receive(ch->playback_index.load());
}

void tutk_playback_recv_stream(tutk_playback_channel* ch)
{
    Log("tutk_playback_recv_stream\n");
    // Drops frames buffered before this run. The result can be ignored: if the session is gone,
    // the first receive below returns the end code again.
    Receive(ch, [](int av) { return avClientCleanLocalBuf(av); });
    auto last = Clock::now();
    bool logged = false;
    while (ch->running.load()) {
        char info[16];
        int actual = 0, expected = 0, infoSize = 0;
        unsigned int frameNo = 0;
        const int r = Receive(ch, [&](int av) {
            return avRecvFrameData2(av, ch->video_buffer, kTutkFrameBufferSize, &actual, &expected, info,
                                    int(sizeof info), &infoSize, &frameNo);
        });
        // A frame too big for the buffer still shows the device is sending, so it restarts the
        // time-out although ReadVideoFrame then drops it.
        if (r >= 0 || r == AV_ER_BUFPARA_MAXSIZE_INSUFF) {
            last = Clock::now();
            VideoFrame v;
            if (ReadVideoFrame(r, expected, info, infoSize, ch->channel, &v))
                UpcallPlayback(ch, v.type, ch->video_buffer, v.length, v.width, v.height, ch->channel, 0, 0,
                               v.info.timestamp, v.codec);
            continue;
        }
        if (IsEndCode(r))
            break;
        if (!logged) {
            Log("tutk play back recv avRecvFrameData2 ret=%d \n", r);
            logged = true;
        }
        // The limit is loaded again on each empty read, so a change takes effect while the loop
        // runs. With a limit of 0 the first empty read ends the loop.
        if (Clock::now() - last >= std::chrono::seconds(ch->timeout.load())) {
            ++g_timeouts;
            break;
        }
        SleepMs(25);
    }
    Log("tutk_session channel %d tutk recv plyaback stream exit\n", ch->channel);
}

void tutk_playback_recv_audio(tutk_playback_channel* ch)
{
    Log("tutk_playback_recv_audio\n");
    while (ch->running.load()) {
        char info[16];
        unsigned int frameNo = 0;
        const int r = Receive(ch, [&](int av) {
            return avRecvAudioData(av, ch->audio_buffer, kTutkAudioBufferSize, info, int(sizeof info), &frameNo);
        });
        if (IsEndCode(r))
            break;
        // Audio has no time-out of its own: other errors are waited out until an end code comes or
        // running is cleared.
        if (r < 0) {
            SleepMs(25);
            continue;
        }
        Log("avRecvAudioData----------------------[:%d]  [playback_chnal->open = %d]\n", r, ch->running.load());
        AudioFrame a;
        if (ReadAudioFrame(r, info, &a))
            UpcallPlayback(ch, 0, ch->audio_buffer, a.length, a.width, a.height, a.format.sample_rate, a.format.bits,
                           a.format.channels, a.timestamp, a.codec);
    }
    Log("tutk channel %d tutk recv playbakc audio exit\n", ch->channel);
}

}  // namespace

bool tutk_client::StartPlaybackThreads(tutk_playback_channel* ch)
{
    // Must be set before the threads start, since both loops test it first.
    ch->running.store(1);
    if (StartThread("tutk_playback_recv_stream", &ch->video_thread, [ch] { tutk_playback_recv_stream(ch); }) != 0) {
        Log("pthread_create tuek_playback_recv_stream fail\n");
        ch->running.store(0);
        return false;
    }
    // Playback goes on without sound if this thread fails, so the result stays true.
    if (StartThread("tutk_playback_recv_audio", &ch->audio_thread, [ch] { tutk_playback_recv_audio(ch); }) != 0)
        Log("pthread_create tutk_playback_recv_audio fail\n");
    return true;
}

// Blocks until the current receive, sleep or upcall of both threads is over. Don't call it with
// g_tutk_mutex held: a thread waiting for that mutex in UpcallPlayback could never be joined.
void tutk_client::StopPlaybackThreads(tutk_playback_channel* ch)
{
    ch->running.store(0);
    JoinThread(&ch->video_thread);
    JoinThread(&ch->audio_thread);
}

int tutk_playback_timeouts()
{
    return g_timeouts.load();
}
