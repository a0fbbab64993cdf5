// The local file player end to end: a recording made here is played back through the
// handle interface (pictures, order, timestamps, duration, seek, audio), and corrupt
// or truncated files end playback cleanly.
#include "support/MediaFixtures.h"
#include "support/RecordFileWriter.h"
#include "media/FilePlayerApi.h"
#include "Utils/ThreadStart.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Shown {
    int64_t timestampMs;
    int width, height, position, duration;
};

// What the callbacks saw; any thread.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Shown> frames;
    std::vector<Shown> framesNoTime;  // of the 7-argument form (no timestamp)
    std::vector<uint8_t> firstRgba;
    bool readDone = false;
    int statusCalls = 0;

    static void OnStatus(int, int, int readDone, void* ctx)
    {
        auto* self = static_cast<Recorder*>(ctx);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->readDone = self->readDone || readDone;
        ++self->statusCalls;
        self->changed.notify_all();
    }
    static void OnFrameNoTime(const uint8_t*, int, int w, int h, int duration, int position, void* ctx)
    {
        auto* self = static_cast<Recorder*>(ctx);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->framesNoTime.push_back({0, w, h, position, duration});
    }
    static void OnFrame(const uint8_t* rgba, int, int w, int h, int duration, int position, int64_t ts, void* ctx)
    {
        auto* self = static_cast<Recorder*>(ctx);
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->frames.empty())
            self->firstRgba.assign(rgba, rgba + size_t(w) * size_t(h) * 4);
        self->frames.push_back({ts, w, h, position, duration});
        self->changed.notify_all();
    }
    // Waits (with a deadline) until the reader reported the end and at least count
    // pictures were shown. False on time-out.
    bool WaitEnd(size_t count, int seconds = 20)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_until(lock, Clock::now() + std::chrono::seconds(seconds),
                                  [&] { return readDone && frames.size() >= count; });
    }
    bool WaitFrames(size_t count, int seconds = 20)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_until(lock, Clock::now() + std::chrono::seconds(seconds),
                                  [&] { return frames.size() >= count; });
    }
    std::vector<int64_t> Timestamps()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int64_t> out;
        for (const Shown& s : frames)
            out.push_back(s.timestampMs);
        return out;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mutex);
        frames.clear();
        readDone = false;
    }
};

constexpr int kWidth = 192;  // twice the height: shown uncropped
constexpr int kHeight = 96;
constexpr int kGops = 3;
constexpr int kGopFrames = 4;
constexpr int64_t kStartMs = 1700000000000LL;
constexpr int kStepMs = 500;
constexpr int kAudioBytes = 320;

int64_t FrameTime(int i) { return kStartMs + int64_t(i) * kStepMs; }

class FilePlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("ALSOFT_DRIVERS", "null", 0);
        ClipSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.frames = kGopFrames;
        clip_ = new std::vector<EncodedFrame>(EncodeClip(spec));
    }
    static void TearDownTestSuite()
    {
        delete clip_;
        clip_ = nullptr;
    }

    // kGops copies of the clip (a key frame each), 100 fps heads, sysTime every
    // 500 ms, one 320-byte A-law frame after every picture; 6 s long.
    RecordFileWriter Recording(bool withAudio = true)
    {
        RecordFileWriter writer;
        for (int g = 0; g < kGops; ++g) {
            for (int f = 0; f < kGopFrames; ++f) {
                const int i = g * kGopFrames + f;
                const EncodedFrame& frame = (*clip_)[size_t(f)];
                writer.AddVideo(kRecordCodecH264, frame.bytes, frame.key, 100, kWidth, kHeight, FrameTime(i));
                if (withAudio)
                    writer.AddAudio(kRecordCodecAlaw, std::vector<uint8_t>(kAudioBytes, 0xD5), FrameTime(i));
            }
        }
        writer.Tail().recordType = "test";
        writer.Tail().startTime = 100;
        writer.Tail().endTime = 106;
        return writer;
    }

    FilePlayerHandle Open(const std::vector<uint8_t>& bytes)
    {
        const std::string path = dir_.File("rec" + std::to_string(++files_) + ".dat");
        if (!RecordFileWriter::WriteBytes(path, bytes))
            return nullptr;
        return filePlayer_Create(path.c_str(), &Recorder::OnStatus, &Recorder::OnFrame, nullptr, &rec_);
    }

    static std::vector<EncodedFrame>* clip_;
    TempDir dir_;
    int files_ = 0;
    Recorder rec_;
};

