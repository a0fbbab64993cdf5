#include "media/AVFilePlayer.h"
#include "media/OsdFont.h"
#include "Utils/ThreadStart.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "support/MediaFixtures.h"

namespace {

using namespace std::chrono_literals;

// Makes a clip with the ffmpeg program; false when it failed.
bool MakeClip(const std::string& out, const std::string& inputs)
{
    const std::string cmd = "ffmpeg -nostdin -v error -y " + inputs + " \"" + out + "\"";
    return std::system(cmd.c_str()) == 0;
}

// 25 pictures of 96 x 64 at 25 fps, a key frame every 5, with a tone as AAC.
const char* kPatternWithAudio =
    "-f lavfi -i testsrc=size=96x64:rate=25 -f lavfi -i sine=frequency=440:sample_rate=8000 -t 1 "
    "-c:v libx264 -pix_fmt yuv420p -g 5 -bf 0 -c:a aac -movflags +faststart";

// Records every progress call; tests wait on it with a deadline.
struct Progress {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<double> positions;
    double duration = 0;
    bool wide = false;

    AVFilePlayerProgressCallback Callback()
    {
        return [this](double position, double durationSec, bool isWide) {
            std::lock_guard<std::mutex> lock(mutex);
            positions.push_back(position);
            duration = durationSec;
            wide = isWide;
            changed.notify_all();
        };
    }
    bool WaitFor(size_t count, std::chrono::seconds deadline = 10s)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, deadline, [&] { return positions.size() >= count; });
    }
    std::vector<double> Snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return positions;
    }
};

TEST(AVFilePlayer, DeliversEveryPictureInOrderWithItsTime)
{
    TempDir dir;
    const std::string clip = dir.File("clip.mp4");
    ASSERT_TRUE(MakeClip(clip, kPatternWithAudio));
    OsdFont font;  // not loaded: renders nothing, but the path runs
    Progress progress;  // outlives the player, whose thread calls it
    AVFilePlayer player(&font);
    const uint32_t start = 1700000000u;
    ASSERT_TRUE(player.Open(clip.c_str(), false, false, 0, start, progress.Callback()));
    EXPECT_EQ(player.GetWidth(), 96);
    EXPECT_EQ(player.GetHeight(), 64);
    ASSERT_TRUE(progress.WaitFor(25));

    const auto positions = progress.Snapshot();
    ASSERT_EQ(positions.size(), 25u);  // the last pictures come out at the end of the input
    for (size_t i = 0; i < positions.size(); ++i)
        EXPECT_NEAR(positions[i], i * 0.04, 0.002) << i;
    EXPECT_NEAR(progress.duration, 1.0, 0.1);
    EXPECT_FALSE(progress.wide);

    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(player.CopyPicture(&rgba, &w, &h));
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 64);
    EXPECT_EQ(rgba.size(), 96u * 64u * 4u);

    time_t wall = start;
    struct tm local {};
    localtime_r(&wall, &local);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    EXPECT_EQ(player.GetOsdText(), expected);

    // At the end of the input the thread keeps running until stopped.
    EXPECT_TRUE(player.IsRunning());
    player.Stop();
    EXPECT_FALSE(player.IsRunning());
    player.Stop();  // twice is a no-op
}

TEST(AVFilePlayer, SeekRestartsAtTheKeyFrameBefore)
{
    TempDir dir;
    const std::string clip = dir.File("clip.mov");
    ASSERT_TRUE(MakeClip(clip, kPatternWithAudio));
    Progress progress;  // outlives the player, whose thread calls it
    AVFilePlayer player(nullptr);
    ASSERT_TRUE(player.Open(clip.c_str(), false, false, 0, 0, progress.Callback()));
    ASSERT_TRUE(progress.WaitFor(25));

    struct Row {
        int seconds;
        double first;  // time of the first picture after the seek
    };
    const Row rows[] = {{0, 0.0}, {-5, 0.0}};
    for (const Row& r : rows) {
        const size_t before = progress.Snapshot().size();
        player.Seek(r.seconds);
        ASSERT_TRUE(progress.WaitFor(before + 25)) << r.seconds;
        const auto positions = progress.Snapshot();
        EXPECT_NEAR(positions[before], r.first, 0.002) << r.seconds;
        for (size_t i = before + 1; i < before + 25; ++i)
            EXPECT_GT(positions[i], positions[i - 1]) << r.seconds;
    }
    player.Stop();
}

