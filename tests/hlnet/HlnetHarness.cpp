/*
 * Turns the library's C callbacks into entries in Events objects that tests can wait on. Callbacks
 * that carry a handle are routed through g_events, which bind() fills and unbind() empties, while
 * the playback, online and search callbacks get their Events as the user pointer. Either way
 * update() makes the change under the object's own mutex and wakes its waiters. A handle has to be
 * bound before its first callback, or that event is dropped.
 */
#include "HlnetHarness.h"

#include <map>

namespace hlnet_test {
namespace {

std::mutex g_mutex;
std::map<VX_P2P_HANDLE, Events*> g_events;  // test-side routing of handle-only callbacks

template <typename F>
void update(Events* e, F f)
{
    if (!e)
        return;
    // An event after closed is counted here and still recorded below. Both fields are atomic, so
    // they can be used before the lock is taken.
    if (e->closed)
        ++e->afterClose;
    // Notified under the lock: once a waiter sees the change, this thread no longer
    // touches the object (tests destroy it right after their wait).
    std::lock_guard<std::mutex> lock(e->mutex);
    f(*e);
    e->cv.notify_all();
}

// g_mutex is released before update() takes the object's own mutex, so the two are never held
// together.
Events* of(VX_P2P_HANDLE h)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_events.find(h);
    return it == g_events.end() ? nullptr : it->second;
}

vx_p2p_callback_t makeTable()
{
    vx_p2p_callback_t t{};
    t.on_connect = [](VX_P2P_HANDLE h, int r) { update(of(h), [&](Events& e) { e.connects.push_back(r); }); };
    t.on_disconnect = [](VX_P2P_HANDLE h, int r) { update(of(h), [&](Events& e) { e.disconnects.push_back(r); }); };
    t.on_login_result = [](VX_P2P_HANDLE h, int r) { update(of(h), [&](Events& e) { e.logins.push_back(r); }); };
    t.on_ptz_result = [](VX_P2P_HANDLE h, int r) { update(of(h), [&](Events& e) { e.ptz.push_back(r); }); };
    t.on_recv_frame = [](VX_P2P_HANDLE h, uint16_t type, const char* data, int size, uint32_t lo, uint32_t hi,
                         int w, int hh, int, int, int, const char* codec) {
        update(of(h), [&](Events& e) {
            ++e.liveCount;
            // liveCount has already counted this frame. Without keepData at most 64 frames are
            // stored, so a long run does not keep growing.
            if (!e.keepData && e.live.size() >= 64)
                return;
            Frame f;
            f.type = type;
            // The cast comes first because shifting a 32-bit value by 32 is undefined. With hi 1
            // and lo 5 the time is 4294967301.
            f.time = uint64_t(hi) << 32 | lo;
            f.width = w;
            f.height = hh;
            f.codec = codec;
            if (e.keepData)
                f.data.assign(data, data + size);
            e.live.push_back(std::move(f));
        });
    };
    t.on_vcon_recv = [](vx_vcon_t* vcon, const char* data, int length) {
        update(of(vcon->p2p), [&](Events& e) {
            e.vconReplies.emplace_back(data, size_t(length));
            e.vconOwners.push_back(vcon->p2p);
        });
    };
    return t;
}

}  // namespace

const vx_p2p_callback_t& callbacks()
{
    static const vx_p2p_callback_t table = makeTable();
    return table;
}

void bind(VX_P2P_HANDLE h, Events* e)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events[h] = e;
}

void unbind(VX_P2P_HANDLE h)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.erase(h);
}

void onPlaybackFrame(const char* data, int size, int type, int width, int height, const char* codec, int, int,
                     int, int, uint64_t timestamp, int extra, void* user)
{
    update(static_cast<Events*>(user), [&](Events& e) {
        Frame f;
        f.type = type;
        f.width = width;
        f.height = height;
        f.codec = codec;
        f.time = timestamp;
        f.extra = extra;
        f.data.assign(data, data + size);
        e.recorded.push_back(std::move(f));
    });
}

void onOnline(int result, void* user)
{
    update(static_cast<Events*>(user), [&](Events& e) { e.onlineResults.push_back(result); });
}

void onSearch(const vx_search_result_t* r, void* user)
{
    update(static_cast<Events*>(user), [&](Events& e) { e.searchIds.emplace_back(r->dev_id); });
}

}  // namespace hlnet_test
