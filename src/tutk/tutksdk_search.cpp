// Record search by the list-event IO controls: a count over every channel, then one
// page of one channel per batch.
#include "tutk/tutksdk_internal.h"

#include "AVAPIs.h"

#include <chrono>
#include <cstring>
#include <ctime>

using namespace tutk_client;

namespace {

constexpr unsigned int kIoListEventReq = 792, kIoListEventResp = 793;
constexpr int kEventsPerPage = 10;
// Room for the 24-byte head and 83 events of 12 bytes: 24 + 83 * 12 = 1020.
constexpr int kSearchReplySize = 1024;
// Channels are single bytes, so 256 is enough to name each possible one once.
constexpr int kMaxSearchChannels = 256;

// Selectors by search type: the count request's, the page request's.
int CountSelector(int type) { return type == 1 ? 0 : 1; }
// FilterTakes mirrors these values on the answer: type 1 keeps kind 0, type 2 keeps kind 1, and
// other types keep all kinds.
int PageSelector(int type) { return type == 1 ? 0 : type == 2 ? 1 : 15; }
// Whether a page's filter takes an event of that kind.
bool FilterTakes(int type, int kind) { return type == 1 ? kind == 0 : type == 2 ? kind == 1 : true; }

// The 28-byte list-event request.
void BuildRequest(const tutk_search* s, int channel, int page, bool count, char out[28])
{
    // Bytes 25 and 27 are not written below, so this is what makes them zero.
    std::memset(out, 0, 28);
    const uint32_t c = uint32_t(channel), p = uint32_t(page);
    std::memcpy(out, &c, 4);
    std::memcpy(out + 4, &p, 4);
    // Each time fills 8 bytes, begin at 8 to 15 and end at 16 to 23, which puts the selector at
    // 24.
    tutk_date_time_from_seconds(int64_t(s->begin), reinterpret_cast<uint8_t*>(out + 8));
    tutk_date_time_from_seconds(int64_t(s->end), reinterpret_cast<uint8_t*>(out + 16));
    const int selector = count ? CountSelector(s->type) : PageSelector(s->type);
    out[24] = char(selector);
    // A count request repeats its selector here, so a type 2 count has 1 in bytes 24 and 26, while
    // a type 2 page request has 1 and 0.
    out[26] = count ? char(selector) : 0;
}

// Compares addresses without reading through the pointer, so a search already freed can be looked
// up and is simply not found. Call it with g_tutk_mutex held.
int IndexOfSearch(const tutk_search* search)
{
    for (int i = 0; i < g_tutk_search_list.count(); ++i)
        if (g_tutk_search_list.at(i)->value == search)
            return i;
    return -1;
}

// The search's AV client with a use of the device whose session carries it: false when
// the search is unknown or has no AV client (any more).
bool Prepare(tutk_search* search, DeviceUse* use, int* av)
{
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    if (!search || IndexOfSearch(search) < 0) {
        Log("search_handle NULL\n");
        return false;
    }
    *av = search->av_index;
    // A listed search without an AV client still gives true, with *av negative: the count then
    // comes out as 0 and each page as an empty block.
    if (*av < 0)
        return true;
    // A borrowed session can go away with its device, so the device is held in use while the
    // request runs. A search with its own session needs no such hold.
    if (!search->own_session) {
        tutk_device* d = UseDeviceBySidLocked(search->sid);
        if (!d) {
            // The device is gone and its AV client with it. The index is dropped for good so that
            // later calls don't use it, but the search stays listed until it is stopped.
            search->av_index = *av = -1;
            return true;
        }
        use->reset(d);
    }
    return true;
}

void LogRange(const tutk_search* s, int total)
{
    uint8_t b[8], e[8];
    tutk_date_time_from_seconds(int64_t(s->begin), b);
    tutk_date_time_from_seconds(int64_t(s->end), e);
    // The year is two bytes, low one first: 0xE8 and 0x07 give 232 + 1792 = 2024. Byte 4 is not
    // printed, so the hour is taken from byte 5.
    Log("IOTYPE_USER_IPCAM_LISTEVENT_REQ: [%04d-%02d-%02d %02d:%02d:%02d] to [%04d-%02d-%02d %02d:%02d:%02d]: %d\n",
        b[0] | b[1] << 8, b[2], b[3], b[5], b[6], b[7], e[0] | e[1] << 8, e[2], e[3], e[5], e[6], e[7], total);
}

// Sends a list-event request, trying up to `attempts` times; the last send's result.
int SendRequest(int av, const char* request, int attempts)
{
    // Starting negative lets the loop run its first attempt. Repeats follow a failed send at once
    // and stop at the first success.
    int sent = -1;
    for (int attempt = 0; attempt < attempts && sent < 0; ++attempt) {
        sent = avSendIOCtrl(av, kIoListEventReq, request, 28);
        if (sent < 0)
            Log("avSendIOCtrl IOTYPE_USER_IPCAM_LISTEVENT_REQ fail! ret = %d\n", sent);
    }
    return sent;
}

// Sends the page request and waits, within the list window, for its 793 answer.
// True with the answer in reply/size.
bool tutk_rec_list_events(tutk_search* s, int av, char* reply, int* size)
{
    char request[28];
    BuildRequest(s, s->channels[s->current_channel], s->current_page, false, request);
    if (SendRequest(av, request, 4) >= 0) {
        // The window is checked between receives only, so at least one is made, and a last one
        // that waits its full 25000 ms can run past the window.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ListWindowMs());
        do {
            unsigned int type = 0;
            const int got = avRecvIOCtrl(av, &type, reply, kSearchReplySize, 25000);
            // Answers of another type are thrown away and the wait goes on, as it does after
            // AV_ER_TIMEOUT.
            if (got > 0 && type == kIoListEventResp) {
                *size = got;
                return true;
            }
            if (got <= 0 && got != AV_ER_TIMEOUT)
                break;  // the client or its session is gone: nothing will come
        } while (std::chrono::steady_clock::now() < until);
    }
    // Reached on failure only, this pause slows a caller that goes straight on to the next page.
    SleepMs(50);
    return false;
}

// Copies the channel list and uid, so the caller's memory need not outlive the call. The uid
// source must be at least as large as the uid field. The caller fills in session and AV index
// before listing the search.
tutk_search* NewSearch(int count, const uint8_t* channels, int64_t begin, int64_t end, int type, const char* uid)
{
    tutk_search* s = new tutk_search();
    s->begin = uint64_t(begin);
    s->end = uint64_t(end);
    s->type = uint8_t(type);
    s->channel_count = uint32_t(count);
    s->channels = new uint8_t[size_t(count)];
    std::memcpy(s->channels, channels, size_t(count));
    std::memcpy(s->uid, uid, sizeof s->uid);
    return s;
}

void FreeSearch(tutk_search* s)
{
    delete[] s->channels;
    delete s;
}

// Takes the search off its list and frees it; its AV client, session and kind of session
// to *av, *sid, *own. False for a null or unknown search.
bool TakeSearch(tutk_search* search, int* av, int* sid, bool* own)
{
    {
        // Once off the list the search can't be found by Prepare, and the request mutex held by
        // both stop functions keeps a running count or page from still using it. That is why it
        // may be freed after this lock is released.
        std::lock_guard<std::mutex> lock(g_tutk_mutex);
        const int at = search ? IndexOfSearch(search) : -1;
        if (at < 0) {
            Log("search_handle NULL\n");
            return false;
        }
        g_tutk_search_list.removeAt(at);
        *av = search->av_index;
        *sid = search->sid;
        *own = search->own_session;
    }
    FreeSearch(search);
    return true;
}

bool BadChannels(int count, const uint8_t* channels)
{
    return !channels || count < 1 || count > kMaxSearchChannels;
}

}  // namespace

