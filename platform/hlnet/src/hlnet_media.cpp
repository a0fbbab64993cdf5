// libhlnet stand-in: channels, PTZ, data channels, record search, playback, talk,
// device search and the TUTK online check.
#include "HlnetState.h"

#include "devicesim/Wire.h"

#include <algorithm>
#include <cstring>

using devicesim::wire::MsgType;
using devicesim::wire::Status;
using devicesim::wire::WireWriter;

namespace hlnet {
namespace {

// Also hands back the owning session, locked from the weak pointer in the table, so that the
// caller can send on it. If that session no longer exists, the playback counts as unknown.
std::shared_ptr<Play> findPlay(VX_PLAY_HANDLE play, std::shared_ptr<Session>* session)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().plays.find(play);
    if (it == state().plays.end())
        return nullptr;
    *session = it->second.first.lock();
    return *session ? it->second.second : nullptr;
}

// Sends one control operation under the playback's wire id and waits for the answer. No lock is
// held during the wait, so frames keep flowing and their callbacks may use the library.
int playCtrl(VX_PLAY_HANDLE play, devicesim::wire::PlayOp op)
{
    if (!play)
        return VX_P2P_ERR_NULL;
    std::shared_ptr<Session> s;
    auto p = findPlay(play, &s);
    if (!p)
        return VX_P2P_ERR_FAILED;
    const uint32_t seq = s->nextSeq();
    WireWriter w(MsgType::PlayCtrl);
    w.u32(seq).u32(p->wireId).u8(uint8_t(op));
    Reply reply;
    return s->call(w, seq, kCodes, &reply);
}

}  // namespace
}  // namespace hlnet

using namespace hlnet;

extern "C" {

// Any non-zero open starts the stream and zero closes it. Both report through on_open_channel, so
// a receiver cannot tell an opening from a closing by its arguments.
VX_P2P_API int vx_p2p_open_channel(VX_P2P_HANDLE h, int channel, int stream, int open)
{
    auto s = findSession(h);
    // Both numbers travel as 16 bits, so larger ones must be refused: 70000 would be cut to 4464
    // and address another channel.
    if (!s || channel < 0 || channel > 0xFFFF || stream < 0 || stream > 0xFFFF)
        return VX_P2P_ERR_FAILED;
    const uint32_t seq = s->nextSeq();
    WireWriter w(open ? MsgType::OpenStream : MsgType::CloseStream);
    w.u32(seq).u16(uint16_t(channel)).u16(uint16_t(stream));
    Reply reply;
    const int result = s->call(w, seq, kCodes, &reply);
    const auto cb = callbacks().on_open_channel;
    if (cb)
        s->post([cb, h, channel, stream, result] { cb(h, channel, stream, result); });
    return result;
}

// Only the channel is range-checked; the code, start flag and parameters pass to the device
// unchanged as signed 32-bit values. The call waits for the answer, then returns the result and
// posts it to on_ptz_result as well.
VX_P2P_API int vx_p2p_ptz_ctrl(VX_P2P_HANDLE h, int channel, int code, int start, int p1, int p2)
{
    auto s = findSession(h);
    if (!s || channel < 0 || channel > 0xFFFF)
        return VX_P2P_ERR_FAILED;
    const uint32_t seq = s->nextSeq();
    WireWriter w(MsgType::Ptz);
    w.u32(seq).u16(uint16_t(channel)).i32(code).i32(start).i32(p1).i32(p2);
    Reply reply;
    const int result = s->call(w, seq, kCodes, &reply);
    const auto cb = callbacks().on_ptz_result;
    if (cb)
        s->post([cb, h, result] { cb(h, result); });
    return result;
}

// Purely local: the device first hears of the channel with the first vx_p2p_vcon_send. Failure is
// -1 here, not 0.
VX_P2P_API VX_VCON_HANDLE vx_p2p_vcon_create(VX_P2P_HANDLE h, const char* name)
{
    auto s = findSession(h);
    // The name must leave room for its NUL in the 32-byte field, so 31 characters pass and 32
    // fail. The strcpy below relies on this check.
    if (!s || !s->currentLink() || !name || std::strlen(name) >= sizeof(vx_vcon_t::name))
        return -1;
    auto vcon = std::make_shared<Vcon>();
    std::strcpy(vcon->record.name, name);
    vcon->record.p2p = h;
    std::lock_guard<std::mutex> lock(state().mutex);
    vcon->record.id = state().issue();
    // The handle is the record's address, which stays put because the map shares ownership of the
    // object holding it.
    const VX_VCON_HANDLE handle = VX_VCON_HANDLE(&vcon->record);
    state().vcons[handle] = vcon;
    return handle;
}

VX_P2P_API int vx_p2p_vcon_send(VX_VCON_HANDLE vcon, int length, const char* data)
{
    if (!vcon)
        return VX_P2P_ERR_NULL;
    // The -1 of a failed create is not null, so it gets past the check above and is refused by the
    // lookup below.
    if (!data || length < 0 || length > (1 << 20))
        return VX_P2P_ERR_FAILED;
    std::shared_ptr<Vcon> channel;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().vcons.find(vcon);  // looked up, never dereferenced blindly
        if (it == state().vcons.end())
            return VX_P2P_ERR_FAILED;
        channel = it->second;
    }
    // Read without a lock: this library fills the record before publishing it in the map and does
    // not write to it afterwards, and the shared pointer keeps it alive.
    const vx_vcon_t* record = &channel->record;
    auto s = findSession(record->p2p);
    if (!s)
        return VX_P2P_ERR_FAILED;
    const uint32_t seq = s->nextSeq();
    WireWriter w(MsgType::Data);
    // The issued number goes out, not the address, and onDataReply uses it to find the channel
    // again when the reply comes.
    w.u32(seq).u8(uint8_t(devicesim::wire::DataKind::Named)).u32(uint32_t(record->id)).str(record->name)
        .blob(data, size_t(length));
    Reply reply;
    return s->call(w, seq, kCodes, &reply);
}

