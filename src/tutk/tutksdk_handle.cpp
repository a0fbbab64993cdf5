// The TUTK client's handles: set-up, the handle table, naming and logging in a device.
#include "tutk/tutksdk_internal.h"

#include "AVAPIs.h"

#include <cstring>
#include <vector>

using namespace tutk_client;

namespace {

// A null entry is a free slot. tutk_create_p2phandle fills one and tutk_close_p2phandle empties
// it, so kTutkHandleSlots limits how many handles exist at once.
tutk_handle* g_handles[kTutkHandleSlots] = {};  // under g_tutk_mutex

// Serves two searches: a handle's own slot, or the first free one when given nullptr. It compares
// addresses only and never reads through the handle.
int SlotOf(const tutk_handle* handle)
{
    for (int i = 0; i < kTutkHandleSlots; ++i)
        if (g_handles[i] == handle)
            return i;
    return -1;
}

}  // namespace

// The null test matters: SlotOf(nullptr) finds a free slot, which would make a null handle look
// registered.
bool tutk_client::IsRegisteredLocked(const tutk_handle* handle)
{
    return handle && SlotOf(handle) >= 0;
}

// A repeated call gets kTutkErrAlreadyInit even with null upcalls, as that test comes first.
int tutk_init(const tutk_upcalls* upcalls)
{
    Log("tutk_init\n");
    {
        std::lock_guard<std::mutex> lock(g_tutk_mutex);
        if (g_tutk_initialised) {
            Log("%s%d :err\n", __FILE__, __LINE__);
            return kTutkErrAlreadyInit;
        }
    }
    if (!upcalls)
        return kTutkErrNullUpcalls;
    // Runs outside g_tutk_mutex, so two first callers can both get this far; the flag is tested
    // again below.
    tutk_global_init();
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    if (g_tutk_initialised)
        return kTutkErrAlreadyInit;  // a second caller got here first
    g_tutk_upcalls = tutk_upcalls{};
    // Copied by value, so the caller's struct needn't outlive the call.
    g_tutk_upcalls = *upcalls;
    g_tutk_initialised = true;
    return 0;
}

// Needs a successful tutk_init and a non-null callback. The handle belongs to the table until
// tutk_close_p2phandle deletes it.
tutk_handle* tutk_create_p2phandle(void* frame_callback)
{
    Log("tutk create p2phandle\n");
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    if (!g_tutk_initialised || !frame_callback) {
        Log("%s%d :g_tutk_init err\n", __FILE__, __LINE__);
        return nullptr;
    }
    const int slot = SlotOf(nullptr);
    if (slot < 0) {
        Log("%s%d :tutk create handle err\n", __FILE__, __LINE__);
        return nullptr;
    }
    tutk_handle* h = new tutk_handle();
    h->frame_callback = frame_callback;
    g_handles[slot] = h;
    return h;
}

