// LynkClient stand-in: set-up, handles, connect, login, close.
#include "LynkState.h"

#include "MessageSocket.h"
#include "devicesim/Wire.h"

#include <cstring>

using devicesim::wire::MsgType;
using devicesim::wire::Status;
using devicesim::wire::WireReader;
using devicesim::wire::WireWriter;

namespace lynk {

// The static is only a pointer, so exit destroys the pointer and leaves the object on the heap.
// C++ runs the initialiser once even if several threads make the first call together.
LynkState& state()
{
    static LynkState* s = new LynkState;
    return *s;
}

// Returns a shared_ptr copy taken under the table lock, so a caller can go on using the session
// after another thread has closed the handle. Ids start at 1, so a null handle is not found.
std::shared_ptr<Session> findSession(lynk_handle_t h)
{
    LynkState& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    auto it = st.sessions.find(reinterpret_cast<uintptr_t>(h));
    return it == st.sessions.end() ? nullptr : it->second;
}

// Takes the state mutex, which is not recursive: calling this while holding it would deadlock.
// Holding the lock over the whole write keeps lines from different threads apart and stops
// lynk_set_log from closing the file in the middle of one.
void sdkLog(const char* fmt, ...)
{
    LynkState& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (!st.log)
        return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(st.log, fmt, ap);
    va_end(ap);
    std::fputc('\n', st.log);
    std::fflush(st.log);
}

// The vector holds size + 1 zeroed bytes, so 3 bytes of input give 4 with a NUL last. Callers pass
// on the original size, which does not count that NUL.
std::shared_ptr<std::vector<char>> terminatedCopy(const void* data, size_t size)
{
    auto copy = std::make_shared<std::vector<char>>(size + 1, 0);
    // With size 0 the pointer may be null, and memcpy must not be given a null pointer even for no
    // bytes.
    if (size)
        std::memcpy(copy->data(), data, size);
    return copy;
}

namespace {

// A specific configured type wins over what the device reported; the device's text counts only in
// the default case, and an empty one becomes "LAN". The result may point into fromDevice, so the
// caller has to copy it before that string goes.
const char* connectTypeName(int type, const std::string& fromDevice)
{
    switch (type) {
    case LYNK_CONNECT_HOLE: return "P2P";
    case LYNK_CONNECT_TURN_UDP: return "TURN";
    case LYNK_CONNECT_TURN_TCP: return "RELAY";
    default: return fromDevice.empty() ? "LAN" : fromDevice.c_str();
    }
}

// Decodes what the simulator sends unasked and queues the matching callbacks.
bool onAsync(const std::weak_ptr<Session>& weak, ClientLink* link, MsgType type, const uint8_t* p,
             size_t n)
{
    // The handlers hold the session weakly because the session owns the link; a strong reference
    // here would keep both alive in a circle. A session that is already gone makes the message a
    // no-op, not an error.
    auto s = weak.lock();
    if (!s)
        return true;
    const lynk_handle_t h = s->handle();
    if (type == MsgType::Frame) {
        devicesim::wire::FrameMsg f;
        if (!devicesim::wire::decodeFrame(p, n, &f))
            return false;
        // The callback runs later from the link's queue, so it gets its own copy of the payload
        // and codec name. The captured s keeps the session alive until the callback has run.
        auto data = terminatedCopy(f.data, f.size);
        auto codec = std::make_shared<std::string>(f.codec);
        if (f.live) {
            if (!s->cb.on_recv_frame)
                return true;
            link->post([s, h, f, data, codec] {
                // Live frames pass on only the bits of tag above the low 16: a tag of 0x00030001
                // arrives as 3. Recorded frames pass extra and genTime instead.
                s->cb.on_recv_frame(h, s->user, f.type, data->data(), f.size, f.tag >> 16,
                                    f.timestampMs, f.width, f.height, f.sampleRate, f.sampleWidth,
                                    f.channels, codec->c_str());
            }, f.size);
        } else {
            if (!s->cb.on_recv_rec_frame)
                return true;
            link->post([s, h, f, data, codec] {
                s->cb.on_recv_rec_frame(h, s->user, f.type, data->data(), f.size, f.extra,
                                        f.timestampMs, f.width, f.height, f.sampleRate,
                                        f.sampleWidth, f.channels, f.genTime, codec->c_str());
            }, f.size);
        }
        return true;
    }
    if (type == MsgType::DataReply) {
        // Fields must be read in the order they were written. Even the unused name has to be
        // consumed, or the blob would be read from the wrong position.
        WireReader r(p, n);
        const uint8_t kind = r.u8();
        const uint32_t channel = r.u32();
        r.str();  // channel name: not used by this SDK
        uint32_t size = 0;
        const uint8_t* data = r.blob(&size, 1u << 20);
        if (!r.done())
            return false;
        auto copy = terminatedCopy(data, size);
        // A kind with no registered callback, or one not listed here, is dropped and still
        // reported as handled; false is kept for malformed or unexpected messages.
        if (kind == uint8_t(devicesim::wire::DataKind::RemoteSetup) && s->cb.on_remote_setup)
            link->post([s, h, copy, size] { s->cb.on_remote_setup(h, s->user, copy->data(), int(size)); },
                       size);
        else if (kind == uint8_t(devicesim::wire::DataKind::Vcon) && s->cb.on_vcon_recv)
            link->post([s, h, copy, size, channel] {
                s->cb.on_vcon_recv(h, s->user, channel, copy->data(), size);
            }, size);
        return true;
    }
    return false;  // nothing else may come unasked
}

// Common path of all the connect calls: open a link, send Hello, map the answer, then attach the
// link to the session. The link stays local until Hello succeeds, so a failed attempt leaves the
// session without one and the same handle can try again.
int connectAny(lynk_handle_t h, const char* id, const char* ip, uint16_t port, const char* token)
{
    auto s = findSession(h);
    if (!s)
        return LYNK_ERR_FAILED;
    if (s->currentLink())
        return LYNK_ERR_FAILED;  // one connect per handle
    const std::string devId = id ? id : "", devIp = ip ? ip : "", tok = token ? token : "";
    // Null arguments have become empty strings by now. Either the id or the ip may be missing, but
    // not both.
    if (devId.size() > 255 || devIp.size() > 255 || tok.size() > 1000 || (devId.empty() && devIp.empty()))
        return LYNK_ERR_FAILED;
    ClientLink::OpenError err;
    auto link = ClientLink::open(timeoutMs(), &err);
    if (!link) {
        sdkLog("lynk_connect id=%s ip=%s port=%u: simulator unreachable", devId.c_str(), devIp.c_str(), port);
        return LYNK_ERR_CONNECT_DEV;
    }
    std::weak_ptr<Session> weak = s;
    // The handlers run on the link's reader thread, which ends before the link does.
    ClientLink* raw = link.get();
    link->start([weak, raw](MsgType t, const uint8_t* p, size_t n) { return onAsync(weak, raw, t, p, n); },
                [weak, raw](int reason, const char* why) {
                    auto s = weak.lock();
                    if (!s)
                        return;
                    sdkLog("handle %lu disconnected: %s (reason %d)", (unsigned long)s->id, why, reason);
                    if (s->cb.on_disconnect)
                        raw->post([s, reason] { s->cb.on_disconnect(s->handle(), s->user, reason); });
                },
                LYNK_REASON_LOST);
    const uint32_t seq = link->nextSeq();
    WireWriter w(MsgType::Hello);
    w.u32(seq).str("lynk").str(devId).str(devIp).u16(port).str(tok);
    Reply reply;
    int result;
    // No reply has two causes: a link that went down counts as a failed connection, a link still
    // up as a timeout.
    if (!link->call(w.finish(), seq, timeoutMs(), &reply))
        result = link->down() ? LYNK_ERR_CONNECT_DEV : LYNK_ERR_TIMEOUT;
    else
        result = devicesim::client::mapStatus(reply, kCodes);
    // The log says only that a token was given, not what it was.
    sdkLog("lynk_connect id=%s ip=%s port=%u%s -> %d", devId.c_str(), devIp.c_str(), port,
           tok.empty() ? "" : " (verify token)", result);
    if (result != LYNK_OK) {
        link->close();
        return result;
    }
    int type;
    {
        // The setting is copied out in its own scope so that the state mutex is released before
        // the session mutex is taken; the two are not nested here.
        std::lock_guard<std::mutex> lock(state().mutex);
        type = state().connectType;
    }
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (s->link) {  // another connect raced us on the same handle
            link->close();
            return LYNK_ERR_FAILED;
        }
        s->link = link;
        // A verify token takes the place of a login, so the session counts as logged in at once;
        // without one, lynk_login has to follow.
        s->loggedIn = !tok.empty();
    }
    // Queued only after s->link is set, so a callback that goes straight on to lynk_login finds
    // the link. The text is copied because reply ends with this function.
    auto text = std::make_shared<std::string>(connectTypeName(type, reply.text));
    if (s->cb.on_connect)  // first, before anything the device sent meanwhile
        link->postFront([s, text] { s->cb.on_connect(s->handle(), s->user, text->c_str()); });
    link->release();
    return LYNK_OK;
}

}  // namespace
}  // namespace lynk

