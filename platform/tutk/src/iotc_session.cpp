// TUTK stand-in: IOTC set-up and sessions.
#include "TutkState.h"

#include "MessageSocket.h"
#include "devicesim/TutkWire.h"
#include "devicesim/Wire.h"

#include <cstdio>
#include <cstring>

using devicesim::wire::MsgType;
using devicesim::wire::Status;
using devicesim::wire::WireReader;
using devicesim::wire::WireWriter;

namespace tutk {

TutkState& state()
{
    static TutkState* s = new TutkState;  // never destroyed: library threads may outlive main
    return *s;
}

// Takes the state lock, which is not recursive, so it must not be called by code that already
// holds it.
bool iotcReady()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().iotcReady;
}

// Returns shared ownership: the session stays valid for the caller even if IOTC_Session_Close
// removes it from the table right after. Null for an unknown id.
std::shared_ptr<Session> findSession(int sid)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().sessions.find(sid);
    return it == state().sessions.end() ? nullptr : it->second;
}

// Cuts the text to size - 1 bytes and fills the rest with zeros, so the field is terminated. For a
// 5 byte field, "abcdef" becomes "abcd" and one zero. size must be at least 1.
void copyField(char* field, size_t size, const std::string& text)
{
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

namespace {

// Runs the session's status callback with its error, on the link's dispatcher.
void postStatus(const std::shared_ptr<Session>& s, ClientLink* link)
{
    // A queued job with a shared pointer would keep a closed session alive, and with it the link
    // the session holds.
    std::weak_ptr<Session> weak = s;
    link->post([weak] {
        auto s = weak.lock();
        if (!s)
            return;
        IOTC_SessionStatusCB cb;
        int error;
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            // Checked when the job runs, not when it is posted: the session may have closed since.
            // Both the loss handler and a late callback registration can post, and reported lets
            // just one of the jobs through.
            if (s->closed || s->reported || !s->callback)
                return;
            cb = s->callback;
            error = s->lostError;
            s->reported = true;
        }
        // The callback runs with no lock held, so it may call functions that lock this session,
        // such as IOTC_Session_Check.
        cb(s->sid, error);
    });
}

bool onIoCtrlReply(const std::shared_ptr<Session>& s, const uint8_t* p, size_t n)
{
    WireReader r(p, n);
    const int channel = r.u16();
    const uint32_t type = r.u32();
    uint32_t size = 0;
    const uint8_t* data = r.blob(&size, devicesim::wire::kMaxIoCtrl);
    // The fields are used only after the whole message has parsed; a malformed one returns false.
    // A valid answer that finds no client still returns true.
    if (!r.done())
        return false;
    std::lock_guard<std::mutex> lock(s->mutex);
    // To the oldest live AV client of that channel; none: the answer is dropped.
    for (auto& kv : s->clients) {
        if (kv.second->channel == channel && !kv.second->stopped) {
            IoMsg m;
            m.type = type;
            m.data.assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
            kv.second->inbox.push_back(std::move(m));
            s->cv.notify_all();
            break;
        }
    }
    return true;
}

// Copies the message into an owned frame before taking the session lock, which keeps the locked
// part down to queueing. Returns false only when decoding fails.
bool onAvFrame(const std::shared_ptr<Session>& s, const uint8_t* p, size_t n)
{
    devicesim::wire::AvFrameMsg m;
    if (!devicesim::wire::decodeAvFrame(p, n, &m))
        return false;
    AvFrame frame;
    std::memcpy(frame.info, m.info, sizeof frame.info);
    frame.frameNo = m.frameNo;
    frame.fullSize = m.fullSize;
    frame.data.assign(reinterpret_cast<const char*>(m.data), reinterpret_cast<const char*>(m.data) + m.size);
    std::lock_guard<std::mutex> lock(s->mutex);
    queueAvFrame(*s, m.avChannel, m.kind == devicesim::wire::AvKind::Audio, std::move(frame));
    return true;
}

int mapConnect(const Reply& reply)
{
    switch (reply.status) {
    case Status::Ok: return IOTC_ER_NoERROR;
    case Status::UnknownDevice:
    case Status::NotServed: return IOTC_ER_CAN_NOT_FIND_DEVICE;
    case Status::Offline: return IOTC_ER_DEVICE_OFFLINE;
    case Status::Refused: return IOTC_ER_DEVICE_NOT_LISTENING;
    // A forced status carries its own error code. A code of -90 is returned as it is, while 0 or a
    // positive code falls back to the general error, since it would not read as a failure.
    case Status::Forced: return reply.code < 0 ? reply.code : IOTC_ER_DEVICE_NOT_LISTENING;
    default: return IOTC_ER_DEVICE_NOT_LISTENING;
    }
}

}  // namespace
}  // namespace tutk