// Works in three steps: under g_tutk_mutex it cuts every link to the handle, outside it stops the
// threads the handle owned, and last it gives the devices back and deletes the handle.
int tutk_close_p2phandle(tutk_handle* handle)
{
    Log("tutk close p2phandle\n");
    if (!handle) {
        Log("tutk_close_p2phandle is NULL\n");
        return kTutkErrNullHandle;
    }
    std::vector<tutk_session*> owned;
    std::vector<tutk_device*> used;
    {
        std::lock_guard<std::mutex> lock(g_tutk_mutex);
        const int slot = SlotOf(handle);
        if (slot < 0)
            return kTutkErrNotRegistered;
        // From here no upcall reaches the handle: every upcall reads its owner under
        // this lock.
        for (int i = 0; i < g_tutk_device_list.count(); ++i) {
            tutk_device* d = g_tutk_device_list.at(i)->value;
            bool mine = false;
            std::lock_guard<std::mutex> sessions(d->session_mutex);
            for (int k = 0; k < d->sessions.count(); ++k) {
                tutk_session* s = d->sessions.at(k)->value;
                if (s->owner == handle) {
                    s->owner = nullptr;
                    owned.push_back(s);
                    mine = true;
                }
            }
            if (mine) {
                // Counted once per device however many sessions match: two owned sessions of one
                // device put 2 entries in owned but 1 in used. The use keeps those sessions from
                // being freed until their threads are stopped.
                ++d->users;
                used.push_back(d);
            }
        }
        // A device whose teardown runs stops and joins its threads itself; they only must
        // not reach the handle any more.
        for (int i = 0; i < g_tutk_dying_list.count(); ++i) {
            tutk_device* d = g_tutk_dying_list.at(i)->value;
            std::lock_guard<std::mutex> sessions(d->session_mutex);
            for (int k = 0; k < d->sessions.count(); ++k)
                if (d->sessions.at(k)->value->owner == handle)
                    d->sessions.at(k)->value->owner = nullptr;
        }
        // Playback channels only lose their owner; the playback itself isn't stopped here.
        for (int i = 0; i < g_tutk_playback_list.count(); ++i) {
            tutk_playback* p = g_tutk_playback_list.at(i)->value;
            for (uint32_t c = 0; c < p->channel_count; ++c)
                if (p->play_list[c].owner == handle)
                    p->play_list[c].owner = nullptr;
        }
        g_handles[slot] = nullptr;
    }
    // g_tutk_mutex must be free here: a thread waiting for it in an upcall could never finish, and
    // joining it would hang.
    for (tutk_session* s : owned) {
        std::lock_guard<std::mutex> guard(s->stream_mutex);
        // A thread that has stopped receiving may still be unjoined, hence the second test.
        if (s->receiving.load() || s->video_thread.joinable()) {
            if (s->receiving.load())
                Log("tutk_sesion channel %d kill\n", s->channel);
            StopLiveThreads(s);
        }
    }
    // From here a waiting teardown may free the device, so the pointers in owned are no longer
    // valid.
    for (tutk_device* d : used)
        ReleaseDevice(d);
    delete handle;
    return 0;
}

namespace {

// The arguments of both connects: 0, or their error (logged).
int CheckConnect(const tutk_handle* handle, const char* uid)
{
    if (!handle) {
        Log("tutk TUTK_HNDLE_NULL\n");
        return kTutkErrNullHandle;
    }
    if (!uid) {
        Log("tutk TUTK_PARAM_ERR\n");
        return kTutkErrBadUid;
    }
    return 0;
}

}  // namespace

// Opens nothing: it stores the uid and reports whether that device is already listed and logged
// in. The uid stays in the handle even on -1, where tutk_login2 will look for it.
int tutk_connect3_2(tutk_handle* handle, const char* uid)
{
    if (const int e = CheckConnect(handle, uid))
        return e;
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    CopyText(handle->uid, uid);
    tutk_device* d = tutk_find_device(handle->uid);
    return d && d->logged_in ? 0 : -1;
}

// Connecting is slow and runs without g_tutk_mutex, so the device table is checked before and
// again after it.
int tutk_connect3(tutk_handle* handle, const char* uid)
{
    if (const int e = CheckConnect(handle, uid))
        return e;
    tutk_global_init();
    char name[64];
    {
        std::lock_guard<std::mutex> lock(g_tutk_mutex);
        CopyText(handle->uid, uid);
        // A private copy, since another thread may rename the handle once the lock is released.
        std::memcpy(name, handle->uid, sizeof name);
        // A device already listed is shared: no second session is opened, and handle->sid keeps
        // its value.
        if (tutk_find_device(name))
            return 0;
        if (IsProbingLocked(name))
            return -1;  // the online check is logging it in; its record comes with it
    }
    const int sid = OpenSession(name, set_session_status, "IOTC_Get_SessionID fail!timesid:%d\n");
    if (sid < 0)
        return sid;
    tutk_device* d = new tutk_device();
    std::memcpy(d->uid, name, sizeof d->uid);
    d->sid = sid;
    // Marks a connected session; no account has been checked yet, and user and pwd are filled
    // later by tutk_login2.
    d->logged_in = 1;
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    // If two threads connect the same uid and get sessions 3 and 4, the first to lock lists 3; the
    // other drops its record, closes 4 and still returns 0.
    if (tutk_find_device(name) || IsProbingLocked(name)) {
        // Listed meanwhile by someone else: theirs stays.
        delete d;
        IOTC_Session_Close(sid);
        return 0;
    }
    g_tutk_device_list.insert(-1, d);
    handle->sid = sid;
    return 0;
}

