// LynkClient stand-in: streams, device requests, talk, record search, playback, files
// and device search.
#include "LynkState.h"

#include "devicesim/Wire.h"

#include <cstring>

using devicesim::wire::MsgType;
using devicesim::wire::Status;
using devicesim::wire::WireWriter;

namespace lynk {
namespace {

// Sends an open, close or change request, waits for the answer, then queues a callback whether or
// not it succeeded. A change reports through on_open_stream, and on_close_stream carries no
// result. Bad arguments return at once with no callback. Channel and stream must fit the 16-bit
// wire fields, so 65535 is the highest.
int streamRequest(lynk_handle_t h, MsgType type, int channel, int stream)
{
    auto s = findSession(h);
    if (!s || channel < 0 || channel > 0xFFFF || stream < 0 || stream > 0xFFFF)
        return LYNK_ERR_FAILED;
    const uint32_t seq = s->nextSeq();
    WireWriter w(type);
    w.u32(seq).u16(uint16_t(channel)).u16(uint16_t(stream));
    Reply reply;
    const int result = s->call(w, seq, kCodes, &reply);
    if (type == MsgType::CloseStream) {
        if (s->cb.on_close_stream)
            s->post([s, channel, stream] { s->cb.on_close_stream(s->handle(), s->user, channel, stream); });
    } else if (s->cb.on_open_stream) {
        auto text = std::make_shared<std::string>(reply.text);
        s->post([s, channel, stream, result, text] {
            s->cb.on_open_stream(s->handle(), s->user, channel, stream, result, text->c_str());
        });
    }
    return result;
}

// Sends one block of 0 to 1,048,576 bytes; data must not be null even for length 0. The reply
// supplies only the result code. Data the device sends back comes as a separate DataReply, which
// onAsync hands to the callbacks.
int dataRequest(lynk_handle_t h, devicesim::wire::DataKind kind, int channel, const char* data, int length)
{
    auto s = findSession(h);
    if (!s || !data || length < 0 || length > (1 << 20) || channel < 0)
        return LYNK_ERR_FAILED;
    const uint32_t seq = s->nextSeq();
    WireWriter w(MsgType::Data);
    w.u32(seq).u8(uint8_t(kind)).u32(uint32_t(channel)).str("").blob(data, size_t(length));
    Reply reply;
    return s->call(w, seq, kCodes, &reply);
}

// The pointer to member picks the table, so one template serves searches, plays and finds. Ids
// come from the same counter as the connection handles, so a handle of one kind is not found in
// the table of another.
template <typename T>
uintptr_t registerHandle(std::map<uintptr_t, std::shared_ptr<T>> LynkState::*table, std::shared_ptr<T> v)
{
    LynkState& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    const uintptr_t id = st.issue();
    (st.*table)[id] = std::move(v);
    return id;
}

// The returned reference keeps the entry alive even if another thread forgets the handle straight
// afterwards.
template <typename T>
std::shared_ptr<T> lookup(std::map<uintptr_t, std::shared_ptr<T>> LynkState::*table, void* h)
{
    LynkState& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    auto it = (st.*table).find(reinterpret_cast<uintptr_t>(h));
    return it == (st.*table).end() ? nullptr : it->second;
}

// True only for the call that removed the entry, which lets the stop functions report a second
// stop as a failure.
template <typename T>
bool forget(std::map<uintptr_t, std::shared_ptr<T>> LynkState::*table, void* h)
{
    LynkState& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    return (st.*table).erase(reinterpret_cast<uintptr_t>(h)) > 0;
}

// Starts a playback or a download; they differ only in the last byte of the request. Returns null
// on bad arguments or when the request does not succeed.
lynk_play_t playStart(lynk_handle_t h, int count, const uint8_t* channels, uint64_t begin,
                      uint64_t end, uint8_t type, bool download)
{
    auto s = findSession(h);
    if (!s || !channels || count < 1 || count > 256)
        return nullptr;
    auto play = std::make_shared<Play>();
    // Held weakly, so an open playback does not keep a closed connection alive; once the session
    // is gone, playCtrl fails.
    play->session = s;
    // Registered before the request because the handle's number is also the playback id sent on
    // the wire. A failed request therefore has to take the entry out again.
    const uintptr_t id = registerHandle(&LynkState::plays, play);
    play->wireId = uint32_t(id);
    const uint32_t seq = s->nextSeq();
    WireWriter w(MsgType::PlayStart);
    w.u32(seq).u32(play->wireId).blob(channels, size_t(count)).u64(begin).u64(end).u8(type)
        .u8(download ? 1 : 0);
    Reply reply;
    if (s->call(w, seq, kCodes, &reply) != LYNK_OK) {
        forget(&LynkState::plays, reinterpret_cast<void*>(id));
        return nullptr;
    }
    sdkLog("playback %lu started on handle %lu", (unsigned long)id, (unsigned long)s->id);
    return reinterpret_cast<lynk_play_t>(id);
}

// Pause, continue and stop all come through here. It needs both a known playback and a living
// session, and returns LYNK_ERR_FAILED if either is missing.
int playCtrl(lynk_play_t play, devicesim::wire::PlayOp op)
{
    auto p = lookup(&LynkState::plays, play);
    if (!p)
        return LYNK_ERR_FAILED;
    auto s = p->session.lock();
    if (!s)
        return LYNK_ERR_FAILED;
    const uint32_t seq = s->nextSeq();
    WireWriter w(MsgType::PlayCtrl);
    w.u32(seq).u32(p->wireId).u8(uint8_t(op));
    Reply reply;
    return s->call(w, seq, kCodes, &reply);
}

}  // namespace
}  // namespace lynk

