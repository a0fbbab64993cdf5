// Encoded streams kept on disk between simulator processes: what one stores another
// reads back unchanged, damaged or foreign files are encoded again, and simulators that
// want one stream at the same time encode it once.
#include "MediaDiskCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace devicesim;

namespace {

// Gives each test its own temporary folder, so no stream stored by one test can be found by
// another. folder_ lies one level below it and does not exist until a cache creates it.
class MediaDiskCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vw-mediacache-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = std::string(pattern) + "/cache";  // made by the cache itself
    }
    // Removes the parent, the folder made by mkdtemp, and with it whatever the test put beside the
    // cache.
    void TearDown() override { std::filesystem::remove_all(std::filesystem::path(folder_).parent_path()); }

    // Makes the same stream for the same count, so a test can build it again to compare. Frame i
    // has 7 + 13 * i bytes of value i (7, 20, 33 bytes), and only the first is a key frame. Lost,
    // swapped or shortened frames therefore do not compare equal.
    static std::shared_ptr<EncodedVideo> Stream(int frames)
    {
        auto v = std::make_shared<EncodedVideo>();
        v->codecName = "H264";
        v->width = 360;
        v->height = 202;
        v->fps = 25;
        for (int i = 0; i < frames; ++i)
            v->frames.push_back({std::vector<uint8_t>(size_t(7 + 13 * i), uint8_t(i)), i == 0});
        return v;
    }
    // The single file the cache stored.
    std::string StoredFile() const
    {
        for (const auto& e : std::filesystem::directory_iterator(folder_))
            if (e.path().extension() == ".video")
                return e.path().string();
        return {};
    }
    std::string folder_;
};

void ExpectSame(const EncodedVideo& a, const EncodedVideo& b)
{
    EXPECT_EQ(a.codecName, b.codecName);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.fps, b.fps);
    // ASSERT leaves this helper when the counts differ, which keeps the loop from indexing past
    // the end of b.frames.
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (size_t i = 0; i < a.frames.size(); ++i) {
        EXPECT_EQ(a.frames[i].data, b.frames[i].data) << i;
        EXPECT_EQ(a.frames[i].key, b.frames[i].key) << i;
    }
}

TEST_F(MediaDiskCacheTest, WhatOneStoresTheNextReads)
{
    const auto original = Stream(25);
    int made = 0;
    auto make = [&] {
        ++made;
        return std::make_shared<EncodedVideo>(*original);
    };
    // Each call uses a new cache object, so the second can only get the stream from disk.
    const auto first = MediaDiskCache(folder_).video("k1", make);
    const auto second = MediaDiskCache(folder_).video("k1", make);
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(first && second);
    ExpectSame(*second, *original);
    // Another key is another stream.
    MediaDiskCache(folder_).video("k2", make);
    EXPECT_EQ(made, 2);
}

TEST_F(MediaDiskCacheTest, DamagedOrForeignFilesAreEncodedAgain)
{
    const auto original = Stream(5);
    const std::string good = serializeVideo("k", *original);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string manyFrames = good;
    // The frame count sits after the magic, the key, the codec name and three numbers.
    const size_t countAt = std::string("devicesim video 1\n").size() + 4 + 1 + 4 + 4 + 12;
    // The offsets add up to 18 + 5 + 8 + 12 = 43, so this overwrites byte 46, the fourth of the
    // count. The sum relies on the one-letter key "k" and the four-letter codec name.
    manyFrames[countAt + 3] = char(0x7F);
    const std::vector<Case> cases = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() - 3)},
        {"one byte more", good + "x"},
        {"another key", serializeVideo("other", *original)},
        {"garbage", std::string(200, '\xff')},
        {"a huge frame count", manyFrames},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseVideo("k", c.bytes), nullptr) << c.what;
        {
            // Makes sure that a stored file exists to be overwritten. Its count is not checked:
            // only the first case encodes here, since later ones find the good file left by the
            // case before.
            int made = 0;
            MediaDiskCache(folder_).video("k", [&] { ++made; return std::make_shared<EncodedVideo>(*original); });
            // The temporary stream closes at the end of this statement, so the damaged bytes are
            // on disk before the next cache reads them.
            std::ofstream(StoredFile(), std::ios::binary | std::ios::trunc) << c.bytes;
        }
        int made = 0;
        const auto got =
            MediaDiskCache(folder_).video("k", [&] { ++made; return std::make_shared<EncodedVideo>(*original); });
        EXPECT_EQ(made, 1) << c.what;
        ASSERT_TRUE(got) << c.what;
        ExpectSame(*got, *original);
        // and the good stream replaced the damaged file
        int again = 0;
        // Would return a different, one-frame stream, but must not be called at all.
        MediaDiskCache(folder_).video("k", [&] { ++again; return Stream(1); });
        EXPECT_EQ(again, 0) << c.what;
    }
    ASSERT_NE(parseVideo("k", good), nullptr);
}

TEST_F(MediaDiskCacheTest, SimultaneousSimulatorsEncodeAStreamOnce)
{
    std::atomic<int> made{0};
    std::vector<std::thread> simulators;
    // Sized before the threads start, so each writes its own element and the vector never moves.
    std::vector<std::shared_ptr<EncodedVideo>> got(6);
    for (size_t i = 0; i < got.size(); ++i)
        simulators.emplace_back([&, i] {
            // Each has its own cache object, so its own lock descriptor, as separate
            // processes would.
            got[i] = MediaDiskCache(folder_).video("shared", [&] {
                ++made;
                return Stream(10);
            });
        });
    // The results may be read only after every thread has ended.
    for (auto& t : simulators)
        t.join();
    EXPECT_EQ(made.load(), 1);
    for (const auto& v : got) {
        ASSERT_TRUE(v);
        ExpectSame(*v, *Stream(10));
    }
}

TEST_F(MediaDiskCacheTest, AnUnusableFolderStillEncodes)
{
    // A plain file stands where a parent folder would be needed, so "file/sub" cannot be created.
    std::ofstream(std::filesystem::path(folder_).parent_path() / "file") << "x";
    int made = 0;
    const auto got = MediaDiskCache(std::filesystem::path(folder_).parent_path().string() + "/file/sub")
                         .video("k", [&] { ++made; return Stream(3); });
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(got);
    // A failed encoding is not stored.
    int failed = 0;
    EXPECT_EQ(MediaDiskCache(folder_).video("bad", [&] { ++failed; return std::shared_ptr<EncodedVideo>(); }), nullptr);
    EXPECT_EQ(MediaDiskCache(folder_).video("bad", [&] { ++failed; return std::shared_ptr<EncodedVideo>(); }), nullptr);
    // Two runs for two calls: the null result of the first left nothing behind that the second
    // could have taken for a stream.
    EXPECT_EQ(failed, 2);
}

}  // namespace
