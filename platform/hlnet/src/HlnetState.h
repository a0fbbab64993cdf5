#pragma once
// Process-wide state of the libhlnet stand-in: the callback table and the tables of live
// connections, data channels, record searches and playbacks, keyed by handle value.
//
// Locks: HlnetState::mutex guards the tables and the client settings; a Session's mutex
// guards its link and state; a Play's mutex is held while its frame callback runs, so
// PlaybackStop waits for a running callback (recursive: a callback may stop its own
// playback). No lock is held while waiting for the simulator.
#include "ClientSession.h"
#include "hlnet.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hlnet {

using devicesim::client::ClientLink;
using devicesim::client::Reply;

inline const devicesim::client::ResultCodes kCodes{
    VX_P2P_OK,         VX_P2P_ERR_TIMEOUT,        VX_P2P_ERR_AUTH,         VX_P2P_ERR_FAILED,
    VX_P2P_ERR_NOT_LOGIN, VX_P2P_ERR_UNKNOWN_DEVICE, VX_P2P_ERR_OFFLINE, VX_P2P_ERR_REFUSED,
    VX_P2P_ERR_NOT_SUPPORTED};

struct Play {
    std::recursive_mutex mutex;   // held while the frame callback runs
    bool stopped = false;
    uint32_t wireId = 0;
    vx_p2p_playback_cb callback = nullptr;
    void* user = nullptr;
};

// A connection handle: the shared link and login state, plus what this library adds
// (guarded by the base's mutex).
struct Session : devicesim::client::ClientSession {
    VX_P2P_HANDLE id = 0;              // read-only after creation
    int channels = 0;
    std::string proto;                 // connect path, "" before a connect
    std::map<uint32_t, std::shared_ptr<Play>> plays;  // by wire id
};

// A data channel: the record handed out (its address is the handle), and what makes
// vx_p2p_vcon_destroy wait for a reply being delivered on it, so that none comes after
// it returns (recursive: a reply's callback may destroy its own channel).
struct Vcon {
    vx_vcon_t record{};
    std::recursive_mutex delivery;  // held while a reply's callback runs
    bool destroyed = false;         // under delivery
};

struct Search {
    std::vector<vx_rec_record_t> records;
    size_t next = 0;
    vx_rec_list_t batch{};
};

struct HlnetState {
    std::mutex mutex;
    bool initialised = false;
    vx_p2p_callback_t cb{};
    intptr_t nextId = 1;
    std::map<VX_P2P_HANDLE, std::shared_ptr<Session>> sessions;
    std::map<VX_VCON_HANDLE, std::shared_ptr<Vcon>> vcons;  // key: the record's address
    std::map<VX_TASK_HANDLE, std::shared_ptr<Search>> searches;
    std::map<VX_PLAY_HANDLE, std::pair<std::weak_ptr<Session>, std::shared_ptr<Play>>> plays;

    intptr_t issue() { return nextId++; }  // caller holds mutex
};

HlnetState& state();
std::shared_ptr<Session> findSession(VX_P2P_HANDLE h);
vx_p2p_callback_t callbacks();
inline int timeoutMs() { return devicesim::client::sessionTimeoutMs(); }

}  // namespace hlnet
