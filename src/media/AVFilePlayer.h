#pragma once
// AVFilePlayer: plays any file or address FFmpeg's demuxers open, on a thread of its
// own, into an RGBA picture: optionally cropped to the fisheye circle found in the
// first picture, paced by the stream's timestamps, with a progress callback per
// picture and a wall-clock text rendered with the owner's on-screen font.
//
// Ownership: the engine creates and deletes players; a player owns its demuxer,
// decoders, frames, picture and thread. The owner's font is borrowed and must outlive
// the player (null: no text is rendered).
//
// Threads:
//  - caller thread: Open, Stop, Seek, the getters. Open and Stop are not called
//    concurrently with each other.
//  - the player thread: everything FFmpeg (demuxer, decoders, frames, scaler, crop
//    state) from the moment Open starts it until it ends; it frees them on leaving.
//    The progress callback runs on it; the callback may call Seek and Stop (Stop then
//    only asks the thread to end; the next Stop or the destructor joins it).
//  - mSeekMutex guards the seek request and the seek itself; mPictureMutex guards the
//    picture bytes and the on-screen text; sizes and flags are atomics.
//
// Failures: Open prints the reason and returns false with nothing left open. Packets
// that do not decode are skipped; any other decoder failure ends the thread
// ("Decode Error."). At the end of the input the decoders are drained (the last
// pictures come out) and the thread polls every 10 ms until stopped or seeked.
#include "media/AvPtr.h"
#include "media/PackedPicture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
struct AVFormatContext;
}

class OsdFont;

// Called on the player thread after every picture: its time, the input's duration
// (0 when unknown) and whether the cropped picture is wide.
using AVFilePlayerProgressCallback = std::function<void(double positionSec, double durationSec, bool wide)>;

struct AvFormatContextDeleter { void operator()(AVFormatContext* p) const; };
using AvFormatContextPtr = std::unique_ptr<AVFormatContext, AvFormatContextDeleter>;

class AVFilePlayer {
public:
    // Initialises FFmpeg's network layer (released again by the destructor).
    explicit AVFilePlayer(const OsdFont* owner);
    // Stops and joins the thread; everything it held is freed.
    ~AVFilePlayer();
    AVFilePlayer(const AVFilePlayer&) = delete;
    AVFilePlayer& operator=(const AVFilePlayer&) = delete;

    // Window the engine shows this player in (the engine's own bookkeeping).
    int GetWindowIndex() const { return mWindowIndex.load(); }
    void SetWindowIndex(int index) { mWindowIndex.store(index); }

    // Opens the input, its last video stream and (when present) its last audio
    // stream, and starts the thread. noDisplay skips the on-screen text and the
    // progress callback. startTimeHigh/Low: the recording's wall-clock start in
    // seconds since the epoch, as two halves. False (printed reason, nothing open)
    // for a null or empty url, an input that does not open or has no video, a video
    // size outside 1..8192, a missing or unopenable decoder (video or audio), a player
    // already running, or a thread that could not be started.
    bool Open(const char* url, bool noDisplay, bool cropEnable, uint32_t startTimeHigh, uint32_t startTimeLow,
              AVFilePlayerProgressCallback progress);
    // Ends the thread and joins it (blocking reads are interrupted). No-op when not
    // running.
    void Stop();
    // Asks the thread to seek to the key frame at or before seconds (negative: 0).
    void Seek(int seconds);
    // True from a successful Open until the thread ends.
    bool IsRunning() const { return mRunning.load(); }

    // The crop size when cropping is on and a crop was found, else the codec's size;
    // 0 before Open.
    int GetWidth() const;
    int GetHeight() const;
    bool IsWide() const { return mWide.load(); }

    // A copy of the last converted picture (RGBA, tightly packed). False before the
    // first picture.
    bool CopyPicture(std::vector<uint8_t>* rgba, int* width, int* height) const;
    // The last on-screen text ("YYYY-MM-DD hh:mm:ss", local time); empty before the
    // first picture or with noDisplay.
    std::string GetOsdText() const;

    // The circle box of a picture, without the crop-box rule: a picture in any format
    // but planar 4:2:0 is converted to it first, then its luma plane is scanned over
    // the codec's size (the picture's own before Open) with the given threshold (the
    // player's first picture uses 80). False, box untouched, when the picture cannot
    // be converted. Reads only the codec size: any thread.
    bool TestCircleRound(const AVFrame* frame, int* left, int* right, int* top, int* bottom,
                         uint8_t threshold) const;
    // The crop-box rule (CircleScan.h); the player's own crop does without it.
    static void AdjustCropBox(int* left, int* right, int* top, int* bottom, int height, int width);

private:
    void ThreadMain();
    void DoSeek();
    bool ReadAndDecode();
    bool DecodeVideoPacket(const AVPacket* packet);
    bool DecodeAudioPacket(const AVPacket* packet);
    bool DrainDecoders();
    void OnPicture(const AVFrame* frame);
    bool ConvertPicture(const AVFrame* frame);
    bool FindCrop(const AVFrame* frame);
    void Pace(int64_t ptsMs);
    void WaitMs(int64_t ms);
    void CloseMedia();
    static int InterruptCallback(void* opaque);

    const OsdFont* const mOwner;
    std::atomic<int> mWindowIndex{-1};

    // Player thread only while it runs (Open's caller before).
    AvFormatContextPtr mFormat;
    int mVideoStream = -1;
    int mAudioStream = -1;
    AvCodecContextPtr mVideoDecoder;
    AvCodecContextPtr mAudioDecoder;
    AvFramePtr mFrame;
    AvPacketPtr mPacket;
    PackedPictureConverter mConverter;  // into mPicture, whatever its size
    bool mNoDisplay = false;
    bool mCropEnable = false;
    bool mCropFound = false;
    int mCropLeft = 0, mCropTop = 0, mCropRight = 0, mCropBottom = 0;
    int64_t mStartTime = 0;
    bool mDrained = false;
    bool mHavePrevPts = false;
    int64_t mPrevPtsMs = 0;
    double mLastPositionSec = 0;
    std::chrono::steady_clock::time_point mLastPacketDone;
    AVFilePlayerProgressCallback mProgress;

    std::atomic<int> mCodecWidth{0};
    std::atomic<int> mCodecHeight{0};
    std::atomic<int> mCropWidth{0};
    std::atomic<int> mCropHeight{0};
    std::atomic<bool> mWide{false};

    std::atomic<bool> mRunning{false};
    std::atomic<bool> mAbort{false};  // read by FFmpeg's interrupt callback
    std::thread mThread;

    mutable std::mutex mSeekMutex;
    std::condition_variable mWake;  // with mSeekMutex: a seek or stop ends a wait
    bool mSeekPending = false;
    int mSeekSeconds = 0;

    mutable std::mutex mPictureMutex;
    std::vector<uint8_t> mPicture;
    int mPictureWidth = 0;
    int mPictureHeight = 0;
    std::string mOsdText;
};