// The order matters. Removing the map entry stops new replies from finding the channel, taking the
// delivery lock waits for one being delivered, and the flag stops those already queued. The table
// mutex is released before the wait because the running callback may need it.
VX_P2P_API int vx_p2p_vcon_destroy(VX_VCON_HANDLE vcon)
{
    if (!vcon)
        return VX_P2P_ERR_NULL;
    std::shared_ptr<Vcon> gone;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().vcons.find(vcon);
        if (it == state().vcons.end())
            return VX_P2P_ERR_FAILED;
        gone = it->second;
        state().vcons.erase(it);
    }
    std::lock_guard<std::recursive_mutex> lock(gone->delivery);  // waits for a reply being delivered
    gone->destroyed = true;
    return VX_P2P_OK;
}

// Fetches the whole result list at once and keeps it, so counting and paging need no further
// traffic. A search that finds nothing still gives a valid handle, with count 0; 0 is returned for
// bad arguments or a failed request.
VX_P2P_API VX_TASK_HANDLE vx_p2p_rec_FindFileTaskStart(VX_P2P_HANDLE h, const uint8_t* channels, int count,
                                                       uint32_t begin, uint32_t end, int type_mask)
{
    auto s = findSession(h);
    if (!s || !channels || count < 1 || count > 256)
        return 0;
    const uint32_t seq = s->nextSeq();
    WireWriter w(MsgType::RecSearch);
    // Only the low 8 bits of the type mask are sent, so 0x103 goes out as 3.
    w.u32(seq).blob(channels, size_t(count)).u64(begin).u64(end).u8(uint8_t(type_mask));
    Reply reply;
    if (!s->request(w.finish(), seq, &reply) || reply.type != MsgType::RecList)
        return 0;
    Status status;
    std::vector<devicesim::wire::RecordEntry> found;
    if (!devicesim::wire::decodeRecList(reply.payload, &status, &found) || status != Status::Ok)
        return 0;
    auto search = std::make_shared<Search>();
    for (const auto& e : found)
        search->records.push_back({e.channel, e.type, e.begin, e.end});
    std::lock_guard<std::mutex> lock(state().mutex);
    const VX_TASK_HANDLE id = state().issue();
    state().searches[id] = search;
    return id;
}

VX_P2P_API int vx_p2p_rec_FindFileCount(VX_TASK_HANDLE task)
{
    if (!task)
        return VX_P2P_ERR_NULL;
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().searches.find(task);
    // This is the total found, and does not shrink as FindFileNext advances.
    return it == state().searches.end() ? VX_P2P_ERR_FAILED : int(it->second->records.size());
}

