// libhlnet stand-in: set-up, connections, login, close, client settings.
#include "HlnetState.h"

#include "MessageSocket.h"
#include "devicesim/Wire.h"

#include <cstdio>
#include <cstring>

using devicesim::wire::MsgType;
using devicesim::wire::Status;
using devicesim::wire::WireReader;
using devicesim::wire::WireWriter;

namespace hlnet {

// The table is built on the first call, and C++ makes that first call safe when several threads
// race for it. Functions here reach the maps, the callback table and the handle counter through
// this reference, and must take its mutex themselves before touching them.
HlnetState& state()
{
    static HlnetState* s = new HlnetState;  // never destroyed: callback threads may outlive main
    return *s;
}

// The caller gets shared ownership, so the session stays alive while it is used even if another
// thread closes the handle meanwhile. The table lock ends on return, so the caller may go on to
// take the session's own mutex or wait for an answer. Gives null for 0, an unknown handle or a
// closed one.
std::shared_ptr<Session> findSession(VX_P2P_HANDLE h)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().sessions.find(h);
    return it == state().sessions.end() ? nullptr : it->second;
}

// Returns a copy, so a callback is later run without the table mutex. It may then call back into
// the library, which takes that same non-recursive mutex.
vx_p2p_callback_t callbacks()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().cb;
}

namespace {

// Runs on the link's reader thread: it decodes, copies and posts, and the posted job later runs
// the callback. Live frames go to the global table's callback, recorded ones to the callback of
// the playback their tag names. False means the message could not be decoded; a frame nobody wants
// still counts as handled.
bool onFrame(const std::shared_ptr<Session>& s, ClientLink* link, const uint8_t* p, size_t n)
{
    devicesim::wire::FrameMsg f;
    if (!devicesim::wire::decodeFrame(p, n, &f))
        return false;
    // The message buffer is the caller's, while the job runs later, so the payload is copied. The
    // extra zeroed byte is the NUL promised after the data: a 100-byte frame gets a 101-byte
    // buffer, but 100 is the size reported.
    auto data = std::make_shared<std::vector<char>>(f.size + 1, 0);
    if (f.size)
        std::memcpy(data->data(), f.data, f.size);
    auto codec = std::make_shared<std::string>(f.codec);
    const VX_P2P_HANDLE h = s->id;
    if (f.live) {
        const auto cb = callbacks().on_recv_frame;
        if (cb)
            link->post([cb, h, f, data, codec] {
                // The 64-bit time is split for the two 32-bit parameters: 1700000000000 ms gives
                // low 3487918080 and high 395, since 395 * 4294967296 + 3487918080 is the original
                // value.
                cb(h, f.type, data->data(), int(f.size), uint32_t(f.timestampMs), uint32_t(f.timestampMs >> 32),
                   f.width, f.height, int(f.sampleRate), f.sampleWidth, f.channels, codec->c_str());
            }, f.size);
        return true;
    }
    std::shared_ptr<Play> play;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        // The tag is the wire id that vx_p2p_rec_PlaybackStartV2 put into its start message.
        // Frames still arriving after a stop find no entry here and are dropped.
        auto it = s->plays.find(f.tag);
        if (it != s->plays.end())
            play = it->second;
    }
    if (play)
        link->post([play, f, data, codec] {
            // The stopped flag must be read under this lock, not when posting: a frame may already
            // be queued when PlaybackStop sets the flag, and must then be skipped. Holding the
            // lock through the callback is what makes PlaybackStop wait.
            std::lock_guard<std::recursive_mutex> lock(play->mutex);
            if (!play->stopped && play->callback)
                play->callback(data->data(), int(f.size), f.type, f.width, f.height, codec->c_str(),
                               int(f.sampleRate), f.sampleWidth, f.channels, int(f.genTime), f.timestampMs,
                               int(f.extra), play->user);
        }, f.size);
    return true;
}

bool onDataReply(const std::shared_ptr<Session>& s, ClientLink* link, const uint8_t* p, size_t n)
{
    // The fields have to be read in wire order, so the kind and the name are read and discarded
    // just to get to the id and the data.
    WireReader r(p, n);
    r.u8();  // kind: always Named for this library
    const uint32_t vconId = r.u32();
    r.str();
    uint32_t size = 0;
    // The limit is 1 MiB, the same as vx_p2p_vcon_send puts on outgoing data.
    const uint8_t* data = r.blob(&size, 1u << 20);
    if (!r.done())
        return false;
    std::shared_ptr<Vcon> vcon;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // The map is keyed by record address but the wire carries the issued number, hence the
        // scan. The connection is compared too, so a reply arriving on one connection cannot reach
        // a channel that belongs to another.
        for (const auto& kv : state().vcons)
            if (kv.second->record.id == intptr_t(vconId) && kv.second->record.p2p == s->id)
                vcon = kv.second;
    }
    const auto cb = callbacks().on_vcon_recv;
    if (!vcon || !cb)
        return true;  // the channel is gone: the reply is dropped
    auto copy = std::make_shared<std::vector<char>>(size + 1, 0);
    if (size)
        std::memcpy(copy->data(), data, size);
    // The job shares ownership of the channel, so its record and mutex outlive a destroy that
    // happens while the reply is queued.
    link->post([cb, vcon, copy, size] {
        // Delivered only while the channel lives; the record stays valid during the call.
        std::lock_guard<std::recursive_mutex> lock(vcon->delivery);
        if (!vcon->destroyed)
            cb(&vcon->record, copy->data(), int(size));
    }, size);
    return true;
}