TEST(AVFilePlayer, SeekIntoTheMiddle)
{
    TempDir dir;
    const std::string clip = dir.File("long.mp4");
    ASSERT_TRUE(MakeClip(clip, "-f lavfi -i testsrc=size=64x48:rate=25 -t 3 -c:v libx264 -pix_fmt yuv420p -g 5 -bf 0"));
    Progress progress;  // outlives the player, whose thread calls it
    AVFilePlayer player(nullptr);
    ASSERT_TRUE(player.Open(clip.c_str(), false, false, 0, 0, progress.Callback()));
    ASSERT_TRUE(progress.WaitFor(2));
    const size_t before = progress.Snapshot().size();
    player.Seek(2);
    // Pictures already on their way may still arrive; the jump shows as the first
    // time of 1.8 s or more.
    ASSERT_TRUE(progress.WaitFor(before + 10));
    const auto positions = progress.Snapshot();
    size_t jump = before;
    while (jump < positions.size() && positions[jump] < 1.8)
        ++jump;
    ASSERT_LT(jump, positions.size());
    EXPECT_NEAR(positions[jump], 2.0, 0.21);  // key frames every 0.2 s
    player.Stop();
}

TEST(AVFilePlayer, CropsToTheFisheyeCircle)
{
    TempDir dir;
    struct Row {
        const char* name;
        const char* luma;
        int width, height;  // expected picture size, +-2
        bool wide;
    };
    const Row rows[] = {
        // A disc of radius 40 around (80, 60) in a 160 x 120 picture.
        {"disc.mp4", "if(lt(hypot(X-80\\,Y-60)\\,40)\\,220\\,16)", 80, 80, false},
        // No bright sample: the whole picture.
        {"dark.mp4", "16", 160, 120, true},
    };
    for (const Row& r : rows) {
        const std::string clip = dir.File(r.name);
        const std::string inputs = std::string("-f lavfi -i color=black:size=160x120:rate=25 -t 0.2 -vf \"format=yuv420p,geq=lum='") +
                                   r.luma + "':cb=128:cr=128\" -c:v libx264 -qp 10 -pix_fmt yuv420p";
        ASSERT_TRUE(MakeClip(clip, inputs)) << r.name;
        Progress progress;  // outlives the player, whose thread calls it
        AVFilePlayer player(nullptr);
        ASSERT_TRUE(player.Open(clip.c_str(), false, true, 0, 0, progress.Callback())) << r.name;
        ASSERT_TRUE(progress.WaitFor(1)) << r.name;
        EXPECT_NEAR(player.GetWidth(), r.width, 2) << r.name;
        EXPECT_NEAR(player.GetHeight(), r.height, 2) << r.name;
        EXPECT_EQ(progress.Snapshot().empty() ? !r.wide : progress.wide, r.wide) << r.name;
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        ASSERT_TRUE(player.CopyPicture(&rgba, &w, &h)) << r.name;
        EXPECT_EQ(w, player.GetWidth()) << r.name;
        EXPECT_EQ(h, player.GetHeight()) << r.name;
        // The picture's centre is the disc (bright) or the dark frame.
        const uint8_t centre = rgba[(static_cast<size_t>(h / 2) * w + w / 2) * 4];
        EXPECT_EQ(centre > 128, r.luma[0] == 'i') << r.name << " " << int(centre);
        player.Stop();
    }
}

