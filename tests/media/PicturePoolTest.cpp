// The picture pool: a held picture never changes, and readers on other threads only
// ever see whole pictures.
#include "media/PicturePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Fills the prepared buffer before publishing it, as one row of size / 4 RGBA pixels, so size
// should be a multiple of 4. The timestamp is derived from the value: 7 gives 1007. A failed
// assertion returns from this helper only, not from the test calling it.
void PublishFilled(PicturePool& pool, uint8_t value, int size)
{
    uint8_t* p = pool.Prepare(size);
    ASSERT_NE(p, nullptr);
    memset(p, value, static_cast<size_t>(size));
    pool.Publish(size / 4, 1, size, AV_PIX_FMT_RGBA, 1000u + value);
}

// Each picture is filled with a single value, so a byte that differs from the first shows a mix of
// two pictures.
bool AllEqual(const VXPicture& picture)
{
    for (int i = 1; i < picture.size; ++i) {
        if (picture.data.get()[i] != picture.data.get()[0])
            return false;
    }
    return true;
}

}  // namespace

TEST(PicturePool, EmptyUntilPublished)
{
    PicturePool pool;
    EXPECT_FALSE(pool.Acquire());
    EXPECT_EQ(pool.CurrentData(), nullptr);
    EXPECT_EQ(pool.Prepare(0), nullptr);
    pool.Publish(1, 1, 4, AV_PIX_FMT_RGBA);  // nothing prepared: no-op
    EXPECT_FALSE(pool.Acquire());
    PublishFilled(pool, 7, 64);
    const VXPicture p = pool.Acquire();
    ASSERT_TRUE(p);
    EXPECT_EQ(p.size, 64);
    EXPECT_EQ(p.width, 16);
    EXPECT_EQ(p.timestampMs, 1007u);  // the time of the frame it came from travels with it
    EXPECT_EQ(p.data.get(), pool.CurrentData());
    pool.Clear();
    EXPECT_FALSE(pool.Acquire());
    EXPECT_EQ(p.data.get()[63], 7) << "a hold survives Clear";
}

TEST(PicturePool, HeldPicturesAreNeverReused)
{
    PicturePool pool;
    PublishFilled(pool, 1, 256);
    const VXPicture first = pool.Acquire();
    // Eight more pictures, values 2 to 9, are published while the first is held; reusing its
    // buffer would overwrite the 1s.
    for (uint8_t v = 2; v < 10; ++v)
        PublishFilled(pool, v, 256);
    EXPECT_TRUE(AllEqual(first));
    EXPECT_EQ(first.data.get()[0], 1);
    EXPECT_EQ(pool.Acquire().data.get()[0], 9);
}

TEST(PicturePool, HoldOutlivesThePool)
{
    // Declared outside the block so that it is still held after the pool is destroyed.
    VXPicture held;
    {
        PicturePool pool;
        PublishFilled(pool, 42, 128);
        held = pool.Acquire();
    }
    EXPECT_EQ(held.data.get()[127], 42);
}

TEST(PicturePool, ReadersOnOtherThreadsSeeWholePictures)
{
    PicturePool pool;
    constexpr int kSize = 64 * 1024;
    // Published before the thread starts, so the reader's first Acquire already has a picture.
    PublishFilled(pool, 0, kSize);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            const VXPicture p = pool.Acquire();
            if (p && !AllEqual(p))
                torn.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Runs for at least 299 pictures and until 50 reads are done, but stops at the deadline if the
    // reader is starved. The cast wraps at 256, yet neighbouring pictures still differ in value.
    for (int i = 1; (i < 300 || reads.load() < 50) && std::chrono::steady_clock::now() < deadline; ++i)
        PublishFilled(pool, static_cast<uint8_t>(i), kSize);
    // The reader loops until this is set, so join would never return without it.
    done.store(true);
    reader.join();
    EXPECT_GE(reads.load(), 50);
    EXPECT_EQ(torn.load(), 0);
}
