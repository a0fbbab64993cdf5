// The TUTK client's online check: the probe, the channel logins and the session loss.
#include "tutk/tutksdk_internal.h"

#include "AVAPIs.h"
#include "IOTCAPIs.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

using namespace tutk_client;

namespace {

constexpr unsigned int kIoStreamCapabilityReq = 808;   // IOTYPE_USER_IPCAM_GETSUPPORTSTREAM_REQ
constexpr unsigned int kIoStreamCapabilityResp = 809;

std::mutex g_tutk_init_mutex;
bool g_tutk_global_ready = false;          // under g_tutk_init_mutex
tutk_online_callback g_tutk_online_callback = nullptr;  // under g_tutk_mutex
// Devices whose probe is running (not yet listed). Under g_tutk_mutex.
LinkedList<tutk_device*>& g_tutk_probe_list = *new LinkedList<tutk_device*>;
std::atomic<int> g_running{0};

struct tutk_login_info {
    tutk_session* session;
    char user[64];
    char pwd[64];
    int sid;
};

int IndexOfDevice(LinkedList<tutk_device*>& list, const tutk_device* device)
{
    for (int i = 0; i < list.count(); ++i)
        if (list.at(i)->value == device)
            return i;
    return -1;
}

tutk_device* FindIn(LinkedList<tutk_device*>& list, const char* uid)
{
    for (int i = 0; i < list.count(); ++i) {
        tutk_device* d = list.at(i)->value;
        if (d && std::strcmp(d->uid, uid) == 0)
            return d;
    }
    return nullptr;
}

void tutk_login_run(tutk_login_info* login)
{
    Log("chanel thread tutk_login_run begin \n");
    unsigned int servType = 0;
    int resend = 0;
    const int index = avClientStart2(login->sid, login->user, login->pwd, 60, &servType,
                                     static_cast<unsigned char>(login->session->channel), &resend);
    if (index < 0)
        Log("chanel %d login fali index %d login->uid=%d\n", login->session->channel, index, login->sid);
    login->session->av_index.store(index);
    delete login;
}

bool AllLoggedIn(tutk_device* device)
{
    std::lock_guard<std::mutex> lock(device->session_mutex);
    if (device->total_channel < 1)
        return false;
    for (int i = 0; i < device->sessions.count(); ++i)
        if (device->sessions.at(i)->value->av_index.load() < 0)
            return false;
    return true;
}

// The channel logins and the channel-count query of a probe on a connected session:
// 0 when every channel logged in, else the error that ended it.
int LoginChannels(tutk_device* device, const tutk_online_request& request, std::vector<std::thread>* logins)
{
    unsigned int servType = 0;
    int resend = 0;
    const int av = avClientStart2(device->sid, request.user, request.pwd, 30, &servType, 0, &resend);
    if (av < 0)
        return av;
    {
        std::lock_guard<std::mutex> lock(device->session_mutex);
        device->sessions.insert(-1, NewSession(0, av));
    }
    if (device->total_channel < 1) {
        const char empty[4] = {0, 0, 0, 0};
        const int sent = avSendIOCtrl(av, kIoStreamCapabilityReq, empty, sizeof empty);
        if (sent < 0) {
            Log("avSendIOCtrl:IOTYPE_USER_IPCAM_GETSUPPORTSTREAM_REQ fail index %d ret [%d]\n", av, sent);
            return sent;
        }
        unsigned int type = 0;
        char reply[1024];
        const int got = avRecvIOCtrl(av, &type, reply, sizeof reply, 60);
        if (got > 0) {
            const int count = type == kIoStreamCapabilityResp ? tutk_channel_count_of_reply(reply, got) : 0;
            if (count > 0) {
                device->total_channel = count;
                std::lock_guard<std::mutex> lock(device->session_mutex);
                for (int ch = device->sessions.count(); ch < count; ++ch) {
                    device->sessions.insert(-1, NewSession(ch, -1));
                    Log("add channel %d\n", ch);
                }
            } else {
                Log("get channel number fail\n");
            }
        }
        // Nothing else ever sets the count, so waiting for the channel logins could
        // only end by time-out: the page hears of the failure now instead.
        if (device->total_channel < 1)
            return got < 0 ? got : AV_ER_DATA_NOREADY;
    }
    {
        std::lock_guard<std::mutex> lock(device->session_mutex);
        for (int i = 0; i < device->sessions.count(); ++i) {
            tutk_session* s = device->sessions.at(i)->value;
            if (s->av_index.load() >= 0)
                continue;
            tutk_login_info* login = new tutk_login_info();
            login->session = s;
            std::memcpy(login->user, request.user, sizeof login->user);
            std::memcpy(login->pwd, request.pwd, sizeof login->pwd);
            login->sid = device->sid;
            Log(" ptherad createthread tutk_device->list_session.at(i)=%x login->uid=%d\n", unsigned(i), device->sid);
            std::thread thread;
            if (StartThread("tutk_login_run", &thread, [login] { tutk_login_run(login); }) != 0) {
                delete login;
                return kTutkErrNoThread;  // the logins started end with the session
            }
            logins->push_back(std::move(thread));
        }
        Log("111 tutk login tutk_device->total_channel len=%d\n", device->sessions.count());
    }
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::milliseconds(LoginLimitMs());
    for (;;) {
        if (AllLoggedIn(device))
            return 0;
        if (device->lost.load())
            return IOTC_ER_SESSION_CLOSE_BY_REMOTE;
        if (std::chrono::steady_clock::now() - start >= limit)
            return AV_ER_TIMEOUT;
        SleepMs(LoginPollMs());
    }
}

// A probe that ends without logging the device in is reported as offline with no
// channels, so the page's query always gets its answer ("count" 0).
void ReportFailedProbe(const char* uid, int error)
{
    Log("tutk online check of %s failed, err = %d\n", uid, error);
    if (g_tutk_online_callback)
        g_tutk_online_callback(uid, 0, 0, error);
}

void tutk_online_login(tutk_online_request* request)
{
    Log("tutk_online_login uid=%s user=%s\n", request->uid, request->user);
    tutk_device* device = nullptr;
    {
        std::unique_lock<std::mutex> lock(g_tutk_mutex);
        tutk_device* listed = tutk_find_device(request->uid);
        if (listed && listed->lost.load()) {
            // Lost while no thread could be started for its teardown: it goes now.
            TeardownDevice(listed, lock, true);
            lock.lock();
            listed = tutk_find_device(request->uid);
        }
        if ((listed && listed->logged_in) || FindIn(g_tutk_probe_list, request->uid)) {
            delete request;  // online already, or a probe of it is on its way
            return;
        }
        device = new tutk_device();
        std::memcpy(device->uid, request->uid, sizeof device->uid);
        std::memcpy(device->user, request->user, sizeof device->user);
        std::memcpy(device->pwd, request->pwd, sizeof device->pwd);
        g_tutk_probe_list.insert(-1, device);
    }
    std::vector<std::thread> logins;
    int error = 0;
    const int sid = IOTC_Get_SessionID();
    int connected = -1;
    if (sid < 0) {
        Log("IOTC_Get_SessionID fail!timesid:%d\n", sid);
        error = sid;
    } else {
        connected = IOTC_Connect_ByUID_Parallel(request->uid, sid);
        if (connected < 0) {
            error = connected;
        } else {
            st_SInfo info{};
            if (IOTC_Session_Check(connected, &info) >= 0) {
                static const char* const kModes[] = {"Device is from %s:%d[%s] Mode=P2P\n",
                                                     "Device is from %s:%d[%s] Mode=RLY\n",
                                                     "Device is from %s:%d[%s] Mode=LAN\n"};
                if (info.Mode <= 2)
                    Log(kModes[info.Mode], info.RemoteIP, int(info.RemotePort), info.UID);
            }
            device->sid = connected;
            device->logged_in = 1;
            IOTC_Session_Check_ByCallBackFn(connected, tutk_session_status_cb);
            error = LoginChannels(device, *request, &logins);
        }
    }
    if (error != 0 && connected >= 0) {
        // Closing the session ends the channel logins still waiting.
        IOTC_Session_Close(connected);
    }
    for (std::thread& t : logins)
        t.join();
    delete request;
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    g_tutk_probe_list.removeAt(IndexOfDevice(g_tutk_probe_list, device));
    if (error == 0 && device->lost.load()) {
        error = IOTC_ER_SESSION_CLOSE_BY_REMOTE;
        IOTC_Session_Close(connected);
    }
    if (error != 0) {
        char uid[64];
        std::memcpy(uid, device->uid, sizeof uid);
        FreeDevice(device, false);
        ReportFailedProbe(uid, error);
        return;
    }
    g_tutk_device_list.insert(-1, device);
    char uid[64];
    std::memcpy(uid, device->uid, sizeof uid);
    if (g_tutk_online_callback)
        g_tutk_online_callback(uid, 1, device->total_channel, 0);
}

struct CloseInfo {
    int sid;
    int error;
};

// Records the loss of session sid: a probe's device is marked (its probe sees it and
// closes the session itself); a listed device's loss is reported once, and the device
// returned for its teardown. Null for a probe's device and for a session nobody owns any
// more (whoever owned it closed it already, and the id may belong to a new session by
// now). Caller holds g_tutk_mutex.
tutk_device* RecordLossLocked(int sid, int error)
{
    for (int i = 0; i < g_tutk_probe_list.count(); ++i) {
        tutk_device* d = g_tutk_probe_list.at(i)->value;
        if (d->sid == sid) {
            d->lost.store(true);
            return nullptr;
        }
    }
    for (int i = 0; i < g_tutk_device_list.count(); ++i) {
        tutk_device* d = g_tutk_device_list.at(i)->value;
        if (d->sid != sid)
            continue;
        if (!d->lost.exchange(true)) {
            Log("tutk_device is %s, sid:%d", d->uid, d->sid);
            if (g_tutk_online_callback) {
                Log("tutk_device->uid = %s, tutk_device->total_channel = %d, err = %d", d->uid, d->total_channel,
                    error);
                g_tutk_online_callback(d->uid, 0, d->total_channel, error);
            }
        }
        return d;
    }
    return nullptr;
}

void tutk_close_online(CloseInfo* info)
{
    Log("tutk_close_online\n");
    Log("nIOTCSessionID is %d, Err is %d\n", info->sid, info->error);
    const int sid = info->sid;
    const int error = info->error;
    delete info;
    std::unique_lock<std::mutex> lock(g_tutk_mutex);
    if (tutk_device* d = RecordLossLocked(sid, error))
        TeardownDevice(d, lock, true);
}

}  // namespace