std::vector<EncodedFrame>* FilePlayerTest::clip_ = nullptr;

TEST_F(FilePlayerTest, PlaysEveryPictureInOrderWithItsTimestamp)
{
    ASSERT_EQ(clip_->size(), size_t(kGopFrames));
    FilePlayerHandle player = Open(Recording().Bytes());
    ASSERT_NE(player, nullptr);
    player->SetFrameCallbackNoTime(&Recorder::OnFrameNoTime);
    EXPECT_EQ(filePlayer_GetDuration(player), 6);
    ASSERT_EQ(filePlayer_Start(player), 0);
    const int frames = kGops * kGopFrames;
    ASSERT_TRUE(rec_.WaitEnd(size_t(frames)));
    EXPECT_TRUE(player->IsHolding()) << "at the end, for a seek";
    // Every audio frame of 320 G.711 bytes plays 640 bytes of PCM.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (player->PcmBytesPlayed() < int64_t(frames) * 2 * kAudioBytes && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(player->PcmBytesPlayed(), int64_t(frames) * 2 * kAudioBytes);
    EXPECT_EQ(filePlayer_Destroy(player), 0);
    // Each thread reports once: the reader when its reading ended, the others as they end.
    EXPECT_EQ(rec_.statusCalls, 3);
    // The second form of the frame callback sees the same pictures.
    ASSERT_EQ(rec_.framesNoTime.size(), rec_.frames.size());
    for (size_t i = 0; i < rec_.frames.size(); ++i) {
        EXPECT_EQ(rec_.framesNoTime[i].width, rec_.frames[i].width);
        EXPECT_EQ(rec_.framesNoTime[i].position, rec_.frames[i].position);
        EXPECT_EQ(rec_.framesNoTime[i].duration, 6);
    }

    std::vector<int64_t> expected;
    for (int i = 0; i < frames; ++i)
        expected.push_back(FrameTime(i));
    EXPECT_EQ(rec_.Timestamps(), expected);
    for (size_t i = 0; i < rec_.frames.size(); ++i) {
        EXPECT_EQ(rec_.frames[i].width, kWidth);
        EXPECT_EQ(rec_.frames[i].height, kHeight);
        EXPECT_EQ(rec_.frames[i].duration, 6);
        EXPECT_EQ(rec_.frames[i].position, int(i) * kStepMs / 1000) << "frame " << i;
    }
    // The first picture is the decoded key frame, whole: same as a plain decode of it
    // (both bicubic to RGBA), within 2 levels per channel.
    const std::vector<RgbaPicture> ref = ReferenceDecode(AV_CODEC_ID_H264, {(*clip_)[0]});
    ASSERT_EQ(ref.size(), 1u);
    ASSERT_EQ(rec_.firstRgba.size(), ref[0].pixels.size());
    int worst = 0;
    for (size_t i = 0; i < ref[0].pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(rec_.firstRgba[i]) - int(ref[0].pixels[i])));
    EXPECT_LE(worst, 2);
}

// Seeks are by seconds onto the key frames: index = count x seconds / duration.
TEST_F(FilePlayerTest, SeekLandsOnTheKeyFrameForTheSecond)
{
    FilePlayerHandle player = Open(Recording(false).Bytes());
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(filePlayer_Start(player), 0);
    ASSERT_TRUE(rec_.WaitEnd(size_t(kGops * kGopFrames)));

    struct Row {
        int seconds;
        bool accepted;
        int firstFrame;  // of the pictures shown after the seek
    } rows[] = {
        {6, true, 2 * kGopFrames},  // the full duration: the last key frame
        {0, true, 0},
        {3, true, kGopFrames},  // 3 x 3 / 6 = key frame 1
        {-1, false, 0},
        {7, false, 0},
    };
    for (const Row& r : rows) {
        rec_.Reset();
        EXPECT_EQ(player->Seek(r.seconds), r.accepted) << r.seconds << " s";
        if (!r.accepted)
            continue;
        const size_t remaining = size_t(kGops * kGopFrames - r.firstFrame);
        ASSERT_TRUE(rec_.WaitEnd(remaining)) << r.seconds << " s";
        const std::vector<int64_t> shown = rec_.Timestamps();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), FrameTime(r.firstFrame)) << r.seconds << " s";
        EXPECT_EQ(shown.size(), remaining) << r.seconds << " s";
    }
    EXPECT_EQ(filePlayer_Seek(player, 99), 0);  // the handle call hides the refusal
    filePlayer_Destroy(player);
}