VX_P2P_API vx_rec_list_t* vx_p2p_rec_FindFileNext(VX_TASK_HANDLE task)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    auto it = state().searches.find(task);
    if (it == state().searches.end())
        return nullptr;
    Search& s = *it->second;
    if (s.next >= s.records.size())
        return nullptr;
    // With 650 records, successive calls give 300, 300 and 50, and the fourth returns null.
    const size_t n = std::min<size_t>(VX_REC_BATCH, s.records.size() - s.next);
    // The batch is reused, so a short last one would otherwise still show old records after its
    // count.
    std::memset(&s.batch, 0, sizeof s.batch);
    s.batch.count = uint32_t(n);
    std::memcpy(s.batch.records, s.records.data() + s.next, n * sizeof(vx_rec_record_t));
    s.next += n;
    // Points into the search object, so the next call overwrites it and closing the search frees
    // it.
    return &s.batch;
}

// The caller's handle is cleared even when it was unknown, so a repeated close through the same
// variable gives VX_P2P_ERR_NULL.
VX_P2P_API int vx_p2p_rec_FindFileTaskClose(VX_TASK_HANDLE* task)
{
    if (!task || !*task)
        return VX_P2P_ERR_NULL;
    std::lock_guard<std::mutex> lock(state().mutex);
    const bool known = state().searches.erase(*task) > 0;
    *task = 0;
    return known ? VX_P2P_OK : VX_P2P_ERR_FAILED;
}

// Blocks until the device accepts the start, and frames may reach the callback before this
// returns. A null callback is accepted; onFrame then discards the frames.
VX_P2P_API VX_PLAY_HANDLE vx_p2p_rec_PlaybackStartV2(VX_P2P_HANDLE h, const uint8_t* channels, int count,
                                                     uint32_t begin, uint32_t end, int type_mask, int download,
                                                     vx_p2p_playback_cb callback, void* user)
{
    auto s = findSession(h);
    if (!s || !channels || count < 1 || count > 256)
        return 0;
    auto play = std::make_shared<Play>();
    play->callback = callback;
    play->user = user;
    VX_PLAY_HANDLE id;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        id = state().issue();
        // The handle's low 32 bits serve as the wire id, which the device's frames carry back as
        // their tag.
        play->wireId = uint32_t(id);
        state().plays[id] = {s, play};
    }
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->plays[play->wireId] = play;  // registered before the first frame can come
    }
    const uint32_t seq = s->nextSeq();
    WireWriter w(MsgType::PlayStart);
    w.u32(seq).u32(play->wireId).blob(channels, size_t(count)).u64(begin).u64(end).u8(uint8_t(type_mask))
        .u8(download ? 1 : 0);
    Reply reply;
    if (s->call(w, seq, kCodes, &reply) != VX_P2P_OK) {
        // Undoes both registrations. Where both mutexes are held, the table's is taken before the
        // session's, here and in PlaybackStop; the opposite order elsewhere could deadlock.
        std::lock_guard<std::mutex> lock(state().mutex);
        state().plays.erase(id);
        std::lock_guard<std::mutex> lock2(s->mutex);
        s->plays.erase(play->wireId);
        return 0;
    }
    return id;
}

VX_P2P_API int vx_p2p_rec_PlaybackPause(VX_PLAY_HANDLE play) { return playCtrl(play, devicesim::wire::PlayOp::Pause); }
VX_P2P_API int vx_p2p_rec_PlaybackContinue(VX_PLAY_HANDLE play)
{
    return playCtrl(play, devicesim::wire::PlayOp::Continue);
}
VX_P2P_API int vx_p2p_rec_PlaybackSeek(VX_PLAY_HANDLE play, int, int, int)
{
    // Nothing is looked up, so a stale handle gives the same error as a live one.
    return play ? VX_P2P_ERR_FAILED : VX_P2P_ERR_NULL;
}

VX_P2P_API int vx_p2p_rec_PlaybackStop(VX_PLAY_HANDLE play)
{
    if (!play)
        return VX_P2P_ERR_NULL;
    std::shared_ptr<Session> s;
    auto p = findPlay(play, &s);
    if (!p)
        return VX_P2P_ERR_FAILED;
    // Sent before any lock is taken, since it waits for an answer. The result is ignored, so the
    // local clean-up happens whatever the device says.
    playCtrl(play, devicesim::wire::PlayOp::Stop);  // the device may have ended it already
    {
        // This lock has its own block because it must be free before the table mutex is taken. A
        // frame callback holds it while calling the library, which takes the table mutex, so
        // holding both here could deadlock.
        std::lock_guard<std::recursive_mutex> lock(p->mutex);  // waits for a running callback
        p->stopped = true;
    }
    std::lock_guard<std::mutex> lock(state().mutex);
    // Erasing by key does nothing if vx_p2p_close removed the entry in the meantime.
    state().plays.erase(play);
    std::lock_guard<std::mutex> lock2(s->mutex);
    s->plays.erase(p->wireId);
    return VX_P2P_OK;
}

