// The file names that "startrecord" and "capturepicture" hand to a connection are
// files and nothing else: a new name is created, an existing file is replaced (never
// deleted), a link is not followed, FFmpeg's protocol names ("pipe:") and URLs are
// plain names, and a missing folder is refused. Run against the real decoder and
// recorder, in a folder of its own that is also the current directory (so that the
// relative "pipe:" names land there).
#include "DecodeHarness.h"
#include "RecordFixtures.h"

#include "Network/MediaFrameHeader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr char kTheirs[] = "the page's own file";
constexpr int kShortRecord = 400000;  // a recording that made its file and stays below is deleted
constexpr int kLong = kShortRecord + 50000;

// Runs the body with the current directory set to dir.
class InFolder {
public:
    explicit InFolder(const std::string& dir) : mOld(fs::current_path()) { fs::current_path(dir); }
    ~InFolder() { fs::current_path(mOld); }

private:
    fs::path mOld;
};

enum class Outcome {
    Written,   // a recording (or PNG) is at the name
    Refused,   // refused: nothing made, what was there is as it was
};

struct Row {
    const char* what;
    std::string name;
    std::function<void()> setup;  // what is there before
    Outcome outcome;
    int recordBytes;              // video to record: a made file shorter than kShortRecord is deleted
};

std::vector<Row> Rows(const std::string& extension)
{
    const auto nothing = [] {};
    const auto theirs = [extension] { std::ofstream("old." + extension) << kTheirs; };
    const auto link = [extension] {
        std::ofstream("target") << kTheirs;
        fs::create_symlink("target", "link." + extension);
    };
    return {
        {"a new name", "new." + extension, nothing, Outcome::Written, kLong},
        // Replaced, and not deleted however short: only files a recording made are.
        {"an existing file", "old." + extension, theirs, Outcome::Written, 0},
        {"a symbolic link", "link." + extension, link, Outcome::Refused, 0},
        {"FFmpeg's pipe protocol", "pipe:1." + extension, nothing, Outcome::Written, kLong},
        {"a URL", "http://127.0.0.1:9/x." + extension, nothing, Outcome::Refused, 0},
        {"a missing folder", "missing/x." + extension, nothing, Outcome::Refused, 0},
    };
}

// No part file of a replacement, no folder made for a URL: only what the row expects.
void ExpectFolderHolds(const std::vector<std::string>& names)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("."))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

void ExpectUntouched(const Row& row)
{
    if (row.name.rfind("link.", 0) == 0) {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(row.name))) << "the link is still a link";
        EXPECT_EQ(ReadText("target"), kTheirs) << "its target is as it was";
        ExpectFolderHolds({"target", row.name});
    } else {
        ExpectFolderHolds({});
    }
}

class DecodeFileNameTest : public ::testing::Test {
protected:
    void SetUp() override { InstallDecodeTestFactories(); }
    void TearDown() override
    {
        conn.reset();
        RemoveDecodeTestFactories();
    }
    void Open()
    {
        conn.reset(new DecodeConnection(owner));
        ASSERT_TRUE(conn->Connect());
        ASSERT_TRUE(conn->OpenLive());
    }
    // Whole clips until bytes went out, each frame followed by G.711 audio (which
    // starts a recording at once); waits until the decode thread has taken them all.
    void Stream(const std::vector<EncodedFrame>& clip, int bytesWanted)
    {
        size_t pictures = 0;
        {
            std::lock_guard<std::mutex> lock(owner.mutex);
            pictures = owner.pictures.size();
        }
        uint64_t ts = 1000;
        int bytes = 0;
        for (size_t i = 0; i == 0 || bytes < bytesWanted || i % clip.size() != 0; ++i, ts += 40) {
            const EncodedFrame& f = clip[i % clip.size()];
            ASSERT_TRUE(conn->Write(f.bytes, f.key ? MEDIA_FRAME_KEY : MEDIA_FRAME_VIDEO, ts, "H264"));
            ASSERT_TRUE(conn->Write(std::vector<uint8_t>(320, 0xD5), MEDIA_FRAME_AUDIO, ts + 1, "G711A"));
            bytes += static_cast<int>(f.bytes.size());
            ++pictures;
        }
        ASSERT_TRUE(owner.WaitPictures(pictures, std::chrono::seconds(30)));
    }

