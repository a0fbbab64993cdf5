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

struct AvClient {
    int index = -1;     // read-only after creation
    int channel = 0;    // read-only after creation
    bool stopped = false;         // under the session's mutex
    std::deque<IoMsg> inbox;      // under the session's mutex
};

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
inline int timeoutMs() { return devicesim::client::sessionTimeoutMs(); }

// Copies text into a field of `size` bytes, cut to size - 1 and terminated.
void copyField(char* field, size_t size, const std::string& text);

}  // namespace tutk
