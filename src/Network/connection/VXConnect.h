#pragma once
// VXConnect: one connection to one device.
//
// Owns (and frees in its destructor): the owner callback table it is given, its
// connector (mP2p), its decoder (mDecoder, through the ConnectionMedia seam), its media
// frame ring buffer with one reader, its command queue, and two threads:
//  - the task thread runs the queued ConnectCommands one per pass against the connector;
//  - the decode thread waits at the decode gate until a channel or playback opens
//    (ResumeDecode) and then runs one decode pass per frame in the ring buffer
//    (DecodeFrame), waiting for the next write when it has read everything, or one
//    pass per millisecond of ExecuteDownLoadThread in download mode.
// Connector events arrive on the libraries' threads through the private P2PEventTable
// copy (static event functions below) and are written into the ring buffer.
//
// Threads and locks:
//  - The virtual operations are called by the plug-in's main thread and the engine's
//    connect thread. Queued operations take only mCommandMutex and return at once.
//  - mCommandMutex guards mCommand and mScratch; nothing else is taken while it is held
//    except the decoder calls of UpdateCircleCenter.
//  - mDecodeMutex + mDecodeCond form the decode gate (mDecodeRun). The gate also wakes for
//    a cleared mRunning, so the destructor never waits on a gated decode thread.
//  - mPassMutex is held by the decode thread through each decode or download pass, which
//    it starts only while the gate is open (or the mode is download); the task thread
//    takes it after closing both to wait out the pass under way (DoStopStreams).
//  - mFrameRenderedMutex guards mFrameRendered (decode thread vs. the engine's draw step);
//    mFrameRenderedCond wakes the decode thread's hand-off wait when the picture is taken.
//  - mInterruptMutex is held while mP2p changes (inside mP2pMutex) and by InterruptLink,
//    which so never reaches a connector being deleted; it is never held across a
//    library call but the interrupt itself.
//  - mP2pMutex is held while the task thread replaces or deletes the connector and while
//    a talk operation uses it (from a caller's thread, or queued on the task thread, so
//    that the connector's talk calls never overlap); the task thread's other calls need
//    no lock (it is the only thread that changes mP2p). It also guards mTalkActive's
//    changes.
//  - mLensMutex guards the lens store, mChunkMutex the chunk reassembly.
//  - Flags and small words shared across threads are atomic.
//  - Connection parameters (mDeviceID ... mVerify) belong to the task thread; it writes
//    mDeviceID and mIP under mParamsMutex, so that their getters may copy them anywhere.
//
// Secrets: the password and the verify token are never logged; the copies in queued
// commands and in this object are wiped once used and at destruction.
//
// Construction never fails as such: when the ring buffer, the decoder or a thread
// cannot be created the object still exists, logs the failure, and the affected
// operations do nothing (IsUsable() tells). The connection tables destroy such an object
// at once and report that no connection was made.
#include "Network/wire/ChunkAssembler.h"
#include "Network/connection/ConnectCallbacks.h"
#include "Network/connection/ConnectCommand.h"
#include "Network/connectors/ConnectorFactory.h"
#include "Network/connectors/P2PEventTable.h"
#include "Network/connection/StallWatch.h"
#include "Network/connection/VXConnect_decodestate.h"
#include "Utils/LinkedList.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ConnectionMedia;
class VXP2PManager;
struct MediaBuffer;

// Connection modes.
enum ConnectMode : int {
    CONNECT_MODE_IDLE = 0,
    CONNECT_MODE_LIVE = 1,
    CONNECT_MODE_PLAYBACK = 2,
    NET_PLAY_LOADDOWN = 3,  // playback written straight into a file
};

// Play states.
enum PlayState : int { PLAY_STATE_NONE = 0, PLAY_STATE_PLAYING = 1, PLAY_STATE_PAUSED = 2 };

class VXConnect {
public:
    // Takes ownership of callbacks (allocated with new; may be null: no callbacks).
    explicit VXConnect(ConnectCallbacks* callbacks);
    // Stops and joins both threads (the task thread first runs what is still queued),
    // closes and deletes the connector, then frees the buffer, the decoder, the table.
    virtual ~VXConnect();
    VXConnect(const VXConnect&) = delete;
    VXConnect& operator=(const VXConnect&) = delete;

