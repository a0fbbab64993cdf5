// Request handling of a simulator link: session set-up, streams, device requests.
#include "SimLink.h"

#include "../wire/MessageSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace devicesim {

using wire::MsgType;
using wire::Status;
using wire::WireReader;
using wire::WireWriter;

namespace {
// enqueue() also uses this figure times four as the hard limit that closes the link, so changing
// it moves both thresholds.
constexpr size_t kMaxQueuedBytes = 8u << 20;
// Caps one RecSearch answer over all its channels together; matches beyond it are left out and the
// status stays Ok.
constexpr uint32_t kMaxRecords = 10000;
}  // namespace

// The link owns `fd` from here on, since the destructor closes it. `ctx` is kept by reference and
// must outlive the link.
SimLink::SimLink(int fd, uint32_t id, SimContext& ctx) : fd_(fd), id_(id), ctx_(ctx) {}

// The order matters: abort() wakes threads that wait or block on the socket, the joins wait for
// them, and only then is the descriptor closed. Closing earlier could let a running thread use a
// number the system has already given to another file. The joinable() tests cover a link that was
// never started.
SimLink::~SimLink()
{
    abort();
    if (reader_.joinable())
        reader_.join();
    if (writer_.joinable())
        writer_.join();
    ::close(fd_);
}

// Call it at most once: assigning to a std::thread that is still joinable ends the program.
void SimLink::start()
{
    reader_ = std::thread([this] { readerLoop(); });
    writer_ = std::thread([this] { writerLoop(); });
}

// May be called repeatedly and from any thread, including the link's own reader, because it only
// signals and never joins.
void SimLink::abort()
{
    {
        // The flag changes under the lock the waiters use for their predicates, so a thread about
        // to wait can't miss the wake-up.
        std::lock_guard<std::mutex> lock(queueMutex_);
        stopping_ = true;
        queueCv_.notify_all();
        stopCv_.notify_all();
    }
    ::shutdown(fd_, SHUT_RDWR);
}

// wait_for() returns the predicate's value, so a full wait gives false, negated to true. The lock
// is released while waiting, so the writer and enqueue() carry on. Don't call it with queueMutex_
// held.
bool SimLink::pause(int ms)
{
    std::unique_lock<std::mutex> lock(queueMutex_);
    return !stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_; });
}

void SimLink::enqueue(std::vector<uint8_t> msg, bool droppable)
{
    if (msg.empty())
        return;
    std::lock_guard<std::mutex> lock(queueMutex_);
    // Once closing has begun nothing more is accepted, so the queue can only shrink and the writer
    // reaches the empty state in which it closes the link.
    if (stopping_ || closeAfterQueue_)
        return;
    // The limit is 8388608 bytes. With 8388000 queued, a frame of 600 bytes still fits, while one
    // of 1000 is dropped and counted.
    if (droppable && queuedBytes_ + msg.size() > kMaxQueuedBytes) {
        ctx_.countFrame(0, true);
        return;
    }
    if (queuedBytes_ + msg.size() > 4 * kMaxQueuedBytes) {
        // A client that sends requests and never reads the answers: drop the link
        // rather than grow without bound.
        std::fprintf(stderr, "devicesim: link %u does not read its replies, closing\n", id_);
        // These steps repeat abort() by hand, because abort() locks queueMutex_, which is already
        // held here and is not recursive.
        stopping_ = true;
        queueCv_.notify_all();
        stopCv_.notify_all();
        ::shutdown(fd_, SHUT_RDWR);
        return;
    }
    // The size is added before the move, as a moved-from vector's size can't be relied on.
    queuedBytes_ += msg.size();
    queue_.push_back(std::move(msg));
    queueCv_.notify_one();
}

// With answerTwice_ set, the second reply carries the same `seq` but is Ok whatever the first one
// said, so a refused request is seen to fail and then succeed.
void SimLink::reply(uint32_t seq, Status status, int32_t code, const std::string& text)
{
    WireWriter w(MsgType::Reply);
    w.u32(seq).u8(uint8_t(status)).i32(code).str(text);
    enqueue(w.finish(), false);
    if (answerTwice_) {
        WireWriter again(MsgType::Reply);
        again.u32(seq).u8(uint8_t(Status::Ok)).i32(0).str("");
        enqueue(again.finish(), false);
    }
}

