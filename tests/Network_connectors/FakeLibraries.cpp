/*
 * Replaces the two C libraries, lynk_* and vx_p2p_*, with functions that need no network. Most
 * calls append a line to one shared log and return a fixed value or one from the script. A test
 * sets Script(), runs the connector code and examines Calls() or Count(). Callbacks are stored for
 * the test to fire later, and a connect to the id BLOCK can be held until Release(). All of this
 * state is global, so Reset() belongs between tests.
 */
#include "FakeLibraries.h"

#include <chrono>
#include <cstdint>
#include <cstring>

namespace {

// Not recursive, and Log, Issue, Scripted and FillBatches each lock it: none of them may be called
// with the lock held. That is why the functions below log first and lock afterwards.
std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<std::string> g_calls;
FakeLibraryScript g_script;
lynk_callback_t g_lynk{};
// Handles are mere numbers in pointer form and must not be dereferenced. They start at 4096, so
// the first is logged as "lynk_create 4096". Reset() leaves the counter alone, so later tests get
// higher values and should take handles from the log.
uintptr_t g_next = 0x1000;
// Both flags are the predicates for g_changed: lynk_connect sets the first, Release() the second.
bool g_blocked = false, g_released = false;
vx_p2p_search_cb g_searchCallback = nullptr;
void* g_searchUser = nullptr;
std::vector<std::pair<vx_p2p_online_cb, void*>> g_onlineChecks;  // unanswered, oldest first

// Room for one record more than a batch holds: a library that reports too many.
struct LynkBatch {
    // Handed out by casting its address to the library's list type, so the count and the records
    // must lie where that type has them.
    uint32_t count;
    lynk_rec_record_t records[LYNK_REC_BATCH + 1];
} g_lynkBatch;
struct HlnetBatch {
    uint32_t count;
    vx_rec_record_t records[VX_REC_BATCH + 1];
} g_hlnetBatch;

void Log(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.push_back(line);
}

// Handles are logged in decimal: 0x7000 appears as 28672.
std::string H(const void* h) { return std::to_string(reinterpret_cast<uintptr_t>(h)); }
// A std::string must not be built from a null pointer, so null gets a visible text of its own.
std::string S(const char* text) { return text ? text : "(null)"; }

void* Issue()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return reinterpret_cast<void*>(g_next++);
}

// The member pointer lets one locked reader serve the script's int fields. The value is read at
// the moment of the call, so a changed script affects the next call.
int Scripted(int FakeLibraryScript::*field)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_script.*field;
}

uint32_t FillBatches()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const uint32_t n = g_script.recordCount;
    // The scripted count goes in unclamped, so a test can announce more records than a batch
    // holds. It must stay within the one spare record if the reader trusts it.
    g_lynkBatch.count = g_hlnetBatch.count = n;
    // Fills the arrays completely, whatever the count. One bound serves both, so VX_REC_BATCH must
    // not be smaller than LYNK_REC_BATCH. Record 2 becomes {2, 1, 1002, 2002, 7} for lynk and {2,
    // 2, 3002, 4002} for hlnet, so a test can tell from the values which library and index a
    // record came from.
    for (uint32_t i = 0; i < LYNK_REC_BATCH + 1; ++i) {
        g_lynkBatch.records[i] = lynk_rec_record_t{i, 1, 1000 + i, 2000 + i, 7};
        g_hlnetBatch.records[i] = vx_rec_record_t{i, 2, 3000 + i, 4000 + i};
    }
    return n;
}

}  // namespace

void FakeLibraries::ReportSearchResult(const vx_search_result_t& result)
{
    vx_p2p_search_cb callback;
    void* user;
    {
        // Copied under the lock and called after it: the callback may enter a library function
        // that logs, which would otherwise deadlock.
        std::lock_guard<std::mutex> lock(g_mutex);
        callback = g_searchCallback;
        user = g_searchUser;
    }
    if (callback) callback(&result, user);
}

void FakeLibraries::AnswerOnlineChecks(int result)
{
    std::vector<std::pair<vx_p2p_online_cb, void*>> checks;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The swap empties the shared list, so each check is answered once. A check started from
        // within a callback lands in the new list and waits for the next call.
        checks.swap(g_onlineChecks);
    }
    for (const auto& check : checks) check.first(result, check.second);
}

void FakeLibraries::Reset()
{
    // Clears the log, the script, the block flags and the pending online checks. The registered
    // lynk callbacks and the search callback stay in place.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.clear();
    g_script = FakeLibraryScript{};
    g_blocked = g_released = false;
    g_onlineChecks.clear();
}

std::vector<std::string> FakeLibraries::Calls()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_calls;
}

