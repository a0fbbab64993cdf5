/*
 * Carries messages between a client library and the device simulator over one TCP connection. A
 * reader thread sorts what arrives: replies go by sequence number to the thread blocked in call(),
 * everything else to the handler given to start(). A dispatcher thread runs the callbacks queued
 * with post() and postFront() one at a time, without holding a lock. One mutex guards requests,
 * queue and state flags, and a second keeps written messages whole. The order of use is open(),
 * start(), requests, close(); before start() nobody reads replies.
 */
#include "ClientLink.h"

#include "MessageSocket.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace devicesim::client {

namespace {
// 16 MiB, the bound on the summed weights of queued callbacks at which post() makes its caller
// wait.
constexpr size_t kMaxQueuedBytes = 16u << 20;

// The types that begin with a sequence number and answer a call(); readerLoop hands the rest to
// the asynchronous handler.
bool isReply(wire::MsgType t)
{
    return t == wire::MsgType::Reply || t == wire::MsgType::RecList ||
           t == wire::MsgType::FileList || t == wire::MsgType::DeviceList;
}

// The file name of the shared library this code is linked into ("liblynkclient.so"), so
// that the line says which of the stand-ins speaks.
std::string libraryName()
{
    Dl_info info{};
    // dladdr finds the loaded object that contains an address, so the address of this very
    // function names the library it was linked into.
    if (::dladdr(reinterpret_cast<void*>(&libraryName), &info) == 0 || !info.dli_fname)
        return "device library";
    const char* slash = std::strrchr(info.dli_fname, '/');
    return slash ? slash + 1 : info.dli_fname;
}

// Every later connect fails the same way, so one line tells the user; the API's result
// code says it again to the caller each time.
std::atomic<bool> g_reportedNoSimulator{false};
}  // namespace

// Explains on standard error, once per process, why no simulator could be reached.
void reportNoSimulator(ClientLink::OpenError err)
{
    // exchange returns the previous value, so even when several threads fail together exactly one
    // of them prints.
    if (g_reportedNoSimulator.exchange(true))
        return;
    const char* env = std::getenv("DEVICESIM_ADDR");
    // A variable that is set but empty counts as not set.
    const bool set = env && *env;
    const std::string lib = libraryName();
    if (err == ClientLink::kNoAddress)
        std::fprintf(stderr,
                     "%s: DEVICESIM_ADDR=%s is not a loopback address 127.x.x.x:PORT; no device can be "
                     "reached\n",
                     lib.c_str(), env ? env : "");
    else
        std::fprintf(stderr,
                     "%s: no device simulator answers at %s (%s); start devicesim and set "
                     "DEVICESIM_ADDR=127.0.0.1:PORT with the port it prints\n",
                     lib.c_str(), set ? env : "127.0.0.1:17800",
                     set ? "DEVICESIM_ADDR" : "the default: DEVICESIM_ADDR is not set");
}

// Connects but starts no thread. On failure it returns null with *err set, after reporting; on
// success the link owns the socket until its destructor.
std::shared_ptr<ClientLink> ClientLink::open(int timeoutMs, OpenError* err)
{
    std::string host;
    uint16_t port = 0;
    if (!wire::simulatorAddress(&host, &port)) {
        *err = kNoAddress;
        reportNoSimulator(*err);
        return nullptr;
    }
    const int fd = wire::connectTcp(host, port, timeoutMs);
    if (fd < 0) {
        *err = kUnreachable;
        reportNoSimulator(*err);
        return nullptr;
    }
    std::shared_ptr<ClientLink> link(new ClientLink());
    link->fd_ = fd;
    *err = kOpenOk;
    return link;
}

// After start() the dispatcher holds a reference to the link, so this cannot run until close() has
// ended that loop. Letting go of the last outside pointer is therefore not enough to end a started
// link. The descriptor is closed only here, so no thread of the link can use a number that has
// been reused.
ClientLink::~ClientLink()
{
    close();
    if (fd_ >= 0)
        ::close(fd_);
}

void ClientLink::start(AsyncHandler onAsync, DownHandler onDown, int lostReason)
{
    // Set before the threads exist, so the reader can use them without a lock.
    onAsync_ = std::move(onAsync);
    onDown_ = std::move(onDown);
    lostReason_ = lostReason;
    reader_ = std::thread([this] { readerLoop(); });
    // The dispatcher keeps the link alive: it may outlive a close() made from a callback.
    dispatcher_ = std::thread([self = shared_from_this()] { self->dispatcherLoop(); });
}

