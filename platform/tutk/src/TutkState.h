#pragma once
// Process-wide state of the TUTK stand-in: the session table, the AV clients and the
// LAN search.
//
// Locks: TutkState::mutex guards the tables, the set-up flags and the search; a
// Session's mutex guards its link, its loss, its callback and its AV clients' inboxes
// (cv wakes receivers). No lock is held while waiting for the simulator; the session
// mutex is never held while taking TutkState::mutex.
#include "AVAPIs.h"
#include "ClientSession.h"
#include "IOTCAPIs.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tutk {

using devicesim::client::ClientLink;
using devicesim::client::Reply;

// The reason a link gets when it ends without the device's Disconnect.
constexpr int kLinkLost = IOTC_ER_REMOTE_TIMEOUT_DISCONNECT;

struct IoMsg {
    unsigned int type = 0;
    std::vector<char> data;
};

// One AV frame as the device sent it: its 16-byte information, its number, its bytes
// (fewer than fullSize when its tail was lost on the way).
struct AvFrame {
    unsigned char info[16] = {};
    unsigned int frameNo = 0;
    unsigned int fullSize = 0;
    std::vector<char> data;
};

struct AvClient {
    int index = -1;     // read-only after creation
    int channel = 0;    // read-only after creation
    bool stopped = false;         // under the session's mutex
    std::deque<IoMsg> inbox;      // under the session's mutex
    // Received frames not yet read, oldest first; bounded, the oldest dropped when full.
    std::deque<AvFrame> video, audio;  // under the session's mutex
    size_t videoBytes = 0;
};

// Queues a frame the device sent on that AV channel for the session's client of that
// channel (none: dropped). Caller holds s.mutex. Implemented in av_frames.cpp.
struct Session;
void queueAvFrame(Session& s, int avChannel, bool audio, AvFrame frame);

struct Session {
    int sid = -1;                 // read-only after creation
    std::mutex mutex;
    std::condition_variable cv;   // an inbox grew, the session was lost or closed
    std::shared_ptr<ClientLink> link;   // set by a successful connect
    std::string uid;
    bool lost = false;
    int lostError = 0;            // IOTC error of the loss
    bool closed = false;
    IOTC_SessionStatusCB callback = nullptr;
    bool reported = false;        // the loss went to a callback (it is reported once)
    std::map<int, std::shared_ptr<AvClient>> clients;  // by AV index
};

struct TutkState {
    std::mutex mutex;
    bool iotcReady = false;
    int avMax = 0;                               // 0 before avInitialize
    unsigned int p2pTimeoutMs = 20000, lanTimeoutMs = 20000, aliveSeconds = 60;
    std::map<int, std::shared_ptr<Session>> sessions;   // reserved and connected ids
    std::map<int, std::weak_ptr<Session>> avOwners;     // AV index -> its session
    int nextAv = 0;   // where the search for a free AV index starts: indexes come round-robin
    // LAN search
    bool searching = false;
    bool searchDone = false;
    std::vector<st_SearchDeviceInfo> found;
    std::thread searchThread;
};

TutkState& state();
bool iotcReady();
std::shared_ptr<Session> findSession(int sid);
// The session of an AV index and its client, or nulls.
std::shared_ptr<Session> findAv(int avIndex, std::shared_ptr<AvClient>* client);
// The AV error of a session that is gone or lost, 0 while it is usable: closed
// AV_ER_INVALID_SID, lost AV_ER_SESSION_CLOSE_BY_REMOTE or AV_ER_REMOTE_TIMEOUT_DISCONNECT.
// Caller holds s.mutex.
int sessionError(const Session& s);
inline int timeoutMs() { return devicesim::client::sessionTimeoutMs(); }

// Copies text into a field of `size` bytes, cut to size - 1 and terminated.
void copyField(char* field, size_t size, const std::string& text);

}  // namespace tutk
