/*
 * Carries a handle's requests to the simulator over its link. A request takes a sequence number,
 * packs its message, blocks in the link's call() until the matching reply comes, and turns that
 * reply into the library's own result code. The mutex is held just long enough to copy the link
 * pointer or to touch loggedIn and inCall, so a slow answer blocks no other user of the handle.
 * talk() sets the inCall flag that talkSend() checks before it sends audio, which waits for no
 * reply.
 */
#include "ClientSession.h"

#include "MessageSocket.h"

namespace devicesim::client {

int sessionTimeoutMs() { return wire::replyTimeoutMs(5000); }

std::shared_ptr<ClientLink> ClientSession::currentLink()
{
    std::lock_guard<std::mutex> lock(mutex);
    // The returned copy shares ownership, so the link outlives the caller's use of it even if the
    // handle's own pointer changes meanwhile.
    return link;
}

uint32_t ClientSession::nextSeq()
{
    auto l = currentLink();
    return l ? l->nextSeq() : 0;
}

bool ClientSession::request(const std::vector<uint8_t>& msg, uint32_t seq, Reply* out, bool* timedOut)
{
    if (timedOut)
        *timedOut = false;
    auto l = currentLink();
    // WireWriter::finish() gives an empty vector for a payload over the limit, so such a request
    // fails here unsent.
    if (!l || msg.empty())
        return false;
    if (l->call(msg, seq, sessionTimeoutMs(), out))
        return true;
    // call() returns false for a time-out and for a dead link alike; a link that is still up means
    // the time ran out.
    if (timedOut)
        *timedOut = !l->down();
    return false;
}

int ClientSession::call(wire::WireWriter& msg, uint32_t seq, const ResultCodes& codes, Reply* out)
{
    if (!request(msg.finish(), seq, out))
        return codes.failed;
    return mapStatus(*out, codes);
}

void ClientSession::post(std::function<void()> fn, size_t weight)
{
    if (auto l = currentLink())
        l->post(std::move(fn), weight);
}

int ClientSession::login(const std::string& user, const std::string& password, const ResultCodes& codes)
{
    const uint32_t seq = nextSeq();
    wire::WireWriter w(wire::MsgType::Login);
    w.u32(seq).str(user).str(password);
    Reply reply;
    bool timedOut = false;
    const int result = request(w.finish(), seq, &reply, &timedOut) ? mapStatus(reply, codes)
                       : timedOut                                  ? codes.timeout
                                                                   : codes.failed;
    std::lock_guard<std::mutex> lock(mutex);
    // Any other result, a time-out included, also clears an earlier login.
    loggedIn = result == codes.ok;
    return result;
}

int ClientSession::talk(wire::MsgType type, int channel, const ResultCodes& codes)
{
    const uint32_t seq = nextSeq();
    wire::WireWriter w(type);
    w.u32(seq);
    if (type == wire::MsgType::TalkCall)
        w.u16(uint16_t(channel));
    Reply reply;
    const int result = call(w, seq, codes, &reply);
    std::lock_guard<std::mutex> lock(mutex);
    // A hangup clears the flag whatever the answer, and so does a TalkCall that fails.
    inCall = type == wire::MsgType::TalkCall && result == codes.ok;
    return result;
}

int ClientSession::talkSend(const char* data, int length, uint64_t time, const std::string& encoding,
                            int sampleRate, int bits, int count, const ResultCodes& codes)
{
    std::shared_ptr<ClientLink> l;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!inCall)
            return codes.failed;
        // Taken under the same lock as the inCall check; the send itself then runs unlocked.
        l = link;
    }
    wire::WireWriter w(wire::MsgType::TalkData);
    w.u64(time).str(encoding).u32(uint32_t(sampleRate)).u8(uint8_t(bits)).u32(uint32_t(count))
        .blob(data, size_t(length));
    return l && l->send(w.finish()) ? codes.ok : codes.failed;
}

}  // namespace devicesim::client