TEST_F(FilePlayerTest, WithoutKeyFramesSeekFailsAndPlaybackRunsToTheEnd)
{
    RecordFileWriter writer = Recording(false);
    writer.Tail().iFramePos.clear();
    writer.Tail().iFrameCount = 0;
    FilePlayerHandle player = Open(writer.Bytes());
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->Seek(0));
    EXPECT_FALSE(player->SeekToPos(0));
    ASSERT_EQ(filePlayer_Start(player), 0);
    EXPECT_TRUE(rec_.WaitEnd(size_t(kGops * kGopFrames)));
    EXPECT_FALSE(player->IsHolding()) << "nothing to hold for: the reader never holds";
    filePlayer_Destroy(player);
}

// What the tail allows a seek: a key frame beyond the tail's fileSize is refused (so with
// a fileSize of 0 only a key frame at offset 0), a recording whose end is before its start
// has a negative length and refuses every second, one of no length seeks to its first key
// frame. SeekToPos takes any offset from 0 to the last key frame's.
TEST_F(FilePlayerTest, SeeksStayInsideWhatTheTailAllows)
{
    const RecordFileWriter plain = Recording(false);
    const int64_t key1 = plain.FrameOffset(size_t(kGopFrames));
    const int64_t lastKey = plain.FrameOffset(size_t(2 * kGopFrames));
    const struct Row {
        const char* what;
        int64_t fileSize;  // -1: as written
        int start, end;
        int seconds;
        bool accepted;
    } rows[] = {
        {"as written", -1, 100, 106, 3, true},
        {"fileSize 0, first key frame at 0", 0, 100, 106, 0, true},
        {"fileSize 0, a later key frame", 0, 100, 106, 3, false},
        {"fileSize below the key frame", key1 - 1, 100, 106, 3, false},
        {"fileSize at the key frame", key1, 100, 106, 3, true},
        {"end before start", -1, 106, 100, 0, false},
        {"no length", -1, 100, 100, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        RecordFileWriter writer = plain;
        writer.Tail().startTime = r.start;
        writer.Tail().endTime = r.end;
        std::vector<uint8_t> bytes = writer.Bytes();
        if (r.fileSize >= 0) {
            for (int i = 0; i < 4; ++i)
                bytes[bytes.size() - kRecordFileTailBytes + 1648 + size_t(i)] = uint8_t(r.fileSize >> (8 * i));
        }
        FilePlayerHandle player = Open(bytes);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(filePlayer_GetDuration(player), r.end - r.start);
        testing::internal::CaptureStdout();
        EXPECT_EQ(player->Seek(r.seconds), r.accepted);
        testing::internal::GetCapturedStdout();
        filePlayer_Destroy(player);
    }

    FilePlayerHandle player = Open(plain.Bytes());
    ASSERT_NE(player, nullptr);
    const struct {
        int64_t offset;
        bool accepted;
    } offsets[] = {{-1, false}, {0, true}, {plain.FrameOffset(1), true}, {lastKey, true}, {lastKey + 1, false}};
    for (const auto& o : offsets)
        EXPECT_EQ(player->SeekToPos(o.offset), o.accepted) << o.offset;
    filePlayer_Destroy(player);
}

// The jump past an invalid head moves only the file: what was read before the damage
// still plays. The reader runs alone until it has read everything, so the pictures it
// queued before the damaged frame 5 wait for the video thread, which must show them.
TEST_F(FilePlayerTest, AJumpPastAnInvalidHeadKeepsWhatWasReadBefore)
{
    RecordFileWriter writer = Recording();
    std::vector<uint8_t> bytes = writer.Bytes();
    const size_t damaged = size_t(writer.FrameOffset(10));  // frame 10 is picture 5's head
    for (int i = 0; i < 4; ++i)
        bytes[damaged + 24 + size_t(i)] = 0xFF;  // a payload size no file holds
    FilePlayerHandle player = Open(bytes);
    ASSERT_NE(player, nullptr);
    testing::internal::CaptureStdout();
    ASSERT_EQ(player->CreateReadThread(), 0);
    const bool read = rec_.WaitEnd(0);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(read);
    EXPECT_NE(out.find("Invalid head.\nTry jumping to next I frame position.\n"), std::string::npos) << out;
    ASSERT_EQ(player->CreateVideoThread(), 0);
    ASSERT_EQ(player->CreateAudioThread(), 0);
    std::vector<int64_t> expected;
    for (int i : {0, 1, 2, 3, 4, 8, 9, 10, 11})
        expected.push_back(FrameTime(i));
    EXPECT_TRUE(rec_.WaitFrames(expected.size()));
    // The sound of pictures 0..4, read before the damage, and of 8..11 after the jump.
    const int64_t sound = int64_t(expected.size()) * 2 * kAudioBytes;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (player->PcmBytesPlayed() < sound && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(player->PcmBytesPlayed(), sound);
    filePlayer_Destroy(player);
    EXPECT_EQ(rec_.Timestamps(), expected);
}

// The first picture of a recording that is not twice as wide as high is scanned for the
// bright circle of its lens: every picture is then shown cut to the circle's box, with
// even sides, and holds the pixels of that part of a plain decode of the picture.
TEST_F(FilePlayerTest, AFisheyeRecordingIsShownCutToItsCircle)
{
    ClipSpec spec;
    spec.width = 192;
    spec.height = 144;
    spec.frames = 3;
    spec.scene = Scene::Fisheye;
    spec.discX = 96;
    spec.discY = 72;
    spec.discRadius = 60;
    const std::vector<EncodedFrame> clip = EncodeClip(spec);
    ASSERT_EQ(clip.size(), size_t(spec.frames));
    RecordFileWriter writer;
    for (int i = 0; i < spec.frames; ++i)
        writer.AddVideo(kRecordCodecH264, clip[size_t(i)].bytes, clip[size_t(i)].key, 100, spec.width, spec.height,
                        FrameTime(i));
    FilePlayerHandle player = Open(writer.Bytes());
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(filePlayer_Start(player), 0);
    ASSERT_TRUE(rec_.WaitEnd(size_t(spec.frames)));
    filePlayer_Destroy(player);

    const int side = 2 * spec.discRadius;
    const int width = rec_.frames[0].width, height = rec_.frames[0].height;
    EXPECT_NEAR(width, side, 4);
    EXPECT_NEAR(height, side, 4);
    EXPECT_EQ(width % 2, 0);
    EXPECT_EQ(height % 2, 0);
    for (const Shown& shown : rec_.frames) {
        EXPECT_EQ(shown.width, width) << "one box for the whole recording";
        EXPECT_EQ(shown.height, height);
    }
    // Where in the whole picture the shown one lies: the place, near the disc's corner,
    // that matches best; it must match within 2 levels on average.
    const std::vector<RgbaPicture> whole = ReferenceDecode(AV_CODEC_ID_H264, {clip[0]});
    ASSERT_EQ(whole.size(), 1u);
    ASSERT_EQ(rec_.firstRgba.size(), size_t(width) * size_t(height) * 4);
    double best = 255;
    for (int top = spec.discY - spec.discRadius - 4; top <= spec.discY - spec.discRadius + 4; ++top) {
        for (int left = spec.discX - spec.discRadius - 4; left <= spec.discX - spec.discRadius + 4; ++left) {
            if (left < 0 || top < 0 || left + width > spec.width || top + height > spec.height)
                continue;
            std::vector<uint8_t> part;
            for (int y = top; y < top + height; ++y) {
                const uint8_t* row = &whole[0].pixels[(size_t(y) * size_t(spec.width) + size_t(left)) * 4];
                part.insert(part.end(), row, row + size_t(width) * 4);
            }
            best = std::min(best, MeanByteDifference(part, rec_.firstRgba));
        }
    }
    EXPECT_LE(best, 2.0);
}

// A paused player plays on when resumed; a seek resumes it too.
TEST_F(FilePlayerTest, PausedPlayerPlaysOnAfterResumeOrSeek)
{
    FilePlayerHandle player = Open(Recording(false).Bytes());
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(filePlayer_Start(player), 0);
    ASSERT_TRUE(rec_.WaitFrames(1));
    ASSERT_EQ(filePlayer_Pause(player, 1), 0);
    EXPECT_TRUE(player->IsPaused());
    ASSERT_EQ(filePlayer_Pause(player, 0), 0);
    EXPECT_TRUE(rec_.WaitEnd(size_t(kGops * kGopFrames)));

    rec_.Reset();
    ASSERT_EQ(filePlayer_Pause(player, 1), 0);
    EXPECT_TRUE(player->Seek(0));
    EXPECT_FALSE(player->IsPaused());
    EXPECT_TRUE(rec_.WaitEnd(size_t(kGops * kGopFrames)));
    filePlayer_Destroy(player);
}

// The three threads wait for one another: when one cannot start, those that did are
// stopped, and the player says so at every start.
TEST_F(FilePlayerTest, StartWithoutAllItsThreadsPlaysNothing)
{
    for (const char* thread : {"DoReadThread", "DoVideoThread", "DoAudioThread"}) {
        SCOPED_TRACE(thread);
        FilePlayerHandle player = Open(Recording().Bytes());
        ASSERT_NE(player, nullptr);
        testing::internal::CaptureStdout();
        FailThreadStarts(thread, 1);
        EXPECT_EQ(filePlayer_Start(player), -2);
        EXPECT_EQ(filePlayer_Start(player), -2);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(filePlayer_Destroy(player), 0);
    }
}

// Each of the player's threads starts by its own operation: the reader and the video
// thread alone show every picture and play no sound; the audio thread then plays what
// the reader queued. A second start of a running thread starts nothing more.
TEST_F(FilePlayerTest, EachThreadStartsByItsOwnOperation)
{
    FilePlayerHandle player = Open(Recording().Bytes());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->CreateReadThread(), 0);
    EXPECT_EQ(player->CreateVideoThread(), 0);
    EXPECT_EQ(player->CreateVideoThread(), 0);
    EXPECT_TRUE(rec_.WaitEnd(size_t(kGops * kGopFrames)));
    EXPECT_EQ(player->PcmBytesPlayed(), 0) << "no audio thread yet";
    EXPECT_EQ(player->CreateAudioThread(), 0);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (player->PcmBytesPlayed() == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(player->PcmBytesPlayed(), 0);
    EXPECT_EQ(filePlayer_Start(player), 0) << "the threads run already";
    filePlayer_Destroy(player);

    FilePlayer unopened(nullptr);
    EXPECT_EQ(unopened.CreateReadThread(), -1) << "no file to read";
}

// While it lives no new thread of the process can start, as when the process is out of
// threads: the default stack it asks for is larger than any address space.
class ThreadsCannotStart {
public:
    ThreadsCannotStart()
    {
        pthread_getattr_default_np(&saved_);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, size_t(1) << 62);
        armed_ = pthread_setattr_default_np(&huge) == 0;
        pthread_attr_destroy(&huge);
    }
    ~ThreadsCannotStart()
    {
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&saved_);
    }
    bool armed() const { return armed_; }

private:
    pthread_attr_t saved_;
    bool armed_ = false;
};

