#pragma once
// ConnectManager: the older connection table. A fixed array of 36 slots, each able to
// hold one connection (VXConnect), one set of event sinks for the owner, and two things
// the newer table lacks: fetching a device's file list and files over the
// "vx_trans_file" data channel, and the online check of a TUTK device through libhlnet.
//
// Slots: every slot operation takes the slot index (0..35) last and does nothing, or
// returns its failure value, for an index outside that range or a slot without a
// connection. A slot's connection is created by its first Connect and lives until the
// table is destroyed.
//
// File transfer: one at a time per table, on one slot. GetFileDownloadList and
// DoDownloadFile send the 264-byte request (FileTransferMessage.h) on the slot's file
// channel; the device's stream is collected in a 1 MiB receive buffer by the file-data
// adaptor and taken apart, one whole message at a time, by the table's reader thread:
//  - a list message gives one file-list sink call per entry (last flag on the last);
//  - chunk messages are written to the output file, which each transfer creates afresh,
//    in the order they come, with one progress sink call per chunk: (first value, chunk
//    length, bytes written so far, third value). The device puts the file's size in
//    every chunk's first value (and the chunk's offset in its third, which is only
//    handed on): the file is complete when the bytes written are exactly that size. A
//    file whose chunks give another value there is written whole and ends as stalled.
// A transfer ends, and the transfer-end sink says how (FileTransferResult), when the
// list or the whole file has arrived; when the device sends a chunk longer than its
// message, a message that cannot fit the receive buffer or an empty list for a file;
// when the output file cannot be written; when the slot's connection reports its link
// gone or reconnects; when no byte arrives for the idle time (SetTransferTimeouts); and
// when the receive buffer stays full past the room wait. What was written stays. The
// reader thread ends with its transfer and is joined by the next start or the
// destructor; the receive buffer exists only while a transfer runs.
//
// Threads: the slot operations, the transfer starts, doCheckTutkOnline and the set-up
// calls are made from the owner's thread. The adaptors run on the connections' task,
// decode and library threads; the sinks are called from those, from the reader thread
// (list, progress, transfer end) and from libhlnet's thread (online check). A sink must
// not start a transfer or destroy the table; a transfer started on the reader thread
// is refused (-3).
// Locks: mSlotMutex guards the slots' connection pointers; mTransferMutex with
// mTransferCond guards the transfer state (fields marked "transfer"); neither is held
// while a sink runs.
#include "Network/connection/ConnectCallbacks.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class VXConnect;
class ConnectManager;

constexpr int kConnectManagerSlots = 36;

// How a file transfer ended (the transfer-end sink).
enum FileTransferResult : int {
    FILE_TRANSFER_DONE = 0,          // the list, or the whole file, arrived
    FILE_TRANSFER_MALFORMED = -1,    // a chunk longer than its message
    FILE_TRANSFER_TOO_LARGE = -2,    // a message larger than the receive buffer
    FILE_TRANSFER_LINK_GONE = -3,    // the slot's connection lost or changed its link
    FILE_TRANSFER_STALLED = -4,      // nothing arrived for the idle time
    FILE_TRANSFER_OVERFLOW = -5,     // the receive buffer stayed full: data was dropped
    FILE_TRANSFER_FILE_ERROR = -6,   // the output file could not be created or written
    FILE_TRANSFER_NOT_FOUND = -7,    // the device answered a file request with an empty list
    FILE_TRANSFER_STOPPED = -8,      // the table was destroyed
};

// One slot. Fields are read-only after construction except where said.
struct ConnectSlot {
    int index = 0;
    std::atomic<uint8_t> busy{0};     // set once the slot's first picture was reported
    ConnectManager* manager = nullptr;
    void* owner = nullptr;
    VXConnect* connection = nullptr;  // owned; under the table's mSlotMutex
    std::atomic<int> timeZone{0};     // hours / 100 as SetTimeZone gave it
    std::thread disconnectThread;     // the one-shot disconnect thread (owner's thread)
};

