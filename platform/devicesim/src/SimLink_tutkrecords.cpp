// The recordings of a TUTK device: the event list (792/793) and record play control
// (794/795), answered on the AV channel that asked.
#include "SimLink.h"
#include "SimTutkService.h"
#include "TutkProtocol.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace devicesim {

namespace tp = tutkproto;

namespace tutkproto {

// Writes 8 bytes in UTC, the year low byte first and the weekday counted from Sunday as 0. For
// 86400 (Friday, 2 January 1970) they are B2 07 01 02 05 00 00 00.
void dateTimeFromSeconds(uint64_t seconds, uint8_t* out)
{
    const std::time_t t = std::time_t(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    const int year = tm.tm_year + 1900;
    out[0] = uint8_t(year);
    out[1] = uint8_t(year >> 8);
    out[2] = uint8_t(tm.tm_mon + 1);
    out[3] = uint8_t(tm.tm_mday);
    out[4] = uint8_t(tm.tm_wday);
    out[5] = uint8_t(tm.tm_hour);
    out[6] = uint8_t(tm.tm_min);
    out[7] = uint8_t(tm.tm_sec);
}

// The reverse of dateTimeFromSeconds(). The weekday byte is ignored, and *seconds is left
// untouched on failure.
bool secondsFromDateTime(const uint8_t* in, uint64_t* seconds)
{
    const int year = in[0] | in[1] << 8;
    // The year limit keeps the result within 32 bits, which run out in 2106. The day is checked
    // only against 31; timegm() carries an excess over, so 31 April becomes 1 May.
    if (year < 1970 || year > 2105 || in[2] < 1 || in[2] > 12 || in[3] < 1 || in[3] > 31 || in[5] > 23 ||
        in[6] > 59 || in[7] > 59)
        return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = in[2] - 1;
    tm.tm_mday = in[3];
    tm.tm_hour = in[5];
    tm.tm_min = in[6];
    tm.tm_sec = in[7];
    const std::time_t t = timegm(&tm);
    if (t < 0)
        return false;
    *seconds = uint64_t(t);
    return true;
}

}  // namespace tutkproto

namespace {

int eventKind(int recordingType)
{
    // Bit 2 wins over bit 4: type 6 gives 1, type 4 gives 5 and type 1 gives 0.
    return recordingType & 2 ? 1 : recordingType & 4 ? 5 : 0;
}

bool selectorTakes(int selector, int kind)
{
    // Selectors 0 and 1 take only their own kind; any other value takes all, kind 5 included.
    return selector == 0 ? kind == 0 : selector == 1 ? kind == 1 : true;
}

}  // namespace

// Only a request that is too short goes unanswered. An unknown channel or an invalid date gets a
// normal answer with no events.
void SimLink::serveListEvents(int avChannel, const uint8_t* data, uint32_t size)
{
    if (size < tp::kListEventReqSize)
        return;
    const uint32_t channel = tp::get32(data);
    const uint32_t page = tp::get32(data + 4);
    const int selector = data[24];
    const bool countOnly = data[26] != 0;
    uint64_t begin = 0, end = 0;
    std::vector<Recording> events;
    if (channel < device_->channels.size() && tp::secondsFromDateTime(data + 8, &begin) &&
        tp::secondsFromDateTime(data + 16, &end))
        for (const auto& rec : recordingsFor(int(channel), begin, end + 1, 0))
            if (countOnly || selectorTakes(selector, eventKind(rec.type)))
                events.push_back(rec);
    // Pages count from 0. If a page held 10, 25 events would put 5 on page 2, and page 3 would be
    // empty because first is clamped to 25, which also keeps the subtraction below from wrapping.
    // A count-only request starts at the end, so it sends the head alone.
    const size_t first = countOnly ? events.size() : std::min(events.size(), size_t(page) * tp::kEventsPerPage);
    const size_t n = std::min(events.size() - first, size_t(tp::kEventsPerPage));
    std::vector<uint8_t> body(tp::kListEventHead + n * tp::kEventSize, 0);
    tp::put32(body.data(), channel);
    tp::put32(body.data() + 4, page);
    tp::put32(body.data() + 12, uint32_t(countOnly ? events.size() : n));
    tp::put32(body.data() + 16, uint32_t(events.size()));
    // Marks the last page; a count-only answer always has it set.
    body[20] = first + n >= events.size() ? 1 : 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t* e = body.data() + tp::kListEventHead + i * tp::kEventSize;
        const Recording& rec = events[first + i];
        tp::dateTimeFromSeconds(rec.begin, e);
        e[8] = uint8_t(eventKind(rec.type));
    }
    sendIoCtrlAnswer(avChannel, tp::kListEventResp, body.data(), body.size());
}

