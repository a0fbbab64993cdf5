/*
 * Runs a set of simulated devices behind one listening TCP port. start() checks the configuration,
 * takes the port, encodes the video, builds the devices and only then launches two threads: one
 * accepts connections and wraps each in a SimLink, the other pumps the links and removes finished
 * ones. Links look up devices and report what clients did through the SimContext methods that Impl
 * implements, and the public query methods hand out copies of those records. One mutex guards
 * devices, records and links, while the frame counters are atomics outside it. Shutdown has a
 * fixed order, kept in Impl::stop().
 */
#include "devicesim/Simulator.h"

#include "MediaCache.h"
#include "SimDevice.h"
#include "SimLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <thread>

namespace devicesim {

// The state behind Simulator, and also the context passed to every SimLink. The mutex is not
// recursive, so link code that runs while it is held must not call back into a method here that
// locks it.
struct Simulator::Impl : SimContext {
    int listenFd = -1;
    uint16_t port = 0;
    bool verboseLog = false;
    MediaCache cache;

    mutable std::mutex mutex;  // guards devices, records, links and stopping
    std::vector<std::shared_ptr<SimDevice>> devices;
    std::vector<PtzRecord> ptz;
    std::vector<DataRecord> data;
    std::vector<IoCtrlRecord> ioctrl;
    // Keyed by device and protocol, so repeated talk on the same pair adds up in one record.
    std::map<std::pair<std::string, std::string>, TalkRecord> talk;
    std::vector<std::unique_ptr<SimLink>> links;
    // Used only by the accept thread under the mutex; numbers are not handed out again when a link
    // ends.
    uint32_t nextLinkId = 1;
    bool stopping = false;
    std::condition_variable stopCv;

    // Atomics, so that counting a frame does not compete for the mutex with lookups and records.
    std::atomic<uint64_t> framesSent{0}, bytesSent{0}, framesDropped{0};
    std::atomic<int> malformed{0};

    std::thread acceptThread, pumpThread;

    // Covers a start() that fails halfway, when no Simulator exists yet to call stop(). After
    // ~Simulator has run stop(), this second call returns at once.
    ~Impl() override { stop(); }

