/*
 * Turns the SDK's callbacks into data the tests can wait for. Each slot in the table passes the
 * user pointer and a small change to update(), which finds the Events object behind the pointer,
 * applies the change under its mutex and wakes the waiting test. One table serves all handles, and
 * the user pointer given to lynk_create keeps their events apart, so an Events object must outlive
 * the callbacks of its handle.
 */
#include "LynkHarness.h"

namespace lynk_test {
namespace {

// A callback that comes after closed was set is counted but still recorded, so a test can see both
// that it came and what it brought.
Events* ev(void* user)
{
    auto* e = static_cast<Events*>(user);
    if (e->closed)
        ++e->callbacksAfterClose;
    e->lastThread = std::this_thread::get_id();
    return e;
}

template <typename F>
void update(void* user, F f)
{
    Events* e = ev(user);
    // Notified under the lock: once a waiter sees the change, this thread no longer
    // touches the object (tests destroy it right after their wait).
    std::lock_guard<std::mutex> lock(e->mutex);
    // f runs with the mutex held, so it must not lock it again or wait for another callback.
    f(*e);
    e->cv.notify_all();
}

// Copies the media bytes only when keep is set. Otherwise data stays empty and the caller decides
// what stands in for it.
Frame makeFrame(unsigned type, const char* data, unsigned long size, unsigned long long time,
                unsigned width, unsigned height, unsigned rate, const char* codec, bool keep)
{
    Frame f;
    f.type = type;
    f.time = time;
    f.width = width;
    f.height = height;
    f.rate = rate;
    f.codec = codec;
    if (keep)
        f.data.assign(data, data + size);
    else
        f.data.resize(0);
    return f;
}

lynk_callback_t makeTable()
{
    // Value-initialised, so slots that are not assigned below stay null. The outer lambdas capture
    // nothing, which lets them convert to plain function pointers. The inner ones may capture by
    // reference because update() runs them before it returns.
    lynk_callback_t t{};
    t.on_connect = [](lynk_handle_t, void* u, const char* type) {
        update(u, [&](Events& e) { e.connectTypes.push_back(type); });
    };
    t.on_disconnect = [](lynk_handle_t, void* u, int reason) {
        update(u, [&](Events& e) { e.disconnects.push_back(reason); });
    };
    t.on_login_result = [](lynk_handle_t, void* u, int r) {
        update(u, [&](Events& e) { e.logins.push_back(r); });
    };
    t.on_ptz_result = [](lynk_handle_t, void* u, int r) {
        update(u, [&](Events& e) { e.ptzResults.push_back(r); });
    };
    t.on_open_stream = [](lynk_handle_t, void* u, int, int, int err, const char*) {
        // Success is stored as well, so openErrors grows by one for each report and not just for
        // failures.
        update(u, [&](Events& e) { e.openErrors.push_back(err); });
    };
    t.on_close_stream = [](lynk_handle_t, void* u, int, int) {
        // Keeps the frame count at the moment of closing, so that frames arriving later show up as
        // a difference from liveCount.
        update(u, [&](Events& e) { e.liveCountAtClose.push_back(e.liveCount); });
    };
    t.on_recv_frame = [](lynk_handle_t, void* u, unsigned type, const char* data, unsigned long size,
                         unsigned channel, unsigned long long time, unsigned w, unsigned h, unsigned rate,
                         unsigned, unsigned, const char* codec) {
        update(u, [&](Events& e) {
            Frame f = makeFrame(type, data, size, time, w, h, rate, codec, e.keepData);
            f.channel = channel;
            if (!e.keepData)
                f.data.assign(size, 0);  // size only matters
            // Without keepData the list stops at 64 frames while liveCount goes on: after 100
            // frames it holds 64 and the count is 100. With keepData there is no limit.
            if (e.keepData || e.live.size() < 64)
                e.live.push_back(std::move(f));
            ++e.liveCount;
        });
    };
    t.on_recv_rec_frame = [](lynk_handle_t, void* u, unsigned type, const char* data, unsigned long size,
                             unsigned value, unsigned long long time, unsigned w, unsigned h,
                             unsigned rate, unsigned, unsigned, unsigned, const char* codec) {
        update(u, [&](Events& e) {
            // Recorded frames keep their bytes whatever keepData says.
            Frame f = makeFrame(type, data, size, time, w, h, rate, codec, true);
            f.value = value;
            e.recorded.push_back(std::move(f));
        });
    };
    t.on_vop2p_call_result = [](lynk_handle_t, void* u, int r) {
        update(u, [&](Events& e) { e.callResults.push_back(r); });
    };
    t.on_vcon_recv = [](lynk_handle_t, void* u, unsigned, const char* data, unsigned long size) {
        // Built from pointer and length, so zero bytes inside the data are kept and no terminator
        // is needed.
        update(u, [&](Events& e) { e.vconReplies.emplace_back(data, size); });
    };
    t.on_remote_setup = [](lynk_handle_t, void* u, const char* data, int size) {
        update(u, [&](Events& e) { e.setupReplies.emplace_back(data, size_t(size)); });
    };
    return t;
}

}  // namespace

const lynk_callback_t& callbacks()
{
    // Built on the first call and kept until the program ends, so the address handed to lynk_init
    // stays valid.
    static const lynk_callback_t table = makeTable();
    return table;
}

}  // namespace lynk_test
