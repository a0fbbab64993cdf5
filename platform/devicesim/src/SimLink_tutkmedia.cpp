// The AV frames of a TUTK session: live video and audio per AV channel and the frames of
// its playbacks, each with the device's 16-byte frame information.
#include "SimLink.h"
#include "SimTutkService.h"
#include "TutkProtocol.h"
#include "devicesim/TutkWire.h"

#include <algorithm>

namespace devicesim {

namespace tp = tutkproto;

namespace {

constexpr int kMaxBurst = 3;           // frames of one stream per pump pass, at most
constexpr uint64_t kMaxLagUs = 200000;  // further behind than this: skip ahead
constexpr uint32_t kOversize = (1u << 20) + 4096;  // beyond a receiver's 1 MB buffer

// Keeps a small backlog and drops a large one. With due 1,000,000, period 40,000 and now
// 1,100,000, the next due time is 1,040,000 and the stream catches up; with now 1,300,000 it is
// set to 1,300,000.
void stepDue(uint64_t* dueUs, uint64_t periodUs, uint64_t nowUs)
{
    *dueUs += periodUs;
    if (*dueUs + kMaxLagUs < nowUs)
        *dueUs = nowUs;
}

// The match is exact and case-sensitive ("H264" but "h265"); an unknown name gives 0.
int codecId(const std::string& name)
{
    if (name == "H264") return 78;
    if (name == "h265") return 80;
    if (name == "AAC" || name == "AAC1") return 136;
    if (name == "G711U") return 137;
    if (name == "G711A") return 138;
    return 0;
}

// The position in the table is the code sent, so the order of the entries must stay: 16000 gives
// 3. A rate that is not listed gives 0, the same as 8000.
int rateIndex(uint32_t rate)
{
    static const uint32_t rates[] = {8000, 11000, 12000, 16000, 22000, 24000, 32000, 44000, 48000};
    for (int i = 0; i < 9; ++i)
        if (rates[i] == rate)
            return i;
    return 0;
}

// Frame number n of a looped stream, for AV channel av.
wire::FrameMsg videoFrame(const EncodedVideo& v, uint32_t n, int av, uint64_t timestampMs)
{
    // The modulo loops the media, so frame 250 of a 100-frame stream is entry 50; the frame list
    // must not be empty. f.data points into the media, which must stay alive until the frame is
    // encoded.
    const EncodedFrame& ef = v.frames[n % v.frames.size()];
    wire::FrameMsg f;
    f.tag = uint32_t(av);
    f.type = ef.key ? 1 : 2;
    f.timestampMs = timestampMs;
    // genTime carries the frame number here, and encodeTutkFrame() reads it back as frameNo, just
    // as it reads the AV channel from tag.
    f.genTime = n;
    f.width = uint16_t(v.width);
    f.height = uint16_t(v.height);
    f.codec = v.codecName;
    f.data = ef.data.data();
    f.size = uint32_t(ef.data.size());
    return f;
}

wire::FrameMsg audioFrame(const EncodedAudio& a, uint32_t n, int av, uint64_t timestampMs)
{
    const EncodedFrame& ef = a.frames[n % a.frames.size()];
    wire::FrameMsg f;
    f.tag = uint32_t(av);
    // Type 0 is what tells encodeTutkFrame() that this is audio.
    f.type = 0;
    f.timestampMs = timestampMs;
    f.genTime = n;
    f.sampleRate = uint32_t(a.sampleRate);
    f.sampleWidth = 16;
    f.channels = 1;
    f.codec = a.codecName;
    f.data = ef.data.data();
    f.size = uint32_t(ef.data.size());
    return f;
}

const std::vector<uint8_t>& oversizeFrame()
{
    // Built once and kept for the life of the program, so a frame can point into it without owning
    // it.
    static const std::vector<uint8_t> frame(kOversize, 0);
    return frame;
}

}  // namespace

std::vector<uint8_t> SimLink::encodeTutkFrame(const wire::FrameMsg& f, uint32_t fullSize, const Faults& faults) const
{
    wire::AvFrameMsg m;
    m.avChannel = uint16_t(f.tag);
    const bool audio = f.type == 0;
    m.kind = audio ? wire::AvKind::Audio : wire::AvKind::Video;
    m.frameNo = f.genTime;
    int id = codecId(f.codec);
    if (!audio && faults.tutk.videoCodecId)
        id = faults.tutk.videoCodecId;
    m.info[0] = uint8_t(id);
    m.info[1] = uint8_t(id >> 8);
    // Audio packs the rate index above two flag bits: 16000 Hz, 16 bits, mono is 3 << 2 | 2 = 14.
    // For video the byte only marks a key frame.
    m.info[2] = audio ? uint8_t(rateIndex(f.sampleRate) << 2 | (f.sampleWidth == 16 ? 2 : 0) | (f.channels == 2 ? 1 : 0))
                      : uint8_t(f.type == 1 ? 1 : 0);
    m.info[3] = uint8_t(f.tag);
    m.info[4] = 1;
    if (!audio)
        tp::put32(m.info + 8, uint32_t(f.width) << 16 | f.height);
    // Only the low 32 bits of the milliseconds are kept, so the value wraps about every 49.7 days.
    tp::put32(m.info + 12, uint32_t(f.timestampMs));
    m.fullSize = fullSize;
    m.data = f.data;
    m.size = f.size;
    return wire::encodeAvFrame(m);
}

// Called by pump() with mutex_ held and tutk_ set.
void SimLink::pumpTutk(uint64_t nowUs, const Faults& faults)
{
    TutkService& t = *tutk_;
    // Sends one video frame, padded past a receiver's buffer when the fault says so.
    auto sendVideo = [&](wire::FrameMsg& f) {
        // The count covers live and playback video together and advances only while the fault is
        // on: with 3, video frames 3, 6 and 9 are replaced. Type, timestamp and picture size stay
        // those of the real frame.
        if (faults.tutk.oversizeEvery > 0 && ++t.videoFrames % uint64_t(faults.tutk.oversizeEvery) == 0) {
            f.data = oversizeFrame().data();
            f.size = kOversize;
        }
        emit(f, faults);
    };
    for (auto& s : t.streams) {
        const uint64_t period = s.audio ? uint64_t(s.sound->frameMs) * 1000 : s.video->framePeriodUs();
        for (int k = 0; k < kMaxBurst && s.dueUs <= nowUs; ++k) {
            if (s.dueUs == 0)
                s.dueUs = nowUs;
            const uint64_t ts = nextLiveTimestamp(&s.lastTs);
            if (s.audio) {
                wire::FrameMsg f = audioFrame(*s.sound, s.frameNo, s.avChannel, ts);
                emit(f, faults);
            } else {
                wire::FrameMsg f = videoFrame(*s.video, s.frameNo, s.avChannel, ts);
                sendVideo(f);
            }
            ++s.frameNo;
            stepDue(&s.dueUs, period, nowUs);
        }
    }
    for (auto& p : t.playbacks) {
        // Nothing flows until a client has logged in the playback's AV channel. Position and frame
        // number stand still meanwhile, so no picture is skipped.
        if (!p.attached || p.paused)
            continue;
        const uint64_t period = p.video->framePeriodUs();
        // The segment test belongs in the loop condition because a burst can finish the last
        // segment halfway through.
        for (int k = 0; k < kMaxBurst && p.dueUs <= nowUs && p.segment < p.segments.size(); ++k) {
            if (p.dueUs == 0)
                p.dueUs = nowUs;
            wire::FrameMsg f = videoFrame(*p.video, p.frameNo, p.avChannel, p.posMs);
            sendVideo(f);
            ++p.frameNo;
            // The position is worked out from the frame number each time rather than summed, so
            // rounding does not build up.
            p.posMs = uint64_t(p.segments[p.segment].begin) * 1000 + p.video->frameOffsetMs(p.frameNo);
            // The segment number moves on only once its end is reached. After the last one posMs
            // keeps its final value, so later passes can still send the audio up to it.
            if (p.posMs >= uint64_t(p.segments[p.segment].end) * 1000 && ++p.segment < p.segments.size()) {
                p.frameNo = 0;  // every segment starts at a key frame
                p.posMs = p.audioPosMs = uint64_t(p.segments[p.segment].begin) * 1000;
            }
            stepDue(&p.dueUs, period, nowUs);
        }
        // Recorded audio runs beside the video, never ahead of it.
        if (!p.sound)
            continue;
        const uint64_t audioPeriod = uint64_t(p.sound->frameMs) * 1000;
        for (int k = 0; k < kMaxBurst && p.audioDueUs <= nowUs && p.audioPosMs < p.posMs; ++k) {
            if (p.audioDueUs == 0)
                p.audioDueUs = nowUs;
            wire::FrameMsg f = audioFrame(*p.sound, p.audioFrameNo, p.avChannel, p.audioPosMs);
            emit(f, faults);
            ++p.audioFrameNo;
            p.audioPosMs += uint64_t(p.sound->frameMs);
            stepDue(&p.audioDueUs, audioPeriod, nowUs);
        }
    }
}

}  // namespace devicesim