// Holds queueMutex_ except during socket calls, so a slow client delays only this thread and not
// those that enqueue.
void SimLink::writerLoop()
{
    std::unique_lock<std::mutex> lock(queueMutex_);
    for (;;) {
        // Stopping wins over waiting messages, which are then left unsent; closeAfterQueue_ lets
        // the queue drain first.
        queueCv_.wait(lock, [&] { return stopping_ || !queue_.empty() || closeAfterQueue_; });
        if (stopping_)
            break;
        if (queue_.empty()) {  // closeAfterQueue_ and everything written
            lock.unlock();
            ::shutdown(fd_, SHUT_RDWR);
            lock.lock();
            break;
        }
        // The message is taken out and its bytes subtracted before the lock is released, so the
        // one being written no longer counts towards the limits.
        std::vector<uint8_t> msg = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= msg.size();
        lock.unlock();
        const bool ok = wire::writeAll(fd_, msg.data(), msg.size());
        lock.lock();
        if (!ok)
            break;
    }
    writerDone_ = true;
}

// Requests are handled strictly one at a time, so a delay inside a handler also holds back every
// later request on this link.
void SimLink::readerLoop()
{
    std::vector<uint8_t> payload;
    for (;;) {
        wire::Header h;
        const char* why = nullptr;
        if (!wire::readMessage(fd_, &h, &payload, &why)) {
            // An ordinary close is told from a bad message by this text alone, so it must stay
            // equal to the one wire::readMessage() gives; otherwise normal closes count as
            // malformed.
            if (std::string(why) != "link closed") {
                ctx_.countMalformed();
                std::fprintf(stderr, "devicesim: link %u: %s, closing\n", id_, why);
            }
            break;
        }
        // A fresh copy is taken for each message, so switches changed at run time apply from the
        // next request. Before a successful Hello there is no device and the default values apply.
        Faults faults;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (device_)
                faults = device_->faults();
        }
        // The wait happens without mutex_, so pump() can go on sending frames meanwhile.
        if (faults.slowReaderMs > 0 && !pause(faults.slowReaderMs))
            break;
        if (hangForever())
            break;
        answerTwice_ = faults.answerTwice;
        if (!handle(MsgType(h.type), payload.data(), payload.size())) {
            ctx_.countMalformed();
            std::fprintf(stderr, "devicesim: link %u: malformed or unexpected message %u, closing\n",
                         id_, unsigned(h.type));
            break;
        }
    }
    // When the reader ends, for whatever reason, the writer must end too, or finished() would not
    // become true.
    abort();
    readerDone_ = true;
}

// A refused request still returns true, because it was answered and the link lives on. Handlers
// read all their fields first and check done() before acting, so a truncated message changes
// nothing.
bool SimLink::handle(MsgType type, const uint8_t* p, size_t n)
{
    WireReader r(p, n);
    switch (type) {
    case MsgType::Hello: return onHello(r);
    case MsgType::Login: return onLogin(r);
    case MsgType::OpenStream:
    case MsgType::CloseStream:
    case MsgType::ChangeStream: return onStream(type, r);
    case MsgType::Ptz: return onPtz(r);
    case MsgType::Data: return onData(r);
    case MsgType::TalkCall:
    case MsgType::TalkHangup:
    case MsgType::TalkData: return onTalk(type, r);
    case MsgType::RecSearch: return onRecSearch(r);
    case MsgType::PlayStart: return onPlayStart(r);
    case MsgType::PlayCtrl: return onPlayCtrl(r);
    case MsgType::FileFind: return onFileFind(r);
    case MsgType::ListDevices: return onListDevices(r);
    case MsgType::AvLogin: return onAvLogin(r);
    case MsgType::IoCtrl: return onIoCtrl(r);
    default: return false;
    }
}

bool SimLink::loggedIn(uint32_t seq, bool answer)
{
    // Both are needed: a Hello without a token sets device_ but leaves loggedIn_ false until a
    // login succeeds.
    if (device_ && loggedIn_)
        return true;
    if (answer)
        reply(seq, Status::NotLoggedIn);
    return false;
}

