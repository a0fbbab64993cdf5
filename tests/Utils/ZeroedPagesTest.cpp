// ZeroedPages: an area of the size asked for, zero, 16-byte aligned, holding no memory
// until written, and fenced by pages that fault.
#include "Utils/ZeroedPages.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// How many of the pages that hold [data, data + size) are resident.
size_t ResidentPages(const uint8_t* data, size_t size)
{
    const size_t page = PageSize();
    // The start is rounded down and the end up to whole pages. With 4096-byte pages, 10 bytes at
    // offset 4090 give first 0 and end 8192, so two pages are counted.
    const uintptr_t first = reinterpret_cast<uintptr_t>(data) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size + page - 1) / page * page;
    std::vector<unsigned char> residency((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, residency.data()) != 0) {
        ADD_FAILURE() << "mincore failed";
        // Zero is also a valid count, so the failure is recorded first; otherwise a failed call
        // could pass for an area without resident pages.
        return 0;
    }
    size_t resident = 0;
    for (unsigned char r : residency) {
        // mincore defines only the lowest bit of each byte; the others must be masked off.
        resident += r & 1;
    }
    return resident;
}

// The volatile store keeps the compiler from dropping a write whose result is never read.
void Poke(uint8_t* p) { *static_cast<volatile uint8_t*>(p) = 1; }

TEST(ZeroedPagesTest, AreasOfEverySizeAreZeroAlignedAndWritableToTheirEnds)
{
    for (size_t size : {size_t{1}, size_t{15}, size_t{16}, size_t{4095}, size_t{4096}, size_t{4097},
                        size_t{20480000}}) {
        SCOPED_TRACE(size);
        ZeroedPages area(size);
        ASSERT_NE(area.data(), nullptr);
        EXPECT_EQ(area.size(), size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(area.data()) % 16, 0u);
        for (size_t at : {size_t{0}, size / 2, size - 1}) {
            EXPECT_EQ(area.data()[at], 0) << "at " << at;
        }
        area.data()[0] = 0xab;
        area.data()[size - 1] = 0xcd;
        EXPECT_EQ(area.data()[size - 1], 0xcd);
    }
}

TEST(ZeroedPagesTest, HoldsNoMemoryUntilAPageIsWritten)
{
    const size_t size = 20480000;
    ZeroedPages area(size);
    ASSERT_NE(area.data(), nullptr);
    // This count has to come before the first write to the area.
    EXPECT_EQ(ResidentPages(area.data(), size), 0u);
    area.data()[size / 2] = 1;
    EXPECT_EQ(ResidentPages(area.data(), size), 1u);
}

TEST(ZeroedPagesTest, EmptyOrImpossibleSizesGiveNoArea)
{
    // Adding a page to the largest size wraps around; half of it does not wrap, but is more than
    // the system can map.
    for (size_t size : {size_t{0}, std::numeric_limits<size_t>::max(), std::numeric_limits<size_t>::max() / 2}) {
        SCOPED_TRACE(size);
        ZeroedPages area(size);
        EXPECT_EQ(area.data(), nullptr);
        EXPECT_EQ(area.size(), 0u);
    }
}

TEST(ZeroedPagesTest, MovingHandsTheAreaOver)
{
    ZeroedPages first(4096);
    uint8_t* const data = first.data();
    ASSERT_NE(data, nullptr);
    data[7] = 7;

    ZeroedPages second(std::move(first));
    EXPECT_EQ(first.data(), nullptr);
    EXPECT_EQ(first.size(), 0u);
    EXPECT_EQ(second.data(), data);
    EXPECT_EQ(second.data()[7], 7);

    ZeroedPages third(64);
    // third already holds a 64-byte area, so this covers replacing an area, not just filling an
    // empty object.
    third = std::move(second);
    EXPECT_EQ(second.data(), nullptr);
    EXPECT_EQ(third.data(), data);
    EXPECT_EQ(third.size(), 4096u);
}

using ZeroedPagesDeathTest = ::testing::Test;

TEST_F(ZeroedPagesDeathTest, AnAccessPastEitherEndFaults)
{
    // In this style the child process runs the test again from its start up to the death
    // statement, so it maps an area of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const size_t pages = 2 * PageSize();
    ZeroedPages whole(pages);
    ASSERT_NE(whole.data(), nullptr);
    EXPECT_DEATH(Poke(whole.data() + pages), "");
    EXPECT_DEATH(Poke(whole.data() - 1), "");

    // 48 is a multiple of 16, so the area can end exactly at a page boundary and still start
    // aligned. A size such as 50 could not do both, and its first byte past the end might not
    // fault.
    ZeroedPages small(48);
    ASSERT_NE(small.data(), nullptr);
    EXPECT_DEATH(Poke(small.data() + 48), "");
}

TEST_F(ZeroedPagesDeathTest, TheAreaIsGoneOnceReleased)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint8_t* data = nullptr;
    {
        ZeroedPages area(4096);
        // The address is kept beyond the inner scope so that it can be tried after the destructor
        // has run.
        data = area.data();
        ASSERT_NE(data, nullptr);
    }
    EXPECT_DEATH(Poke(data), "");
}

}  // namespace