// Borrows the AV client of the device's last logged-in session instead of connecting, so it fails
// when nobody is logged in. Such a search does not own its session.
tutk_search* tutk_rec_find_file_start2(tutk_handle* handle, int count, const uint8_t* channels, int64_t begin,
                                       int64_t end, int type)
{
    Log("tutk tutk_rec_find_file_start2\n");
    if (!handle || BadChannels(count, channels))
        return nullptr;
    // The request mutex is taken before g_tutk_mutex, as in the other search functions: the
    // opposite order could deadlock with them.
    std::lock_guard<std::mutex> request(g_tutk_request_mutex);
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    if (!IsRegisteredLocked(handle))
        return nullptr;
    tutk_device* d = tutk_find_device(handle->uid);
    if (!d) {
        // A start that finds no device keeps no record: nobody could stop it.
        Log("not get device\n");
        return nullptr;
    }
    tutk_session* session = LastLoggedInSession(d);
    if (!session) {
        Log("not get session\n");
        return nullptr;
    }
    tutk_search* s = NewSearch(count, channels, begin, end, type, handle->uid);
    s->sid = d->sid;
    // A snapshot: if the session logs in again later, the search does not follow it to the new
    // index.
    s->av_index = session->av_index.load();
    g_tutk_search_list.insert(-1, s);
    return s;
}