// The owner's event sinks; a null sink is skipped. `owner` is the constructor's argument.
struct ConnectManagerEvents {
    void (*mOnVideoFrame)(int slot, VXConnect* conn, int width, int height, int size, int frameType,
                          void* owner) = nullptr;
    void (*mOnFirstFrame)(int slot, VXConnect* conn, int width, int height, void* owner) = nullptr;
    void (*mOnFrameTime)(int slot, const char* text, int size, uint64_t timestamp, void* owner) = nullptr;
    void (*mOnRecordSearchData)(int slot, int channel, int type, int begin, int end, int last, void* owner) = nullptr;
    void (*mOnStatus)(int slot, int status, int extra, void* owner) = nullptr;
    void (*mOnPlaybackTime)(int slot, uint64_t value64, int value, void* owner) = nullptr;
    void (*mOnRemoteSetupData)(int slot, const char* data, int length, void* owner) = nullptr;
    void (*mOnAudioFrame)(int slot, const uint8_t* samples, int bytes, void* owner) = nullptr;
    void (*mOnCaptureDone)(int slot, uint8_t success, const char* fileName, void* owner) = nullptr;
    void (*mOnRecordEvent)(int slot, uint8_t flag, int value, void* owner) = nullptr;
    void (*mOnChunkMessage)(int slot, const struct P2PChunk* chunk, void* owner) = nullptr;
    void (*mOnTimeStamp)(int slot, uint64_t value, void* owner) = nullptr;
    void (*mOnEvent)(int slot, uint64_t value64, int value, void* owner) = nullptr;
    void (*mOnOpenChannelResult)(int slot, int a, int b, int c, void* owner) = nullptr;
    void (*mOnLensData)(int slot, int flag, void* owner) = nullptr;
    // One entry of a file list: name, second entry value, the 16-byte block, first entry
    // value (as it lay in the message), last flag (1 on the last entry only).
    void (*mOnFileListEntry)(const char* name, uint32_t second, const uint8_t* block, int32_t first, int last,
                             void* owner) = nullptr;
    // One chunk written: (first value: the file size, chunk length, bytes written so far,
    // third value: the chunk offset), both values as the device gave them.
    void (*mOnFileProgress)(uint32_t first, uint32_t length, uint64_t written, uint32_t third,
                            void* owner) = nullptr;
    // The transfer on `slot` ended (FileTransferResult) after `written` file bytes.
    void (*mOnFileTransferEnd)(int slot, int result, uint64_t written, void* owner) = nullptr;
    // libhlnet's answer (1 online, 0 offline, negative: unknown device or no answer)
    // for the check of `uid`.
    void (*mOnTutkOnline)(int result, const char* uid, void* owner) = nullptr;
};

class ConnectManager {
public:
    // The sinks are filled through events() before the first Connect.
    explicit ConnectManager(void* owner);
    // Stops a running transfer (joining the reader), forgets pending online checks and
    // deletes every slot's connection (joining their threads).
    ~ConnectManager();
    ConnectManager(const ConnectManager&) = delete;
    ConnectManager& operator=(const ConnectManager&) = delete;

    ConnectManagerEvents& events() { return mEvents; }
    // The idle time after which a transfer with nothing arriving ends (default 15 s),
    // and how long a delivery waits for room in a full receive buffer (default 2 s); a
    // running transfer takes them at once.
    void SetTransferTimeouts(std::chrono::milliseconds idle, std::chrono::milliseconds roomWait);

    // ---- slots ----
    // Creates the slot's connection on first use, resets its ring buffer, connects it
    // (ConnectChannel) and clears the busy byte. The slot index, -1 for a bad index, -2
    // when the connection cannot be made (a thread of it could not be started).
    int Connect(const char* connectString, const char* verifyString, int channel, int slot);
    void Disconnect(int slot);
    void OpenChannel(int channel, int stream, int slot);
    void CloseChannel(int channel, int stream, int slot);
    void CtrlPTZ(int action, int channel, int slot);
    void StopPTZ(int channel, int slot);
    void StartPlayback(int start, int end, int channel, int slot);
    void StopPlayback(int channel, int slot);
    void PausePlayback(int channel, int slot);
    void ContinuePlayback(int channel, int slot);
    void SearchRec(int start, int end, int channel, int slot);
    void SendData(const char* buffer, int length, int slot);
    int Call(int channel, int slot);  // -1 bad or empty slot
    int HangUp(int slot);             // -1 bad or empty slot
    int SendAudioPacket(const uint8_t* data, int length, uint64_t timestamp, const char* encoding, int sampleRate,
                        int bitsPerSample, int count, float value, int slot);  // -1 bad or empty slot
    bool CaptureImage(const char* file, int fullSize, int slot);
    bool StartRecord(const char* file, int slot);
    void StopRecord(int slot);
    bool IsRecording(int slot);
    int GetBitrate(int slot);      // -1 bad or empty slot
    int GetTotalBitrate();
    int GetChannelNo(int slot);    // -1 empty slot, -2 bad index
    // Close / reopen every used slot's channel on its stream; the number of slots.
    int CloseAllChannels();
    int ReopenAllChannels();
    void SearchDevice(int slot);
    void PullAlarmMsg(int a, int channel, int c, int d, int slot);
    void PauseDecode(int slot);
    void ResumeDecode(int slot);
    bool GetWallMode(int slot);
    bool GetViewState(int slot);
    void SetViewState(uint8_t state, int slot);
    // The lens store of the connection (false for a bad or empty slot).
    bool GetFishEyeParameter(float* x, float* y, float* radius, float* r1, float* r2, float* r3, int lens,
                             int slot);
    std::vector<uint8_t> GetLensData(int slot);
    // Stores hours / 100 in the slot (read back by GetTimeZone; nothing else reads it).
    void SetTimeZone(int hours, int slot);
    int GetTimeZone(int slot);  // -1 bad index
    // The slot connection's playback-size override (VXConnect::SetPlaybackSizeOverride):
    // while it is set, the sinks get that size, and side-data frames (type 15) are
    // reported through the video sink too.
    void SetPlaybackSizeOverride(uint8_t flag, int width, int height, int slot);
    // Disconnects the slot on a thread of its own (joined by the next call or the
    // destructor). 0 started, -1 bad index, -2 empty slot, -3 when the thread could not
    // be started (the slot stays connected).
    int StartDisconnectThread(int slot);
    // Only this slot's PCM audio reaches the audio sink (0 at construction).
    void SetAudioSlot(int slot) { mAudioSlot.store(slot); }
    int GetAudioSlot() const { return mAudioSlot.load(); }
    VXConnect* GetConnection(int slot);