// OpenSession registers this for the sessions of tutk_connect3. A sid with no listed device is
// ignored.
void set_session_status(int sid, int error)
{
    Log("set session_status\n");
    Log("nIOTCSessionID is %d, Err is %d\n", sid, error);
    std::unique_lock<std::mutex> lock(g_tutk_mutex);
    for (int i = 0; i < g_tutk_device_list.count(); ++i) {
        tutk_device* d = g_tutk_device_list.at(i)->value;
        if (d->sid == sid) {
            Log("tutk_device is %s, sid:%d", d->uid, d->sid);
            // A negative error means the session was lost, which gives the receive threads their
            // grace time. The return must follow, as the lock is released and the list changed.
            TeardownDevice(d, lock, error < 0);
            return;
        }
    }
}

// Only stores the account; the device isn't contacted. The handle keeps it even when the device
// isn't listed, and null texts become empty ones.
int tutk_login2(tutk_handle* handle, const char* user, const char* pwd)
{
    Log("tutk login\n");
    if (!handle)
        return kTutkErrNullHandle;
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    CopyText(handle->user, user);
    CopyText(handle->pwd, pwd);
    tutk_device* d = tutk_find_device(handle->uid);
    if (!d)
        return kTutkErrNotLoggedIn;
    std::memcpy(d->user, handle->user, sizeof d->user);
    std::memcpy(d->pwd, handle->pwd, sizeof d->pwd);
    return 0;
}

// Stores the account, then starts an AV client for each session that has none. One working channel
// is enough for 0.
int tutk_login(tutk_handle* handle, const char* user, const char* pwd)
{
    const int r = tutk_login2(handle, user, pwd);
    if (r != 0)
        return r;
    // Declared outside the locked block, so it outlives that lock and holds the device through the
    // slow calls below.
    DeviceUse use;
    char account[64], password[64];
    int sid;
    {
        std::lock_guard<std::mutex> lock(g_tutk_mutex);
        use.reset(UseDeviceLocked(handle->uid));
        if (!use.get())
            return kTutkErrNotLoggedIn;
        // Copied under the lock, because another thread may change the handle while the logins
        // run.
        std::memcpy(account, handle->user, sizeof account);
        std::memcpy(password, handle->pwd, sizeof password);
        sid = use.get()->sid;
    }
    tutk_device* d = use.get();
    bool empty;
    {
        std::lock_guard<std::mutex> sessions(d->session_mutex);
        empty = d->sessions.count() == 0;
    }
    if (empty) {
        unsigned int servType = 0;
        int resend = 0;
        // Can take up to 60 seconds, so neither mutex is held. On failure nothing is inserted, and
        // the next login starts from an empty list again.
        const int av = avClientStart2(sid, account, password, 60, &servType, 0, &resend);
        if (av < 0) {
            Log("tutk login fail err: %d\n", av);
            return av;
        }
        std::lock_guard<std::mutex> sessions(d->session_mutex);
        d->sessions.insert(-1, NewSession(0, av));
    }
    // A snapshot, so session_mutex is free during the logins; the counted use keeps the pointers
    // valid.
    std::vector<tutk_session*> list;
    {
        std::lock_guard<std::mutex> sessions(d->session_mutex);
        for (int i = 0; i < d->sessions.count(); ++i)
            list.push_back(d->sessions.at(i)->value);
    }
    bool any = false;
    for (tutk_session* s : list) {
        if (s->av_index.load() < 0) {
            unsigned int servType = 0;
            int resend = 0;
            // A failure is stored as a negative index, so a later tutk_login tries this channel
            // again.
            s->av_index.store(avClientStart2(sid, account, password, 60, &servType,
                                             static_cast<unsigned char>(s->channel), &resend));
        }
        // With indexes 2 and -20 the result is 0; only when all are negative is it
        // kTutkErrNoChannel.
        any = any || s->av_index.load() >= 0;
    }
    return any ? 0 : kTutkErrNoChannel;
}