// Common path of the three connect calls. It blocks until the device answers Hello or the timeout
// passes, and stores the link in the session only on success, so after a failure the same handle
// can be tried again.
int connectAny(VX_P2P_HANDLE h, const char* id, const char* ip, uint16_t port, const char* token)
{
    auto s = findSession(h);
    if (!s || s->currentLink())
        return VX_P2P_ERR_FAILED;
    const std::string devId = id ? id : "", devIp = ip ? ip : "", tok = token ? token : "";
    // An id or an address is enough, but one of them must be non-empty. Null texts were turned
    // into empty ones above.
    if (devId.size() > 255 || devIp.size() > 255 || tok.size() > 1000 || (devId.empty() && devIp.empty()))
        return VX_P2P_ERR_FAILED;
    ClientLink::OpenError err;
    auto link = ClientLink::open(timeoutMs(), &err);
    int result;
    Reply reply;
    if (!link) {
        result = VX_P2P_ERR_UNREACHABLE;
    } else {
        // The session owns the link and the link keeps these handlers. A strong pointer to either
        // one in a handler would form a cycle that keeps both alive, hence the weak and the raw
        // pointer.
        std::weak_ptr<Session> weak = s;
        // The handlers run on the link's reader thread, which ends before the link does.
        ClientLink* raw = link.get();
        link->start(
            [weak, raw](MsgType t, const uint8_t* p, size_t n) {
                auto s = weak.lock();
                if (!s)
                    return true;
                if (t == MsgType::Frame)
                    return onFrame(s, raw, p, n);
                if (t == MsgType::DataReply)
                    return onDataReply(s, raw, p, n);
                return false;
            },
            [weak, raw](int reason, const char*) {
                auto s = weak.lock();
                const auto cb = callbacks().on_disconnect;
                if (s && cb)
                    raw->post([cb, h = s->id, reason] { cb(h, reason); });
            },
            VX_P2P_REASON_LOST);
        const uint32_t seq = link->nextSeq();
        WireWriter w(MsgType::Hello);
        w.u32(seq).str("hlnet").str(devId).str(devIp).u16(port).str(tok);
        // A failed call has two causes, told apart by the state of the link: if it went down the
        // simulator was lost, otherwise the wait ran out.
        if (!link->call(w.finish(), seq, timeoutMs(), &reply))
            result = link->down() ? VX_P2P_ERR_UNREACHABLE : VX_P2P_ERR_TIMEOUT;
        else
            result = devicesim::client::mapStatus(reply, kCodes);
    }
    if (result == VX_P2P_OK) {
        std::lock_guard<std::mutex> lock(s->mutex);
        // Two threads may connect the same handle at once and both pass the check at the top. The
        // second to get here finds a link in place, fails, and closes its own link below.
        if (s->link) {
            result = VX_P2P_ERR_FAILED;
        } else {
            s->link = link;
            // A connection made with a token counts as logged in from the start; one made without
            // it needs vx_p2p_login. The Hello answer also brings the channel count in its code
            // and the connect path in its text.
            s->loggedIn = !tok.empty();
            s->channels = reply.code;
            s->proto = reply.text;
        }
    }
    if (result != VX_P2P_OK && link)
        link->close();
    const auto cb = callbacks().on_connect;
    // Only success is posted to on_connect. A failed connect is reported by the return value
    // alone, as its link has just been closed or never existed.
    if (result == VX_P2P_OK) {
        if (cb)  // first, before anything the device sent meanwhile
            link->postFront([cb, h, result] { cb(h, result); });
        link->release();
    }
    return result;
}

}  // namespace
}  // namespace hlnet

using namespace hlnet;

extern "C" {

// The table is copied, so the caller's struct need not outlive the call. A second call replaces
// the callbacks for existing connections too, and null clears them all.
VX_P2P_API int vx_p2p_init(const vx_p2p_callback_t* cb)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().cb = cb ? *cb : vx_p2p_callback_t{};
    state().initialised = true;
    return VX_P2P_OK;
}

VX_P2P_API int vx_p2p_set_debug_level(int) { return VX_P2P_OK; }

// Gives 0 until vx_p2p_init has been called. The session starts without a link; one of the connect
// calls adds it.
VX_P2P_API VX_P2P_HANDLE vx_p2p_create_p2phandle(void)
{
    auto s = std::make_shared<Session>();
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!state().initialised)
        return 0;
    s->id = state().issue();
    state().sessions[s->id] = s;
    return s->id;
}