    // ---- the 28 operations, in declared order ----
    // Strings are copied; a connection string of 80 characters or more or a verify
    // string of 200 or more is refused with status 2 (NET_STATUS_CONNECTFAIL).
    virtual void ConnectChannel(const char* connectString, const char* verifyString, int channel);  // 0
    virtual void Connect(const char* connectString, const char* verifyString);  // 1: disconnects first when connected
    virtual void OpenChannel(int channel, int stream);                       // 2: stops a playback first
    virtual void CloseChannel(int channel, int stream);                      // 3
    virtual void StartDownloadPlayback(int channel, int start, int end);     // 4
    virtual void StopDownloadPlayback(int channel);                          // 5
    virtual void QueueCommand10();                                           // 6
    virtual void QueueCommand11();                                           // 7
    virtual void SendData(const char* buffer, int length);                   // 8: copies the buffer
    virtual void SearchRec(int start, int end, int channel);                 // 9
    virtual void StartPlayback(int start, int end, int channel);             // 10: only while connected
    virtual void StopPlayback(int channel);                                  // 11
    virtual void PausePlayback(int channel);                                 // 12
    virtual void ContinuePlayback(int channel);                              // 13
    virtual void CtrlPTZ(int action, int channel);                           // 14
    virtual void StopPTZ(int channel);                                       // 15
    virtual void CtrlPTZWithCallback(int action, int channel, void* callback, void* user);  // 16
    virtual void Disconnect();                                               // 17
    virtual void ReleaseP2P();                                               // 18
    // Snapshot and recording (caller's thread; the decode thread carries them out).
    // CaptureImage: false without open video or a decoder, or for a name the decoder
    // refuses, each reported at once as OnCaptureDone(0); else armed, OnEvent(99999, 0),
    // and OnCaptureDone after the next picture.
    // StartRecord: false without a decoder, for a null/empty name or one of 200 or more
    // characters, or while a recording is armed or running, each reported at once as
    // OnRecordEvent(RECORD_EVENT_NOT_STARTED, -1); else armed (IsRecording is true). A
    // start the recorder then refuses is reported (decode thread) as
    // OnRecordEvent(RECORD_EVENT_NOT_STARTED, result), a recording that fails later, or
    // that ends because its camera changed its video or audio codec (its file complete
    // up to the change), as OnRecordEvent(RECORD_EVENT_FAILED, -1); both clear
    // IsRecording. StopRecord also cancels a recording not yet started, reported as
    // OnRecordEvent(RECORD_EVENT_NOT_STARTED, -1); a stopped recording under 400000 bytes
    // is not kept (a new name is removed, an existing file stays as it was) and reported
    // as OnEvent(29402000, 29402). A refused name also stops the download the recording
    // was for: the one under way, or on a connection showing nothing the next one, which
    // fails to start (NET_STATUS_DOWNLOADFAILED, -1); the stopped one reports the same
    // once it stopped.
    virtual bool CaptureImage(const char* fileName, int fullSize);           // 19
    virtual bool CaptureImageSilent(const char* fileName);                   // 20
    virtual bool StartRecord(const char* fileName);                          // 21
    virtual void StopRecord();                                               // 22
    // Talk. A call the connector accepts (0) makes the talk active, which the queued talk
    // send (command 18) needs; a hang-up, and the connector's going, end it.
    virtual int Call(int channel);                                           // 23: -1 while not connected
    virtual int HangUp();                                                    // 24: -1 while not connected
    virtual int SendAudioPacket(const uint8_t* data, int length, uint64_t timestamp, const char* encoding,
                                int sampleRate, int bitsPerSample, int count, float value);  // 25: -1 without connector
    virtual int IsOldP2P();                                                  // 26
    virtual void SearchDevice();                                             // 27

    // ---- queue ----
    // Queues one command (copies the strings and the payload). False, and nothing
    // queued, for a negative channel or strings that do not fit their fields.
    bool PostCommand(int cmdno, const char* connectString = nullptr, const char* verifyString = nullptr,
                     int start = 0, int end = 0, int channel = 0, int stream = 0, int subCommand = 0,
                     const void* payload = nullptr, int payloadLength = 0, int extra1 = 0, int extra3 = 0,
                     int extra4 = 0, void* extra5 = nullptr, void* callback = nullptr);
    int QueuedCommandCount();

