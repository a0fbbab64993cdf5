/*
 * Drives a TUTK device through the system's TUTK client and turns the client's process-wide
 * upcalls back into calls on the right connector. Operations go down with the stored handle word;
 * events come up through free functions that look the connector up by that handle and forward to
 * its event table. createP2PHandel must succeed before connecting, login, streams, searches or
 * playback, which otherwise return an error without reaching the client. The LAN search needs no
 * handle.
 */
#include "Network/connectors/VXP2PConnector3.h"

#include "Network/connectors/ConnectorRegistry.h"
#include "Network/connection/VXConnect.h"
#include "tutk/tutksdk.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::once_flag g_tutk_upcalls_once;

// Sets *connector on every path, to null for a null or unknown handle, so callers may leave their
// variable uninitialised. A null result means the event is dropped.
P2PEventTable* EventsFor(tutk_handle* handle, VXP2PManager** connector)
{
    *connector = handle ? FindConnectorByHandle(reinterpret_cast<intptr_t>(handle)) : nullptr;
    return *connector ? (*connector)->getCallbacks() : nullptr;
}

void OnTutkStatus(tutk_handle* handle, void*, int value)
{
    VXP2PManager* c;
    if (P2PEventTable* e = EventsFor(handle, &c)) {
        if (e->OnDisconnect) e->OnDisconnect(c, value, e->connection);
    }
}

// A size of 0 is still delivered, a negative one is dropped. The type is narrowed to 16 bits, so
// 65537 would arrive as 1.
void OnTutkLiveFrame(tutk_handle* handle, void*, int type, const uint8_t* data, int size, uint64_t timestamp, int v1,
                     int v2, int v3, int v4, int v5, const char* codec)
{
    VXP2PManager* c;
    P2PEventTable* e = EventsFor(handle, &c);
    if (e && e->OnRecvFrame && size >= 0)
        e->OnRecvFrame(c, uint16_t(type), data, size, timestamp, v1, v2, v3, v4, v5, codec, e->connection);
}

// The event takes its arguments in another order than the client: type follows size, and codec
// sits between v2 and v3.
void OnTutkPlaybackFrame(tutk_handle* handle, int type, void*, const uint8_t* data, int size, int v1, int v2, int v3,
                         int v4, int v5, int v6, uint64_t timestamp, int extra, const char* codec)
{
    VXP2PManager* c;
    P2PEventTable* e = EventsFor(handle, &c);
    if (e && e->OnRecvFrameEx && size >= 0)
        e->OnRecvFrameEx(c, data, size, uint16_t(type), v1, v2, codec, v3, v4, v5, v6, timestamp, extra,
                         e->connection);
}

tutk_handle* AsHandle(intptr_t value) { return reinterpret_cast<tutk_handle*>(value); }

// A text of at most `size` bytes into a terminated field of `size` bytes.
void CopyCut(char* field, size_t size, const char* text, size_t limit)
{
    // The limit is needed because a source field may fill its whole width without a terminator.
    // With size 48 and limit 132 at most 47 bytes are copied, with size 32 and limit 21 at most
    // 21. A size of 0 would wrap in size - 1.
    const size_t n = strnlen(text, limit < size - 1 ? limit : size - 1);
    std::memcpy(field, text, n);
    std::memset(field + n, 0, size - n);
}

}  // namespace

VXP2PConnector3::VXP2PConnector3(P2PEventTable* events) : mEvents(events)
{
    std::call_once(g_tutk_upcalls_once, [] {
        // Static, so the table whose address tutk_init receives stays valid after this constructor
        // returns.
        static tutk_upcalls upcalls{};
        upcalls.status = OnTutkStatus;
        upcalls.live_frame = OnTutkLiveFrame;
        upcalls.playback_frame = OnTutkPlaybackFrame;
        tutk_init(&upcalls);
    });
    AddConnector(this);
}

VXP2PConnector3::~VXP2PConnector3()
{
    std::printf("~VXP2PConnector3()");
    RemoveConnector(this);
}