int FakeLibraries::Count(const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : Calls()) {
        // Matches by prefix: "lynk_connect" counts lynk_connect2 as well, while "lynk_connect "
        // with a trailing space counts only the first. A line shorter than the prefix does not
        // match.
        if (line.compare(0, prefix.size(), prefix) == 0) ++n;
    }
    return n;
}

// An unlocked reference: change the script while no library call is running on another thread.
FakeLibraryScript& FakeLibraries::Script() { return g_script; }
const lynk_callback_t& FakeLibraries::LynkCallbacks() { return g_lynk; }

bool FakeLibraries::WaitBlocked()
{
    std::unique_lock<std::mutex> lock(g_mutex);
    // The predicate is tested before sleeping, so a connect that blocked earlier is noticed at
    // once. After five seconds without one the result is false.
    return g_changed.wait_for(lock, std::chrono::seconds(5), [] { return g_blocked; });
}

void FakeLibraries::Release()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Stays set until Reset(), so later connects to BLOCK pass straight through.
        g_released = true;
    }
    g_changed.notify_all();
}

extern "C" {

int lynk_init(const lynk_callback_t* callbacks)
{
    // Copied by value, so the caller's table need not outlive the call; the pointer must not be
    // null.
    g_lynk = *callbacks;
    Log("lynk_init");
    return 0;
}
lynk_handle_t lynk_create(void*)
{
    void* h = Issue();
    Log("lynk_create " + H(h));
    return h;
}
int lynk_connect(lynk_handle_t h, const char* id, const char* ip, uint16_t port)
{
    // Logged before any blocking, so a test can see the call while it is held.
    Log("lynk_connect " + H(h) + " " + S(id) + " " + S(ip) + " " + std::to_string(port));
    if (id && std::strcmp(id, "BLOCK") == 0) {
        std::unique_lock<std::mutex> lock(g_mutex);
        if (g_script.blockConnect) {
            g_blocked = true;
            g_changed.notify_all();
            // The wait gives up the mutex, without which Release() could not set its flag. After
            // ten seconds the connect goes on regardless, so a forgotten release cannot hang the
            // run.
            g_changed.wait_for(lock, std::chrono::seconds(10), [] { return g_released; });
        }
    }
    // The lock above has gone out of scope by now; Scripted takes it again.
    return Scripted(&FakeLibraryScript::connectResult);
}
int lynk_connect2(lynk_handle_t h, const char* id, const char* ip, uint16_t port, const char*)
{
    Log("lynk_connect2 " + H(h) + " " + S(id) + " " + S(ip) + " " + std::to_string(port));
    return Scripted(&FakeLibraryScript::connectResult);
}
int lynk_login(lynk_handle_t h, const char* user, const char*)
{
    // The password parameter is unnamed and does not appear in the log line.
    Log("lynk_login " + H(h) + " " + S(user));
    return Scripted(&FakeLibraryScript::loginResult);
}
int lynk_close(lynk_handle_t h)
{
    Log("lynk_close " + H(h));
    return 0;
}
int lynk_open_stream(lynk_handle_t h, int channel, int stream)
{
    Log("lynk_open_stream " + H(h) + " " + std::to_string(channel) + " " + std::to_string(stream));
    return 0;
}
int lynk_close_stream(lynk_handle_t h, int channel, int stream)
{
    Log("lynk_close_stream " + H(h) + " " + std::to_string(channel) + " " + std::to_string(stream));
    return 0;
}
int lynk_ptz_ctrl(lynk_handle_t h, int channel, int action, int v1, int v2)
{
    Log("lynk_ptz_ctrl " + H(h) + " " + std::to_string(channel) + " " + std::to_string(action) + " " +
        std::to_string(v1) + " " + std::to_string(v2));
    return 0;
}
int lynk_remote_setup(lynk_handle_t h, const char*, int length)
{
    Log("lynk_remote_setup " + H(h) + " " + std::to_string(length));
    return 0;
}
lynk_search_t lynk_rec_find_file_start(lynk_handle_t h, int, const uint8_t*, uint64_t, uint64_t, uint8_t)
{
    Log("lynk_rec_find_file_start " + H(h));
    // A fixed non-null token; searches are not told apart.
    return reinterpret_cast<lynk_search_t>(0x5000);
}
int lynk_rec_find_file_count(lynk_search_t) { return int(FillBatches()); }
lynk_rec_list_t* lynk_rec_find_file_next(lynk_search_t)
{
    Log("lynk_rec_find_file_next");
    // With no records scripted the result is null, unlike vx_p2p_rec_FindFileNext, which returns a
    // list with count 0. The list is static storage, refilled on each call, and must not be freed.
    return FillBatches() ? reinterpret_cast<lynk_rec_list_t*>(&g_lynkBatch) : nullptr;
}
int lynk_rec_find_file_stop(lynk_search_t)
{
    Log("lynk_rec_find_file_stop");
    return 0;
}
lynk_play_t lynk_rec_play_start(lynk_handle_t h, int, const uint8_t*, uint64_t, uint64_t, uint8_t)
{
    Log("lynk_rec_play_start " + H(h));
    return reinterpret_cast<lynk_play_t>(0x7000);
}
lynk_play_t lynk_rec_play_start2(lynk_handle_t h, int, const uint8_t*, uint64_t, uint64_t, uint8_t)
{
    Log("lynk_rec_play_start2 " + H(h));
    // Differs from the token of lynk_rec_play_start, so a later pause or stop line shows which
    // start it belongs to: 28674 here, 28672 there.
    return reinterpret_cast<lynk_play_t>(0x7002);
}
int lynk_rec_play_pause(lynk_play_t p) { Log("lynk_rec_play_pause " + H(p)); return 0; }
int lynk_rec_play_continue(lynk_play_t p) { Log("lynk_rec_play_continue " + H(p)); return 0; }
int lynk_rec_play_stop(lynk_play_t p) { Log("lynk_rec_play_stop " + H(p)); return 0; }
int lynk_vop2p_call(lynk_handle_t h, int) { Log("lynk_vop2p_call " + H(h)); return 0; }
int lynk_vop2p_hangup(lynk_handle_t h) { Log("lynk_vop2p_hangup " + H(h)); return 0; }
int lynk_vop2p_send(lynk_handle_t h, const char*, int, uint64_t, const char*, int, int, int, float)
{
    Log("lynk_vop2p_send " + H(h));
    return 0;
}
int lynk_search_device_start(void* user)
{
    Log("lynk_search_device_start " + H(user));
    return 0;
}
int lynk_search_device_stop(void)
{
    Log("lynk_search_device_stop");
    return 0;
}

int vx_p2p_init(const vx_p2p_callback_t*) { Log("vx_p2p_init"); return 0; }
VX_P2P_HANDLE vx_p2p_create_p2phandle(void)
{
    VX_P2P_HANDLE h = reinterpret_cast<VX_P2P_HANDLE>(Issue());
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A nonzero scripted handle replaces the issued one, whose number is used up all the same.
        if (g_script.hlnetHandle) h = VX_P2P_HANDLE(g_script.hlnetHandle);
    }
    Log("vx_p2p_create_p2phandle " + std::to_string(h));
    return h;
}
// Returns 0 whatever the script says; connectResult applies to vx_p2p_connect2 and
// vx_p2p_connect3.
VX_P2P_HANDLE vx_p2p_connect(const char*, const char*) { Log("vx_p2p_connect"); return 0; }
int vx_p2p_connect2(VX_P2P_HANDLE, const char*, const char*, uint16_t, const char*)
{
    Log("vx_p2p_connect2");
    return Scripted(&FakeLibraryScript::connectResult);
}
int vx_p2p_connect3(VX_P2P_HANDLE, const char*, const char*, uint16_t)
{
    Log("vx_p2p_connect3");
    return Scripted(&FakeLibraryScript::connectResult);
}
const char* vx_p2p_GetConnectProto(VX_P2P_HANDLE) { return "LAN"; }
const char* vx_p2p_GetConnectStepStr(VX_P2P_HANDLE, int) { return "step"; }
int vx_p2p_close(VX_P2P_HANDLE h) { Log("vx_p2p_close " + std::to_string(h)); return 0; }
int vx_p2p_login(VX_P2P_HANDLE, const char*, const char*)
{
    Log("vx_p2p_login");
    return Scripted(&FakeLibraryScript::loginResult);
}
int vx_p2p_open_channel(VX_P2P_HANDLE, int, int, int) { Log("vx_p2p_open_channel"); return 0; }
int vx_p2p_ptz_ctrl(VX_P2P_HANDLE, int channel, int code, int start, int, int)
{
    Log("vx_p2p_ptz_ctrl " + std::to_string(channel) + " " + std::to_string(code) + " " + std::to_string(start));
    return 0;
}
int vx_p2p_getChannelCount(VX_P2P_HANDLE) { return 4; }
// The fixed handle appears as 2304 in the lines of vx_p2p_vcon_send.
VX_VCON_HANDLE vx_p2p_vcon_create(VX_P2P_HANDLE, const char* name) { Log("vx_p2p_vcon_create " + S(name)); return 0x900; }
int vx_p2p_vcon_send(VX_VCON_HANDLE v, int length, const char*)
{
    Log("vx_p2p_vcon_send " + std::to_string(v) + " " + std::to_string(length));
    return 0;
}
int vx_p2p_vcon_destroy(VX_VCON_HANDLE) { Log("vx_p2p_vcon_destroy"); return 0; }
VX_TASK_HANDLE vx_p2p_rec_FindFileTaskStart(VX_P2P_HANDLE, const uint8_t*, int, uint32_t, uint32_t, int)
{
    Log("vx_p2p_rec_FindFileTaskStart");
    return 0x500;
}
int vx_p2p_rec_FindFileCount(VX_TASK_HANDLE) { return int(FillBatches()); }
vx_rec_list_t* vx_p2p_rec_FindFileNext(VX_TASK_HANDLE)
{
    Log("vx_p2p_rec_FindFileNext");
    FillBatches();
    return reinterpret_cast<vx_rec_list_t*>(&g_hlnetBatch);
}
int vx_p2p_rec_FindFileTaskClose(VX_TASK_HANDLE* task)
{
    // Logged before the caller's handle is zeroed, so the line shows which task was closed: 1280
    // for the one issued above.
    Log("vx_p2p_rec_FindFileTaskClose " + std::to_string(*task));
    *task = 0;
    return 0;
}
VX_PLAY_HANDLE vx_p2p_rec_PlaybackStartV2(VX_P2P_HANDLE, const uint8_t*, int, uint32_t, uint32_t, int, int download,
                                          vx_p2p_playback_cb, void*)
{
    // Only the download flag is logged, which tells a download from a playback. The callback is
    // ignored, so this function delivers no frames.
    Log("vx_p2p_rec_PlaybackStartV2 " + std::to_string(download));
    return 0x700;
}
int vx_p2p_rec_PlaybackPause(VX_PLAY_HANDLE) { Log("vx_p2p_rec_PlaybackPause"); return 0; }
int vx_p2p_rec_PlaybackContinue(VX_PLAY_HANDLE) { Log("vx_p2p_rec_PlaybackContinue"); return 0; }
// Seeking fails by design of the fake, whatever the script holds.
int vx_p2p_rec_PlaybackSeek(VX_PLAY_HANDLE, int, int, int) { Log("vx_p2p_rec_PlaybackSeek"); return -1; }
int vx_p2p_rec_PlaybackStop(VX_PLAY_HANDLE) { Log("vx_p2p_rec_PlaybackStop"); return 0; }
int vx_p2p_vop2p_call(VX_P2P_HANDLE, int) { Log("vx_p2p_vop2p_call"); return 0; }
int vx_p2p_vop2p_hangup(VX_P2P_HANDLE) { Log("vx_p2p_vop2p_hangup"); return 0; }
int vx_p2p_vop2p_talk_send(VX_P2P_HANDLE, const char*, int, uint64_t, const char*, int, int, int, float)
{
    Log("vx_p2p_vop2p_talk_send");
    return 0;
}
int vx_p2p_pull_alarmmsg(VX_P2P_HANDLE, int, int, int, int) { Log("vx_p2p_pull_alarmmsg"); return 0; }
// This and the setters below leave no trace in the log, so a test cannot count them.
int vx_p2p_set_clienttype(int) { return 0; }
int vx_p2p_set_clientinfo_type(int) { return 0; }
int vx_p2p_set_clientinfo_imei(const char*) { return 0; }
int vx_p2p_set_clientinfo_isp(const char*) { return 0; }
int vx_p2p_set_clientinfo_bundleid(const char*) { return 0; }
int vx_p2p_set_clientinfo_version(const char*) { return 0; }
int vx_p2p_set_tcpt_server(const char*, uint16_t) { return 0; }
int vx_p2p_reset_transfer(void) { return 0; }
int vx_p2p_check_tutk_dev_online(const char* uid, int, vx_p2p_online_cb callback, void* user)
{
    Log(std::string("vx_p2p_check_tutk_dev_online ") + (uid ? uid : ""));
    std::lock_guard<std::mutex> lock(g_mutex);
    // The callback is not run here; it is parked with its user pointer until AnswerOnlineChecks()
    // supplies the result.
    g_onlineChecks.emplace_back(callback, user);
    return 0;
}
int vx_p2p_set_debug_level(int level) { Log("vx_p2p_set_debug_level " + std::to_string(level)); return 0; }
int vx_p2p_search_device(vx_p2p_search_cb callback, void* user)
{
    Log("vx_p2p_search_device");
    std::lock_guard<std::mutex> lock(g_mutex);
    // A new search replaces the previous callback, and ReportSearchResult() reaches the latest
    // one.
    g_searchCallback = callback;
    g_searchUser = user;
    return 0;
}

}  // extern "C"