    // ---- decode control ----
    void SetFrameRendered(uint8_t flag);
    uint8_t IsFrameRendered();
    // Waits up to ms until the picture handed over was taken (or the connection stops).
    void WaitFrameRenderedMs(int ms);
    // Whether the decode thread is waiting for the ring buffer's next write (tests).
    bool IsDecodeThreadWaitingForData() const { return mWaitingForData.load(); }
    void PauseDecode();
    void ResumeDecode();
    bool IsDecodeRunning() const { return mDecodeRun.load() != 0; }
    void ResetBuffer();

    // ---- state ----
    // Asked by the picture callback: whether the picture it is handed comes after its
    // opening's first. A picture that passed the decode thread's check just before a
    // re-open counts as shown: announced, it would be the old stream's, taken for the
    // new one's first.
    uint8_t IsFirstFrameShown() const
    {
        const uint32_t handing = mHandingOpening.load();
        return handing != mOpening.load() || mFirstFrameOpening.load() == handing ? 1 : 0;
    }
    ConnectionMedia* GetMedia() const { return mDecoder; }
    MediaBuffer* GetBuffer() const { return mBuffer; }
    int GetChannelNo() const { return mChannelNo.load(); }
    int GetStreamNo() const { return mStreamNo.load(); }
    int GetFrameRate();
    int GetBitrate();
    // The decoder's picture size (0 without a decoder), or the size stored with the
    // playback-size override while it is set. Any thread.
    int GetVideoWidth();
    int GetVideoHeight();
    // flag 1 sets the override with its size, 0 clears it (the size is then unused).
    void SetPlaybackSizeOverride(uint8_t flag, int width, int height);
    uint8_t GetPlaybackSizeOverride() const { return mPlaybackSizeOverride.load(); }
    // The device id and the address of the last connect (empty before one). Any thread.
    std::string GetDeviceID();
    std::string GetIP();
    bool IsTalkActive() const { return mTalkActive.load() != 0; }
    // Two queries that nothing asks; both answer 0.
    int ReservedOp1() const { return 0; }
    int ReservedOp2() const { return 0; }
    bool IsRecording();
    void DestroyVcon();
    // Sends one request on the connection's file-transfer channel ("vx_trans_file"),
    // creating the channel first when the connection has none. Runs on the caller's
    // thread under mP2pMutex, like the talk operations. 0 sent; -1 not connected, the
    // channel cannot be created or the send failed. Data on that channel goes to
    // OnFileData (slot 9) instead of the remote-setup reply.
    int SendFileTransferRequest(const uint8_t* data, int length);
    // Destroys the file-transfer channel, so that what the device still sends on it is
    // dropped; the next request makes a new one. No-op without one.
    void CloseFileTransferChannel();
    void PullAlarmMsg(int a, int channel, int c, int d);
    int GetLastStatus() const { return mLastStatus.load(); }
    int GetMode() const { return mMode.load(); }
    int GetPlayState() const { return mPlayState.load(); }
    bool IsConnected() const { return mConnected.load() != 0; }
    bool IsVideoOpen() const { return mVideoOpen.load() != 0; }
    int GetHandle() const { return mHandle.load(); }
    int GetWindowIndex() const { return mWindowIndex.load(); }
    void SetWindowIndex(int window) { mWindowIndex.store(window); }
    bool IsUsable() const { return mBuffer && mTaskStarted && mDecodeStarted; }
    // True when the last connect failed (status 2, 10 or 11) and nothing has happened
    // since: no link, no connect running or queued. Such a connection holds nothing a
    // page still uses, and may be handed out again. Any thread.
    bool IsIdleAfterFailedConnect();
    // The first half of destruction, for tearing many connections down side by side:
    // both threads are told to end (the task thread closes the connector as it goes),
    // and with dropQueued what is still queued is dropped rather than run against a
    // device that may not answer. The destructor then only waits. Any thread.
    void BeginStop(bool dropQueued);
    // Whether the task thread has ended: after BeginStop it runs out its command under
    // way and closes the connector. True when it never started. Any thread.
    bool IsTaskThreadDone() const { return !mTaskStarted || mTaskDone.load(); }
    // For a tear-down that will not wait for a device's answer, after BeginStop: ends
    // the connector's link at its library (LinkInterrupt.h), so that a call the task
    // thread is blocked in returns at once and its close waits for nothing. The link is
    // gone for good. No-op for a connector that cannot. Any thread but the task thread.
    void InterruptLink();
    static VXConnect* FindConnectByHandle(int value);

