#pragma once
// The part of a stand-in's connection handle that both libraries share: its link to the
// simulator, the login and talk state, and the requests that both handle alike. Each
// library's handle record derives from it and adds its own callbacks and tables.
//
// `mutex` guards link, loggedIn and inCall (a derived record may guard its own fields
// with it too). No function here holds it while waiting for the simulator.
#include "ClientLink.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace devicesim::client {

// DEVICESIM_TIMEOUT_MS, or 5000 ms.
int sessionTimeoutMs();

struct ClientSession {
    std::mutex mutex;
    std::shared_ptr<ClientLink> link;  // set by a successful connect
    bool loggedIn = false;
    bool inCall = false;

    std::shared_ptr<ClientLink> currentLink();
    // A sequence number for the next request; 0 without a link (the request then fails).
    uint32_t nextSeq();
    // Sends and waits for the reply. False without a link, when it is down, or when the
    // answer did not come in time (*timedOut then true).
    bool request(const std::vector<uint8_t>& msg, uint32_t seq, Reply* out, bool* timedOut = nullptr);
    // A request whose reply maps to a result code; codes.failed without an answer.
    int call(wire::WireWriter& msg, uint32_t seq, const ResultCodes& codes, Reply* out);
    // Queues a callback on the link's dispatcher; dropped without a link.
    void post(std::function<void()> fn, size_t weight = 0);

    // Login with the simulator's answer in the library's codes (codes.timeout when none
    // came in time); sets loggedIn.
    int login(const std::string& user, const std::string& password, const ResultCodes& codes);
    // Starts (TalkCall) or ends (TalkHangup) two-way talk; sets inCall.
    int talk(wire::MsgType type, int channel, const ResultCodes& codes);
    // Sends talk audio; codes.failed outside a call. Arguments checked by the caller.
    int talkSend(const char* data, int length, uint64_t time, const std::string& encoding, int sampleRate,
                 int bits, int count, const ResultCodes& codes);
};

}  // namespace devicesim::client