    // A non-empty id decides alone: it must equal the configured id or uid, and ip and port are
    // then ignored. Without an id the address decides, and port 0 on either side matches any port,
    // so a device configured with port 0 answers for p = 8000. The first match in list order wins;
    // with both id and ip empty the result is null.
    std::shared_ptr<SimDevice> findDevice(const std::string& id, const std::string& ip,
                                          uint16_t p) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& d : devices) {
            if (!id.empty()) {
                if (d->config.id == id || d->config.uid == id)
                    return d;
            } else if (!ip.empty() && d->config.ip == ip &&
                       (d->config.port == 0 || p == 0 || d->config.port == p)) {
                return d;
            }
        }
        return nullptr;
    }
    std::vector<std::shared_ptr<SimDevice>> allDevices() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return devices;
    }
    void recordPtz(const PtzRecord& r) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ptz.push_back(r);
    }
    void recordData(const DataRecord& r) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        data.push_back(r);
    }
    void recordIoCtrl(const IoCtrlRecord& r) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ioctrl.push_back(r);
    }
    // One entry point for three events. Calls and hang-ups arrive as counts, and a report with
    // both at zero is an audio packet. So calls = 1 raises only the call count, while 0, 0 and 160
    // bytes adds one packet, 160 bytes and the new encoding.
    void recordTalk(const std::string& device, const std::string& proto, int calls, int hangups,
                    uint64_t bytes, const std::string& encoding) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        TalkRecord& t = talk[{device, proto}];
        t.device = device;
        t.proto = proto;
        t.calls += calls;
        t.hangups += hangups;
        if (!calls && !hangups) {
            ++t.packets;
            t.bytes += bytes;
            t.lastEncoding = encoding;
        }
    }
    // A dropped frame adds to framesDropped alone; its bytes never reach bytesSent.
    void countFrame(uint64_t bytes, bool dropped) override
    {
        if (dropped) {
            ++framesDropped;
        } else {
            ++framesSent;
            bytesSent += bytes;
        }
    }
    void countMalformed() override { ++malformed; }
    bool verbose() const override { return verboseLog; }

    // Turns connections into links until stopping is set. A failed poll or accept just leads to
    // the next round.
    void acceptLoop()
    {
        for (;;) {
            pollfd pfd{listenFd, POLLIN, 0};
            // The 100 ms limit bounds how long stop() waits for this thread when no client
            // connects.
            const int rc = ::poll(&pfd, 1, 100);
            {
                // Checked after every poll and before accept, so a connection that arrives during
                // shutdown is not turned into a link.
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping)
                    return;
            }
            if (rc <= 0)
                continue;
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // Without this, small messages could be held back until earlier data is acknowledged.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // The link is built, started and listed under one lock, so pumpLoop and dropAllLinks
            // never see one that has not been started. A link thread that needs a device lookup
            // waits until this block ends.
            std::lock_guard<std::mutex> lock(mutex);
            auto link = std::make_unique<SimLink>(fd, nextLinkId++, *this);
            link->start();
            links.push_back(std::move(link));
        }
    }

    // Each pass takes finished links out of the list, pumps the rest and then sleeps briefly. The
    // lock is held only while the list is read or changed.
    void pumpLoop()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            // Finished links are moved here first, because destroying them under the mutex could
            // deadlock: the destructor joins threads that may be waiting for that same mutex in a
            // context method.
            std::vector<std::unique_ptr<SimLink>> finished;
            for (auto it = links.begin(); it != links.end();) {
                if ((*it)->finished()) {
                    finished.push_back(std::move(*it));
                    it = links.erase(it);
                } else {
                    ++it;
                }
            }
            std::vector<SimLink*> active;
            for (auto& l : links)
                active.push_back(l.get());
            // Pumping also happens unlocked, so links can use the locking context methods and a
            // slow link does not block accepting or queries.
            lock.unlock();
            finished.clear();  // joins their threads, outside the lock
            // One reading of the steady clock serves all links of a pass, and changes of the wall
            // clock do not disturb it.
            const uint64_t now = uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
            // Links are only destroyed by this thread, so the pointers stay valid here.
            for (SimLink* l : active)
                l->pump(now);
            lock.lock();
            // Sets the pace at one pass about every 2 ms plus the time the pass itself takes;
            // stop() cuts the wait short through the condition variable.
            stopCv.wait_for(lock, std::chrono::milliseconds(2), [&] { return stopping; });
        }
    }

    // Ends both threads, then the links, then the listening socket. The first call does the work;
    // any later one returns immediately.
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                return;
            stopping = true;
            stopCv.notify_all();
        }
        // The accept thread goes first: once it is joined no new link can appear. With the pump
        // thread joined as well, no raw link pointer is in use any more and the links can be
        // destroyed here.
        if (acceptThread.joinable())
            acceptThread.join();
        if (pumpThread.joinable())
            pumpThread.join();
        // Swapped out under the lock but destroyed outside it, for the same reason as in pumpLoop:
        // link threads may need the mutex to finish.
        std::vector<std::unique_ptr<SimLink>> all;
        {
            std::lock_guard<std::mutex> lock(mutex);
            all.swap(links);
        }
        // All links are aborted before the first one is destroyed, so they wind down together
        // instead of one after another.
        for (auto& l : all)
            l->abort();
        all.clear();
        // Closed only after the accept thread has gone, so that thread can never poll a descriptor
        // number the system has given to something else.
        if (listenFd >= 0)
            ::close(listenFd);
        listenFd = -1;
    }
};

// Returns null with the reason in *error on failure; error itself may be null. The cheap checks
// come before the encoding, and the threads start last, when nothing can fail through a return any
// more.
std::unique_ptr<Simulator> Simulator::start(const SimConfig& config, const std::string& listen,
                                            std::string* error, bool verbose)
{
    std::string scratch;
    // Lets the code below write the reason without testing for a null pointer each time.
    std::string& err = error ? *error : scratch;
    std::string host;
    uint16_t port = 0;
    if (!wire::parseLoopbackAddress(listen, &host, &port, true)) {
        err = "listen address must be a loopback address 127.x.x.x:PORT";
        return nullptr;
    }
    // All devices are checked before any resource is taken; the first invalid one ends the start.
    for (const auto& d : config.devices)
        if (!validateDevice(d, &err))
            return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->verboseLog = verbose;
    // The port first: a port in use is known before seconds of encoding. Clients that
    // come early wait in the backlog until the accept thread runs.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        err = std::string("cannot create a socket: ") + std::strerror(errno);
        return nullptr;
    }
    impl->listenFd = fd;  // closed by the Impl on every way out
    // Lets a restarted simulator take the same port while old connections still linger in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, host.c_str(), &sa.sin_addr);
    // getsockname overwrites sa with the address really bound. With port 0 the kernel picks a free
    // one, so only sa.sin_port read afterwards is the port clients can use.
    socklen_t len = sizeof sa;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0 || ::listen(fd, 128) < 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) < 0) {
        err = "cannot listen on " + listen + ": " + std::strerror(errno);
        return nullptr;
    }
    impl->port = ntohs(sa.sin_port);
    // Every distinct stream is encoded once, on all cores: a device set of full-size
    // cameras would otherwise keep start-up waiting for one encoder after another.
    std::vector<VideoJob> jobs;
    for (const auto& d : config.devices) {
        const auto own = videoJobs(d);
        jobs.insert(jobs.end(), own.begin(), own.end());
    }
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of one
    // worker.
    if (!impl->cache.prepare(jobs, std::max(1u, std::thread::hardware_concurrency()), verbose, &err))
        return nullptr;
    // Devices are built after prepare() and take their media from the cache. No lock is needed for
    // the list, as no other thread runs yet.
    for (const auto& d : config.devices) {
        auto dev = makeDevice(d, impl->cache, &err);
        if (!dev)
            return nullptr;
        impl->devices.push_back(dev);
    }
    // The threads keep a plain pointer. It stays valid when the unique_ptr moves into the
    // Simulator, because the Impl itself does not move, and stop() joins both threads before it is
    // destroyed.
    Impl* raw = impl.get();
    impl->acceptThread = std::thread([raw] { raw->acceptLoop(); });
    impl->pumpThread = std::thread([raw] { raw->pumpLoop(); });
    return std::unique_ptr<Simulator>(new Simulator(std::move(impl)));
}