VX_P2P_API int vx_p2p_vop2p_call(VX_P2P_HANDLE h, int channel)
{
    auto s = findSession(h);
    if (!s || channel < 0 || channel > 0xFFFF)
        return VX_P2P_ERR_FAILED;
    return s->talk(MsgType::TalkCall, channel, kCodes);
}

VX_P2P_API int vx_p2p_vop2p_hangup(VX_P2P_HANDLE h)
{
    auto s = findSession(h);
    return s ? s->talk(MsgType::TalkHangup, 0, kCodes) : VX_P2P_ERR_FAILED;
}

// Data is limited to 1 MiB and the encoding name to 15 characters. The last, unnamed parameter is
// not used.
VX_P2P_API int vx_p2p_vop2p_talk_send(VX_P2P_HANDLE h, const char* data, int length, uint64_t time,
                                      const char* encoding, int sample_rate, int bits, int count, float)
{
    auto s = findSession(h);
    if (!s || !data || length < 0 || length > (1 << 20) || !encoding || std::strlen(encoding) > 15)
        return VX_P2P_ERR_FAILED;
    return s->talkSend(data, length, time, encoding, sample_rate, bits, count, kCodes);
}

VX_P2P_API int vx_p2p_pull_alarmmsg(VX_P2P_HANDLE h, int, int, int, int)
{
    return findSession(h) ? VX_P2P_OK : VX_P2P_ERR_FAILED;
}

// Returning 0 only means the search has begun. If the device list cannot be fetched the callback
// is not called at all, and nothing marks the end of the results.
VX_P2P_API int vx_p2p_search_device(vx_p2p_search_cb callback, void* user)
{
    if (!callback)
        return VX_P2P_ERR_FAILED;
    // A short-lived thread of its own, like the online check; it owns what it needs.
    std::thread([callback, user] {
        std::vector<devicesim::wire::DeviceEntry> devices;
        if (!devicesim::client::fetchDeviceList(timeoutMs(), &devices))
            return;
        for (const auto& d : devices) {
            if (d.id.empty())
                continue;
            // Zero-filled first, and each copy stops one byte short of its field, so the texts
            // always end in a NUL. Longer ones are cut: a 40-character id keeps its first 31.
            vx_search_result_t r{};
            std::strncpy(r.dev_id, d.id.c_str(), sizeof r.dev_id - 1);
            std::strncpy(r.ip, d.ip.c_str(), sizeof r.ip - 1);
            r.port = d.port;
            std::strncpy(r.name, d.name.c_str(), sizeof r.name - 1);
            callback(&r, user);
        }
    }).detach();
    return VX_P2P_OK;
}

VX_P2P_API int vx_p2p_check_tutk_dev_online(const char* uid, int timeout_ms, vx_p2p_online_cb callback,
                                            void* user)
{
    if (!uid || !*uid || std::strlen(uid) > 63 || !callback || timeout_ms < 0)
        return VX_P2P_ERR_FAILED;
    const std::string id = uid;
    // 0 selects the library's default wait, and larger values are capped at 600000 ms, ten
    // minutes.
    const int wait = timeout_ms > 0 ? std::min(timeout_ms, 600000) : timeoutMs();
    // One short-lived thread per check; it owns copies of everything it needs.
    std::thread([id, wait, callback, user] {
        std::vector<devicesim::wire::DeviceEntry> devices;
        // The result is refined step by step: unreachable until the list arrives, then unknown
        // until an entry's uid matches, then 1 or 0. The callback thus gets exactly one answer in
        // every case.
        int result = VX_P2P_ERR_UNREACHABLE;
        if (devicesim::client::fetchDeviceList(wait, &devices)) {
            result = VX_P2P_ERR_UNKNOWN_DEVICE;
            for (const auto& d : devices)
                if (d.uid == id)
                    result = d.online ? 1 : 0;
        }
        callback(result, user);
    }).detach();
    return VX_P2P_OK;
}

}  // extern "C"
