#pragma once
// FilePlayer: plays one local recording file (RecordFile.h) into RGBA pictures and
// 8000 Hz PCM on the shared audio output, with pause and seek by seconds.
//
// Threads: Start runs a read thread (the only one that touches the file after
// OpenFile), a video thread (the only one that touches the decoder) and an audio
// thread. Stop asks them to end; the destructor stops and joins them, so a player may
// be freed at any time after Start or without it. Callbacks run on the video thread
// (frames) and on each thread as it ends (status); they must not free the player. The
// reader's reading ends at the end of the frames: it reports then, once, and holds
// there for a seek (a file without key frames has none: its reader leaves); a seek
// that makes it read again makes it report again at the next end.
//
// A seek never touches the decoder or the file itself: under mMutex it records the
// target offset and bumps mSeekSerial; the reader moves the file there, and the video
// thread flushes its decoder when it sees a packet of a newer serial and drops packets
// of older ones, so no picture from before a seek is shown after it returns.
#include "media/AvPtr.h"
#include "media/PackedPicture.h"
#include "media/PacketQueue.h"
#include "media/RecordFile.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

typedef void (*FilePlayerStatusCallback)(int videoDone, int audioDone, int readDone, void* ctx);
typedef void (*FilePlayerFrameCallback)(const uint8_t* rgba, int decodedBytes, int width, int height,
                                        int durationSec, int positionSec, int64_t timestampMs, void* ctx);
// The same without the timestamp.
typedef void (*FilePlayerFrameCallbackNoTime)(const uint8_t* rgba, int decodedBytes, int width, int height,
                                              int durationSec, int positionSec, void* ctx);
// Stored and never called.
typedef void (*FilePlayerThirdCallback)(void* ctx);

// Largest G.711 payload decoded in one piece: its PCM fills the 10240-byte buffer.
// Larger payloads are played in pieces of this size.
constexpr int kFilePlayerAudioChunk = 5120;

class FilePlayer {
public:
    struct QueuedHead {
        RecordFrameHead head;
        uint32_t serial = 0;
    };

    explicit FilePlayer(void* ctx);
    ~FilePlayer();
    FilePlayer(const FilePlayer&) = delete;
    FilePlayer& operator=(const FilePlayer&) = delete;

    // Set before Start; read by the threads afterwards.
    void SetCallbacks(FilePlayerStatusCallback status, FilePlayerFrameCallback frame, FilePlayerThirdCallback third);
    // The second form of the frame callback; called after the first, for the same
    // pictures, when set. Before Start.
    void SetFrameCallbackNoTime(FilePlayerFrameCallbackNoTime frame) { mFrameNoTime = frame; }

    // Opens the file and reads and checks its tail. 0; -1 when the file cannot be
    // opened or is shorter than its tail; -2 when the tail cannot be read; -3 when
    // the tail is corrupt (see CheckRecordTail). Call once, before Start.
    int OpenFile(const char* path);

    // Starts the three threads once (CreateReadThread, CreateVideoThread,
    // CreateAudioThread); later calls do nothing and give the first call's result. 0;
    // -1 without a file; -2 when a thread could not be started (then none runs, and the
    // player stays stopped).
    int Start();
    // Each starts its thread unless it was started before (then 0 and nothing more):
    // 0 started, -1 (the reader) without a file, -2 when the thread cannot be started
    // (the process is out of threads); the failure is printed. Caller's thread, before
    // the player is destroyed; Stop ends whatever was started.
    int CreateReadThread();
    int CreateVideoThread();
    int CreateAudioThread();

    // Refused (false) for seconds < 0 or beyond the duration, with no key frames, or
    // when the key frame lies beyond the tail's fileSize.
    bool Seek(int seconds);
    // Refused for an offset below 0 or beyond the last key-frame offset (so always
    // without key frames). The reader goes on from the offset, which should be a head's:
    // what it finds there passes the head check before it is trusted.
    bool SeekToPos(int64_t offset);
    void Pause();
    void Resume();
    void Stop();