uint32_t ClientLink::nextSeq()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ++seq_;
}

// False for an empty message, a link that is down or a failed write. down() has released the state
// mutex before the write begins, so a slow write does not stop the reader from delivering replies.
bool ClientLink::send(const std::vector<uint8_t>& msg)
{
    if (msg.empty() || down())
        return false;
    // Keeps messages from several threads from mixing their bytes on the socket.
    std::lock_guard<std::mutex> lock(writeMutex_);
    return wire::writeAll(fd_, msg.data(), msg.size());
}

// Sends a request and blocks until its reply, the timeout or the end of the link. seq must be the
// number written into msg, taken from nextSeq().
bool ClientLink::call(const std::vector<uint8_t>& msg, uint32_t seq, int timeoutMs, Reply* out)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (down_)
            return false;
        // Registered before sending, since the reply can arrive before send() returns.
        pending_[seq] = out;
        answered_[seq] = false;
    }
    bool ok = send(msg);
    std::unique_lock<std::mutex> lock(mutex_);
    // The last test separates the ways the wait can end: a reply that arrived counts even if the
    // link went down right after it.
    if (ok)
        ok = replyCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return answered_[seq] || down_; }) &&
             answered_[seq];
    // Once the entry is gone the reader can no longer write through out, so the caller's Reply may
    // go out of scope even if a late reply comes.
    pending_.erase(seq);
    answered_.erase(seq);
    return ok;
}

// Queues a callback for the dispatcher. A weight of zero never waits; otherwise the caller blocks
// until the sum fits, so with 15 MiB queued a weight of 2 MiB waits until at least 1 MiB has been
// taken out. close() ends the wait and the callback is dropped.
void ClientLink::post(std::function<void()> fn, size_t weight)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (weight)
        spaceCv_.wait(lock, [&] { return closed_ || queuedBytes_ + weight <= kMaxQueuedBytes; });
    if (closed_)
        return;
    queue_.emplace_back(std::move(fn), weight);
    queuedBytes_ += weight;
    queueCv_.notify_one();
}

// Puts a callback ahead of all waiting ones. It has no weight and does not wait for space.
void ClientLink::postFront(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_)
        return;
    queue_.emplace_front(std::move(fn), 0);
    queueCv_.notify_one();
}

// Lets the dispatcher begin: while held_ is set, callbacks gather in the queue without being run.
void ClientLink::release()
{
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    queueCv_.notify_one();
}

bool ClientLink::down() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return down_;
}

// Wakes every waiting call(), each of which then fails unless its reply had already arrived.
void ClientLink::failPending()
{
    std::lock_guard<std::mutex> lock(mutex_);
    down_ = true;
    replyCv_.notify_all();
}

// Reads until the connection ends, the device disconnects or a message is malformed, then marks
// the link down and reports it.
void ClientLink::readerLoop()
{
    int reason = lostReason_;
    const char* why = "link closed";
    std::vector<uint8_t> payload;
    for (;;) {
        wire::Header h;
        if (!wire::readMessage(fd_, &h, &payload, &why))
            break;
        const auto type = static_cast<wire::MsgType>(h.type);
        if (type == wire::MsgType::Disconnect) {
            wire::WireReader r(payload.data(), payload.size());
            const int32_t given = r.i32();
            // The reason given by the device replaces the default only if the message holds
            // exactly that one number.
            if (r.done())
                reason = given;
            why = "disconnected by the device";
            break;
        }
        if (isReply(type)) {
            wire::WireReader r(payload.data(), payload.size());
            const uint32_t seq = r.u32();
            if (!r.ok()) {
                why = "malformed reply";
                break;
            }
            Reply decoded;
            decoded.type = type;
            // Only a plain Reply is decoded here. The list types keep their payload for the caller
            // to decode, as fetchDeviceList does.
            if (type == wire::MsgType::Reply) {
                const uint8_t status = r.u8();
                decoded.code = r.i32();
                decoded.text = r.str();
                // Rejects leftover bytes, and a status above NoRecord before it is cast to the
                // enum.
                if (!r.done() || status > uint8_t(wire::Status::NoRecord)) {
                    why = "malformed reply";
                    break;
                }
                decoded.status = static_cast<wire::Status>(status);
            }
            decoded.payload = std::move(payload);
            payload = {};
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = pending_.find(seq);
            // The first reply to a request is its answer: a later one for the same
            // sequence number (a device that answers twice) must not replace it while
            // the caller is still waking up.
            auto answered = answered_.find(seq);
            if (it != pending_.end() && answered != answered_.end() && !answered->second) {
                *it->second = std::move(decoded);
                answered->second = true;
                replyCv_.notify_all();
            }
            continue;  // a reply nobody waits for any more (timed out, answered) is dropped
        }
        // Runs on this thread, so while the handler blocks, for instance in post(), nothing more
        // is read from the socket.
        if (!onAsync_(type, payload.data(), payload.size())) {
            why = "malformed message";
            break;
        }
    }
    bool byClose;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        byClose = closed_;
    }
    // Comes before onDown_, so that blocked calls are released and down() is already true when the
    // handler runs.
    failPending();
    ::shutdown(fd_, SHUT_RDWR);
    // A link ended by close() does not report itself as lost.
    if (!byClose && onDown_)
        onDown_(reason, why);
}