// A thread that cannot start fails its operation with -2 instead of ending the process;
// Start then leaves nothing running (the reader started before is stopped with it) and
// keeps that result.
TEST_F(FilePlayerTest, AThreadThatCannotStartFailsItsOperation)
{
    FilePlayerHandle player = Open(Recording().Bytes());
    ASSERT_NE(player, nullptr);
    {
        ThreadsCannotStart noThreads;
        ASSERT_TRUE(noThreads.armed());
        testing::internal::CaptureStdout();
        EXPECT_EQ(player->CreateReadThread(), -2);
        EXPECT_EQ(player->CreateVideoThread(), -2);
        EXPECT_EQ(player->CreateAudioThread(), -2);
        EXPECT_EQ(filePlayer_Start(player), -2);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("thread DoReadThread not started: "), std::string::npos) << out;
    }
    EXPECT_EQ(filePlayer_Start(player), -2) << "the first start's result";
    filePlayer_Destroy(player);

    player = Open(Recording().Bytes());
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->CreateReadThread(), 0);
    {
        ThreadsCannotStart noThreads;
        testing::internal::CaptureStdout();
        EXPECT_EQ(filePlayer_Start(player), -2) << "the video thread cannot start";
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(player->PcmBytesPlayed(), 0);
    {
        std::lock_guard<std::mutex> lock(rec_.mutex);
        EXPECT_TRUE(rec_.frames.empty()) << "nothing was shown";
    }
    filePlayer_Destroy(player);  // joins the stopped reader
}

