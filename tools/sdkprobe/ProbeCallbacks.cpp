/*
 * Turns SDK events into printed lines and into marks in g_probeEvents. fillCallbackTable hands the
 * handlers to the SDK, which calls them on its own threads, while the main thread follows the
 * marks, for instance through waitForTick. Live video frames also go to a file through
 * dump_video_frame, whose mutex covers both the opening and the writing. Text received from the
 * remote side in OnVconRecv and OnRemoteSetup passes through maskSecrets before it is printed.
 */
#include "ProbeCallbacks.h"

#include "ProbeClock.h"
#include "ProbeEvents.h"
#include "SecretMask.h"

#include <climits>
#include <cstdio>
#include <mutex>
#include <string>

namespace sdkprobe {
namespace {

// Passing null to printf for %s is undefined, so a missing string prints as nothing.
const char* text(const char* s) { return s ? s : ""; }

// Device data is printed by its size, never by a terminating zero it may lack.
int printable(unsigned long size) { return size > INT_MAX ? INT_MAX : int(size); }

void OnConnect(lynk_handle_t h, void*, const char* type)
{
    std::printf("[OnConnect]Handle:%p, type:%s\n", h, text(type));
    // tickMs never returns 0, so this store is enough to end a waitForTick on connectTick.
    g_probeEvents.connectTick = tickMs();
    g_probeEvents.online = 1;
}

void OnDisconnect(lynk_handle_t h, void*, int reason)
{
    std::printf("[OnDisconnect]Handle:%p disconnected,reason:%d\n", h, reason);
}

// The tick is set whatever ret is: it tells that an answer came, and ret itself is only printed.
void OnLoginResult(lynk_handle_t h, void*, int ret)
{
    std::printf("OnLoginResult Handle:%p ret:%d\n", h, ret);
    g_probeEvents.loginTick = tickMs();
}

void OnPtzResult(lynk_handle_t h, void*, int ret) { std::printf("OnPtzResult Handle:%p ret:%d\n", h, ret); }

void OnOpenStream(lynk_handle_t, void*, int, int, int, const char* camDes)
{
    std::printf("OnOpenStream: %s\n", text(camDes));
}

void OnCloseStream(lynk_handle_t, void*, int a, int b) { std::printf("OnCloseStream: %d %d\n", a, b); }

void OnRecvFreamEx(lynk_handle_t, void*, unsigned int type, const char* data, unsigned long size,
                   unsigned int channel, unsigned long long ts, unsigned int width, unsigned int height,
                   unsigned int sampleRate, unsigned int sampleWidth, unsigned int channels, const char* enc)
{
    // Frames of every type count, audio and side data included. The addition is one atomic step,
    // so frames arriving on different threads do not lose bytes.
    g_probeEvents.byteTotal += size;
    int64_t unset = 0;
    // The exchange succeeds only while the tick is still 0, so later frames leave the first time
    // in place. A failed exchange overwrites unset, which is why it is a fresh local in each call.
    g_probeEvents.firstFrameTick.compare_exchange_strong(unset, tickMs());
    if (type == LYNK_FRAME_AUDIO) {
        std::printf("OnRecvFreamEx: channel(%u) enc(%s) size(%lu) ts(%llu) samplerate(%u) samplewidth(%u) "
                    "channles(%u)\n",
                    channel, text(enc), size, ts, sampleRate, sampleWidth, channels);
    } else if (type == LYNK_FRAME_KEY || type == LYNK_FRAME_VIDEO) {
        std::printf("OnRecvFreamEx: channel(%u) enc(%s) size(%lu) type(%u) ts(%llu) width(%u) height(%u)\n",
                    channel, text(enc), size, type, ts, width, height);
        // Audio and side data stay out of the file, which receives key and other video frames in
        // the order in which they take the lock.
        dump_video_frame(data, size);
    } else if (type == LYNK_FRAME_SIDE_DATA) {
        std::printf("recvFrame OOB: size:%lu\n", size);
    }
}

// Recorded frames have their own first-frame tick, and they neither add to byteTotal nor go to the
// video file.
void OnRecvRecFrame(lynk_handle_t, void*, unsigned int type, const char*, unsigned long size, unsigned int,
                    unsigned long long ts, unsigned int width, unsigned int height, unsigned int sampleRate,
                    unsigned int sampleWidth, unsigned int channels, unsigned int genTime, const char* enc)
{
    int64_t unset = 0;
    g_probeEvents.recFrameTick.compare_exchange_strong(unset, tickMs());
    if (type == LYNK_FRAME_AUDIO)
        std::printf("OnRecvRecFrame: enc(%s) size(%lu) ts(%llu) samplerate(%u) samplewidth(%u) channles(%u) "
                    "genTime(%u)\n",
                    text(enc), size, ts, sampleRate, sampleWidth, channels, genTime);
    else
        std::printf("OnRecvRecFrame: enc(%s) size(%lu) type(%u) ts(%llu) width(%u) height(%u) genTime(%u)\n",
                    text(enc), size, type, ts, width, height, genTime);
}

void OnVOP2PCallResult(lynk_handle_t h, void*, int result) { std::printf("OnVOP2PCallResult: %p %d\n", h, result); }

void OnVOP2PHangupResult(lynk_handle_t h, void*, int result)
{
    std::printf("OnVOP2PHangupResult: %p %d\n", h, result);
}

void OnVconRecv(lynk_handle_t h, void*, unsigned int channel, const char* data, unsigned long size)
{
    // Null data is passed with size 0, so the masking has nothing to read. The size printed below
    // is the received one, which can differ from the length of the masked text.
    const std::string shown = maskSecrets(data, data ? size : 0);
    std::printf("OnVconRecv(p2p_handle=%p, channel=%u, buf=%.*s, data_size=%lu\n", h, channel,
                printable(shown.size()), shown.c_str(), size);
}

void OnRemoteSetup(lynk_handle_t, void*, const char* data, int size)
{
    // The sign is tested before the cast, because a negative int would turn into a huge size_t.
    const std::string shown = maskSecrets(data, data && size > 0 ? size_t(size) : 0);
    std::printf("%s %d | %.*s\n", "OnRemoteSetup", 243, printable(shown.size()), shown.c_str());
    // Set after the printing, so a main thread waiting for this tick goes on once the line has
    // been handed to printf.
    g_probeEvents.remoteSetupTick = tickMs();
}

}  // namespace

// The table is reset as a whole first, so a slot not assigned here does not keep what the caller
// had in it.
void fillCallbackTable(lynk_callback_t* t)
{
    *t = lynk_callback_t{};
    t->on_connect = OnConnect;
    t->on_disconnect = OnDisconnect;
    t->on_login_result = OnLoginResult;
    t->on_ptz_result = OnPtzResult;
    t->on_open_stream = OnOpenStream;
    t->on_close_stream = OnCloseStream;
    t->on_recv_frame = OnRecvFreamEx;
    t->on_recv_rec_frame = OnRecvRecFrame;
    t->on_vop2p_call_result = OnVOP2PCallResult;
    t->on_vop2p_hangup_result = OnVOP2PHangupResult;
    t->on_vcon_recv = OnVconRecv;
    t->on_remote_setup = OnRemoteSetup;
}

void dump_video_frame(const char* data, unsigned long size)
{
    // One lock for opening and writing: two threads cannot both open the file, and a frame is
    // written in one piece.
    static std::mutex mutex;
    static FILE* file = nullptr;  // open for the life of the program
    std::lock_guard<std::mutex> lock(mutex);
    // Mode "w+" empties a file left by an earlier run, at the first frame and not at program
    // start.
    if (!file)
        file = std::fopen("./test.h264", "w+");
    if (!file)
        return;
    // An empty frame writes nothing, though it may already have created the file. Written data can
    // stay in the stdio buffer until it fills or the program exits normally.
    if (data && size)
        std::fwrite(data, 1, size, file);
}

}  // namespace sdkprobe