// Runs callbacks in queue order until close(); those still queued then are dropped without being
// run.
void ClientLink::dispatcherLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queueCv_.wait(lock, [&] { return closed_ || (!held_ && !queue_.empty()); });
        if (closed_)
            break;
        auto item = std::move(queue_.front());
        queue_.pop_front();
        // The weight is given back when a callback is taken out, not when it ends, so the one
        // running no longer counts towards the limit.
        queuedBytes_ -= item.second;
        spaceCv_.notify_all();
        // Unlocked during the callback, so it can post more work, send requests or close the link.
        lock.unlock();
        item.first();
        item.first = nullptr;  // release what the callback held before taking the lock
        lock.lock();
    }
    queue_.clear();
    queuedBytes_ = 0;
}

// Ends the link: wakes all waiters, then ends both threads. A second call returns at once, without
// waiting for the first to finish.
void ClientLink::close()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_)
            return;
        closed_ = true;
        down_ = true;
        replyCv_.notify_all();
        queueCv_.notify_all();
        spaceCv_.notify_all();
    }
    // Shutdown makes a blocked read return, so the reader can be joined while the descriptor stays
    // open.
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) {
        // A thread cannot join itself, so a close() made from one of the link's own threads
        // detaches that thread instead.
        if (reader_.get_id() == std::this_thread::get_id())
            reader_.detach();
        else
            reader_.join();
    }
    if (dispatcher_.joinable()) {
        if (dispatcher_.get_id() == std::this_thread::get_id())
            dispatcher_.detach();  // we are inside a callback; the loop ends when it returns
        else
            dispatcher_.join();
    }
}

// Translates a simulator status into the calling library's own result code. A forced status passes
// the code from the reply through unchanged, and any status without a case becomes the general
// failure code.
int mapStatus(const Reply& r, const ResultCodes& c)
{
    switch (r.status) {
    case wire::Status::Ok: return c.ok;
    case wire::Status::UnknownDevice: return c.unknownDevice;
    case wire::Status::Offline: return c.offline;
    case wire::Status::Refused: return c.refused;
    case wire::Status::NotServed: return c.notServed;
    case wire::Status::AuthFailed: return c.auth;
    case wire::Status::NotLoggedIn: return c.notLoggedIn;
    case wire::Status::Forced: return r.code;
    default: return c.failed;
    }
}

// Opens a link for this one request and closes it again. waitMs applies to the connection and to
// the reply separately, so the whole can take about twice as long.
bool fetchDeviceList(int waitMs, std::vector<wire::DeviceEntry>* out)
{
    ClientLink::OpenError err;
    auto link = ClientLink::open(waitMs, &err);
    if (!link)
        return false;
    // No other message is expected, so the handler refuses everything, which ends the link and
    // fails the call below.
    link->start([](wire::MsgType, const uint8_t*, size_t) { return false; }, nullptr, 0);
    const uint32_t seq = link->nextSeq();
    wire::WireWriter w(wire::MsgType::ListDevices);
    w.u32(seq);
    Reply reply;
    // Starts as a failure, so only a decoded Ok makes the result true.
    wire::Status status = wire::Status::BadRequest;
    const bool ok = link->call(w.finish(), seq, waitMs, &reply) && reply.type == wire::MsgType::DeviceList &&
                    wire::decodeDeviceList(reply.payload, &status, out) && status == wire::Status::Ok;
    // Needed on success and failure alike, because the dispatcher's reference would otherwise keep
    // the link and its threads alive.
    link->close();
    return ok;
}

}  // namespace devicesim::client