// The head dump names the last four fields as the head's kind has them; an audio head's
// compression ratio is a float.
TEST(FilePlayerHead, DumpNamesTheFieldsOfItsKind)
{
    float ratio = 2.5f;
    int32_t ratioBits;
    memcpy(&ratioBits, &ratio, sizeof ratioBits);
    const struct {
        RecordFrameHead head;
        const char* text;
    } rows[] = {
        {{kRecordCodecH265, -7, 1700000000123LL, 4096, 1, 25, 1920, 1080},
         "-----------Frame Head------------\ncodec type : 97\ncodec time : -7\nsys time : 1700000000123\n"
         "data size : 4096\ni frame flag : 1\nfps : 25\nwidth : 1920\nheight : 1080\n"},
        {{kRecordCodecAlaw, 3, 42, 320, 8000, 16, 160, ratioBits},
         "-----------Frame Head------------\ncodec type : 8\ncodec time : 3\nsys time : 42\n"
         "data size : 320\nsample rate : 8000\nsample width : 16\nsample packet : 160\n"
         "compression ratio : 2.500000\n"},
    };
    for (const auto& row : rows) {
        testing::internal::CaptureStdout();
        FilePlayer::PrintFrameHead(row.head);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.text);
    }
}

TEST(FilePlayerHandle, NullHandleIsRefused)
{
    EXPECT_EQ(filePlayer_Start(nullptr), -1);
    EXPECT_EQ(filePlayer_Stop(nullptr), -1);
    EXPECT_EQ(filePlayer_Pause(nullptr, 1), -1);
    EXPECT_EQ(filePlayer_Seek(nullptr, 0), -1);
    EXPECT_EQ(filePlayer_GetDuration(nullptr), -1);
    EXPECT_EQ(filePlayer_Destroy(nullptr), -1);
    EXPECT_EQ(filePlayer_Create("/nonexistent/rec.dat", nullptr, nullptr, nullptr, nullptr), nullptr);
}