intptr_t VXP2PConnector3::createP2PHandel(VXConnect* owner)
{
    std::printf("new  begin 1111 createP2PHandel");
    tutk_handle* handle = tutk_create_p2phandle(owner);
    if (!handle) {
        std::printf("new end 2222 vxP2PConnect3");
        return -1;
    }
    SetHandleWord(reinterpret_cast<intptr_t>(handle));
    return mLibraryHandle;
}

// The device is addressed by its id alone: ip is only logged and the port is ignored. Null texts
// are replaced for the log, but deviceId goes to the client as given.
int VXP2PConnector3::connect3(const char* deviceId, const char* ip, int16_t)
{
    std::printf("VXP2PConnector3 devid is %s ipaddr=%s\n", deviceId ? deviceId : "", ip ? ip : "");
    if (!HasHandle()) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::printf("connect3 222 is %s\n", deviceId ? deviceId : "");
    const int result = tutk_connect3_2(AsHandle(mLibraryHandle), deviceId);
    std::printf("bnet is %d\n", result);
    return result;
}

void VXP2PConnector3::closeP2P()
{
    // After a first close the word is -1, so a second call ends here and the handle is not closed
    // twice.
    if (!HasHandle()) return;
    // After the close returns no upcall for the handle runs; only then does the handle
    // word change.
    tutk_close_p2phandle(AsHandle(mLibraryHandle));
    SetHandleWord(-1);
}

int VXP2PConnector3::loginP2P(const char* user, const char* password)
{
    std::printf("loginP2P\n");
    // Returns before mLoginResult is written, so GetLoginResult keeps the client's last answer, or
    // the initial 0.
    if (!HasHandle()) return 100;
    mLoginResult = tutk_login2(AsHandle(mLibraryHandle), user, password);
    return mLoginResult;
}

int VXP2PConnector3::openChannel(int channel, int stream, int open, VXConnect*)
{
    if (!HasHandle()) return -1;
    if (!open) std::printf(" VXP2PConnector3 closeChannel \n");
    std::printf(open ? "VXP2PConnector3 true changestream channel:%d, old:%d\n"
                     : "VXP2PConnector3 false changestream channel:%d, old:%d\n",
                channel, stream);
    return tutk_open_stream2(AsHandle(mLibraryHandle), channel, stream, open);
}

// Fails in two ways: -1 without a handle, 0 when the client returns null. The later search calls
// refuse at most 0, so the caller must not pass -1 on to them.
intptr_t VXP2PConnector3::findFileTaskStart(const uint8_t* channels, int count, int32_t begin, int32_t end,
                                            int typeMask)
{
    if (!HasHandle()) return -1;
    std::printf("tutk find filestart xxchan=%d", channels && count > 0 ? int(channels[0]) : -1);
    return reinterpret_cast<intptr_t>(
        tutk_rec_find_file_start2(AsHandle(mLibraryHandle), count, channels, int64_t(begin), int64_t(end), typeMask));
}

int VXP2PConnector3::findFileCount(intptr_t task)
{
    return tutk_rec_find_file_count(reinterpret_cast<tutk_search*>(task));
}

RecordSearchBlock* VXP2PConnector3::findFileNext(intptr_t task)
{
    if (task == 0) return nullptr;
    const tutk_record_block* batch = tutk_rec_find_file_next(reinterpret_cast<tutk_search*>(task));
    if (!batch) return nullptr;
    // The one block serves every batch, so a returned pointer holds its records only until the
    // next successful call. Clearing it keeps the tail of a longer earlier batch from showing
    // behind a shorter one.
    std::memset(&mRecords, 0, sizeof mRecords);
    uint32_t count = batch->count;
    if (count > uint32_t(kTutkSearchRecords)) count = kTutkSearchRecords;
    mRecords.count = count;
    // The client's records are 20 bytes of which the connection reads the first 16.
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&mRecords.records[i], &batch->records[i], 16);
    return &mRecords;
}

int VXP2PConnector3::findFileTaskClose(intptr_t task)
{
    if (task == 0) return -2;
    return tutk_rec_find_file_stop2(reinterpret_cast<tutk_search*>(task));
}

