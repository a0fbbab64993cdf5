// One-shot device queries: the NVR channel count and the LAN search; and the playback
// device list that nothing fills.
#include "tutk/tutksdk_internal.h"

#include "AVAPIs.h"
#include "IOTCAPIs.h"

#include <chrono>
#include <cstring>
#include <vector>

using namespace tutk_client;

namespace {

// The request and the only reply type that tutk_get_nvr_channel_number accepts.
constexpr unsigned int kIoNvrChannelsReq = 1444, kIoNvrChannelsResp = 1445;
// Sizes the result array and caps the entries copied to the caller.
constexpr int kMaxFound = 100;

// Copies a device text of at most `size` bytes (not necessarily terminated) into a field
// of `size` bytes, cut to size - 1 and terminated.
void CopyField(char* field, const char* text, size_t size)
{
    // For a 21-byte field at most 20 characters are copied, so the memset always writes at least
    // the terminating zero.
    const size_t n = strnlen(text, size - 1);
    std::memcpy(field, text, n);
    std::memset(field + n, 0, size - n);
}

}  // namespace

// Works on a session of its own that is never listed, so no teardown can close it meanwhile and
// each exit after OpenSession must close it. Returns a positive count, or -1 for every failure.
int tutk_get_nvr_channel_number(const char* uid, const char* user, const char* pwd)
{
    if (!uid || !user || !pwd)
        return -1;
    const int init = IOTC_Initialize2(0);
    // An already initialised library is fine here, as other parts of the client may have started
    // it.
    if (init != IOTC_ER_NoERROR && init != IOTC_ER_ALREADY_INITIALIZED) {
        Log("IOTCAPIs_Device exit...!!\n");
        return -1;
    }
    avInitialize(64);
    const auto start = std::chrono::steady_clock::now();
    const int sid = OpenSession(uid, nullptr, "IOTC_Get_Session error code [%d]\n");
    if (sid < 0)
        return -1;
    st_SInfo info{};
    if (IOTC_Session_Check(sid, &info) >= 0)
        Log("Device info VER[%X] NAT[%d]\n", info.IOTCVersion, int(info.NatType));
    Log("Cost time = %ld ms\n",
        long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()));
    unsigned int servType = 0;
    int resend = 0;
    const int av = avClientStart2(sid, user, pwd, 10, &servType, 0, &resend);
    if (av < 0) {
        Log("avClientStart failed[%d]\n", av);
        // No AV client exists at this point, so only the session has to go.
        IOTC_Session_Close(sid);
        return -1;
    }
    Log("Step 2: call avClientStart OK(%d, %d).......\n", sid, av);
    // Stays -1 unless a good reply arrives. A failed send doesn't return early, so both outcomes
    // share the clean-up at the end.
    int count = -1;
    const char empty[4] = {0, 0, 0, 0};
    const int sent = avSendIOCtrl(av, kIoNvrChannelsReq, empty, sizeof empty);
    if (sent < 0) {
        Log("avSendIOCtrl:IOTYPE_USER_IPCAM_GET_NVR_CHANNEL_NUMBER_REQ fail[%d]\n", sent);
    } else {
        unsigned int type = 0;
        char reply[1024];
        // Waits up to 10000 ms for one message; a timeout or another type leaves count at -1.
        const int got = avRecvIOCtrl(av, &type, reply, sizeof reply, 10000);
        if (got > 0 && type == kIoNvrChannelsResp) {
            const int n = tutk_channel_count_of_reply(reply, got);
            // A count of 0 also becomes -1, so the caller never has to tell them apart.
            count = n > 0 ? n : -1;
        }
    }
    tutk_get_device_channel_count(uid);  // the query also asks the device table; the answer is not used
    // The AV client runs over the session, so it is stopped first.
    avClientStop(av);
    IOTC_Session_Close(sid);
    return count;
}