TEST(AVFilePlayer, NoDisplayPlaysWithoutCallbacks)
{
    TempDir dir;
    const std::string clip = dir.File("clip.mp4");
    ASSERT_TRUE(MakeClip(clip, "-f lavfi -i testsrc=size=64x48:rate=25 -t 0.2 -c:v libx264 -pix_fmt yuv420p"));
    Progress progress;  // outlives the player, whose thread calls it
    AVFilePlayer player(nullptr);
    ASSERT_TRUE(player.Open(clip.c_str(), true, false, 0, 0, progress.Callback()));
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!player.CopyPicture(&rgba, &w, &h) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(w, 64);
    player.Stop();
    EXPECT_TRUE(progress.Snapshot().empty());
    EXPECT_TRUE(player.GetOsdText().empty());
}

TEST(AVFilePlayer, RefusesWhatIsNotPlayable)
{
    TempDir dir;
    { std::ofstream(dir.File("notes.mp4")) << "this is not a video file\n"; }
    ASSERT_TRUE(MakeClip(dir.File("audio.m4a"), "-f lavfi -i sine=sample_rate=8000 -t 0.2 -c:a aac"));
    ASSERT_TRUE(MakeClip(dir.File("good.mp4"), kPatternWithAudio));
    {
        // The header (moov, first) is cut: nothing to open.
        std::ifstream in(dir.File("good.mp4"), std::ios::binary);
        std::vector<char> head(200);
        in.read(head.data(), head.size());
        std::ofstream(dir.File("cut.mp4"), std::ios::binary).write(head.data(), in.gcount());
    }
    const std::string rows[] = {"", dir.File("missing.mp4"), dir.File("notes.mp4"), dir.File("audio.m4a"),
                                dir.File("cut.mp4")};
    for (const std::string& url : rows) {
        AVFilePlayer player(nullptr);
        EXPECT_FALSE(player.Open(url.c_str(), false, false, 0, 0, nullptr)) << url;
        EXPECT_FALSE(player.IsRunning()) << url;
        EXPECT_EQ(player.GetWidth(), 0) << url;
    }
    AVFilePlayer player(nullptr);
    EXPECT_FALSE(player.Open(nullptr, false, false, 0, 0, nullptr));
}

// An input that opens but whose player thread cannot start: refused like one that does
// not open, and the next Open plays.
TEST(AVFilePlayer, RefusedWhenItsThreadCannotStart)
{
    TempDir dir;
    const std::string clip = dir.File("clip.mp4");
    ASSERT_TRUE(MakeClip(clip, "-f lavfi -i testsrc=size=64x48:rate=25 -t 0.2 -c:v libx264 -pix_fmt yuv420p"));
    AVFilePlayer player(nullptr);
    testing::internal::CaptureStdout();
    FailThreadStarts("AVFilePlayer", 1);
    EXPECT_FALSE(player.Open(clip.c_str(), true, false, 0, 0, nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(player.IsRunning());
    EXPECT_EQ(player.GetWidth(), 0);
    ASSERT_TRUE(player.Open(clip.c_str(), true, false, 0, 0, nullptr));
    EXPECT_EQ(player.GetWidth(), 64);
    player.Stop();
}

TEST(AVFilePlayer, TruncatedDataPlaysWhatItHasAndStops)
{
    TempDir dir;
    ASSERT_TRUE(MakeClip(dir.File("good.mp4"), kPatternWithAudio));
    std::ifstream in(dir.File("good.mp4"), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(bytes.size() * 6 / 10);
    const std::string cut = dir.File("cut.mp4");
    std::ofstream(cut, std::ios::binary).write(bytes.data(), bytes.size());

    Progress progress, again;  // outlive the player, whose thread calls them
    AVFilePlayer player(nullptr);
    ASSERT_TRUE(player.Open(cut.c_str(), false, false, 0, 0, progress.Callback()));
    ASSERT_TRUE(progress.WaitFor(3));
    player.Stop();
    EXPECT_FALSE(player.IsRunning());
    const auto positions = progress.Snapshot();
    EXPECT_LT(positions.size(), 25u);
    // Reopening the same player works after a stop.
    ASSERT_TRUE(player.Open(cut.c_str(), false, false, 0, 0, again.Callback()));
    EXPECT_FALSE(player.Open(cut.c_str(), false, false, 0, 0, nullptr));  // already running
    ASSERT_TRUE(again.WaitFor(1));
}  // the destructor stops the running player

}  // namespace
