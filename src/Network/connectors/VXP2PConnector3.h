#pragma once
// VXP2PConnector3: the connector over the system's own TUTK client (tutk/tutksdk.h).
//
// It connects to a TUTK device that the online check has logged in already, logs in,
// opens and closes live streams, searches records and plays them back. Every other
// operation is VXP2PManager's default, which answers -1 (the two connect texts null):
// talk, PTZ, data channels, seeking, client settings, the online check and reservedOp.
// Nothing in the connection's connector choice creates it.
//
// Events: the TUTK client's upcall table is filled and tutk_init called once per process,
// by the first connector constructed. Each upcall finds its connector through the
// registry by the TUTK handle and calls the event table given to the constructor, with
// the table's connection (word 0) last.
//
// Ownership and threads: the event table belongs to the caller and must outlive the
// connector. Operations run on the owning connection's task thread; upcalls run on the
// TUTK client's receive threads (with the client's lock held: an event function must not
// call back into the TUTK client). closeP2P closes the TUTK handle first, after which no
// upcall for it runs, so deleting the connector after closeP2P is safe. The handle word
// is rewritten only under the registry's lock.
#include "Network/connectors/VXP2PManager.h"

#include <cstdint>

class VXP2PConnector3 : public VXP2PManager {
public:
    // Registers with the connector registry last.
    explicit VXP2PConnector3(P2PEventTable* events);
    ~VXP2PConnector3() override;

    // The TUTK handle of tutk_create_p2phandle(owner), which the client gives back with
    // every upcall; -1 when the client has none.
    intptr_t createP2PHandel(VXConnect* owner) override;
    // tutk_connect3_2 on a device the online check logged in; -1 without handle.
    int connect3(const char* deviceId, const char* ip, int16_t port) override;
    // tutk_close_p2phandle, then the handle word is -1.
    void closeP2P() override;
    // tutk_login2, kept as the login result; 100 without handle.
    int loginP2P(const char* user, const char* password) override;
    // tutk_open_stream2 with the flag; -1 without handle.
    int openChannel(int channel, int stream, int open, VXConnect* owner) override;
    // The client's search handle (tutk_rec_find_file_start2, times widened with their
    // sign); -1 without handle.
    intptr_t findFileTaskStart(const uint8_t* channels, int count, int32_t begin, int32_t end,
                               int typeMask) override;
    // tutk_rec_find_file_count.
    int findFileCount(intptr_t task) override;
    // The first 16 bytes of each of at most 300 records; null for a null search or none left.
    RecordSearchBlock* findFileNext(intptr_t task) override;
    // tutk_rec_find_file_stop2; -2 for a null search.
    int findFileTaskClose(intptr_t task) override;
    // The client's play handle (tutk_rec_play_start, tutk_rec_play_start2 for the second);
    // -1 without handle. Recorded frames come through the playback upcall; callback and
    // user are not used.
    intptr_t playBackStart(const uint8_t* channels, int count, int32_t begin, int32_t end, int typeMask,
                           PlaybackFrameCallback callback, void* user) override;
    intptr_t playBackStart2(const uint8_t* channels, int count, int32_t begin, int32_t end, int typeMask,
                            PlaybackFrameCallback callback, void* user) override;
    // The client's result; a null play handle is -1 for pause, -2 for continue and stop.
    int playBackPause(intptr_t play) override;
    int playBackContinue(intptr_t play) override;
    int playBackStop(intptr_t play) override;
    P2PEventTable* getCallbacks() override { return mEvents; }

    // Not in the interface, and nothing calls it: a LAN search (blocking for the search's
    // wait) that hands each device found to callback as a pointer to a
    // TutkSearchResult, valid for the call, with user. -1 when nothing was found, else
    // the number of devices.
    int SearchTutkDevices(SearchDeviceCallback callback, void* user);

    int GetLoginResult() const { return mLoginResult; }

    // Two functions that do nothing; nothing calls them.
    void Nop1() {}
    void Nop2() {}

private:
    bool HasHandle() const { return mLibraryHandle != 0 && mLibraryHandle != -1; }

    P2PEventTable* mEvents;            // the caller's table
    int mLoginResult = 0;
    RecordSearchBlock mRecords{};      // filled by findFileNext
    SearchDeviceCallback mSearchCallback = nullptr;
    void* mSearchUser = nullptr;
};

// One device of SearchTutkDevices, 104 bytes, every text terminated.
struct TutkSearchResult {
    char id[32];        // UID
    char address[24];   // "IP:port"
    char name[48];      // device name, cut
};
static_assert(sizeof(TutkSearchResult) == 104, "the 104-byte search record");

// The TUTK side's request that a connection play its recordings again: context is the
// value the TUTK client hands back with every upcall, which this connector makes its
// connection (createP2PHandel). The connection's RestartPlayback(start, end, channel)
// queues the stop and the new start. Nothing calls it. 0 asked, kTutkErrNullArgument
// (-2) for a null context. The caller keeps the connection alive during the call.
int tutk_restart_playback(void* context, int start, int end, int channel);