using namespace tutk;

extern "C" {

// Only stores the value, so it may be called before IOTC_Initialize2. The next connect reads it
// and limits it by timeoutMs().
IOTC_API int IOTC_Setup_P2PConnection_Timeout(unsigned int ms)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().p2pTimeoutMs = ms;
    return IOTC_ER_NoERROR;
}

IOTC_API int IOTC_Setup_LANConnection_Timeout(unsigned int ms)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().lanTimeoutMs = ms;
    return IOTC_ER_NoERROR;
}

IOTC_API int IOTC_Setup_Session_Alive_Timeout(unsigned int seconds)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().aliveSeconds = seconds;
    return IOTC_ER_NoERROR;
}

IOTC_API int IOTC_Initialize2(unsigned short)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    if (state().iotcReady)
        return IOTC_ER_ALREADY_INITIALIZED;
    state().iotcReady = true;
    return IOTC_ER_NoERROR;
}

IOTC_API int IOTC_Get_SessionID(void)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!state().iotcReady)
        return IOTC_ER_NOT_INITIALIZED;
    // Takes the lowest free id: with 0 and 2 in use the answer is 1. The empty session put in the
    // table reserves it until IOTC_Session_Close or a failed connect removes it.
    for (int sid = 0; sid < IOTC_MAX_SESSIONS; ++sid) {
        if (!state().sessions.count(sid)) {
            auto s = std::make_shared<Session>();
            s->sid = sid;
            state().sessions[sid] = s;
            return sid;
        }
    }
    return IOTC_ER_EXCEED_MAX_SESSION;
}

// Blocks until the device answers or the wait runs out, then returns the same sid or an error. The
// network part runs without a lock, so the session can be closed meanwhile, and the end of the
// function checks for that.
IOTC_API int IOTC_Connect_ByUID_Parallel(const char* uid, int sid)
{
    if (!iotcReady())
        return IOTC_ER_NOT_INITIALIZED;
    if (!uid || !*uid || std::strlen(uid) > 20)
        return IOTC_ER_INVALID_ARG;
    auto s = findSession(sid);
    if (!s)
        return IOTC_ER_INVALID_SID;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        // The uid doubles as the mark of a running connect. It is set before any network work, so
        // a second connect on the same id is refused, and cleared again on failure.
        if (s->link || !s->uid.empty())
            return IOTC_ER_INVALID_SID;  // already connected, or a connect is running
        s->uid = uid;
    }
    int wait;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        wait = int(std::min<unsigned int>(state().p2pTimeoutMs, unsigned(timeoutMs())));
    }
    ClientLink::OpenError err;
    auto link = ClientLink::open(wait, &err);
    int result;
    if (!link) {
        result = IOTC_ER_NETWORK_UNREACHABLE;
    } else {
        // The link keeps these handlers and the session keeps the link, so a shared pointer here
        // would form a cycle that frees neither.
        std::weak_ptr<Session> weak = s;
        ClientLink* raw = link.get();
        // The handlers are in place before Hello goes out, so frames that follow the answer
        // directly have somewhere to go.
        link->start(
            [weak](MsgType t, const uint8_t* p, size_t n) {
                auto s = weak.lock();
                if (!s)
                    return true;
                if (t == MsgType::AvFrame)
                    return onAvFrame(s, p, n);
                // Types other than the two handled here return false.
                return t == MsgType::IoCtrlReply && onIoCtrlReply(s, p, n);
            },
            [weak, raw](int reason, const char*) {
                auto s = weak.lock();
                if (!s)
                    return;
                {
                    std::lock_guard<std::mutex> lock(s->mutex);
                    s->lost = true;
                    // A link that broke is reported as a timeout, and any other reason as a close
                    // by the remote side.
                    s->lostError = reason == kLinkLost ? IOTC_ER_REMOTE_TIMEOUT_DISCONNECT
                                                       : IOTC_ER_SESSION_CLOSE_BY_REMOTE;
                    s->cv.notify_all();
                }
                postStatus(s, raw);
            },
            kLinkLost);
        const uint32_t seq = link->nextSeq();
        WireWriter w(MsgType::Hello);
        w.u32(seq).str("tutk").str(uid).str("").u16(0).str("");
        Reply reply;
        if (!link->call(w.finish(), seq, wait, &reply))
            result = link->down() ? IOTC_ER_NETWORK_UNREACHABLE : IOTC_ER_TIMEOUT;
        else
            result = mapConnect(reply);
    }
    bool stillOpen = false;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        stillOpen = !s->closed;
        // The link is published only if the session is still open; from then on IOTC_Session_Close
        // is what closes it. Otherwise this function still owns the link and closes it below.
        if (result == IOTC_ER_NoERROR && stillOpen)
            s->link = link;
        else
            s->uid.clear();
    }
    if (result != IOTC_ER_NoERROR || !stillOpen) {
        if (link)
            link->close();
        if (result == IOTC_ER_NoERROR)
            return IOTC_ER_INVALID_SID;  // closed while connecting
        // A failed connect gives its id back.
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().sessions.find(sid);
        // While this connect ran, the id may have been closed and given to a new session, so the
        // entry is removed only if it is still this one.
        if (it != state().sessions.end() && it->second == s)
            state().sessions.erase(it);
        return result;
    }
    link->release();
    return sid;
}