    // ---- recovery (nothing in the system calls these; VXConnect_reconnect.cpp) ----
    // Stops the channel's playback and, 25 ms later, starts it again over start..end
    // (both queued); serialised, and counted (GetRestartCount). Caller's thread.
    void RestartPlayback(int start, int end, int channel);
    int GetRestartCount() const { return mRestartCount.load(); }
    // Queues a close and, 25 ms later, an open of the channel with stream 1, but only
    // after more than four earlier re-opens, and nothing counts them: as it stands the
    // step queues nothing. Caller's thread.
    void ReOpenChannelStep(int channel);
    int GetReOpenCount();
    // Ends the link as a page disconnect does, reporting status 9, whenever a library
    // handle exists, logged in or not (a connect that failed to reconnect keeps its
    // connector). Queued for the task thread, after what is queued before it, rather
    // than run on a thread of its own beside it.
    void StartDisconnectThread();
    // The reconnect retry driver: a thread of this connection that, while a key frame
    // has been received, has the task thread run ReConnect, at most 6 attempts 300 ms
    // apart (a result of -88 starts the count again at 1, at most 24 attempts in all).
    // Each attempt is awaited at most kReConnectReplyMs. False, and nothing started,
    // while a driver runs or when its thread cannot be started. The destructor (and BeginStop) stop it; the destructor joins
    // it. Any thread.
    bool StartReConnect();
    bool IsReConnecting() const { return mReconnecting.load(); }
    // Attempts the last driver made (tests).
    int GetReConnectAttempts() const { return mReconnectAttempts.load(); }
    static constexpr int kReConnectAttempts = 6;
    static constexpr int kReConnectMaxAttempts = 24;
    static constexpr int kReConnectPauseMs = 300;
    static constexpr int kReConnectReplyMs = 30000;
    static constexpr int kReConnectTokenPauseMs = 1000;

    // ---- connector events and side data ----
    // Fills the global event table once per process (later calls do nothing). The
    // plug-in's library constructor calls it with an empty bundle id.
    static void InitP2PEvents(const char* bundleId);
    // The filled global table (all null before InitP2PEvents).
    static const P2PEventTable& GlobalP2PEvents();
    // This connection's private copy (word 0 is this connection); refreshed by connect.
    P2PEventTable* GetP2PEvents() { return &mEvents; }
    void InstallP2PEvents();

    // Writes one frame into the ring buffer; 0 without a payload, else MB_WriteFrame's result.
    int AddBuffer(const uint8_t* payload, int length, int type, uint64_t timestamp, int extra, const char* codec);
    // Applies one side-data frame (type 15) as the device sent it.
    void HandleSideData(const uint8_t* payload, int length);
    void setFishEyeParameter(float x, float y, float radius, float r1, float r2, float r3, int lens);
    void getFishEyeParameter(float* x, float* y, float* radius, float* r1, float* r2, float* r3, int lens);
    void SetDeviceCircle(float x, float y, float radius);
    void UpdateCircleCenter(int radius, int x, int y);
    int GetViewStateWord() const { return mViewStateWord.load(); }
    int GetLensTypeWord() const { return mLensTypeWord.load(); }
    int GetLensDataState() const { return mLensDataState.load(); }
    // Copy of the held distortion block (empty when none), and its length.
    std::vector<uint8_t> GetLensData();
    int GetLensDataLength();
    // The lens-data state for the owner layer (nothing in the system uses it; a channel
    // opening and a disconnect clear it): 1 the owner wants the held block, 2 it has
    // taken it, 0 neither. Any thread.
    void SetLensDataPending(bool pending);   // 1 or 0
    void SetLensDataTaken(bool taken);       // 2 or 0
    bool IsLensDataPending() const { return mLensDataState.load() == 1; }
    // True when there is nothing left to hand over: taken, or no block held.
    bool IsLensDataTakenOrEmpty();
    // The decoder's circle; all 0 without a decoder.
    void GetCircleParameter(float* x, float* y, float* radius);
    // Two stream words the owner layer keeps with the lens store, and whether the ring
    // buffer's measured frame rate differs from the first of them. Any thread.
    void SetStreamWords(int frameRate, int byteRate);
    int GetStoredFrameRate() const { return mStoredFrameRate.load(); }
    int GetStoredByteRate() const { return mStoredByteRate.load(); }
    bool IsFrameRateChanged();