void tutk_set_online_callback(tutk_online_callback callback)
{
    if (!callback)
        return;
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    g_tutk_online_callback = callback;
}

int tutk_global_init()
{
    std::lock_guard<std::mutex> lock(g_tutk_init_mutex);
    if (g_tutk_global_ready)
        return 0;
    IOTC_Setup_P2PConnection_Timeout(20000);
    IOTC_Setup_LANConnection_Timeout(20000);
    IOTC_Setup_Session_Alive_Timeout(60);
    IOTC_Initialize2(0);
    const int result = avInitialize(128);
    g_tutk_global_ready = true;
    return result;
}

int tutk_get_channel_number(const tutk_online_request* request)
{
    if (!request)
        return kTutkErrNullArgument;
    tutk_global_init();
    tutk_online_request* copy = new tutk_online_request(*request);
    // Whatever the caller handed in, the copy's texts end inside their fields.
    copy->uid[sizeof copy->uid - 1] = copy->user[sizeof copy->user - 1] = copy->pwd[sizeof copy->pwd - 1] = 0;
    Log("11111111111111  login %s\n", copy->uid);
    ++g_running;  // counted from here, so a test never sees the gap before the thread starts
    const int started = StartDetachedThread("tutk_online_login", [copy] {
        tutk_online_login(copy);
        --g_running;
    });
    if (started != 0) {
        --g_running;
        delete copy;
        return -started;
    }
    return 0;
}

