// The TUTK side of a simulator link: the AV login of one channel and the IO controls.
// A TUTK session is a link whose Hello named the device by its UID; each AV client of
// the session logs in one channel of it with AvLogin.
#include "SimLink.h"

#include <algorithm>
#include <cstdio>

namespace devicesim {

using wire::MsgType;
using wire::Status;
using wire::WireReader;
using wire::WireWriter;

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
    Status st = Status::Ok;
    int32_t code = 0;
    if (size_t(channel) >= dev->channels.size())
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
        if (std::find(avChannels_.begin(), avChannels_.end(), channel) == avChannels_.end())
            avChannels_.push_back(channel);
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
    r.blob(&size, wire::kMaxIoCtrl);
    if (!r.done())
        return false;
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!device_ || std::find(avChannels_.begin(), avChannels_.end(), channel) == avChannels_.end()) {
            reply(seq, Status::NotLoggedIn);
            return true;
        }
        const Faults f = device_->faults();
        count = f.ioctrlChannelCount ? *f.ioctrlChannelCount : int(device_->channels.size());
    }
    if (type != wire::kIoCtrlStreamCapabilityReq) {
        // Sent, but the device has nothing to say to it.
        reply(seq, Status::Ok);
        return true;
    }
    // The answer (channel count, then a reserved word) goes out before the request's
    // reply, so a client whose send has returned finds it already received: it may wait
    // for it only briefly.
    const uint8_t body[8] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24),
                             0, 0, 0, 0};
    WireWriter w(MsgType::IoCtrlReply);
    w.u16(channel).u32(wire::kIoCtrlStreamCapabilityReply).blob(body, sizeof body);
    enqueue(w.finish(), false);
    reply(seq, Status::Ok);
    return true;
}

}  // namespace devicesim