    // ---- decoding without the ring buffer (nothing installs or calls these) ----
    // Both use the decoder that the decode thread uses: call them on the decode thread,
    // or while its gate is closed (no channel, playback or download open), never beside
    // a running decode pass.
    // Decodes one frame as it arrives. A key frame (re)opens the video decoder for its
    // codec; an armed recording starts at a key frame at 15 frames a second and then gets
    // every frame with the interval 60; a decoded picture goes to OnVideoFrame (while the
    // video is open) and OnYUVFrame. 0 a picture was handed on, 1 the frame was taken
    // without a picture (audio, or the decoder gave none), -1 refused (no payload or no
    // decoder).
    int DecodeFrameOnArrival(const uint8_t* payload, int length, int type, uint64_t timestamp, const char* codec);
    // Decodes one ADTS AAC frame (no device header) into 16-bit mono PCM at 8000 Hz for
    // OnAudioFrame, opening the audio decoder only once per connect. The bytes decoded,
    // or -1 (no payload, no decoder, the decoder refused).
    int DecodeAacAudioOnce(const uint8_t* payload, int length);

    // Event functions of the table (connector first, connection last).
    static void OnConnect(VXP2PManager* connector, VXConnect* conn);
    static void OnDisconnect(VXP2PManager* connector, int reason, VXConnect* conn);
    static void OnRecvData(VXP2PManager* connector, intptr_t value, uint16_t type, const uint8_t* payload,
                           int length, VXConnect* conn);
    static void OnRecvFrame(VXP2PManager* connector, uint16_t type, const uint8_t* payload, int length,
                            uint64_t timestamp, int, int, int, int, int, const char* codec, VXConnect* conn);
    static void OnLoginResult(VXP2PManager* connector, VXConnect* conn);
    static void OnPtzResult(VXP2PManager* connector, VXConnect* conn);
    static void OnRemoteSetup(VXP2PManager* connector, const char* data, int length, VXConnect* conn);
    static void OnEmptyEvent(VXP2PManager* connector, VXConnect* conn);
    static void OnP2PError(VXP2PManager* connector, VXConnect* conn);
    static void OnVconRecv(VXP2PManager* connector, intptr_t channel, const char* data, int length,
                           VXConnect* conn);
    static void OnConnectReq(VXP2PManager* connector, VXConnect* conn);
    static void OnOpenChannel(VXP2PManager* connector, int a, int b, int c, VXConnect* conn);
    static void OnRecvChunk(VXP2PManager* connector, P2PChunk* chunk, VXConnect* conn);
    static void OnRecvFrameEx(VXP2PManager* connector, const uint8_t* payload, int length, int type, int, int,
                              const char* codec, int, int, int, int, uint64_t timestamp, int extra,
                              VXConnect* conn);
    // The recorded-frame function handed to playBackStart (user is the connection).
    static void OnRecvPlaybackFrame(const uint8_t* payload, int length, int type, int, int, const char* codec, int,
                                    int, int, int, uint64_t timestamp, int extra, void* user);
    // Device-search notifier given with command 19.
    static void OnSearchDeviceNotify(intptr_t value, void* user);
    // The decoder's snapshot-result and recording-event callbacks (user is the
    // connection): they forward to OnCaptureDone (slot 12) and OnRecordEvent (slot 13).
    static void OnCaptureResult(int ok, const char* fileName, void* user);
    static void OnRecordEventResult(int event, int value, void* user);

    // Owner notifiers (skip an empty slot).
    void NotifyStatus(int status, int extra);
    void OnRemoteSetupData(const char* data, int length);
    void OnFileData(const char* data, int length);
    void OnChunkMessage(P2PChunk* chunk);
    void NotifyLensDataFlag(int flag);

private:
    friend struct VXConnectAccess;  // tests

