// TUTK stand-in: the AV frames the device sends, queued per AV client and read by the two
// frame receives.
#include "TutkState.h"

#include <chrono>
#include <cstring>

namespace tutk {

namespace {

// How long a receive waits for a frame before it answers "no data yet".
constexpr int kFrameWaitMs = 10;
// Frames kept per client before the oldest are dropped: a client that reads nothing
// (channels logged in, no one receiving) holds a bounded amount.
constexpr size_t kMaxVideoFrames = 120, kMaxVideoBytes = 8u << 20, kMaxAudioFrames = 256;

// The client's next frame of the kind, or an error, after waiting briefly.
int takeFrame(int avIndex, bool audio, AvFrame* out)
{
    // findAv hands back both the session and the client as shared pointers, so a close on another
    // thread during the wait cannot free what this function is using.
    std::shared_ptr<AvClient> client;
    auto s = findAv(avIndex, &client);
    if (!s)
        return IOTC_ER_INVALID_SID;
    std::unique_lock<std::mutex> lock(s->mutex);
    auto& queue = audio ? client->audio : client->video;
    // The wait gives up the session lock, which lets queueAvFrame add a frame and wake it. A
    // stopped client or a session error also ends it early.
    s->cv.wait_for(lock, std::chrono::milliseconds(kFrameWaitMs),
                   [&] { return !queue.empty() || client->stopped || sessionError(*s) != 0; });
    // The queue is looked at before the errors, so frames that arrived before the link was lost
    // are still handed out one by one. Only an empty queue reports why nothing came.
    if (queue.empty()) {
        if (client->stopped)
            return IOTC_ER_INVALID_SID;
        const int e = sessionError(*s);
        return e == AV_ER_INVALID_SID ? IOTC_ER_INVALID_SID : e ? e : AV_ER_DATA_NOREADY;
    }
    *out = std::move(queue.front());
    queue.pop_front();
    // videoBytes counts the queued video only, so it shrinks by exactly what queueAvFrame added
    // for this frame. Audio is limited by count and has no byte total.
    if (!audio)
        client->videoBytes -= out->data.size();
    return 0;
}

void copyInfo(const AvFrame& f, char* info, int infoSize, int* infoOut, unsigned int* frameNo)
{
    // Copies the smaller of the two sizes, so a short info buffer gets the front part of the
    // record. infoOut still reports the full record size.
    if (info && infoSize > 0)
        std::memcpy(info, f.info, size_t(infoSize) < sizeof f.info ? size_t(infoSize) : sizeof f.info);
    if (infoOut)
        *infoOut = int(sizeof f.info);
    if (frameNo)
        *frameNo = f.frameNo;
}

}  // namespace

// The caller holds s.mutex, as onAvFrame does. The frame goes to the first live client on the
// channel and to no other; without one it is dropped.
void queueAvFrame(Session& s, int avChannel, bool audio, AvFrame frame)
{
    for (auto& kv : s.clients) {
        AvClient& c = *kv.second;
        if (c.channel != avChannel || c.stopped)
            continue;
        if (audio) {
            if (c.audio.size() >= kMaxAudioFrames)
                c.audio.pop_front();
            c.audio.push_back(std::move(frame));
        } else {
            // Drops from the front until both limits hold. With 8,000,000 bytes queued and a
            // 1,000,000 byte frame coming, frames go until at most 7,388,608 bytes remain. A
            // single frame above the byte limit empties the queue and is still stored, because the
            // empty check ends the loop.
            while (!c.video.empty() &&
                   (c.video.size() >= kMaxVideoFrames || c.videoBytes + frame.data.size() > kMaxVideoBytes)) {
                c.videoBytes -= c.video.front().data.size();
                c.video.pop_front();
            }
            // The size is added before the push, since the frame's data is moved away by it.
            c.videoBytes += frame.data.size();
            c.video.push_back(std::move(frame));
        }
        s.cv.notify_all();
        return;
    }
}

}  // namespace tutk

using namespace tutk;

extern "C" {

AV_API int avClientCleanLocalBuf(int avIndex)
{
    std::shared_ptr<AvClient> client;
    auto s = findAv(avIndex, &client);
    if (!s)
        return AV_ER_INVALID_ARG;
    std::lock_guard<std::mutex> lock(s->mutex);
    client->video.clear();
    client->audio.clear();
    // The total must go to zero together with the queue, or later frames would be measured against
    // bytes no longer held.
    client->videoBytes = 0;
    return AV_ER_NoERROR;
}

AV_API int avRecvFrameData2(int avIndex, char* buffer, int size, int* actual, int* expected, char* info,
                            int infoSize, int* infoOut, unsigned int* frameNo)
{
    if (actual)
        *actual = 0;
    if (expected)
        *expected = 0;
    if (!buffer || size < 1)
        return AV_ER_INVALID_ARG;
    AvFrame f;
    if (const int e = takeFrame(avIndex, false, &f))
        return e;
    copyInfo(f, info, infoSize, infoOut, frameNo);
    if (expected)
        *expected = int(f.fullSize);
    // The test uses the full size, not the bytes that arrived: with 600 of 1000 bytes received, an
    // 800 byte buffer is refused although 600 would fit. The frame has already left the queue, and
    // expected tells the caller the size it needed.
    if (f.fullSize > unsigned(size))
        return AV_ER_BUFPARA_MAXSIZE_INSUFF;
    std::memcpy(buffer, f.data.data(), f.data.size());
    if (actual)
        *actual = int(f.data.size());
    // A partial frame is copied and counted in actual, yet the result is an error code; a complete
    // one returns its byte count.
    return f.data.size() < f.fullSize ? AV_ER_INCOMPLETE_FRAME : int(f.data.size());
}

AV_API int avRecvAudioData(int avIndex, char* buffer, int size, char* info, int infoSize, unsigned int* frameNo)
{
    if (!buffer || size < 1)
        return AV_ER_INVALID_ARG;
    AvFrame f;
    if (const int e = takeFrame(avIndex, true, &f))
        return e;
    copyInfo(f, info, infoSize, nullptr, frameNo);
    // Unlike video, partial audio is not copied at all; the caller gets the info record and frame
    // number of the lost frame.
    if (f.data.size() < f.fullSize)
        return AV_ER_LOSED_THIS_FRAME;
    if (f.fullSize > unsigned(size))
        return AV_ER_BUFPARA_MAXSIZE_INSUFF;
    std::memcpy(buffer, f.data.data(), f.data.size());
    return int(f.data.size());
}

}  // extern "C"