// out must have room for kTutkSearchBlockSize bytes, all of which are written even when nothing is
// found. The block is a 4-byte count followed by fixed-size entries.
int tutk_search_device(uint8_t* out)
{
    Log("tutk_search_device\n");
    if (!out)
        return kTutkErrNullArgument;
    std::vector<st_SearchDeviceInfo> found(kMaxFound);
    std::memset(found.data(), 0, found.size() * sizeof(st_SearchDeviceInfo));
    // Zeroed, so entries past the count and gaps inside an entry read as zero.
    std::vector<uint8_t> block(kTutkSearchBlockSize, 0);
    IOTC_Initialize2(0);
    IOTC_Search_Device_Start(5000, 5000);
    // Answers gather while this thread sleeps, 3000 ms by default; a shorter wait gives devices
    // less time to be found.
    SleepMs(SearchWaitMs());
    int n = IOTC_Search_Device_Result(found.data(), kMaxFound, 0);
    if (n <= 0) {
        Log("search device fail ret : %d\n", n);
        // An error is reported to the caller as an empty result, the same as finding no device.
        n = 0;
    }
    if (n > kMaxFound)
        n = kMaxFound;  // never more than the array holds
    const uint32_t count = uint32_t(n);
    std::memcpy(block.data(), &count, 4);
    for (int i = 0; i < n; ++i) {
        const st_SearchDeviceInfo& d = found[size_t(i)];
        // Within an entry the UID takes bytes 0 to 20, the IP 21 to 36, the port 38 and 39, and
        // the name 40 to 171. Byte 37 stays zero.
        uint8_t* e = block.data() + 4 + size_t(i) * kTutkSearchEntrySize;
        CopyField(reinterpret_cast<char*>(e), d.UID, 21);
        CopyField(reinterpret_cast<char*>(e + 21), d.IP, 16);
        std::memcpy(e + 38, &d.port, 2);
        CopyField(reinterpret_cast<char*>(e + 40), d.DeviceName, 132);
        // Only printable ASCII reaches the log: 0x41 prints as A, 0x00 as a dot. This byte is not
        // copied to the entry.
        const char reserved = d.Reserved[0] >= 0x20 && d.Reserved[0] < 0x7F ? d.Reserved[0] : '.';
        // Logs the copies, which are terminated, since the library's own fields may not be.
        Log("deviece uid is %s\n", reinterpret_cast<char*>(e));
        Log("deviece ip is %s\n", reinterpret_cast<char*>(e + 21));
        Log("deviece port is %d\n", int(d.port));
        Log("deviece Reserved is %c\n", reserved);
        Log("deviece DeviceName is %s\n", reinterpret_cast<char*>(e + 40));
    }
    IOTC_Search_Device_Stop();
    std::memcpy(out, block.data(), block.size());
    return n;
}

// Looks in the playback device list, not in the one tutk_connect3 adds to. The result carries no
// counted use.
tutk_device* get_tutk_device(const char* uid)
{
    Log("get_tutk_device\n");
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    Log("g_tutk_device_list length is %d\n", g_tutk_playback_device_list.count());
    if (!uid)
        return nullptr;
    for (int i = 0; i < g_tutk_playback_device_list.count(); ++i) {
        tutk_device* d = g_tutk_playback_device_list.at(i)->value;
        if (std::strcmp(d->uid, uid) == 0)
            return d;
    }
    return nullptr;
}

// The playback counterpart of set_session_status. The error is only logged: a lost session gets no
// grace time here.
void set_session_status_playback(int sid, int error)
{
    Log(" set_session_status_playback\n");
    Log("nIOTCSessionID is %d, Err is %d\n", sid, error);
    tutk_device* gone = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_tutk_mutex);
        for (int i = 0; i < g_tutk_playback_device_list.count(); ++i) {
            tutk_device* d = g_tutk_playback_device_list.at(i)->value;
            if (d->sid == sid) {
                // Taken off under the lock, so one caller alone gets the device; the slow stopping
                // then runs without g_tutk_mutex.
                g_tutk_playback_device_list.removeAt(i);
                gone = d;
                break;
            }
        }
    }
    // An unknown sid is left alone, and its session isn't closed.
    if (!gone)
        return;
    Log("tutk_device is %s, sid:%d", gone->uid, gone->sid);
    // Nobody else can reach a device of this list: stop, join and free it here.
    std::vector<tutk_session*> sessions;
    {
        // The pointers are copied so that session_mutex isn't held while the threads are being
        // stopped.
        std::lock_guard<std::mutex> guard(gone->session_mutex);
        for (int i = 0; i < gone->sessions.count(); ++i)
            sessions.push_back(gone->sessions.at(i)->value);
    }
    for (tutk_session* s : sessions) {
        std::lock_guard<std::mutex> guard(s->stream_mutex);
        StopLiveThreads(s);
    }
    FreeDevice(gone, true);
    // Uses the parameter, because gone has just been freed.
    IOTC_Session_Close(sid);
}