    // Threads.
    static void* TaskThreadMain(void* self);
    static void* DecodeThreadMain(void* self);
    void HandleTaskThread();
    void DecodeThread();
    // Waits while the decode gate is closed. False once mRunning is cleared.
    bool WaitDecodeGate();
    // One decode pass (modes 0..2) and one download pass (mode 3); the decode thread
    // calls them with the pass's clock reading and its last-frame timestamp.
    // DecodeFrame is false when the ring buffer had nothing for the reader.
    bool DecodeFrame(int32_t now, uint64_t* lastFrameTimestamp);
    void ExecuteDownLoadThread(int32_t now, uint64_t* lastFrameTimestamp);
    // Pieces of the passes (decode thread; VXConnect_decode*.cpp, VXConnect_download.cpp).
    void BeginOpening();
    // Reads the next frame (releasing the reader when there is none) and applies the
    // channel's key-frame gate: false when the pass has nothing more to do.
    bool ReadGatedFrame(BufferFrame* frame, uint64_t* lastFrameTimestamp, bool* noFrame);
    int Backlog();
    // Live mode, before a read: a reader more than about one group of pictures behind
    // skips to the newest key frame, or, while a local recording runs, starts catching up.
    void KeepLiveViewLive();
    // After a live read: true when the frame is one to record but not decode or play.
    bool PassOverWhileCatchingUp(int type);
    void RegulatePlayback(int channel, int32_t now);
    // Reports a live stream that has stopped bringing video (StallWatch.h).
    void WatchStall(int32_t now);
    void QueueFlowCommand(int command, int channel);
    bool WaitHandOff();
    // Ends the decode thread's waits on the buffer and on the hand-off (stopping).
    void WakeDecodeWaits();
    void ReportPlaybackTime(int extra, uint64_t timestamp, int mode);
    void ReportPicture(int type, int extra, uint64_t timestamp, int mode, uint32_t opening);
    // The picture just decoded to OnVideoFrame (while the video is open) and OnYUVFrame.
    // opening: the channel's opening count when the picture's frame was read; a picture
    // of a stream closed or changed since then is not handed over.
    void HandPictureOver(int type, uint32_t opening);
    void DecodeAudioFrame(const uint8_t* payload, int length, const char* codec, bool aac, int mode);
    // Pre-buffers the frame when collecting; true when it was kept.
    bool PreBufferFrame(const uint8_t* payload, int length, int type, const char* codec, uint64_t timestamp);
    // Starts an armed recording when due and writes the frame to a running one. A start
    // refused or a recording failed comes back as the notice the caller gives the owner
    // (ReportRecordEvent, outside recordMutex).
    RecordNotice RecordFrameLocked(const uint8_t* payload, int length, int type, const char* codec, int kind,
                                   uint64_t timestamp, int delta, bool keptThisPass, bool download);
    // One frame to the running recording; a frame of another codec than it began with
    // ends it instead (closed, its file complete). False when it has ended or failed.
    bool WriteRecordLocked(const uint8_t* payload, int length, int type, const char* codec, int kind, int interval,
                           uint64_t timestamp);
    // At a start: the codecs the recording is opened with, from the frames it begins with.
    void NoteRecordCodecsLocked(int type, const char* codec, int audioType);
    // False when the recording failed on one of the frames.
    bool WritePreBufferLocked();
    void ReportRecordEvent(const RecordNotice& notice);
    // A startrecord name refused (caller's thread; takes recordMutex): unless a recording
    // is armed or running, the download it was for does not run (DownloadRefusal): the
    // one under way is stopped, or, on a connection showing nothing, the next one.
    void RefuseDownloadFile();
    // True while the download under way lost its file (DOWNLOAD_THIS_REFUSED). Decode
    // thread; takes recordMutex.
    bool DownloadFileRefused();
    // The stream's own frame interval for the recording (StreamFrameIntervalMs): a
    // download arrives faster than real time, so only its timestamps count.
    int RecordStreamIntervalMs(bool download);

    // Reconnect (task thread): redoes the connect on the existing connector, or a new one
    // when there is none, and reports 3, 11, 10 or 2 as DoConnect does; on success
    // reopens the stored channel and stream and resumes decoding. A failure keeps the
    // connector for the next attempt. Returns the connect result.
    int ReConnect();
    void FinishReConnectAttempt(int result);
    void ReConnectDriver();
    void StopReConnect(bool join);

    // Command table: runs one command on the task thread; returns the handler's result.
    int RunCommand(ConnectCommand& command);
    // Drops the queued commands ahead of the first queued connect. That connect, and
    // whatever was queued after it, belong to the next link and stay.
    void RemoveQueuedBeforeConnect();

