// TUTK stand-in: AV clients (the login of one channel of a session) and IO controls.
#include "TutkState.h"

#include "devicesim/Wire.h"

#include <chrono>
#include <cstring>

using devicesim::wire::MsgType;
using devicesim::wire::Status;
using devicesim::wire::WireWriter;

namespace tutk {

// Takes the two mutexes one after the other, never nested. The result is a snapshot: the shared
// pointers keep both objects alive, but another thread may stop the client or close the session
// right after, so callers check again under the session's mutex. *client is left untouched when
// null is returned.
std::shared_ptr<Session> findAv(int avIndex, std::shared_ptr<AvClient>* client)
{
    std::shared_ptr<Session> s;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().avOwners.find(avIndex);
        if (it == state().avOwners.end())
            return nullptr;
        s = it->second.lock();
    }
    if (!s)
        return nullptr;
    std::lock_guard<std::mutex> lock(s->mutex);
    auto it = s->clients.find(avIndex);
    if (it == s->clients.end())
        return nullptr;
    *client = it->second;
    return s;
}

// A session that is reserved but not connected has no link and reads like a closed one. Closed is
// tested before lost, so a session that was lost and then closed gives AV_ER_INVALID_SID.
int sessionError(const Session& s)
{
    if (s.closed || !s.link)
        return AV_ER_INVALID_SID;
    if (s.lost)
        return s.lostError == IOTC_ER_SESSION_CLOSE_BY_REMOTE ? AV_ER_SESSION_CLOSE_BY_REMOTE
                                                              : AV_ER_REMOTE_TIMEOUT_DISCONNECT;
    return 0;
}

}  // namespace tutk

using namespace tutk;

extern "C" {

AV_API int avInitialize(int maxChannels)
{
    if (maxChannels < 1 || maxChannels > 1024)
        return AV_ER_INVALID_ARG;
    std::lock_guard<std::mutex> lock(state().mutex);
    // The first valid call fixes the limit: after 8, a call with 32 still returns 8.
    if (!state().avMax)
        state().avMax = maxChannels;
    return state().avMax;
}

AV_API int avClientStart2(int sid, const char* user, const char* password, unsigned int timeoutSeconds,
                          unsigned int* servType, unsigned char channel, int* resend)
{
    if (servType)
        *servType = 0;
    if (resend)
        *resend = 0;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!state().avMax)
            return AV_ER_NOT_INITIALIZED;
    }
    if (!user || !password || std::strlen(user) > 255 || std::strlen(password) > 255)
        return AV_ER_INVALID_ARG;
    auto s = findSession(sid);
    if (!s)
        return AV_ER_INVALID_SID;
    std::shared_ptr<ClientLink> link;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (const int e = sessionError(*s))
            return e;
        // Copied so that the login below can wait without the session's mutex while the link stays
        // alive.
        link = s->link;
    }
    int wait = timeoutMs();
    // The caller can only shorten the wait: with a default of 5000 ms, 2 gives 2000, while 0 or 30
    // keeps 5000. The product is 64-bit because 4294968 seconds would wrap to 704 ms in 32 bits.
    if (timeoutSeconds > 0 && timeoutSeconds * 1000ull < unsigned(wait))
        wait = int(timeoutSeconds * 1000);
    const uint32_t seq = link->nextSeq();
    WireWriter w(MsgType::AvLogin);
    w.u32(seq).u16(channel).str(user).str(password);
    Reply reply;
    if (!link->call(w.finish(), seq, wait, &reply)) {
        std::lock_guard<std::mutex> lock(s->mutex);
        const int e = sessionError(*s);
        // A recorded loss or close wins; a link that is down with no loss recorded yet counts as
        // closed by the device.
        return e ? e : link->down() ? AV_ER_SESSION_CLOSE_BY_REMOTE : AV_ER_TIMEOUT;
    }
    switch (reply.status) {
    case Status::Ok: break;
    case Status::AuthFailed: return AV_ER_WRONG_VIEWACCorPWD;
    // Only a negative code is passed on, since 0 or more would read as an AV index.
    case Status::Forced: return reply.code < 0 ? reply.code : AV_ER_TIMEOUT;
    default: return AV_ER_TIMEOUT;  // nobody answers on that channel
    }
    // Issue the index and bind it to the session, unless the session went meanwhile.
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().sessions.find(sid);
    // Comparing the pointer also catches an id that was closed and reserved again during the
    // login.
    if (it == state().sessions.end() || it->second != s)
        return AV_ER_INVALID_SID;
    // Round-robin: an index just freed is the last to be handed out again, so a caller
    // still holding it meets a stale index rather than someone else's client.
    int index = -1;
    // With avMax 4 and nextAv 3 the order tried is 3, 0, 1, 2; if 0 is the first free one, the
    // next search starts at 1.
    for (int k = 0; k < state().avMax; ++k) {
        const int i = (state().nextAv + k) % state().avMax;
        if (!state().avOwners.count(i)) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return AV_ER_EXCEED_MAX_CHANNEL;
    state().nextAv = (index + 1) % state().avMax;
    auto client = std::make_shared<AvClient>();
    client->index = index;
    client->channel = channel;
    {
        std::lock_guard<std::mutex> slock(s->mutex);  // state().mutex then s->mutex: never the other way
        // The session may have been lost since the reply. Returning here leaves the index unowned,
        // because avOwners is filled only after this check.
        if (const int e = sessionError(*s))
            return e;
        s->clients[index] = client;
    }
    state().avOwners[index] = s;
    return index;
}