// Stop and pause send no answer here. A start is answered in one of three ways: busy, kPlayStop
// when it cannot play, or kPlayStart with the AV channel to log in.
void SimLink::servePlayControl(int avChannel, const uint8_t* data, uint32_t size, const Faults& f)
{
    if (size < tp::kPlayControlReqSize)
        return;
    const int channel = int(tp::get32(data));
    const uint32_t command = tp::get32(data + 4);
    auto& playbacks = tutk_->playbacks;
    // A playback obeys only the AV channel that started it. Two starts of one camera from the same
    // AV channel make two playbacks, and one stop or pause acts on both.
    auto mine = [&](const TutkService::Playback& p) { return p.channel == channel && p.controlAv == avChannel; };
    if (command == tp::kPlayStop) {
        playbacks.erase(std::remove_if(playbacks.begin(), playbacks.end(), mine), playbacks.end());
        return;
    }
    if (command == tp::kPlayPause) {
        for (auto& p : playbacks)
            if (mine(p)) {
                // The same command pauses and resumes. Clearing the due times makes a resumed
                // playback continue at once, without a backlog from the pause.
                p.paused = !p.paused;
                p.dueUs = p.audioDueUs = 0;
            }
        return;
    }
    if (command != tp::kPlayStart)
        return;
    uint8_t answer[16] = {};
    tp::put32(answer, tp::kPlayStart);
    uint64_t begin = 0;
    // With playbackBusy at 2, the first two starts of the session are answered busy and the third
    // goes on.
    if (f.tutk.playbackBusy > tutk_->busyAnswers) {
        ++tutk_->busyAnswers;
        answer[12] = 1;
        sendIoCtrlAnswer(avChannel, tp::kPlayControlResp, answer, sizeof answer);
        return;
    }
    TutkService::Playback p;
    if (channel >= 0 && size_t(channel) < device_->channels.size() && tp::secondsFromDateTime(data + 12, &begin))
        p.segments = recordingsFor(channel, begin, std::numeric_limits<uint32_t>::max(), 0);
    // A free AV channel of its own; none free is as good as nothing to play.
    int av = -1;
    for (int k = 0; k <= tp::kLastPlaybackAv - tp::kFirstPlaybackAv && av < 0; ++k) {
        // The search starts at nextPlaybackAv and wraps round. If the range were 10 to 13 and the
        // next number 12, it would try 12, 13, 10, 11, so a number just freed is not the first
        // choice again.
        const int candidate =
            tp::kFirstPlaybackAv + (tutk_->nextPlaybackAv - tp::kFirstPlaybackAv + k) % (tp::kLastPlaybackAv - tp::kFirstPlaybackAv + 1);
        if (!tutk_->playbackOn(candidate))
            av = candidate;
    }
    if (p.segments.empty() || av < 0) {
        tp::put32(answer, tp::kPlayStop);
        sendIoCtrlAnswer(avChannel, tp::kPlayControlResp, answer, sizeof answer);
        return;
    }
    // Playing starts inside the first recording when the asked time falls there: 100 to 200 asked
    // from 150 starts at 150. Later segments keep their own begin.
    p.segments[0].begin = uint32_t(std::max<uint64_t>(p.segments[0].begin, begin));
    tutk_->nextPlaybackAv = av + 1 > tp::kLastPlaybackAv ? tp::kFirstPlaybackAv : av + 1;
    p.avChannel = av;
    p.controlAv = avChannel;
    p.channel = channel;
    p.posMs = p.audioPosMs = uint64_t(p.segments[0].begin) * 1000;
    // Playback uses the camera's first stream, whatever kSetStream chose for live video.
    p.video = device_->channels[size_t(channel)].streams[0];
    p.sound = device_->channels[size_t(channel)].audio;
    playbacks.push_back(p);
    // The client learns its AV channel from this field. The playback stays unattached until
    // onAvLogin() accepts a login on it.
    tp::put32(answer + 4, uint32_t(av));
    sendIoCtrlAnswer(avChannel, tp::kPlayControlResp, answer, sizeof answer);
}

}  // namespace devicesim
