// Frame sending of a simulator link: live streams, live audio, playbacks, fault switches.
#include "SimLink.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace devicesim {

namespace {
// A link that fell behind (a stalled pump, a suspended process) skips ahead rather than
// bursting; at most this many frames of one stream per pump pass.
constexpr int kMaxBurst = 3;
constexpr uint64_t kMaxLagUs = 200000;
// The 8-byte video frame that ends every playback and download.
constexpr uint8_t kEndFrame[8] = {'P', 'L', 'A', 'Y', 'E', 'N', 'D', 0};

uint64_t realtimeMs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count());
}

// Advances a due time by one period, skipping ahead when far behind.
void advance(uint64_t* dueUs, uint64_t periodUs, uint64_t nowUs)
{
    *dueUs += periodUs;
    if (*dueUs + kMaxLagUs < nowUs)
        *dueUs = nowUs;
}
}  // namespace

uint64_t SimLink::nextLiveTimestamp(uint64_t* last)
{
    uint64_t ts = realtimeMs();
    if (ts <= *last)
        ts = *last + 1;  // strictly increasing per stream, whatever the wall clock does
    *last = ts;
    return ts;
}

void SimLink::updateAudio(uint64_t)
{
    // One audio loop per channel that has audio and at least one open stream.
    audio_.erase(std::remove_if(audio_.begin(), audio_.end(),
                                [&](const LiveAudio& a) {
                                    return std::none_of(live_.begin(), live_.end(),
                                                        [&](const LiveStream& s) { return s.channel == a.channel; });
                                }),
                 audio_.end());
    for (const auto& s : live_) {
        const auto& media = device_->channels[s.channel].audio;
        if (!media || std::any_of(audio_.begin(), audio_.end(),
                                  [&](const LiveAudio& a) { return a.channel == s.channel; }))
            continue;
        LiveAudio a;
        a.channel = s.channel;
        a.media = media;
        audio_.push_back(a);
    }
}

void SimLink::emit(wire::FrameMsg& f, const Faults& faults)
{
    if (stalled_ || dropped_ || hung_)
        return;
    const uint32_t fullSize = f.size;  // before the truncation fault
    const uint64_t n = ++frameCount_;
    if (!applyHostileFrame(f, faults, n))
        return;
    std::vector<uint8_t> scrambled;
    if (f.size && faults.corruptEvery > 0 && n % uint64_t(faults.corruptEvery) == 0) {
        scrambled.assign(f.data, f.data + f.size);
        for (size_t i = 0; i < scrambled.size(); i += 7)
            scrambled[i] ^= 0x5A;
        f.data = scrambled.data();
    }
    if (f.size > 1 && faults.truncateEvery > 0 && n % uint64_t(faults.truncateEvery) == 0)
        f.size /= 2;
    f.sentUs = uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    ctx_.countFrame(f.size, false);
    enqueue(tutk_ ? encodeTutkFrame(f, fullSize, faults) : wire::encodeFrame(f), true);
    if (faults.garbageAfterFrames >= 0 && n >= uint64_t(faults.garbageAfterFrames)) {
        // A frame message whose data length claims more bytes than the message holds.
        wire::WireWriter w(wire::MsgType::Frame);
        w.u32(f.tag).u8(f.live).u8(f.type).u64(f.timestampMs).u32(0).u16(0).u16(0).u32(0).u8(0)
            .u8(0).u32(0).str("H264").u64(0).u32(1u << 20);
        enqueue(w.finish(), false);
        dropped_ = true;
        return;
    }
    if (faults.dropAfterFrames >= 0 && n >= uint64_t(faults.dropAfterFrames)) {
        wire::WireWriter w(wire::MsgType::Disconnect);
        w.i32(faults.dropReason);
        enqueue(w.finish(), false);
        dropped_ = true;
        std::lock_guard<std::mutex> lock(queueMutex_);
        closeAfterQueue_ = true;
        queueCv_.notify_all();
        return;
    }
    if (faults.stallAfterFrames >= 0 && n >= uint64_t(faults.stallAfterFrames))
        stalled_ = true;
}