AV_API void avClientStop(int avIndex)
{
    std::shared_ptr<Session> s;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().avOwners.find(avIndex);
        if (it == state().avOwners.end())
            return;
        s = it->second.lock();
        // Dropping the owner entry first makes new lookups of this index fail before the client
        // itself is removed.
        state().avOwners.erase(it);
    }
    if (!s)
        return;
    std::lock_guard<std::mutex> lock(s->mutex);
    auto it = s->clients.find(avIndex);
    if (it != s->clients.end()) {
        // A receiver already waiting holds its own pointer to the client, so this flag is how it
        // learns of the stop. The condition variable is shared by the whole session, hence
        // notify_all.
        it->second->stopped = true;
        s->clients.erase(it);
    }
    s->cv.notify_all();
}


AV_API int avSendIOCtrl(int avIndex, unsigned int type, const char* data, int size)
{
    // Size 0 may come with null data; 1025 gives AV_ER_EXCEED_MAX_SIZE, and -1 gives
    // AV_ER_INVALID_ARG.
    if (size < 0 || size > AV_MAX_IOCTRL_DATA_SIZE || (size > 0 && !data))
        return size > AV_MAX_IOCTRL_DATA_SIZE ? AV_ER_EXCEED_MAX_SIZE : AV_ER_INVALID_ARG;
    std::shared_ptr<AvClient> client;
    auto s = findAv(avIndex, &client);
    if (!s)
        return AV_ER_INVALID_ARG;
    std::shared_ptr<ClientLink> link;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (const int e = sessionError(*s))
            return e;
        link = s->link;
    }
    const uint32_t seq = link->nextSeq();
    WireWriter w(MsgType::IoCtrl);
    w.u32(seq).u16(uint16_t(client->channel)).u32(type).blob(data, size_t(size));
    Reply reply;
    if (!link->call(w.finish(), seq, timeoutMs(), &reply)) {
        std::lock_guard<std::mutex> lock(s->mutex);
        const int e = sessionError(*s);
        return e ? e : AV_ER_TIMEOUT;
    }
    return reply.status == Status::Ok ? AV_ER_NoERROR : AV_ER_INVALID_ARG;
}

AV_API int avRecvIOCtrl(int avIndex, unsigned int* type, char* buffer, int size, unsigned int timeoutMs)
{
    if (!type || !buffer || size <= 0)
        return AV_ER_INVALID_ARG;
    std::shared_ptr<AvClient> client;
    auto s = findAv(avIndex, &client);
    if (!s)
        return AV_ER_INVALID_ARG;
    std::unique_lock<std::mutex> lock(s->mutex);
    // The simulator answers at once or never: no wait beyond its answer time.
    if (timeoutMs > unsigned(tutk::timeoutMs()))
        timeoutMs = unsigned(tutk::timeoutMs());
    s->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                   [&] { return !client->inbox.empty() || client->stopped || sessionError(*s) != 0; });
    // The inbox is looked at before the stop flag and the session error, so messages queued before
    // a loss are still delivered.
    if (client->inbox.empty()) {
        if (client->stopped)
            return AV_ER_CLIENT_EXIT;
        const int e = sessionError(*s);
        return e ? e : AV_ER_TIMEOUT;
    }
    IoMsg m = std::move(client->inbox.front());
    // Removed before the size check, so a message that does not fit is gone and the next call gets
    // the one after it. *type is not written in that case.
    client->inbox.pop_front();
    if (m.data.size() > size_t(size))
        return AV_ER_BUFPARA_MAXSIZE_INSUFF;
    *type = m.type;
    if (!m.data.empty())
        std::memcpy(buffer, m.data.data(), m.data.size());
    return int(m.data.size());
}

}  // extern "C"
