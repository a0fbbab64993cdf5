#pragma once
// Process-wide state of the LynkClient stand-in: the callback table, and one table of
// every live handle (connections, searches, playbacks, file finds) keyed by its value.
// Handle values are small numbers issued once, never addresses, so a stale or foreign
// handle is simply not found.
//
// Locks: LynkState::mutex guards the tables and the settings; a Session's own mutex
// guards its link and state. Never call the SDK user's callbacks, or block on the
// simulator, while holding either lock.
#include "ClientSession.h"
#include "lynk_client.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lynk {

using devicesim::client::ClientLink;
using devicesim::client::Reply;

inline const devicesim::client::ResultCodes kCodes{
    LYNK_OK,         LYNK_ERR_TIMEOUT, LYNK_ERR_AUTH,    LYNK_ERR_FAILED,  LYNK_ERR_NOT_LOGIN,
    LYNK_ERR_RESOLVE, LYNK_ERR_OFFLINE, LYNK_ERR_REFUSED, LYNK_ERR_NOT_LYNK};

// A connection handle: the shared link and login state, plus what this SDK adds.
struct Session : devicesim::client::ClientSession {
    uintptr_t id = 0;       // read-only after lynk_create
    void* user = nullptr;   // read-only after lynk_create
    lynk_callback_t cb{};   // copy of the table at lynk_create, read-only

    lynk_handle_t handle() const { return reinterpret_cast<lynk_handle_t>(id); }
};

struct Search {
    std::vector<lynk_rec_record_t> records;
    size_t next = 0;
    lynk_rec_list_t batch{};
};

struct Play {
    std::weak_ptr<Session> session;
    uint32_t wireId = 0;
};

struct Find {
    std::vector<lynk_file_info_t> files;
    size_t next = 0;
};

struct LynkState {
    std::mutex mutex;
    bool initialised = false;
    lynk_callback_t cb{};
    uintptr_t nextId = 1;
    std::map<uintptr_t, std::shared_ptr<Session>> sessions;
    std::map<uintptr_t, std::shared_ptr<Search>> searches;
    std::map<uintptr_t, std::shared_ptr<Play>> plays;
    std::map<uintptr_t, std::shared_ptr<Find>> finds;
    int connectType = LYNK_CONNECT_ANY;
    FILE* log = nullptr;               // the SDK log file of lynk_set_log, or null
    std::thread searchThread;

    uintptr_t issue() { return nextId++; }  // caller holds mutex
};

// Never destroyed: a callback thread may still be finishing while the process exits.
LynkState& state();

std::shared_ptr<Session> findSession(lynk_handle_t h);
// Writes one line to the SDK log file, if one is set. Never pass secrets.
void sdkLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Waiting time for a device's answer.
inline int timeoutMs() { return devicesim::client::sessionTimeoutMs(); }
// A copy of `data` with a NUL after its `size` bytes, for a callback.
std::shared_ptr<std::vector<char>> terminatedCopy(const void* data, size_t size);

}  // namespace lynk