void SimLink::pump(uint64_t nowUs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!device_ || (live_.empty() && playbacks_.empty() && !tutkStreaming()))
        return;
    const Faults faults = device_->faults();
    if (tutk_)
        pumpTutk(nowUs, faults);

    for (auto& s : live_) {
        const SimChannel& ch = device_->channels[s.channel];
        const uint64_t period = s.media->framePeriodUs();
        for (int k = 0; k < kMaxBurst && s.dueUs <= nowUs; ++k) {
            if (s.dueUs == 0)
                s.dueUs = nowUs;
            const EncodedFrame& ef = s.media->frames[s.frameNo % s.media->frames.size()];
            wire::FrameMsg f;
            f.tag = uint32_t(s.channel) << 16 | uint32_t(s.stream);
            f.type = ef.key ? 1 : 2;
            f.timestampMs = nextLiveTimestamp(&s.lastTs);
            f.width = uint16_t(s.media->width);
            f.height = uint16_t(s.media->height);
            f.sampleRate = uint32_t(std::lround(s.media->fps));
            f.codec = s.media->codecName;
            f.data = ef.data.data();
            f.size = uint32_t(ef.data.size());
            emit(f, faults);
            const std::vector<uint8_t>& side =
                ch.sideData[std::min(size_t(std::max(s.stream, 0)), ch.sideData.size() - 1)];
            if (ef.key && !side.empty()) {
                wire::FrameMsg sd = f;
                sd.type = 15;
                sd.data = side.data();
                sd.size = uint32_t(side.size());
                emit(sd, faults);
            }
            ++s.frameNo;
            advance(&s.dueUs, period, nowUs);
        }
    }

    for (auto& a : audio_) {
        const uint64_t period = uint64_t(a.media->frameMs) * 1000;
        for (int k = 0; k < kMaxBurst && a.dueUs <= nowUs; ++k) {
            if (a.dueUs == 0)
                a.dueUs = nowUs;
            const EncodedFrame& ef = a.media->frames[a.frameNo % a.media->frames.size()];
            wire::FrameMsg f;
            f.tag = uint32_t(a.channel) << 16;
            f.type = 0;
            f.timestampMs = nextLiveTimestamp(&a.lastTs);
            f.sampleRate = uint32_t(a.media->sampleRate);
            f.sampleWidth = 16;
            f.channels = 1;
            f.codec = a.media->codecName;
            f.data = ef.data.data();
            f.size = uint32_t(ef.data.size());
            emit(f, faults);
            ++a.frameNo;
            advance(&a.dueUs, period, nowUs);
        }
    }

    for (auto it = playbacks_.begin(); it != playbacks_.end();) {
        Playback& p = *it;
        bool ended = false;
        // A download goes 8 times faster than real time.
        const uint64_t period = p.media->framePeriodUs() / (p.download ? 8 : 1);
        for (int k = 0; !p.paused && k < kMaxBurst && p.dueUs <= nowUs; ++k) {
            if (p.dueUs == 0)
                p.dueUs = nowUs;
            wire::FrameMsg f;
            f.tag = p.id;
            f.live = 0;
            f.width = uint16_t(p.media->width);
            f.height = uint16_t(p.media->height);
            f.sampleRate = uint32_t(std::lround(p.media->fps));
            f.codec = p.media->codecName;
            f.timestampMs = p.posMs;
            f.extra = f.genTime = uint32_t(p.posMs / 1000);
            if (p.segment >= p.segments.size()) {
                f.type = 2;
                f.data = kEndFrame;
                f.size = sizeof kEndFrame;
                emit(f, faults);
                ended = true;
                break;
            }
            const EncodedFrame& ef = p.media->frames[p.frameNo % p.media->frames.size()];
            f.type = ef.key ? 1 : 2;
            f.data = ef.data.data();
            f.size = uint32_t(ef.data.size());
            emit(f, faults);
            ++p.frameNo;
            p.posMs = uint64_t(p.segments[p.segment].begin) * 1000 + p.media->frameOffsetMs(p.frameNo);
            sendPlaybackAudio(p, faults);
            if (p.posMs >= uint64_t(p.segments[p.segment].end) * 1000) {
                ++p.segment;
                p.frameNo = 0;  // every segment starts at a key frame
                if (p.segment < p.segments.size())
                    p.posMs = p.audioPosMs = uint64_t(p.segments[p.segment].begin) * 1000;
            }
            advance(&p.dueUs, period, nowUs);
        }
        it = ended ? playbacks_.erase(it) : it + 1;
    }
}

void SimLink::sendPlaybackAudio(Playback& p, const Faults& faults)
{
    // The recorded audio of the picture just sent, never ahead of it. It follows the
    // video's position rather than a clock of its own, so a link that falls behind (a
    // busy machine, a download at 8 times the speed) still sends all of a recording's
    // audio before its end frame.
    if (!p.audio || p.audio->frames.empty() || p.audio->frameMs <= 0)
        return;
    while (p.audioPosMs < p.posMs) {
        const EncodedFrame& ef = p.audio->frames[p.audioFrameNo % p.audio->frames.size()];
        wire::FrameMsg f;
        f.tag = p.id;
        f.live = 0;
        f.type = 0;
        f.timestampMs = p.audioPosMs;
        f.extra = f.genTime = uint32_t(p.audioPosMs / 1000);
        f.sampleRate = uint32_t(p.audio->sampleRate);
        f.sampleWidth = 16;
        f.channels = 1;
        f.codec = p.audio->codecName;
        f.data = ef.data.data();
        f.size = uint32_t(ef.data.size());
        emit(f, faults);
        ++p.audioFrameNo;
        p.audioPosMs += uint64_t(p.audio->frameMs);
    }
}

}  // namespace devicesim