using namespace lynk;

extern "C" {

LYNK_API int lynk_open_stream(lynk_handle_t h, int channel, int stream)
{
    return streamRequest(h, MsgType::OpenStream, channel, stream);
}

LYNK_API int lynk_close_stream(lynk_handle_t h, int channel, int stream)
{
    return streamRequest(h, MsgType::CloseStream, channel, stream);
}

LYNK_API int lynk_change_stream(lynk_handle_t h, int channel, int stream)
{
    return streamRequest(h, MsgType::ChangeStream, channel, stream);
}

LYNK_API int lynk_ptz_ctrl(lynk_handle_t h, int channel, int action, int value1, int value2)
{
    auto s = findSession(h);
    if (!s || channel < 0 || channel > 0xFFFF)
        return LYNK_ERR_FAILED;
    const uint32_t seq = s->nextSeq();
    WireWriter w(MsgType::Ptz);
    // This SDK has no start flag: every action starts; the device stops on action 0.
    w.u32(seq).u16(uint16_t(channel)).i32(action).i32(1).i32(value1).i32(value2);
    Reply reply;
    const int result = s->call(w, seq, kCodes, &reply);
    // The callback repeats the returned result, failures included; only the argument check above
    // returns without one.
    if (s->cb.on_ptz_result)
        s->post([s, result] { s->cb.on_ptz_result(s->handle(), s->user, result); });
    return result;
}

LYNK_API int lynk_remote_setup(lynk_handle_t h, const char* text, int length)
{
    // Remote setup has no channel of its own, so 0 is sent.
    return dataRequest(h, devicesim::wire::DataKind::RemoteSetup, 0, text, length);
}

LYNK_API int lynk_vcon_send(lynk_handle_t h, int channel, const char* data, int length)
{
    return dataRequest(h, devicesim::wire::DataKind::Vcon, channel, data, length);
}

// Waits for the device's answer, then gives the same result twice: as the return value and through
// on_vop2p_call_result.
LYNK_API int lynk_vop2p_call(lynk_handle_t h, int channel)
{
    auto s = findSession(h);
    if (!s || channel < 0 || channel > 0xFFFF)
        return LYNK_ERR_FAILED;
    const int result = s->talk(MsgType::TalkCall, channel, kCodes);
    if (s->cb.on_vop2p_call_result)
        s->post([s, result] { s->cb.on_vop2p_call_result(s->handle(), s->user, result); });
    return result;
}

// Sends one block of talk audio, at most 1,048,576 bytes, with an encoding name of at most 15
// characters. Unlike call and hangup it queues no callback here, so the return value is the only
// result.
LYNK_API int lynk_vop2p_send(lynk_handle_t h, const char* data, int length, uint64_t time,
                             const char* encoding, int sample_rate, int bits, int count, float value)
{
    auto s = findSession(h);
    if (!s || !data || length < 0 || length > (1 << 20) || !encoding || std::strlen(encoding) > 15)
        return LYNK_ERR_FAILED;
    return s->talkSend(data, length, time, encoding, sample_rate, bits, count, kCodes);
}

LYNK_API int lynk_vop2p_hangup(lynk_handle_t h)
{
    auto s = findSession(h);
    if (!s)
        return LYNK_ERR_FAILED;
    const int result = s->talk(MsgType::TalkHangup, 0, kCodes);
    if (s->cb.on_vop2p_hangup_result)
        s->post([s, result] { s->cb.on_vop2p_hangup_result(s->handle(), s->user, result); });
    return result;
}

// Fetches the whole result list in one request and stores it under a new handle. The count and
// next calls then work from memory and need no connection. A search that matches nothing still
// returns a handle, with a count of 0; null means failure.
LYNK_API lynk_search_t lynk_rec_find_file_start(lynk_handle_t h, int channel_count,
                                                const uint8_t* channels, uint64_t begin,
                                                uint64_t end, uint8_t type_mask)
{
    auto s = findSession(h);
    if (!s || !channels || channel_count < 1 || channel_count > 256)
        return nullptr;
    const uint32_t seq = s->nextSeq();
    WireWriter w(MsgType::RecSearch);
    w.u32(seq).blob(channels, size_t(channel_count)).u64(begin).u64(end).u8(type_mask);
    Reply reply;
    // The payload is decoded as a record list, so a reply of another type has to be turned away
    // first.
    if (!s->request(w.finish(), seq, &reply) || reply.type != MsgType::RecList)
        return nullptr;
    Status status;
    std::vector<devicesim::wire::RecordEntry> found;
    if (!devicesim::wire::decodeRecList(reply.payload, &status, &found) || status != Status::Ok)
        return nullptr;
    auto search = std::make_shared<Search>();
    for (const auto& e : found)
        search->records.push_back({e.channel, e.type, e.begin, e.end, 0});
    return reinterpret_cast<lynk_search_t>(registerHandle(&LynkState::searches, search));
}

// Gives the total found, not what is left to step through. An unknown handle gives
// LYNK_ERR_FAILED, so test for that before using the number as a count.
LYNK_API int lynk_rec_find_file_count(lynk_search_t search)
{
    auto s = lookup(&LynkState::searches, search);
    return s ? int(s->records.size()) : LYNK_ERR_FAILED;
}

// Null means either the end of the list or an unknown handle. The returned batch is reused: the
// next call on the same search overwrites it, and lynk_rec_find_file_stop ends its life, so copy
// what must be kept.
LYNK_API lynk_rec_list_t* lynk_rec_find_file_next(lynk_search_t search)
{
    // Under the table's lock: two threads stepping one search get distinct batches.
    LynkState& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    auto it = st.searches.find(reinterpret_cast<uintptr_t>(search));
    if (it == st.searches.end())
        return nullptr;
    Search& s = *it->second;
    if (s.next >= s.records.size())
        return nullptr;
    // The batch lives in the search record, which the table keeps until stop.
    const size_t n = std::min<size_t>(LYNK_REC_BATCH, s.records.size() - s.next);
    // A last batch can be partly filled; clearing it first keeps records of the previous batch
    // from showing past count.
    std::memset(&s.batch, 0, sizeof s.batch);
    s.batch.count = uint32_t(n);
    std::memcpy(s.batch.records, s.records.data() + s.next, n * sizeof(lynk_rec_record_t));
    s.next += n;
    return &s.batch;
}

LYNK_API int lynk_rec_find_file_stop(lynk_search_t search)
{
    return forget(&LynkState::searches, search) ? LYNK_OK : LYNK_ERR_FAILED;
}

LYNK_API lynk_play_t lynk_rec_play_start(lynk_handle_t h, int channel_count, const uint8_t* channels,
                                         uint64_t begin, uint64_t end, uint8_t type)
{
    return playStart(h, channel_count, channels, begin, end, type, false);
}

LYNK_API lynk_play_t lynk_rec_play_start2(lynk_handle_t h, int channel_count, const uint8_t* channels,
                                          uint64_t begin, uint64_t end, uint8_t type)
{
    return playStart(h, channel_count, channels, begin, end, type, true);
}

LYNK_API int lynk_rec_play_pause(lynk_play_t play) { return playCtrl(play, devicesim::wire::PlayOp::Pause); }

LYNK_API int lynk_rec_play_continue(lynk_play_t play)
{
    return playCtrl(play, devicesim::wire::PlayOp::Continue);
}

// Tells the device, then drops the handle whatever came back, so a second stop returns
// LYNK_ERR_FAILED.
LYNK_API int lynk_rec_play_stop(lynk_play_t play)
{
    // A playback that already ended on the device is still stopped here.
    const int result = playCtrl(play, devicesim::wire::PlayOp::Stop);
    const bool known = forget(&LynkState::plays, play);
    // For a known handle LYNK_ERR_FAILED from the device request becomes LYNK_OK, for instance
    // when the connection was closed first. Other errors, such as a timeout, are passed on, yet
    // the handle is gone all the same.
    return known ? (result == LYNK_ERR_FAILED ? LYNK_OK : result) : LYNK_ERR_FAILED;
}

// Only kind 5 is accepted, and condition must point to at least 14 ints, which are sent in order.
// As with the record search, the full list is fetched here and then stepped through from memory.
LYNK_API lynk_find_t lynk_find_file(lynk_handle_t h, const int* condition, int kind)
{
    auto s = findSession(h);
    if (!s || !condition || kind != 5)
        return nullptr;
    const uint32_t seq = s->nextSeq();
    WireWriter w(MsgType::FileFind);
    w.u32(seq);
    for (int i = 0; i < 14; ++i)
        w.i32(condition[i]);
    Reply reply;
    if (!s->request(w.finish(), seq, &reply) || reply.type != MsgType::FileList)
        return nullptr;
    Status status;
    std::vector<devicesim::wire::FileEntry> files;
    if (!devicesim::wire::decodeFileList(reply.payload, &status, &files) || status != Status::Ok)
        return nullptr;
    auto find = std::make_shared<Find>();
    for (const auto& f : files) {
        lynk_file_info_t info{};
        // Copies at most one byte less than the field; the struct starts zeroed, so a longer name
        // is cut but still ends in NUL.
        std::strncpy(info.name, f.name.c_str(), sizeof info.name - 1);
        info.begin_time = f.begin;
        info.end_time = f.end;
        info.size = f.size;
        info.type = f.type;
        find->files.push_back(info);
    }
    return reinterpret_cast<lynk_find_t>(registerHandle(&LynkState::finds, find));
}

// Returns 0 for an entry and -1 for the end, an unknown handle or bad arguments. The entry is
// copied to the caller, so it outlives lynk_find_stop. Reading and stepping under one lock gives
// two threads different files.
LYNK_API int lynk_find_next_file(lynk_find_t find, lynk_file_info_t* info, int kind)
{
    if (!info || kind != 5)
        return -1;
    LynkState& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    auto it = st.finds.find(reinterpret_cast<uintptr_t>(find));
    if (it == st.finds.end() || it->second->next >= it->second->files.size())
        return -1;
    *info = it->second->files[it->second->next++];
    return 0;
}

LYNK_API int lynk_find_stop(lynk_find_t find, int kind)
{
    return forget(&LynkState::finds, find) ? LYNK_OK : LYNK_ERR_FAILED;
}

// Runs the search on its own thread and prints the devices to standard output. A finished thread
// stays joinable, so a new search is refused until lynk_search_device_stop has joined the old one.
LYNK_API int lynk_search_device_start(void* user)
{
    LynkState& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (st.searchThread.joinable())
        return LYNK_ERR_FAILED;  // one search at a time
    st.searchThread = std::thread([] {
        std::vector<devicesim::wire::DeviceEntry> devices;
        if (!devicesim::client::fetchDeviceList(timeoutMs(), &devices)) {
            std::printf("lynk search: the simulator cannot be reached\n");
            return;
        }
        for (const auto& d : devices)
            if (!d.id.empty())
                std::printf("lynk search: id=%s ip=%s port=%u name=%s online=%u\n", d.id.c_str(), d.ip.c_str(),
                            unsigned(d.port), d.name.c_str(), unsigned(d.online));
        std::fflush(stdout);
    });
    return LYNK_OK;
}

// Waits for a running search to end rather than cutting it short, and returns LYNK_OK when there
// is none.
LYNK_API int lynk_search_device_stop(void)
{
    std::thread t;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // Moved out under the lock and joined outside it, so other SDK calls are not held up for
        // as long as the search takes. Of two stops at once, only one gets the thread to join.
        t.swap(state().searchThread);
    }
    if (t.joinable())
        t.join();
    return LYNK_OK;
}

}  // extern "C"