bool SimLink::onHello(WireReader& r)
{
    const uint32_t seq = r.u32();
    const std::string proto = r.str();
    const std::string id = r.str();
    const std::string ip = r.str();
    const uint16_t port = r.u16();
    const std::string token = r.str();
    if (!r.done())
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A link is bound to one device for good. A failed Hello leaves device_ null, so the
        // client may try again on the same link.
        if (device_) {
            reply(seq, Status::BadRequest);
            return true;
        }
    }
    auto dev = ctx_.findDevice(id, ip, port);
    if (dev && proto == "tutk" && dev->config.uid != id)
        dev = nullptr;  // TUTK reaches a device by its UID only
    if (!dev) {
        if (ctx_.verbose())
            std::fprintf(stderr, "devicesim: link %u: %s hello for an unknown device\n", id_, proto.c_str());
        reply(seq, Status::UnknownDevice);
        return true;
    }
    // The copy is made before the delay, so switches changed during the wait don't affect this
    // Hello.
    const Faults f = dev->faults();
    if (f.connectDelayMs > 0 && !pause(f.connectDelayMs))
        return true;
    // The first matching case decides: an offline device answers Offline even if the protocol is
    // not served and the token is wrong.
    Status st = Status::Ok;
    int32_t code = 0;
    if (f.offline)
        st = Status::Offline;
    else if (!dev->serves(proto))
        st = Status::NotServed;
    else if (f.refuse)
        st = Status::Refused;
    else if (f.connectResult) {
        st = Status::Forced;
        code = *f.connectResult;
    } else if (!token.empty() && token != dev->config.token)
        st = Status::AuthFailed;
    if (ctx_.verbose())
        std::fprintf(stderr, "devicesim: link %u: %s hello %s%s -> %d\n", id_, proto.c_str(),
                     dev->key.c_str(), token.empty() ? "" : " with a verify token", int(st));
    if (st == Status::Ok) {
        // Device, protocol and login state change together under the lock, so pump() can't see
        // half a session. A token accepted here logs the client in at once, with no Login message.
        std::lock_guard<std::mutex> lock(mutex_);
        device_ = dev;
        proto_ = proto;
        loggedIn_ = !token.empty();
    }
    // On success the code carries the channel count (libhlnet's getChannelCount).
    reply(seq, st, st == Status::Ok ? int32_t(dev->channels.size()) : code, st == Status::Ok ? "LAN" : "");
    return true;
}

bool SimLink::loginTarget(uint32_t seq, std::shared_ptr<SimDevice>* dev, Faults* faults)
{
    {
        // The shared pointer is copied out so that the login delay runs without mutex_ and the
        // device stays alive meanwhile.
        std::lock_guard<std::mutex> lock(mutex_);
        *dev = device_;
    }
    if (!*dev) {
        reply(seq, Status::BadRequest);
        return false;
    }
    *faults = (*dev)->faults();
    // Without a delay pause() is not called. False here means the link is stopping, and no reply
    // is sent.
    return faults->loginDelayMs <= 0 || pause(faults->loginDelayMs);
}

bool SimLink::onLogin(WireReader& r)
{
    const uint32_t seq = r.u32();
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
    // A forced result comes before the credentials, so even the right password gets it. The last
    // condition refuses an empty password that would otherwise equal the configured empty one.
    if (f.loginResult) {
        st = Status::Forced;
        code = *f.loginResult;
    } else if (user != dev->config.user || password != dev->config.password ||
               (dev->config.password.empty() && !dev->config.token.empty())) {
        // A device behind a verify token takes no password login.
        st = Status::AuthFailed;
    }
    if (ctx_.verbose())
        std::fprintf(stderr, "devicesim: link %u: login to %s -> %d\n", id_, dev->key.c_str(), int(st));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A failed login also ends an earlier successful one on this link.
        loggedIn_ = st == Status::Ok;
    }
    reply(seq, st, code);
    return true;
}