using namespace lynk;

extern "C" {

// A null argument means no callbacks. Calling it again affects only handles created later, since
// each session keeps the copy it took in lynk_create.
LYNK_API int lynk_init(const lynk_callback_t* callbacks)
{
    LynkState& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.cb = callbacks ? *callbacks : lynk_callback_t{};
    st.initialised = true;
    return LYNK_OK;
}

// The old file is closed before the new one is opened, so a null or empty path, or a failed open,
// leaves logging off. An existing file is appended to.
LYNK_API int lynk_set_log(int level, const char* path)
{
    LynkState& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (st.log)
        std::fclose(st.log);
    st.log = nullptr;
    if (path && *path) {
        st.log = std::fopen(path, "a");
        if (!st.log)
            return LYNK_ERR_FAILED;
    }
    return LYNK_OK;
}

// connectAny reads this after the handshake and uses it only to choose the text given to
// on_connect; it is not part of Hello. Connections already made are unaffected.
LYNK_API int lynk_set_connect_type(int type)
{
    if (type != LYNK_CONNECT_ANY && type != LYNK_CONNECT_HOLE && type != LYNK_CONNECT_TURN_UDP &&
        type != LYNK_CONNECT_TURN_TCP)
        return LYNK_ERR_FAILED;
    std::lock_guard<std::mutex> lock(state().mutex);
    state().connectType = type;
    return LYNK_OK;
}

LYNK_API int lynk_set_turn_server(const char* ip)
{
    // The simulator is the only peer; a turn server is accepted and never contacted.
    return ip && std::strlen(ip) < 64 ? LYNK_OK : LYNK_ERR_FAILED;
}

LYNK_API const char* lynk_get_version(void) { return "LynkClient 1.0.0 (devicesim stand-in, wire 1)"; }

// Returns null until lynk_init has run, and again after lynk_exit. The id, user pointer and
// callbacks are filled in before the session enters the table, because other threads later read
// them without a lock.
LYNK_API lynk_handle_t lynk_create(void* user)
{
    LynkState& st = state();
    auto s = std::make_shared<Session>();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (!st.initialised)
        return nullptr;
    s->id = st.issue();
    s->user = user;
    s->cb = st.cb;
    st.sessions[s->id] = s;
    return s->handle();
}

LYNK_API int lynk_connect(lynk_handle_t h, const char* id, const char* ip, uint16_t port)
{
    return connectAny(h, id, ip, port, nullptr);
}

LYNK_API int lynk_connect_v2(lynk_handle_t h, const char* id, const char* ip, uint16_t port)
{
    return connectAny(h, id, ip, port, nullptr);
}

LYNK_API int lynk_connect2(lynk_handle_t h, const char* id, const char* ip, uint16_t port,
                           const char* verify_token)
{
    // An empty token would turn into a plain connect that is not logged in, so it is refused here.
    if (!verify_token || !*verify_token)
        return LYNK_ERR_FAILED;
    return connectAny(h, id, ip, port, verify_token);
}

LYNK_API int lynk_login(lynk_handle_t h, const char* user, const char* password)
{
    auto s = findSession(h);
    if (!s || !user || !password || std::strlen(user) > 255 || std::strlen(password) > 255)
        return LYNK_ERR_FAILED;
    // This reference is kept across the login so that the result can still be posted if another
    // thread detaches the link from the session meanwhile.
    auto link = s->currentLink();
    if (!link)
        return LYNK_ERR_FAILED;
    const int result = s->login(user, password, kCodes);
    sdkLog("lynk_login handle %lu user %s -> %d", (unsigned long)s->id, user, result);
    if (s->cb.on_login_result)
        link->post([s, result] { s->cb.on_login_result(s->handle(), s->user, result); });
    return result;
}

// The handle leaves the table first, so no new call can find it and a second close fails. Calls
// already running keep their own reference to the session.
LYNK_API int lynk_close(lynk_handle_t h)
{
    std::shared_ptr<Session> s;
    {
        LynkState& st = state();
        std::lock_guard<std::mutex> lock(st.mutex);
        auto it = st.sessions.find(reinterpret_cast<uintptr_t>(h));
        if (it == st.sessions.end())
            return LYNK_ERR_FAILED;
        s = it->second;
        st.sessions.erase(it);
    }
    std::shared_ptr<ClientLink> link;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        // Taking the link out under the lock and closing it outside keeps both mutexes free during
        // the close. The disconnect handler logs through sdkLog, which needs the state mutex.
        link.swap(s->link);
    }
    if (link)
        link->close();
    return LYNK_OK;
}

LYNK_API int lynk_exit(void)
{
    std::vector<uintptr_t> ids;
    LynkState& st = state();
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        // The ids are collected first because lynk_close locks the same mutex and erases from this
        // map; calling it inside the loop would deadlock.
        for (const auto& kv : st.sessions)
            ids.push_back(kv.first);
    }
    for (uintptr_t id : ids)
        lynk_close(reinterpret_cast<lynk_handle_t>(id));
    // Must come before the lock below, since it takes the state mutex itself and then waits for
    // the search thread.
    lynk_search_device_stop();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.searches.clear();
    st.plays.clear();
    st.finds.clear();
    // nextId is not reset, so handles from before the exit stay unknown after a new lynk_init.
    st.initialised = false;
    if (st.log)
        std::fclose(st.log);
    st.log = nullptr;
    return LYNK_OK;
}

}  // extern "C"