Simulator::Simulator(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Simulator::~Simulator() { impl_->stop(); }

uint16_t Simulator::port() const { return impl_->port; }
std::string Simulator::address() const { return "127.0.0.1:" + std::to_string(impl_->port); }

// Adds a device while the simulator runs. It is built before the lock is taken, so links and loops
// are not held up meanwhile, and a failure leaves the list unchanged.
bool Simulator::addDevice(const DeviceConfig& device, std::string* error)
{
    std::string scratch;
    auto dev = makeDevice(device, impl_->cache, error ? error : &scratch);
    if (!dev)
        return false;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->devices.push_back(dev);
    return true;
}

// Applies to every device whose id, uid or ip equals the key, so one ip shared by several devices
// changes them all. False means that nothing matched.
bool Simulator::setFaults(const std::string& key, const Faults& faults)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    bool found = false;
    for (auto& d : impl_->devices)
        if (d->config.id == key || d->config.uid == key || d->config.ip == key) {
            d->setFaults(faults);
            found = true;
        }
    return found;
}

std::vector<PtzRecord> Simulator::ptzRecords() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->ptz;
}

std::vector<DataRecord> Simulator::dataRecords() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->data;
}

std::vector<IoCtrlRecord> Simulator::ioctrlRecords() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->ioctrl;
}

// Unlike setFaults this stops at the first match, and it also accepts the device's own key. An
// unknown key gives an empty list, the same as a device without files.
std::vector<StoredFile> Simulator::storedFiles(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (const auto& d : impl_->devices)
        if (d->key == key || d->config.id == key || d->config.uid == key || d->config.ip == key)
            return d->config.files.files;
    return {};
}

// The records come out in the map's order: by device, then by protocol.
std::vector<TalkRecord> Simulator::talkRecords() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<TalkRecord> out;
    for (const auto& kv : impl_->talk)
        out.push_back(kv.second);
    return out;
}

// The counters are read one by one while links keep sending, so they are not a single snapshot.
SimStats Simulator::stats() const
{
    SimStats s;
    s.framesSent = impl_->framesSent;
    s.bytesSent = impl_->bytesSent;
    s.framesDropped = impl_->framesDropped;
    s.malformedLinks = impl_->malformed;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // A finished link stays listed until the next pump pass removes it, so it is left out of the
    // count here.
    for (const auto& l : impl_->links)
        s.links += l->finished() ? 0 : 1;
    return s;
}

// Only aborts the links; pumpLoop removes them once they report finished. Devices and the
// listening socket stay, so clients can connect again.
void Simulator::dropAllLinks()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (auto& l : impl_->links)
        l->abort();
}

}  // namespace devicesim

// libx265 keeps a few encoder buffers for the life of the process; a sanitizer build of
// anything that runs the simulator must not count them as our leaks.
extern "C" __attribute__((weak, visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libx265\n";
}

// libx265 synchronises its own worker threads in ways a thread-sanitizer build of our code
// cannot see; the encoder runs single-threaded, this covers what it still starts.
extern "C" __attribute__((weak, visibility("default"))) const char* __tsan_default_suppressions()
{
    return "race:libx265\n";
}