bool SimLink::onStream(MsgType type, WireReader& r)
{
    const uint32_t seq = r.u32();
    const int channel = r.u16();
    const int stream = r.u16();
    if (!r.done())
        return false;
    // Held to the end, because pump() uses the same lists from its own thread.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!loggedIn(seq))
        return true;
    if (size_t(channel) >= device_->channels.size()) {
        reply(seq, Status::NoChannel);
        return true;
    }
    const SimChannel& ch = device_->channels[channel];
    // A stream number past the last one falls back to the last: with two streams, stream 5 gives
    // min(5, 1) = 1. The LiveStream keeps the number asked for, so a later close must name 5
    // again. An empty `streams` would make size() - 1 wrap round.
    const size_t si = std::min(size_t(stream), ch.streams.size() - 1);
    auto same = [&](const LiveStream& s) { return s.channel == channel && s.stream == stream; };
    if (type == MsgType::CloseStream) {
        // Closing a stream that isn't open removes nothing and is still answered Ok.
        live_.erase(std::remove_if(live_.begin(), live_.end(), same), live_.end());
        reply(seq, Status::Ok);
        updateAudio(0);
        return true;
    }
    // Drops every stream of the channel, including the one asked for, so a change restarts it from
    // frame 0. Opening a stream that is already live leaves its frame counter and due time alone.
    if (type == MsgType::ChangeStream)
        live_.erase(std::remove_if(live_.begin(), live_.end(),
                                   [&](const LiveStream& s) { return s.channel == channel; }),
                    live_.end());
    if (std::none_of(live_.begin(), live_.end(), same)) {
        LiveStream s;
        s.channel = channel;
        s.stream = stream;
        s.media = ch.streams[si];
        live_.push_back(s);  // due at once: dueUs 0
    }
    char desc[96];
    std::snprintf(desc, sizeof desc, "channel %d stream %d %dx%d %s %gfps", channel, stream,
                  ch.streams[si]->width, ch.streams[si]->height, ch.streams[si]->codecName.c_str(),
                  ch.streams[si]->fps);
    // Queued while mutex_ is still held, so the reply goes ahead of the new stream's first frame,
    // which pump() can only send under that lock.
    reply(seq, Status::Ok, 0, desc);
    updateAudio(0);
    return true;
}

bool SimLink::onPtz(WireReader& r)
{
    const uint32_t seq = r.u32();
    PtzRecord rec;
    rec.channel = r.u16();
    rec.action = r.i32();
    rec.start = r.i32();
    rec.p1 = r.i32();
    rec.p2 = r.i32();
    if (!r.done())
        return false;
    {
        // The names are copied under the lock and the record is handed over after it is released,
        // so the simulator's bookkeeping doesn't run under the session lock.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!loggedIn(seq))
            return true;
        rec.device = device_->key;
        rec.proto = proto_;
    }
    ctx_.recordPtz(rec);
    reply(seq, Status::Ok);
    return true;
}

bool SimLink::onData(WireReader& r)
{
    const uint32_t seq = r.u32();
    DataRecord rec;
    const uint8_t kind = r.u8();
    rec.kind = kind;
    rec.channel = r.u32();
    rec.name = r.str();
    uint32_t size = 0;
    const uint8_t* data = r.blob(&size, 1u << 20);
    if (!r.done() || kind > uint8_t(wire::DataKind::Named))
        return false;
    // Copied by length, so zero bytes in the data survive.
    rec.data.assign(reinterpret_cast<const char*>(data), size);
    std::string configured;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!loggedIn(seq))
            return true;
        rec.device = device_->key;
        rec.proto = proto_;
        configured = device_->config.setupReply;
    }
    if (kind == uint8_t(wire::DataKind::Named) && rec.name == "vx_trans_file") {
        onFileTransfer(seq, rec);
        return true;
    }
    // Without a configured reply the data is echoed: "abc" comes back as "reply:abc".
    rec.reply = configured.empty() ? "reply:" + rec.data : configured;
    ctx_.recordData(rec);
    // The queue keeps its order, so the client gets the acknowledgement before the DataReply.
    reply(seq, Status::Ok);
    WireWriter w(MsgType::DataReply);
    w.u8(kind).u32(rec.channel).str(rec.name).blob(rec.reply.data(), rec.reply.size());
    enqueue(w.finish(), false);
    return true;
}

// TalkData carries no sequence number and gets no reply; before login it is ignored silently and
// the link stays open.
bool SimLink::onTalk(MsgType type, WireReader& r)
{
    uint32_t seq = 0;
    int calls = 0, hangups = 0;
    uint64_t bytes = 0;
    std::string encoding;
    if (type == MsgType::TalkCall) {
        seq = r.u32();
        // Unused fields must still be read, or the later ones would be misaligned and done() would
        // fail.
        r.u16();  // channel
        calls = 1;
    } else if (type == MsgType::TalkHangup) {
        seq = r.u32();
        hangups = 1;
    } else {
        r.u64();  // time
        encoding = r.str();
        r.u32();  // rate
        r.u8();   // bits
        r.u32();  // count
        uint32_t size = 0;
        r.blob(&size, 1u << 20);
        bytes = size;
    }
    if (!r.done())
        return false;
    std::string key, proto;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!loggedIn(seq, type != MsgType::TalkData))
            return true;
        key = device_->key;
        proto = proto_;
    }
    ctx_.recordTalk(key, proto, calls, hangups, bytes, encoding);
    if (type != MsgType::TalkData)
        reply(seq, Status::Ok);
    return true;
}