    TempDir dir;
    DecodeOwner owner;
    std::unique_ptr<DecodeConnection> conn;
};

}  // namespace

TEST_F(DecodeFileNameTest, StartRecord)
{
    const std::vector<EncodedFrame> clip = EncodeClip({AV_CODEC_ID_H264, 1280, 720, 6});
    ASSERT_EQ(clip.size(), 6u);
    for (const Row& row : [] {
             std::vector<Row> rows = Rows("mov");
             for (Row& row : Rows("avi"))
                 rows.push_back(std::move(row));
             return rows;
         }()) {
        SCOPED_TRACE(std::string(row.what) + ": " + row.name);
        const std::string container = row.name.substr(row.name.size() - 3);
        TempDir rowDir;
        InFolder in(rowDir.path());
        row.setup();
        Open();
        ASSERT_TRUE(conn->get()->StartRecord(row.name.c_str()));
        Stream(clip, row.recordBytes);
        if (row.outcome == Outcome::Refused) {
            ASSERT_TRUE(owner.WaitUntil([&] { return !owner.recordEvents.empty(); }));
            std::lock_guard<std::mutex> lock(owner.mutex);
            EXPECT_EQ(owner.recordEvents, (std::vector<TwoValues>{{0, -1}})) << "the refusal is reported";
        }
        conn->get()->StopRecord();
        if (row.outcome == Outcome::Written) {
            // An absolute path: FFmpeg reading it back would take "pipe:1" for stdin.
            const FileReport report = ReadRecording(fs::absolute(row.name).string());
            EXPECT_EQ(report.format.substr(0, 3), container);
            EXPECT_GT(report.video.packets, 0);
            ExpectFolderHolds({row.name});
            std::lock_guard<std::mutex> lock(owner.mutex);
            EXPECT_TRUE(owner.events.empty()) << "no recording was deleted as short";
        } else {
            ExpectUntouched(row);
        }
        conn.reset();
        std::lock_guard<std::mutex> lock(owner.mutex);
        owner.recordEvents.clear();
        owner.events.clear();
    }
}

TEST_F(DecodeFileNameTest, CapturePicture)
{
    const std::vector<EncodedFrame> clip = EncodeClip({AV_CODEC_ID_H264, 176, 144, 1});
    ASSERT_EQ(clip.size(), 1u);
    for (const Row& row : Rows("png")) {
        SCOPED_TRACE(std::string(row.what) + ": " + row.name);
        TempDir rowDir;
        InFolder in(rowDir.path());
        row.setup();
        Open();
        ASSERT_TRUE(conn->get()->CaptureImage(row.name.c_str(), 1));
        ASSERT_TRUE(conn->Write(clip[0].bytes, MEDIA_FRAME_KEY, 1000, "H264"));
        ASSERT_TRUE(owner.WaitUntil([&] { return !owner.captures.empty(); }));
        {
            std::lock_guard<std::mutex> lock(owner.mutex);
            EXPECT_EQ(owner.captures[0], std::make_pair(row.outcome == Outcome::Written ? 1 : 0, row.name));
            owner.captures.clear();
        }
        if (row.outcome == Outcome::Written) {
            int width = 0, height = 0;
            std::vector<uint8_t> rgb;
            EXPECT_TRUE(ReadPngRgb(row.name, &width, &height, &rgb));
            EXPECT_EQ(width, 176);
            ExpectFolderHolds({row.name});
        } else {
            ExpectUntouched(row);
        }
        conn.reset();
    }
}