tutk_search* tutk_rec_find_file_start(tutk_handle* handle, int count, const uint8_t* channels, int64_t begin,
                                      int64_t end, int type)
{
    Log("tutk tutk_rec_find_file_start\n");
    if (!handle || BadChannels(count, channels))
        return nullptr;
    tutk_global_init();
    char uid[64], user[64], pwd[64];
    {
        std::lock_guard<std::mutex> lock(g_tutk_mutex);
        if (!IsRegisteredLocked(handle))
            return nullptr;
        // Copied under the lock because the connect and login below run without it, when the
        // handle may no longer be registered.
        std::memcpy(uid, handle->uid, sizeof uid);
        std::memcpy(user, handle->user, sizeof user);
        std::memcpy(pwd, handle->pwd, sizeof pwd);
    }
    std::lock_guard<std::mutex> request(g_tutk_request_mutex);
    const int sid = OpenSession(uid, nullptr, "IOTC_Get_SessionID fail!timesid:%d\n");
    if (sid < 0)
        return nullptr;
    tutk_search* s = NewSearch(count, channels, begin, end, type, uid);
    s->sid = sid;
    s->own_session = true;
    unsigned int servType = 0;
    int resend = 0;
    const int av = avClientStart2(sid, user, pwd, 60, &servType, 0, &resend);
    // A failed login does not fail the start. The search is listed with index -1, so that
    // tutk_rec_find_file_stop can still close the session opened above.
    if (av < 0)
        Log("rec file start login fail Err:%d\n", av);
    s->av_index = av < 0 ? -1 : av;
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    g_tutk_search_list.insert(-1, s);
    return s;
}

// Asks the channels one after another and adds up the event counts they claim. A channel that
// can't be asked or gives no fitting answer adds 0, so the total may be partial.
int tutk_rec_find_file_count(tutk_search* search)
{
    Log("tutk tutk_rec_find_file_count\n");
    std::lock_guard<std::mutex> request(g_tutk_request_mutex);
    DeviceUse use;
    int av = -1;
    if (!Prepare(search, &use, &av))
        return kTutkErrNullSearch;
    int total = 0;
    for (uint32_t i = 0; i < search->channel_count; ++i) {
        search->current_channel = int(i);
        if (av < 0)
            continue;
        char req[28];
        const int channel = search->channels[i];
        BuildRequest(search, channel, 0, true, req);
        const int sent = SendRequest(av, req, 3);
        LogRange(search, total);
        if (sent < 0)
            continue;
        unsigned int type = 0;
        char reply[kSearchReplySize];
        const int got = avRecvIOCtrl(av, &type, reply, sizeof reply, 25000);
        if (got <= 0) {
            Log("revc fail ret %d\n", got);
            continue;
        }
        tutk_list_event_reply r;
        // The answer must be of the right type, parse, name the channel asked and claim no more
        // than kTutkMaxEvents, otherwise its number is left out of the total.
        if (type == kIoListEventResp && tutk_parse_list_event_reply(reply, got, &r) && r.channel == uint32_t(channel) &&
            r.claimed <= kTutkMaxEvents) {
            Log("channel %d total is %d\n", channel, int(r.claimed));
            total += int(r.claimed);
        }
    }
    Log("total is %d\n", total);
    // Rewinds the paging, so a count made halfway through the pages makes tutk_rec_find_file_next
    // begin again at the first channel.
    search->current_channel = 0;
    search->current_page = 0;
    return total;
}

