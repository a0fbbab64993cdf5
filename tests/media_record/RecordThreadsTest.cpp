// Threads meeting in the recorder and the audio output: a stop from the page's
// thread against the decode thread's writes, a clear from the main thread against
// a decode thread's packets.
#include "support/MediaFixtures.h"
#include "support/RecordFixtures.h"

#include "media/VXMedia.h"
#include "media/VX_OpenAL.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Waits up to timeoutMs for the condition; true when it held.
template <class Condition>
bool WaitFor(Condition condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The page stops while the decode thread is in the middle of writing: the stop
// waits for the frame in hand, the file is complete, later frames are ignored.
TEST(RecordThreads, StopDuringWritesLeavesACompleteFile)
{
    const std::vector<EncodedFrame> clip = EncodeClip({AV_CODEC_ID_H264, 320, 240, 12});
    ASSERT_EQ(clip.size(), 12u);
    const std::vector<uint8_t> codes = G711Tone(264, false);
    for (int round = 0; round < 3; ++round) {
        TempDir dir;
        const std::string path = dir.File("race.mov");
        VXMedia media;
        ASSERT_EQ(media.StartRecord(path.c_str(), 0, 15, 2, 0, nullptr), 1);
        std::atomic<int> written{0};
        std::atomic<bool> quit{false};
        std::thread decode([&] {
            for (size_t i = 0; !quit.load(); ++i) {
                // After the first pass, delta frames only: the stream goes on.
                const EncodedFrame& f = clip[i < clip.size() ? i : 1 + i % (clip.size() - 1)];
                media.WriteRecordFrame(f.bytes.data(), static_cast<int>(f.bytes.size()), i == 0 ? 1 : 2, 66, 0);
                media.WriteRecordFrame(codes.data(), static_cast<int>(codes.size()), 0, 0, 0);
                written.fetch_add(1);
            }
        });
        EXPECT_TRUE(WaitFor([&] { return written.load() >= 20 + round * 10; }, 10000));
        EXPECT_EQ(media.StopRecord(), 1);
        EXPECT_FALSE(media.IsRecording());
        quit.store(true);
        decode.join();
        const FileReport report = ReadRecording(path);
        ASSERT_TRUE(report.opened);
        EXPECT_GE(report.video.packets, 20 + round * 10 - 1);
        EXPECT_TRUE(report.video.firstIsKey);
        EXPECT_EQ(report.audio.decodeErrors, 0);
    }
}

// The decode thread queues PCM while the main thread clears ("closeaudio") and the
// engine's flag flips: the one lock keeps OpenAL's sequences whole.
TEST(OpenalThreads, ClearAgainstPackets)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    VX_OpenAL* out = VX_OpenAL::GetInstance(nullptr, kOpenalMono16);
    std::vector<int16_t> pcm(320, 1000);
    std::atomic<bool> quit{false};
    std::atomic<int> calls{0};
    std::thread decode([&] {
        while (!quit.load()) {
            out->openAudio(pcm.data(), 640, 8000);
            out->mPlaying.store(1);
            calls.fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i) {
        const int before = calls.load();
        WaitFor([&] { return calls.load() > before; }, 5000);
        out->Clear();
        out->mPlaying.store(0);
        EXPECT_LE(out->GetQueued(), VX_OpenAL::kMaxQueuedBuffers);
    }
    quit.store(true);
    decode.join();
    out->Clear();
    EXPECT_EQ(out->GetQueued(), 0);
}

}  // namespace