VX_P2P_API VX_P2P_HANDLE vx_p2p_connect(const char* dev_id, const char* ip)
{
    const VX_P2P_HANDLE h = vx_p2p_create_p2phandle();
    // The handle was made here and the caller never sees it on failure, so it is closed rather
    // than left in the table.
    if (h && connectAny(h, dev_id, ip, 0, nullptr) != VX_P2P_OK) {
        vx_p2p_close(h);
        return 0;
    }
    return h;
}

VX_P2P_API int vx_p2p_connect2(VX_P2P_HANDLE h, const char* dev_id, const char* ip, uint16_t port,
                               const char* verify_token)
{
    // Without this check an empty token would silently become a connect without login, which is
    // what vx_p2p_connect3 does.
    if (!verify_token || !*verify_token)
        return VX_P2P_ERR_FAILED;
    return connectAny(h, dev_id, ip, port, verify_token);
}

VX_P2P_API int vx_p2p_connect3(VX_P2P_HANDLE h, const char* dev_id, const char* ip, uint16_t port)
{
    return connectAny(h, dev_id, ip, port, nullptr);
}

VX_P2P_API const char* vx_p2p_GetConnectProto(VX_P2P_HANDLE h)
{
    auto s = findSession(h);
    if (!s)
        return nullptr;
    std::lock_guard<std::mutex> lock(s->mutex);
    // Static texts: the pointer stays valid after the handle is closed.
    return s->proto.empty() ? "NONE" : s->proto == "LAN" ? "LAN" : "P2P";
}

VX_P2P_API const char* vx_p2p_GetConnectStepStr(VX_P2P_HANDLE h, int step)
{
    static const char* const steps[] = {"resolve", "connect", "login", "open channel"};
    if (!findSession(h) || step < 0 || step >= 4)
        return nullptr;
    return steps[step];
}

// The session leaves the tables first, so new calls can no longer find it, and only then is its
// link closed.
VX_P2P_API int vx_p2p_close(VX_P2P_HANDLE h)
{
    std::shared_ptr<Session> s;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().sessions.find(h);
        if (it == state().sessions.end())
            return VX_P2P_ERR_FAILED;
        s = it->second;
        state().sessions.erase(it);
        // Erasing invalidates the iterator, so the loop continues from the one erase returns.
        for (auto v = state().vcons.begin(); v != state().vcons.end();)
            v = v->second->record.p2p == h ? state().vcons.erase(v) : std::next(v);
        for (auto p = state().plays.begin(); p != state().plays.end();)
            p = p->second.first.lock() == s ? state().plays.erase(p) : std::next(p);
    }
    std::shared_ptr<ClientLink> link;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        // The link is taken out under the lock but closed after it is released. Closing waits for
        // a running callback, and that callback may need this mutex or the table's, so closing
        // under either could deadlock.
        link.swap(s->link);
        s->plays.clear();
    }
    if (link)
        link->close();
    return VX_P2P_OK;
}

// The result is both returned and posted to on_login_result, failures included. Arguments rejected
// by the first check are only returned.
VX_P2P_API int vx_p2p_login(VX_P2P_HANDLE h, const char* user, const char* password)
{
    auto s = findSession(h);
    if (!s || !user || !password || std::strlen(user) > 255 || std::strlen(password) > 255)
        return VX_P2P_ERR_FAILED;
    const int result = s->login(user, password, kCodes);
    const auto cb = callbacks().on_login_result;
    if (cb)
        s->post([cb, h, result] { cb(h, result); });
    return result;
}

// Reports the count stored from the Hello answer without asking the device, and fails while the
// session has no link.
VX_P2P_API int vx_p2p_getChannelCount(VX_P2P_HANDLE h)
{
    auto s = findSession(h);
    if (!s)
        return VX_P2P_ERR_FAILED;
    std::lock_guard<std::mutex> lock(s->mutex);
    return s->link ? s->channels : VX_P2P_ERR_FAILED;
}

// Client information is only kept; the simulated devices do not ask for it.
VX_P2P_API int vx_p2p_set_clienttype(int) { return VX_P2P_OK; }
VX_P2P_API int vx_p2p_set_clientinfo_type(int) { return VX_P2P_OK; }
VX_P2P_API int vx_p2p_set_clientinfo_imei(const char* t) { return t ? VX_P2P_OK : VX_P2P_ERR_FAILED; }
VX_P2P_API int vx_p2p_set_clientinfo_isp(const char* t) { return t ? VX_P2P_OK : VX_P2P_ERR_FAILED; }
VX_P2P_API int vx_p2p_set_clientinfo_bundleid(const char* t) { return t ? VX_P2P_OK : VX_P2P_ERR_FAILED; }
VX_P2P_API int vx_p2p_set_clientinfo_version(const char* t) { return t ? VX_P2P_OK : VX_P2P_ERR_FAILED; }
// A relay server is accepted and never contacted: the simulator is the only peer.
VX_P2P_API int vx_p2p_set_tcpt_server(const char* host, uint16_t) { return host ? VX_P2P_OK : VX_P2P_ERR_FAILED; }
VX_P2P_API int vx_p2p_reset_transfer(void) { return VX_P2P_OK; }

}  // extern "C"
