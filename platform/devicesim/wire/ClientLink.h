#pragma once
// One link from a stand-in library to the simulator: the socket, a reader thread and a
// dispatcher thread. Both stand-ins build their handles on it.
//
// Threads: the reader thread reads every message. Replies (Reply, RecList, FileList,
// DeviceList: first field the sequence number) wake the API call waiting in call();
// everything else goes to the AsyncHandler, still on the reader thread, which decodes it
// and post()s the user callbacks. The dispatcher thread runs posted callbacks one at a
// time in the order posted, so a handle's callbacks come in order, never from inside an
// API call, and a callback may call blocking API functions of its own handle.
//
// close() may be called from any thread, also from inside a posted callback. After it
// returns no posted callback starts, and none is running except the one that called it.
// The DownHandler runs once, on the reader thread, when the link ends by itself (peer
// gone, Disconnect message, malformed message), never after close().
#include "devicesim/Wire.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devicesim::client {

struct Reply {
    wire::MsgType type = wire::MsgType::Reply;
    std::vector<uint8_t> payload;   // the whole payload, sequence number first
    // For type Reply, decoded:
    wire::Status status = wire::Status::BadRequest;
    int32_t code = 0;
    std::string text;
};

// Return false when the message is malformed: the link is then closed.
using AsyncHandler = std::function<bool(wire::MsgType, const uint8_t*, size_t)>;
// reason: the Disconnect message's reason, or `lostReason` given to start().
using DownHandler = std::function<void(int reason, const char* why)>;

class ClientLink : public std::enable_shared_from_this<ClientLink> {
public:
    enum OpenError { kOpenOk = 0, kNoAddress = -1, kUnreachable = -2 };

    // Connects to the simulator (DEVICESIM_ADDR). Null on failure, *err says why; the
    // first failure of the process also says it on standard error (reportNoSimulator).
    static std::shared_ptr<ClientLink> open(int timeoutMs, OpenError* err);
    ~ClientLink();

    // Starts the threads. The dispatcher holds posted callbacks back until release(), so
    // that a connect can put its own report first (postFront) even when the device has
    // already sent more, or gone.
    void start(AsyncHandler onAsync, DownHandler onDown, int lostReason);
    void release();
    uint32_t nextSeq();
    // Sends a request whose sequence number is `seq` and waits for its reply.
    // False on time-out, on a link that is down, or after close().
    bool call(const std::vector<uint8_t>& msg, uint32_t seq, int timeoutMs, Reply* out);
    bool send(const std::vector<uint8_t>& msg);
    // weight: bytes this callback holds; the reader waits while more than 16 MB wait.
    void post(std::function<void()> fn, size_t weight = 0);
    void postFront(std::function<void()> fn);
    void close();
    bool down() const;

private:
    ClientLink() = default;
    void readerLoop();
    void dispatcherLoop();
    void failPending();

    int fd_ = -1;
    AsyncHandler onAsync_;
    DownHandler onDown_;
    int lostReason_ = 0;

    mutable std::mutex mutex_;            // guards everything below
    std::condition_variable replyCv_;
    std::condition_variable queueCv_;
    std::condition_variable spaceCv_;
    bool closed_ = false;                 // close() called
    bool down_ = false;                   // link ended (by itself or by close)
    bool held_ = true;                    // dispatcher waits for release()
    uint32_t seq_ = 0;
    std::map<uint32_t, Reply*> pending_;  // seq -> where the reply goes (caller's stack)
    std::map<uint32_t, bool> answered_;
    std::deque<std::pair<std::function<void()>, size_t>> queue_;
    size_t queuedBytes_ = 0;

    std::mutex writeMutex_;               // one writer at a time on the socket
    std::thread reader_;
    std::thread dispatcher_;
};

// One line on standard error, the first time only (per library): nothing answers at the
// simulator's address, or DEVICESIM_ADDR names no loopback address; with the address and
// the variable's name, so that a user without a simulator learns why every connect fails.
void reportNoSimulator(ClientLink::OpenError err);

// A stand-in library's own result codes for the simulator's answers.
struct ResultCodes {
    int ok, timeout, auth, failed, notLoggedIn, unknownDevice, offline, refused, notServed;
};
// The library code for a reply; a Forced answer gives the device's own code.
int mapStatus(const Reply& reply, const ResultCodes& codes);

// Asks the simulator for its device list on a short link of its own (no handle).
bool fetchDeviceList(int waitMs, std::vector<wire::DeviceEntry>* out);

}  // namespace devicesim::client
