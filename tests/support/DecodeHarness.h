#pragma once
// A connection with the real ring buffer and, unless a test installs another, the real
// decoder, driven as the plug-in drives it: connect and open through a recording fake
// connector, frames written into the ring buffer as a connector writes them, and a fake
// owner that records every callback.
#include "support/FakeConnector.h"
#include "support/MediaFixtures.h"

#include "Network/connection/ConnectCallbacks.h"
#include "Network/connection/ConnectionMedia.h"
#include "Network/connection/VXConnect.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The fake connector with the playback calls the decode thread's flow control reaches;
// each records the thread it ran on.
class DecodeConnector : public FakeConnector {
public:
    using FakeConnector::FakeConnector;
    int openChannel(int channel, int stream, int open, VXConnect* owner) override;
    intptr_t playBackStart(const uint8_t* channels, int count, int32_t begin, int32_t end, int mask,
                           PlaybackFrameCallback callback, void* user) override;
    intptr_t playBackStart2(const uint8_t* channels, int count, int32_t begin, int32_t end, int mask,
                            PlaybackFrameCallback callback, void* user) override;
    int playBackPause(intptr_t play) override;
    int playBackContinue(intptr_t play) override;

    static VXP2PManager* Create(ConnectorKind kind, P2PEventTable* events);
    static std::mutex threadsMutex;
    static std::thread::id taskThread;                 // where openChannel / playBackStart ran
    static std::vector<std::thread::id> flowThreads;   // where each pause / continue ran
};

struct DecodedPicture {
    int size = 0;
    int type = 0;
    bool firstFrame = false;  // the first-frame byte was still clear at the callback
    std::chrono::steady_clock::time_point at;
};

struct TwoValues {
    uint64_t value64;
    int value;
    bool operator==(const TwoValues& o) const { return value64 == o.value64 && value == o.value; }
};

// What the owner table receives.
class DecodeOwner {
public:
    bool renderPromptly = true;   // take every picture at once (a renderer that keeps up)
    bool keepLastPicture = false;
    // A renderer that stalls: the decode thread stays inside its first picture callback
    // until ReleaseHeldPicture, so frames pile up behind it.
    bool holdFirstPicture = false;
    // Runs on the decode thread at the start of every picture callback.
    std::function<void(VXConnect*)> atPicture;
    void ReleaseHeldPicture();

    ConnectCallbacks* MakeCallbacks();

    template <typename F>
    bool WaitUntil(F condition, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, condition);
    }
    bool WaitPictures(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return WaitUntil([&] { return pictures.size() >= n; }, timeout);
    }
    bool WaitStatus(int status);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> statuses;
    std::vector<DecodedPicture> pictures;
    std::vector<uint8_t> lastPicture;
    std::vector<std::vector<uint8_t>> audio;
    std::vector<TwoValues> playbackTimes;
    std::vector<TwoValues> events;
    std::vector<TwoValues> recordEvents;
    std::vector<std::pair<int, std::string>> captures;
    std::vector<std::string> frameTimes;  // "(null)" when no text came
    std::vector<uint64_t> frameStamps;    // the frame timestamp of each frame-time report
    std::thread::id decodeThread;

private:
    static void OnVideoFrame(VXConnect* conn, const uint8_t* picture, int size, int type, void* user);
    static void OnStatus(VXConnect* conn, void* user, int status, int extra);
    static void OnAudioFrame(VXConnect* conn, const uint8_t* samples, int bytes, void* user);
    static void OnPlaybackTime(VXConnect* conn, uint64_t value64, int value, void* user);
    static void OnEvent(VXConnect* conn, uint64_t value64, int value, void* user);
    static void OnRecordEvent(VXConnect* conn, uint8_t flag, int value, void* user);
    static void OnCaptureDone(VXConnect* conn, uint8_t ok, const char* name, void* user);
    static void OnFrameTime(VXConnect* conn, char* text, int size, void* user, uint64_t timestamp);
    bool mReleased = false;
    template <typename F>
    void Note(F change)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            change();
        }
        changed.notify_all();
    }
};

// One connection, connected, with its owner. The media factory in force when it is made
// decides its decoder.
class DecodeConnection {
public:
    explicit DecodeConnection(DecodeOwner& owner);
    ~DecodeConnection();

    bool Connect();
    bool OpenLive(int channel = 0);             // waits for the channel-opened status
    bool StartPlayback(int channel = 0);        // waits until the connection is in playback mode
    bool StartDownload(int channel = 0);        // waits for the download's connected status
    // Writes a frame as a connector does (AddBuffer); false when the buffer refused it.
    // A write refused only because the decode thread still holds the frame it would
    // overwrite is tried again until that frame is let go (a loaded machine's decoder may
    // lag; a device would lose the frame, a test wants every frame it wrote).
    bool Write(const std::vector<uint8_t>& payload, int type, uint64_t timestamp, const char* codec, int extra = 0);
    // Writes a clip with timestamps start, start + step, ...
    bool WriteClip(const std::vector<EncodedFrame>& clip, const char* codec, uint64_t start, int step,
                   int firstExtra = 0);

    // For an owner that holds its first picture: writes the clip's first frame, waits
    // until the decode thread is held in that picture, writes the rest behind it and lets
    // the thread go. False when a write failed or no picture came.
    bool WriteClipBehindHeldPicture(const std::vector<EncodedFrame>& clip, const char* codec, uint64_t start, int step,
                                    int firstExtra = 0);

    VXConnect* get() { return mConn.get(); }
    VXConnect* operator->() { return mConn.get(); }

private:
    DecodeOwner& mOwner;
    std::unique_ptr<VXConnect> mConn;
};

// Index of the clip's last key frame (0 when there is none after the first frame).
size_t NewestKeyFrame(const std::vector<EncodedFrame>& clip);
// A 176 x 144 H.264 clip of three groups of 12 pictures (36 frames; empty on failure),
// whose last group starts far enough in for a live backlog to be skipped.
std::vector<EncodedFrame> ThreeGroupClip();

// Sets up the process state a test runs in: the event table, the fake connector
// factory, and the given media factory (the real decoder by default).
void InstallDecodeTestFactories(ConnectionMediaFactory media = nullptr);
void RemoveDecodeTestFactories();

// Polls a condition until the deadline (for state that no callback announces).
template <typename F>
bool Eventually(F condition, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