// The caller holds mutex_ and has checked that device_ is set. The results are copies, so a caller
// may clip them without touching the configuration.
std::vector<Recording> SimLink::recordingsFor(int channel, uint64_t begin, uint64_t end,
                                              uint8_t mask) const
{
    std::vector<Recording> out;
    for (const auto& rec : device_->config.recordings) {
        // A mask of 0 takes every type; otherwise one shared bit is enough: mask 6 takes type 2
        // but not type 1.
        if (rec.channel != channel || (mask && !(rec.type & mask)))
            continue;
        // Ranges exclude their end: a recording from 100 to 200 matches a search from 199 to 300,
        // but not one from 200 to 300.
        if (rec.end <= begin || rec.begin >= end)
            continue;
        out.push_back(rec);
    }
    std::sort(out.begin(), out.end(),
              [](const Recording& a, const Recording& b) { return a.begin < b.begin; });
    return out;
}

bool SimLink::onRecSearch(WireReader& r)
{
    const uint32_t seq = r.u32();
    uint32_t nch = 0;
    const uint8_t* chans = r.blob(&nch, 256);
    const uint64_t begin = r.u64();
    const uint64_t end = r.u64();
    const uint8_t mask = r.u8();
    if (!r.done())
        return false;
    std::vector<wire::RecordEntry> found;
    Status st = Status::Ok;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The answer is a record list even on failure, so loggedIn() is told not to send a Reply
        // of its own. Results follow the order of the channels asked for, and a channel named
        // twice is listed twice.
        if (!loggedIn(seq, false))
            st = Status::NotLoggedIn;
        else
            for (uint32_t i = 0; i < nch; ++i)
                for (const auto& rec : recordingsFor(chans[i], begin, end, mask))
                    if (found.size() < kMaxRecords)
                        found.push_back({uint32_t(rec.channel), uint32_t(rec.type), rec.begin, rec.end});
    }
    enqueue(wire::encodeRecList(seq, st, found), false);
    return true;
}

bool SimLink::onPlayStart(WireReader& r)
{
    const uint32_t seq = r.u32();
    const uint32_t playId = r.u32();
    uint32_t nch = 0;
    const uint8_t* chans = r.blob(&nch, 256);
    const uint64_t begin = r.u64();
    const uint64_t end = r.u64();
    const uint8_t mask = r.u8();
    const uint8_t download = r.u8();
    if (!r.done())
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!loggedIn(seq))
        return true;
    // The count is tested first because chans[0] exists only if it isn't zero. Only this first
    // channel is played.
    if (nch == 0 || chans[0] >= device_->channels.size()) {
        reply(seq, Status::NoChannel);
        return true;
    }
    Playback pb;
    pb.id = playId;
    pb.channel = chans[0];
    pb.download = download != 0;
    pb.segments = recordingsFor(pb.channel, begin, end, mask);
    // Clips to the asked range: a recording from 100 to 200 asked for from 150 to 400 plays from
    // 150 to 200.
    for (auto& s : pb.segments) {
        s.begin = uint32_t(std::max<uint64_t>(s.begin, begin));
        s.end = uint32_t(std::min<uint64_t>(s.end, end));
    }
    // Rejecting an empty list here is what makes segments[0] below valid. A playback id already in
    // use on this link gets the same answer.
    if (pb.segments.empty() ||
        std::any_of(playbacks_.begin(), playbacks_.end(), [&](const Playback& p) { return p.id == playId; })) {
        reply(seq, Status::NoRecord);
        return true;
    }
    // Seconds are widened to 64 bits before becoming milliseconds, as 1700000000 * 1000 doesn't
    // fit in 32. Video and audio start from the same position.
    pb.posMs = pb.audioPosMs = uint64_t(pb.segments[0].begin) * 1000;
    pb.media = device_->channels[pb.channel].streams[0];
    pb.audio = device_->channels[pb.channel].audio;
    playbacks_.push_back(pb);
    reply(seq, Status::Ok);
    return true;
}