    int GetDuration() const { return m_duration; }
    int GetPosition() const { return mPosition.load(); }
    bool IsPaused() const { return mPause.load(); }
    // True while the reader holds at the end of the frames, waiting for a seek.
    bool IsHolding() const { return mHold.load(); }

    // Prints a head on standard output, its last four fields named as the head's kind
    // (video or audio) has them. Any thread.
    static void PrintFrameHead(const RecordFrameHead& head);

    // The crop box of a picture: the circle scan of its luma plane at the picture's
    // own size with the given threshold (the video thread uses 130), then the
    // crop-box rule. False, box untouched, for a frame without a luma plane
    // (LumaPlaneOf). No state; any thread.
    static bool TestCircleRound(const AVFrame* frame, int* left, int* right, int* top, int* bottom,
                                uint8_t threshold);
    // The crop-box rule (CircleScan.h).
    static void AdjustCropBox(int* left, int* right, int* top, int* bottom, int height, int width);

    // For tests and bench: the PCM bytes the audio thread queued so far.
    int64_t PcmBytesPlayed() const { return mPcmBytes.load(); }

private:
    // thread := a new thread running body, unless it already runs one; 0 or -2.
    int StartPlayerThread(std::thread* thread, void (FilePlayer::*body)(), const char* name);
    void DoReadThread();
    void DoVideoThread();
    void DoAudioThread();
    void SignalStatus();

    // Reader helpers (read thread only).
    bool ApplyPendingSeek();
    bool SeekPending();
    // 1 read and queued, 0 end of the frames or a short read, -1 an invalid head.
    int ReadFrame(int64_t offset);
    bool JumpPastInvalid(int64_t offset);
    void WaitWhile(const std::atomic<bool>& flag);

    // Video helpers (video thread only).
    bool InitVideoDecoder(const RecordFrameHead& head);
    void ReleaseVideoDecoder();
    void FindCropBox(const AVFrame* frame);
    bool ConvertCropped(const AVFrame* frame);

    // Written before Start, then read-only.
    void* mCtx;
    FilePlayerStatusCallback mStatus = nullptr;
    FilePlayerFrameCallback mFrame = nullptr;
    FilePlayerFrameCallbackNoTime mFrameNoTime = nullptr;
    FilePlayerThirdCallback mThird = nullptr;
    RecordFileTail mTail;
    int64_t mFrameAreaEnd = 0;  // offset of the tail
    int m_duration = 0;

    // Read thread only (OpenFile before it).
    FILE* mFile = nullptr;
    uint32_t mReadSerial = 0;  // seek serial the file position belongs to
    std::atomic<int64_t> mOrigin{0};  // written once by the reader, read by the video thread
    bool mHaveOrigin = false;

    // Video thread only.
    AvCodecContextPtr mDecoder;
    int mDecoderCodec = 0;
    AvFramePtr mDecoded;
    PackedPictureConverter mConverter;  // the cropped picture into mRgba
    std::vector<uint8_t> mRgba;
    int mCropLeft = 0, mCropTop = 0, mCropWidth = 0, mCropHeight = 0;
    uint32_t mDecoderSerial = 0;

    std::mutex mMutex;  // guards mSeekTarget and the serial's bump with it
    int64_t mSeekTarget = -1;
    std::atomic<uint32_t> mSeekSerial{0};

    std::atomic<bool> mPause{false};
    std::atomic<bool> mStop{false};
    std::atomic<bool> mHold{false};
    std::atomic<bool> mReadDone{false};
    std::atomic<bool> mVideoDone{false};
    std::atomic<bool> mAudioDone{false};
    std::atomic<int> mPosition{0};
    std::atomic<int64_t> mPcmBytes{0};

    PacketQueue<QueuedHead> mVideoQueue;
    PacketQueue<QueuedHead> mAudioQueue;

    bool mStarted = false;  // caller's thread
    int mStartResult = 0;   // caller's thread
    std::thread mReadThread, mVideoThread, mAudioThread;  // caller's thread
};