    // ---- file transfer ----
    // Asks the slot's device for its file list. 0 started; -1 the channel cannot be
    // created or the request not sent; -2 bad index or empty slot; -3 a transfer runs.
    int GetFileDownloadList(int slot);
    // Downloads `name` into `outputPath` (created afresh). Results as above, and -4 for
    // a null or empty path or name, or a name of 256 bytes or more.
    int DoDownloadFile(uint32_t first, uint32_t second, const char* name, const char* outputPath, int slot);
    bool IsTransferRunning();
    // File data dropped so far: bytes that came outside a transfer, or found the
    // receive buffer full past the room wait.
    uint64_t DroppedFileBytes() const { return mDroppedBytes.load(); }

    // ---- TUTK online check ----
    // Asks libhlnet whether the TUTK device `deviceId` is online; the answer comes once
    // through mOnTutkOnline with `uid`, on a library thread, unless the table is
    // destroyed first. libhlnet's result of starting the check (0 started).
    int doCheckTutkOnline(const char* deviceId, int timeout, const char* uid);
    // The uid of the last check (copied).
    std::string LastTutkUid();

private:
    friend struct ConnectManagerAdaptors;

    void RegisterForOnlineChecks();          // ConnectManager_online.cpp
    void UnregisterFromOnlineChecks();       // waits for a delivery under way
    static void OnTutkOnlineResult(int result, void* user);
    // Ends a running transfer (FILE_TRANSFER_STOPPED) and joins the reader.
    void StopTransfer();
    ConnectSlot* SlotAt(int slot);           // null for a bad index
    VXConnect* ConnectionAt(int slot);       // null for a bad index or an empty slot
    // Calls each(conn) for every filled slot, owner's thread; returns how many.
    template <typename F> int ForEachConnection(F each);
    int StartTransfer(int slot, bool list, uint32_t first, uint32_t second, const char* name, const char* path);
    void ReaderThread();
    // Takes apart one whole message; FILE_TRANSFER_DONE with *finished set, or an end
    // result. Reader thread.
    int HandleMessage(const uint8_t* message, uint32_t type, uint32_t length, bool* finished);
    int HandleChunk(const uint8_t* payload, uint32_t length, bool* finished);
    void EndTransfer(int result);            // caller holds mTransferMutex
    // The file-data adaptor's work: append under the mutex, waiting for room.
    void ReceiveFileData(ConnectSlot* slot, const char* data, int length);
    void OnSlotStatus(ConnectSlot* slot, int status);
    static ConnectCallbacks* MakeCallbacks(ConnectSlot* slot);

    ConnectSlot mSlots[kConnectManagerSlots];
    std::mutex mSlotMutex;
    std::atomic<int> mAudioSlot{0};
    void* mOwner;
    ConnectManagerEvents mEvents;

    // File transfer.
    std::mutex mStartMutex;                  // serialises starts and the destructor's stop
    std::mutex mTransferMutex;
    std::condition_variable mTransferCond;
    std::thread mReader;                     // under mStartMutex
    bool mRunning = false;                   // transfer: the running byte
    int mEndResult = 0;                      // transfer: set (non-zero) to end the transfer
    uint64_t mGeneration = 0;                // transfer: counts the starts
    int mTransferSlot = -1;                  // transfer
    // Written by the start before the reader thread exists, then only read by it.
    bool mListTransfer = false;
    std::string mOutputPath;
    uint8_t* mRecvBuffer = nullptr;          // transfer: kFileTransferBufferSize while running
    size_t mRecvFill = 0;                    // transfer
    std::chrono::steady_clock::time_point mLastData;  // transfer: last bytes received
    std::chrono::milliseconds mIdleTimeout{15000};    // transfer
    std::chrono::milliseconds mRoomWait{2000};        // transfer
    std::atomic<uint64_t> mDroppedBytes{0};
    // Reader thread only.
    FILE* mOutput = nullptr;
    uint64_t mWritten = 0;

    // TUTK.
    uint32_t mTableId = 0;                   // this table in the online-check registry
    std::mutex mUidMutex;
    std::string mLastTutkUid;                // under mUidMutex
};