// Returns one page per call, in a block that belongs to the search: the next call overwrites it
// and stopping frees it. Null ends the walk or marks an unknown search, while an empty block only
// means this page gave no records, so the caller must go on.
const tutk_record_block* tutk_rec_find_file_next(tutk_search* search)
{
    Log("tutk tutk_rec_find_file_next\n");
    std::lock_guard<std::mutex> request(g_tutk_request_mutex);
    DeviceUse use;
    int av = -1;
    if (!Prepare(search, &use, &av))
        return nullptr;
    if (search->current_channel >= int(search->channel_count)) {
        Log("search complete\n");
        return nullptr;
    }
    tutk_record_block& block = search->block;
    std::memset(&block, 0, sizeof block);
    char reply[kSearchReplySize];
    int size = 0;
    tutk_list_event_reply r{};
    const int channel = search->channels[search->current_channel];
    // An answer naming another channel counts as none, so a late reply can't be filed under this
    // one.
    const bool answered = av >= 0 && tutk_rec_list_events(search, av, reply, &size) &&
                          tutk_parse_list_event_reply(reply, size, &r) && r.channel == uint32_t(channel);
    if (answered && r.in_reply > 0 && r.all_pages > 0) {
        // The claimed total also bounds the page: with 23 events, page 2 takes i = 0 to 2, because
        // 20 + 3 is no longer below 23.
        for (int i = 0; i < r.in_reply && uint32_t(search->current_page) * kEventsPerPage + uint32_t(i) < r.all_pages;
             ++i) {
            // Events follow the 24-byte head in steps of 12 bytes, so event 2 starts at byte 48.
            // Its date and time come first, its kind is byte 8.
            const uint8_t* e = reinterpret_cast<const uint8_t*>(reply) + 24 + 12 * i;
            const int kind = e[8];
            if (!FilterTakes(search->type, kind))
                continue;
            int64_t begin = 0;
            if (!tutk_date_time_to_local(e, &begin)) {
                Log("tutk event %d of channel %d has no calendar time: skipped\n", i, channel);
                continue;
            }
            std::tm day{};
            const std::time_t t = std::time_t(begin);
            localtime_r(&t, &day);
            // The end is derived, not received: an event at 14:30 local time gets 23:59:59 of the
            // same day.
            day.tm_hour = 23;
            day.tm_min = 59;
            day.tm_sec = 59;
            // Makes mktime work out daylight saving for the evening itself, which can differ from
            // the event's hour on a changeover day.
            day.tm_isdst = -1;
            tutk_record& rec = block.records[block.count++];
            rec.channel = uint32_t(channel);
            // Kind 1 becomes 2, kinds 0 and 5 become 1, the rest 0. Kind 5 gets this far only when
            // the search type is neither 1 nor 2.
            rec.type = kind == 1 ? 2 : kind == 0 || kind == 5 ? 1 : 0;
            rec.begin = uint32_t(begin);
            rec.end = uint32_t(std::mktime(&day));
        }
    }
    // Paging: the next call asks for the next page while there is one, else for the next
    // channel. A page without events ends its channel, whatever the counts claim.
    const uint32_t pages = answered ? (r.all_pages + kEventsPerPage - 1) / kEventsPerPage : 0;
    // The page count is rounded up: 23 events make (23 + 9) / 10 = 3 pages, so pages 0 and 1 lead
    // to the next page and page 2 to the next channel.
    if (answered && r.in_reply > 0 && uint32_t(search->current_page) + 1 < pages) {
        ++search->current_page;
    } else {
        // A channel that gave no answer is passed over too, not asked again, so the walk ends even
        // with a silent device.
        search->current_page = 0;
        ++search->current_channel;
    }
    return &block;
}

// Frees the record alone and leaves the AV client and session open, as fits a search that borrowed
// them through tutk_rec_find_file_start2.
int tutk_rec_find_file_stop2(tutk_search* search)
{
    Log("tutk_rec_find_file_stop\n");
    std::lock_guard<std::mutex> request(g_tutk_request_mutex);
    int av, sid;
    bool own;
    return TakeSearch(search, &av, &sid, &own) ? 0 : kTutkErrNullSearch;
}

int tutk_rec_find_file_stop(tutk_search* search)
{
    Log("tutk_rec_find_file_stop\n");
    std::unique_lock<std::mutex> request(g_tutk_request_mutex);
    int av, sid;
    bool own;
    if (!TakeSearch(search, &av, &sid, &own))
        return kTutkErrNullSearch;
    // The search is off the list and freed by now, so other requests need not wait while the
    // connection is closed.
    request.unlock();
    Log("tutk sdk IOTC_Session_Close id=%d\n", sid);
    if (own) {
        // The AV client runs on the session, so it is stopped first. After a failed login there is
        // none, and just the session is closed.
        if (av >= 0)
            avClientStop(av);
        IOTC_Session_Close(sid);
    } else {
        // The session is a listed device's: it goes with its device, never from under it.
        CloseSession(sid);
    }
    return 0;
}