intptr_t VXP2PConnector3::playBackStart(const uint8_t* channels, int count, int32_t begin, int32_t end, int typeMask,
                                        PlaybackFrameCallback, void*)
{
    std::printf("VXP2PConnector3::playBackStart begin\n");
    if (!HasHandle()) return -1;
    std::printf("VXP2PConnector2::playBackStart begining\n");
    return reinterpret_cast<intptr_t>(
        tutk_rec_play_start(AsHandle(mLibraryHandle), count, channels, int64_t(begin), int64_t(end), typeMask));
}

intptr_t VXP2PConnector3::playBackStart2(const uint8_t* channels, int count, int32_t begin, int32_t end, int typeMask,
                                         PlaybackFrameCallback, void*)
{
    std::printf("VXP2PConnector3::playBackStart begin\n");
    if (!HasHandle()) return -1;
    std::printf("VXP2PConnector2::playBackStart begining\n");
    return reinterpret_cast<intptr_t>(
        tutk_rec_play_start2(AsHandle(mLibraryHandle), count, channels, int64_t(begin), int64_t(end), typeMask));
}

int VXP2PConnector3::playBackPause(intptr_t play)
{
    return play ? tutk_rec_play_pause(reinterpret_cast<tutk_playback*>(play)) : -1;
}

int VXP2PConnector3::playBackContinue(intptr_t play)
{
    return play ? tutk_rec_play_continue(reinterpret_cast<tutk_playback*>(play)) : -2;
}

int VXP2PConnector3::playBackStop(intptr_t play)
{
    return play ? tutk_rec_play_stop2(reinterpret_cast<tutk_playback*>(play)) : -2;
}

int VXP2PConnector3::SearchTutkDevices(SearchDeviceCallback callback, void* user)
{
    mSearchCallback = callback;
    mSearchUser = user;
    std::printf("tutk begin searchDevice vxP2PConnect3");
    // Zeroed so that the count reads 0 if the client writes nothing.
    std::vector<uint8_t> block(kTutkSearchBlockSize, 0);
    const int found = tutk_search_device(block.data());
    uint32_t count = 0;
    std::memcpy(&count, block.data(), 4);
    if (found <= 0 || count == 0) {
        std::printf("tutk end searchDevice vxP2PConnect3");
        return -1;
    }
    // Whole entries that fit behind the 4-byte count; a larger count would take the loop past the
    // end of the block.
    const uint32_t fits = (kTutkSearchBlockSize - 4) / kTutkSearchEntrySize;
    if (count > fits) count = fits;
    for (uint32_t i = 0; i < count; ++i) {
        const char* e = reinterpret_cast<const char*>(block.data()) + 4 + i * kTutkSearchEntrySize;
        uint16_t port = 0;
        // The id fills bytes 0 to 20 of an entry, the address 21 to 36, and the port starts at 38.
        // It is copied bytewise because the entry need not be aligned for a 16-bit read.
        std::memcpy(&port, e + 38, 2);
        TutkSearchResult result{};
        CopyCut(result.id, sizeof result.id, e, 21);
        char ip[17] = {};
        CopyCut(ip, sizeof ip, e + 21, 16);
        // At most 16 + 1 + 5 characters and the terminator, 23 bytes, so the 24-byte field holds
        // it uncut.
        std::snprintf(result.address, sizeof result.address, "%s:%u", ip, unsigned(port));
        CopyCut(result.name, sizeof result.name, e + 40, 132);
        TutkSearchResult copy = result;  // the callback gets its own 104 bytes
        if (mSearchCallback) mSearchCallback(reinterpret_cast<intptr_t>(&copy), mSearchUser);
    }
    std::printf("tutk end searchDevice vxP2PConnect3");
    return int(count);
}

int tutk_restart_playback(void* context, int start, int end, int channel)
{
    if (!context) {
        return kTutkErrNullArgument;
    }
    // The cast is valid only if the pointer was a VXConnect* when it became void*, as the owner
    // passed in createP2PHandel is.
    static_cast<VXConnect*>(context)->RestartPlayback(start, end, channel);
    return 0;
}