bool tutk_client::IsProbingLocked(const char* uid)
{
    return FindIn(g_tutk_probe_list, uid) != nullptr;
}

tutk_device* tutk_find_device(const char* uid)
{
    return uid ? FindIn(g_tutk_device_list, uid) : nullptr;
}

int tutk_get_device_channel_count(const char* uid)
{
    if (!uid)
        return kTutkErrNullArgument;
    tutk_global_init();
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    tutk_device* d = tutk_find_device(uid);
    return d && d->logged_in && !d->lost.load() && d->total_channel >= 1 ? d->total_channel : -1;
}

void tutk_session_status_cb(int sid, int error)
{
    if (error >= 0)
        return;
    CloseInfo* info = new CloseInfo{sid, error};
    ++g_running;  // counted from here, so a test never sees the gap before the thread starts
    const int started = StartDetachedThread("tutk_close_online", [info] {
        tutk_close_online(info);
        --g_running;
    });
    if (started != 0) {
        --g_running;
        delete info;
        // The teardown closes the session, which the library's own thread (this one)
        // must not do: the loss is reported now, and the next check of the device ends
        // what is left of it.
        std::lock_guard<std::mutex> lock(g_tutk_mutex);
        RecordLossLocked(sid, error);
    }
}

int tutk_running_threads()
{
    return g_running.load();
}