IOTC_API int IOTC_Session_Check(int sid, struct st_SInfo* info)
{
    if (!info)
        return IOTC_ER_INVALID_ARG;
    auto s = findSession(sid);
    if (!s)
        return IOTC_ER_INVALID_SID;
    std::lock_guard<std::mutex> lock(s->mutex);
    if (!s->link)
        return IOTC_ER_INVALID_SID;
    // A lost session keeps its link, so it gets here and answers with the stored loss reason. info
    // is left untouched on every error.
    if (s->lost)
        return s->lostError;
    std::memset(info, 0, sizeof *info);
    info->Mode = IOTC_MODE_LAN;  // the simulator is on this machine
    copyField(info->UID, sizeof info->UID, s->uid);
    std::string host;
    uint16_t port = 0;
    devicesim::wire::simulatorAddress(&host, &port);
    copyField(info->RemoteIP, sizeof info->RemoteIP, host);
    info->RemotePort = port;
    return IOTC_ER_NoERROR;
}

// Covers a loss that came before the callback was registered. The loss handler sets lost under the
// same lock that guards callback here, so whichever comes second sees the other and posts the
// status.
IOTC_API int IOTC_Session_Check_ByCallBackFn(int sid, IOTC_SessionStatusCB callback)
{
    auto s = findSession(sid);
    if (!s)
        return IOTC_ER_INVALID_SID;
    std::shared_ptr<ClientLink> link;
    bool lost;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (!s->link)
            return IOTC_ER_INVALID_SID;
        s->callback = callback;
        lost = s->lost;
        link = s->link;
    }
    if (lost && callback)
        postStatus(s, link.get());
    return IOTC_ER_NoERROR;
}

// First takes the session out of the table so that no new call finds it, then stops those already
// using it. The two locks are taken one after the other, not nested. An unknown id is ignored.
IOTC_API void IOTC_Session_Close(int sid)
{
    std::shared_ptr<Session> s;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().sessions.find(sid);
        if (it == state().sessions.end())
            return;
        s = it->second;
        state().sessions.erase(it);
        // Forgets the AV indexes owned by this session. erase returns the next entry, so the loop
        // steps forward itself only when it keeps one.
        for (auto a = state().avOwners.begin(); a != state().avOwners.end();)
            a = a->second.lock() == s ? state().avOwners.erase(a) : std::next(a);
    }
    std::shared_ptr<ClientLink> link;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->closed = true;
        // A receive may be waiting with its own pointer to a client, so clearing the map alone
        // would not end it. The stopped flag and the wake-up below do.
        for (auto& kv : s->clients)
            kv.second->stopped = true;
        s->clients.clear();
        // Taking the link out under the lock leaves none for others to use. It is closed after the
        // lock is released, since the link's handlers take that lock too.
        link.swap(s->link);
        s->cv.notify_all();
    }
    if (link)
        link->close();
}

}  // extern "C"