bool SimLink::onPlayCtrl(WireReader& r)
{
    const uint32_t seq = r.u32();
    const uint32_t playId = r.u32();
    const uint8_t op = r.u8();
    if (!r.done() || op > uint8_t(wire::PlayOp::Stop))
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(playbacks_.begin(), playbacks_.end(),
                           [&](const Playback& p) { return p.id == playId; });
    if (it == playbacks_.end()) {
        reply(seq, Status::NoRecord);
        return true;
    }
    // Operations other than Stop and Pause resume the playback; resuming one that isn't paused
    // changes nothing and is answered Ok.
    if (op == uint8_t(wire::PlayOp::Stop))
        playbacks_.erase(it);
    else if (op == uint8_t(wire::PlayOp::Pause))
        it->paused = true;
    else if (it->paused) {
        it->paused = false;
        // A due time of 0 has always passed, so playback goes on at once from the position it
        // kept.
        it->dueUs = 0;
    }
    reply(seq, Status::Ok);
    return true;
}

bool SimLink::onFileFind(WireReader& r)
{
    const uint32_t seq = r.u32();
    // Layout: channel, type mask, then begin and end as six numbers each, from year to second.
    int32_t c[14];
    for (auto& v : c)
        v = r.i32();
    if (!r.done())
        return false;
    auto toTime = [](const int32_t* t, uint32_t* out) {
        // The year limit keeps the result within 32 bits, which run out in 2106. Days are checked
        // only up to 31; timegm() carries the excess over, so 31 February 2023 becomes 3 March.
        if (t[0] < 1970 || t[0] > 2105 || t[1] < 1 || t[1] > 12 || t[2] < 1 || t[2] > 31 ||
            t[3] < 0 || t[3] > 23 || t[4] < 0 || t[4] > 59 || t[5] < 0 || t[5] > 59)
            return false;
        std::tm tm{};
        tm.tm_year = t[0] - 1900;
        tm.tm_mon = t[1] - 1;
        tm.tm_mday = t[2];
        tm.tm_hour = t[3];
        tm.tm_min = t[4];
        tm.tm_sec = t[5];
        *out = uint32_t(timegm(&tm));
        return true;
    };
    uint32_t begin = 0, end = 0;
    std::vector<wire::FileEntry> files;
    // A bad time or a negative channel leaves this Ok with an empty list; the link is not closed.
    Status st = Status::Ok;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!loggedIn(seq, false))
            st = Status::NotLoggedIn;
        else if (toTime(c + 2, &begin) && toTime(c + 8, &end) && c[0] >= 0)
            for (const auto& rec : recordingsFor(c[0], begin, end, uint8_t(c[1]))) {
                std::time_t t = rec.begin;
                std::tm tm{};
                gmtime_r(&t, &tm);
                char name[64];
                // Named after the recording's own start in UTC, even if the search begins later:
                // channel 3 starting at 0 gives ch03_19700101_000000.h264.
                std::snprintf(name, sizeof name, "ch%02d_%04d%02d%02d_%02d%02d%02d.h264", rec.channel,
                              tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                              tm.tm_sec);
                // The size is an estimate of 50000 bytes per second, so a 60-second recording is
                // listed with 3000000.
                files.push_back({name, rec.begin, rec.end, (rec.end - rec.begin) * 50000u,
                                 uint32_t(rec.type)});
            }
    }
    enqueue(wire::encodeFileList(seq, st, files), false);
    return true;
}

// Works without Hello or login and touches no session state, so mutex_ isn't taken. Offline
// devices are listed too, with their online flag at 0.
bool SimLink::onListDevices(WireReader& r)
{
    const uint32_t seq = r.u32();
    if (!r.done())
        return false;
    std::vector<wire::DeviceEntry> list;
    for (const auto& d : ctx_.allDevices())
        list.push_back({d->config.id, d->config.uid, d->config.ip, d->config.name, d->config.port,
                        uint8_t(d->faults().offline ? 0 : 1), uint16_t(d->channels.size())});
    enqueue(wire::encodeDeviceList(seq, Status::Ok, list), false);
    return true;
}

}  // namespace devicesim