// Corrupt and truncated files: refused at open, or played up to the damage (an
// invalid head jumps to the next key frame; past the last one the reader ends).
TEST_F(FilePlayerTest, CorruptFilesEndCleanly)
{
    enum Damage { kNone, kSize, kWidthZero, kTruncateTo, kKeyCount, kKeyOrder, kGarbage };
    struct Row {
        const char* name;
        Damage damage;
        int frame;     // frame whose head is damaged
        uint32_t value;
        int expected;  // pictures shown; -1 refused at open; -2 any number (decoder's call)
    } rows[] = {
        {"huge payload size", kSize, 5, 0xFFFFFFFFu, 9},  // 0..4, then key frame 8..11
        {"zero payload size", kSize, 5, 0, 9},
        {"size into the tail", kSize, 11, 1u << 20, 11},
        {"bad size after last key", kSize, 9, 0xFFFFFFFFu, 9},
        {"zero width", kWidthZero, 2, 0, 10},  // 0, 1, then 4..11
        {"shorter than a tail", kTruncateTo, 0, 1000, -1},
        {"too many key frames", kKeyCount, 0, 401, -1},
        {"key frames out of order", kKeyOrder, 0, 0, -1},
        {"garbage payload", kGarbage, 2, 0, -2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        rec_.Reset();
        RecordFileWriter writer = Recording(false);
        if (r.damage == kKeyCount)
            writer.Tail().iFrameCount = r.value;
        if (r.damage == kKeyOrder)
            std::swap(writer.Tail().iFramePos[0], writer.Tail().iFramePos[1]);
        std::vector<uint8_t> bytes = writer.Bytes();
        const size_t at = size_t(writer.FrameOffset(size_t(r.frame)));
        auto put32 = [&](size_t offset, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes[offset + size_t(i)] = uint8_t(v >> (8 * i));
        };
        if (r.damage == kSize)
            put32(at + 24, r.value);
        if (r.damage == kWidthZero)
            put32(at + 36, r.value);
        if (r.damage == kTruncateTo)
            bytes.resize(r.value);
        if (r.damage == kGarbage) {
            for (size_t i = at + kRecordFrameHeadBytes; i < size_t(writer.FrameOffset(size_t(r.frame) + 1)); ++i)
                bytes[i] = uint8_t(i * 131 + 7);
        }
        FilePlayerHandle player = Open(bytes);
        if (r.expected == -1) {
            EXPECT_EQ(player, nullptr);
            continue;
        }
        ASSERT_NE(player, nullptr);
        ASSERT_EQ(filePlayer_Start(player), 0);
        EXPECT_TRUE(rec_.WaitEnd(r.expected >= 0 ? size_t(r.expected) : 0));
        filePlayer_Destroy(player);
        if (r.expected >= 0) {
            EXPECT_EQ(rec_.Timestamps().size(), size_t(r.expected));
        }
    }
}

}  // namespace