    // Handlers (task thread).
    int DoConnect(ConnectCommand& command);
    void DoDisconnect(ConnectCommand* command);
    // Ends the link's media (command 23): its streams stop, and only then is status 16
    // reported, so no picture, playback time or download progress of the released link
    // comes after it. Once per link: a link released before reports nothing again.
    void DoReleaseP2P(ConnectCommand& command);
    // Stops the live stream, a playback or a download: decoding stops first and the pass
    // under way is waited for, then the device is told unless closeLink closes the whole
    // link instead (the connector is then gone), and the buffer and the decoder's picture
    // state are cleared. Whatever was decoded before has been reported when it returns.
    void DoStopStreams(bool closeLink);
    bool ParseConnectString(const char* connectString, const char* verifyString);
    // Installs a new connector under mP2pMutex (deleting one still there without a close).
    void ReplaceConnector(VXP2PManager* connector, ConnectorKind kind);
    // closeP2P and delete under mP2pMutex; no-op without a connector.
    void CloseConnector();
    int DoOpenChannel(ConnectCommand* command, int open);
    int DoStartPlayback(ConnectCommand& command);
    int DoStopPlayback(ConnectCommand& command);
    int DoContinuePlayback();
    int DoPausePlayback();
    int DoStartDownloadPlayback(ConnectCommand& command);
    int DoStopDownloadPlayback(ConnectCommand& command);
    int DoSearchRec(ConnectCommand& command);
    int DoPTZ(ConnectCommand& command);
    int DoStopPTZ(ConnectCommand& command);
    // Queued talk (commands 16 to 18; nothing in the system queues them). -1 while not
    // connected or without a connector; DoTalkSend also while no talk is active or
    // without a TalkPacket.
    int DoCall(ConnectCommand& command);
    int DoHangUp(ConnectCommand& command);
    int DoTalkSend(ConnectCommand& command);
    // Two handlers that nothing runs (commands 10 and 11 do nothing); both answer -1.
    int DoReserved10(ConnectCommand& command);
    int DoReserved11(ConnectCommand& command);
    int DoSendData(ConnectCommand& command);
    int DoSearchDevice(ConnectCommand& command);
    int DoPullAlarmMsg(ConnectCommand& command);
    void* OwnerUser() const { return mCallback ? mCallback->mUser : nullptr; }

    // Owner and peers.
    ConnectCallbacks* mCallback = nullptr;   // owned
    VXP2PManager* mP2p = nullptr;            // owned; see mP2pMutex
    ConnectorKind mP2pKind = CONNECTOR_HLNET;
    ConnectionMedia* mDecoder = nullptr;     // owned
    MediaBuffer* mBuffer = nullptr;          // owned
    int mReader = -1;
    P2PEventTable mEvents{};                 // private copy; word 0 = this

    // Connection parameters (task thread). mDeviceID and mIP are written under
    // mParamsMutex, which their getters take; the task thread reads without it.
    std::mutex mParamsMutex;
    char mDeviceID[20] = {};
    char mIP[80] = {};
    int16_t mPort = 0;
    char mUserName[20] = {};
    char mPassword[40] = {};                 // secret
    char mVerify[200] = {};                  // secret

    // Connection state.
    std::atomic<int> mHandle{0};
    std::atomic<uint8_t> mConnected{0};
    std::atomic<uint8_t> mVideoOpen{0};
    std::atomic<uint8_t> mOldP2P{0};
    std::atomic<int> mLastStatus{0};
    std::atomic<int> mConnectRunning{0};
    std::atomic<int> mWindowIndex{0};
    std::atomic<uint8_t> mTalkActive{0};     // a call was accepted and not hung up
    // The playback-size override: the size is stored before the byte is set.
    std::atomic<uint8_t> mPlaybackSizeOverride{0};
    std::atomic<int> mPlaybackWidth{0};
    std::atomic<int> mPlaybackHeight{0};

    // Channel and mode.
    std::atomic<int> mChannelNo{0};
    std::atomic<int> mStreamNo{1};
    std::atomic<int> mMode{CONNECT_MODE_IDLE};
    std::atomic<int> mPlayState{PLAY_STATE_NONE};
    // Set while the page holds the playback paused: flow control then leaves it paused.
    std::atomic<uint8_t> mPausedByUser{0};
    std::atomic<intptr_t> mPlaybackHandle{0};
    std::atomic<intptr_t> mRemoteSetupHandle{0};
    // The file-transfer channel of the current connector (0: none); written under
    // mP2pMutex, cleared when the connector goes, read by the library threads.
    std::atomic<intptr_t> mFileTransferHandle{0};

