// The TUTK side of a simulator link: the AV login of one channel and the IO controls.
// A TUTK session is a link whose Hello named the device by its UID; each AV client of
// the session logs in one channel of it with AvLogin, a camera channel or a playback's
// own AV channel.
#include "SimLink.h"
#include "SimTutkService.h"
#include "TutkProtocol.h"

#include <algorithm>
#include <cstdio>

namespace devicesim {

using wire::MsgType;
using wire::Status;
using wire::WireReader;
using wire::WireWriter;
namespace tp = tutkproto;

// Each refusal visible here (no such channel, forced, bad credentials) is still answered through
// reply() and returns true; false is kept for a message whose fields do not end where r.done()
// expects.
bool SimLink::onAvLogin(WireReader& r)
{
    const uint32_t seq = r.u32();
    const int channel = r.u16();
    const std::string user = r.str();
    const std::string password = r.str();
    if (!r.done())
        return false;
    std::shared_ptr<SimDevice> dev;
    Faults f;
    if (!loginTarget(seq, &dev, &f))
        return true;
    bool playback = false;
    {
        // pump() and the IO controls change the playback list under mutex_, so it is searched
        // under the same lock. tutk_ is null until the link's first successful AV login.
        std::lock_guard<std::mutex> lock(mutex_);
        playback = tutk_ && tutk_->playbackOn(channel);
    }
    Status st = Status::Ok;
    int32_t code = 0;
    // A number past the camera list is valid only while a playback holds it: with 4 cameras,
    // channel 4 is refused unless playbackOn(4) finds one. The forced result is tested before the
    // credentials, so it also answers a login with a wrong password.
    if (size_t(channel) >= dev->channels.size() && !playback)
        st = Status::NoChannel;
    else if (f.loginResult) {
        st = Status::Forced;
        code = *f.loginResult;
    } else if (user != dev->config.user || password != dev->config.password || channel == f.rejectAvChannel)
        st = Status::AuthFailed;
    if (ctx_.verbose())
        std::fprintf(stderr, "devicesim: link %u: AV login to %s channel %d -> %d\n", id_, dev->key.c_str(),
                     channel, int(st));
    if (st == Status::Ok) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Logging in a channel again succeeds without adding a second entry.
        if (std::find(avChannels_.begin(), avChannels_.end(), channel) == avChannels_.end())
            avChannels_.push_back(channel);
        // Once tutk_ is set, pump() also runs pumpTutk() and emit() encodes every frame as an AV
        // frame, so it is created only when a login succeeds.
        if (!tutk_)
            tutk_ = std::make_shared<TutkService>();
        // servePlayControl() creates a playback unattached and pumpTutk() skips it in that state.
        // This login releases its frames; its due time is still 0, so the first one goes out on
        // the next pump pass.
        for (auto& p : tutk_->playbacks)
            if (p.avChannel == channel)
                p.attached = true;
    }
    reply(seq, st, code);
    return true;
}

bool SimLink::onIoCtrl(WireReader& r)
{
    const uint32_t seq = r.u32();
    const uint16_t channel = r.u16();
    const uint32_t type = r.u32();
    uint32_t size = 0;
    const uint8_t* data = r.blob(&size, wire::kMaxIoCtrl);
    if (!r.done())
        return false;
    std::string key;
    Faults faults;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The AV channel itself must have logged in; a login on another channel of the same link
        // is not enough.
        if (!device_ || std::find(avChannels_.begin(), avChannels_.end(), channel) == avChannels_.end()) {
            reply(seq, Status::NotLoggedIn);
            return true;
        }
        // The key and faults are copied out so that the recording calls below run without mutex_.
        key = device_->key;
        faults = device_->faults();
    }
    // The control is recorded even under the silent fault, which suppresses only the PTZ record
    // and the service below.
    ctx_.recordIoCtrl({key, channel, type, std::vector<uint8_t>(data, data + size)});
    if (type == tp::kPtz && size >= 8 && !faults.tutk.silent)
        ctx_.recordPtz({key, "tutk", data[5], data[0], 0, data[1], 0});
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The lock was released in between, so device_ is tested again before it is used.
        if (device_ && !faults.tutk.silent)
            serveIoCtrl(channel, type, data, size, faults);
    }
    // Answers go out before the request's reply, so a client whose send has returned
    // finds its answer already received.
    reply(seq, Status::Ok);
    return true;
}