    // Decode control.
    std::atomic<int> mRunning{1};
    std::atomic<int> mDecodeRun{0};
    uint8_t mFrameRendered = 1;              // under mFrameRenderedMutex
    std::atomic<uint8_t> mRecvIFrame{0};
    // Whether the current opening's first picture was shown: the opening count, bumped by
    // every channel open or close on the task thread, and the opening whose picture the
    // decode thread last handed over. A picture of the previous opening whose hand-over
    // ends after a re-open thus cannot mark the new opening as shown.
    std::atomic<uint32_t> mOpening{1};
    std::atomic<uint32_t> mFirstFrameOpening{0};
    std::atomic<uint32_t> mHandingOpening{0};  // the opening of the picture being handed over
    std::atomic<uint8_t> mHevcStream{0};
    std::atomic<uint8_t> mRecording{0};
    std::atomic<uint64_t> mLastPlaybackTimestamp{0};
    DecodeThreadState mDecodeState;          // see VXConnect_decodestate.h
    DecodeClock* mDecodeClock = nullptr;     // the decode thread's, while it runs
    StallWatch mStallWatch;                  // decode thread
    std::atomic<uint32_t> mDecodeGateChanges{0};  // raised by every pause and resume
    std::atomic<uint8_t> mLinkLost{0};       // a lost or closed link was reported since the connect
    // The link was released (status 16 reported) since the connect: a second release
    // of it reports nothing. Task thread.
    std::atomic<uint8_t> mReleased{0};

    // Stream side data (lens store, under mLensMutex; the words are atomic).
    std::mutex mLensMutex;
    float mLensCenterX[2] = {0.0f, 0.0f};
    float mLensCenterY[2] = {0.0f, 0.0f};
    float mLensRadius[2] = {0.0f, 0.0f};
    float mLensRotate1[2] = {0.0f, 0.0f};
    float mLensRotate2[2] = {0.0f, 0.0f};
    float mLensRotate3[2] = {0.0f, 0.0f};
    std::vector<uint8_t> mLensData;
    std::atomic<int> mLensDataState{0};
    std::atomic<int> mViewStateWord{2};
    std::atomic<int> mLensTypeWord{3};
    std::atomic<int> mStoredFrameRate{0};
    std::atomic<int> mStoredByteRate{0};
    // Whether DecodeAacAudioOnce opened the audio decoder since the last connect.
    std::atomic<uint8_t> mAacOnceOpened{0};

    std::mutex mChunkMutex;
    ChunkAssembler mChunks;

    // Buffers and locks.
    uint8_t* mPcmBuffer = nullptr;           // 8192 bytes, owned
    std::mutex mCommandMutex;
    LinkedList<ConnectCommand> mCommand;
    // The command the task thread took (set under mCommandMutex), -1 between commands.
    std::atomic<int> mRunningCommand{-1};
    ConnectCommand mScratch;
    std::mutex mDecodeMutex;
    std::condition_variable mDecodeCond;
    std::mutex mPassMutex;  // held through each decode or download pass
    std::mutex mFrameRenderedMutex;
    std::condition_variable mFrameRenderedCond;
    std::atomic<bool> mWaitingForData{false};
    std::mutex mP2pMutex;
    std::mutex mInterruptMutex;  // see the lock list above
    std::atomic<bool> mTaskDone{false};  // the task thread has ended
    pthread_t mTaskThread{};
    pthread_t mDecodeThread{};
    bool mTaskStarted = false;
    bool mDecodeStarted = false;

    // Recovery. mRestartMutex serialises RestartPlayback; mReopenMutex guards
    // mReopenCount. The driver thread and its words are guarded by mReconnectMutex:
    // mReconnectStop ends it, mReconnectPosted/mReconnectDone count the attempts handed
    // to the task thread and finished by it, mReconnectResult is the last result.
    std::mutex mRestartMutex;
    std::atomic<int> mRestartCount{0};
    std::mutex mReopenMutex;
    int mReopenCount = 0;
    std::mutex mReconnectMutex;
    std::condition_variable mReconnectWake;
    std::thread mReconnectThread;
    bool mReconnectStop = false;
    uint32_t mReconnectPosted = 0;
    uint32_t mReconnectDone = 0;
    int mReconnectResult = 0;
    std::atomic<bool> mReconnecting{false};
    std::atomic<int> mReconnectAttempts{0};
};

constexpr int kPcmBufferSize = 8192;