void SimLink::sendIoCtrlAnswer(int avChannel, uint32_t type, const uint8_t* data, size_t size)
{
    WireWriter w(MsgType::IoCtrlReply);
    w.u16(uint16_t(avChannel)).u32(type).blob(data, size);
    enqueue(w.finish(), false);
}

// Runs with mutex_ held by onIoCtrl(), which keeps pump() out while streams change. tutk_ is used
// unchecked because onAvLogin() sets it together with the avChannels_ entry that onIoCtrl()
// requires.
void SimLink::serveIoCtrl(int avChannel, uint32_t type, const uint8_t* data, uint32_t size, const Faults& f)
{
    const int channels = int(device_->channels.size());
    // A body under 4 bytes gives -1, which the start cases refuse and which matches no stream in
    // the stop cases.
    const int camera = size >= 4 ? int(tp::get32(data)) : -1;
    switch (type) {
    case tp::kStreamCapabilityReq:
    case tp::kNvrChannelsReq: {
        // The channel count fault changes only the stream capability answer; the NVR answer still
        // gives the real count.
        const int count = type == tp::kStreamCapabilityReq && f.ioctrlChannelCount ? *f.ioctrlChannelCount : channels;
        uint8_t body[8] = {};
        tp::put32(body, uint32_t(count));
        sendIoCtrlAnswer(avChannel, type == tp::kNvrChannelsReq ? tp::kNvrChannelsResp : tp::kStreamCapabilityResp,
                         body, sizeof body);
        return;
    }
    case tp::kSetStream:
        // The stream number is 16 bits, low byte first: bytes 1 and 0 choose stream 1. The choice
        // is read at the next kStartVideo, so a video already running keeps its stream until it is
        // stopped and started again.
        if (size >= 4 && data[0] < channels)
            tutk_->streamOf[data[0]] = data[1] | data[2] << 8;
        return;
    case tp::kStartVideo:
    case tp::kStartAudio: {
        if (camera < 0 || camera >= channels)
            return;
        const bool audio = type == tp::kStartAudio;
        const SimChannel& ch = device_->channels[size_t(camera)];
        if (audio && !ch.audio)
            return;  // a channel without a microphone sends nothing
        auto& streams = tutk_->streams;
        // A repeated start is ignored, so the client does not get every frame twice and the
        // running stream keeps its frame number and last timestamp. The same camera may still run
        // on another AV channel.
        if (std::any_of(streams.begin(), streams.end(), [&](const TutkService::Stream& s) {
                return s.avChannel == avChannel && s.channel == camera && s.audio == audio;
            }))
            return;
        TutkService::Stream s;
        s.avChannel = avChannel;
        s.channel = camera;
        s.audio = audio;
        if (audio) {
            s.sound = ch.audio;
        } else {
            const auto chosen = tutk_->streamOf.find(camera);
            // Without a choice, stream 0 is sent. A number past the end is clamped to the last
            // stream: 5 on a camera with 2 streams gives index 1.
            const size_t stream = chosen == tutk_->streamOf.end() ? 0 : size_t(chosen->second);
            s.video = ch.streams[std::min(stream, ch.streams.size() - 1)];
        }
        // The zero dueUs marks the stream as new, and pumpTutk() starts it on its next pass.
        streams.push_back(s);
        return;
    }
    case tp::kStopVideo:
    case tp::kStopAudio: {
        const bool audio = type == tp::kStopAudio;
        auto& streams = tutk_->streams;
        streams.erase(std::remove_if(streams.begin(), streams.end(),
                                     [&](const TutkService::Stream& s) {
                                         return s.avChannel == avChannel && s.channel == camera && s.audio == audio;
                                     }),
                      streams.end());
        return;
    }
    case tp::kListEventReq: serveListEvents(avChannel, data, size); return;
    case tp::kPlayControlReq: servePlayControl(avChannel, data, size, f); return;
    default: return;  // taken; the device has nothing to say to it (PTZ is recorded)
    }
}

// Keeps pump() from returning early when there are no other streams. Paused and unattached
// playbacks count too; pumpTutk() passes over them.
bool SimLink::tutkStreaming() const
{
    return tutk_ && (!tutk_->streams.empty() || !tutk_->playbacks.empty());
}

}  // namespace devicesim
