// The identity rules of HandleTable: ids from 1, never 0, not reused while held, one
// counter for every table of a type, null for an id the table does not hold.
#include "Utils/HandleTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <vector>

namespace {

// Each test uses its own object type, so that each starts from a fresh counter.
struct FirstIds {};
struct SharedCounter {};
struct Lookups {};

TEST(HandleTableTest, IdsStartAtOneAndCountUp)
{
    HandleTable<FirstIds> table;
    FirstIds a, b, c;
    EXPECT_EQ(table.Add(&a), 1u);
    EXPECT_EQ(table.Add(&b), 2u);
    EXPECT_EQ(table.Add(&c), 3u);
}

TEST(HandleTableTest, TablesOfOneTypeShareTheCounter)
{
    HandleTable<SharedCounter> first, second;
    SharedCounter a, b, c;
    const uint32_t one = first.Add(&a);
    const uint32_t two = second.Add(&b);
    const uint32_t three = first.Add(&c);
    EXPECT_EQ(std::set<uint32_t>({one, two, three}).size(), 3u);
    EXPECT_EQ(first.Find(two), nullptr);  // an id of the other table
    EXPECT_EQ(second.Find(one), nullptr);
    EXPECT_EQ(second.Find(two), &b);
}

TEST(HandleTableTest, LookupsAndRemoval)
{
    HandleTable<Lookups> table;
    Lookups a, b;
    const uint32_t ida = table.Add(&a);
    const uint32_t idb = table.Add(&b);
    struct Row {
        const char* rule;
        uint32_t id;
        const Lookups* found;
    };
    const Row before[] = {
        {"a held id finds its object", ida, &a},
        {"so does the other", idb, &b},
        {"0 is never an id", 0, nullptr},
        {"an id never issued", idb + 1000, nullptr},
        {"the largest id, never issued", UINT32_MAX, nullptr},
    };
    for (const Row& row : before) {
        EXPECT_EQ(table.Find(row.id), row.found) << row.rule;
    }
    EXPECT_TRUE(table.Remove(ida));
    EXPECT_FALSE(table.Remove(ida)) << "a second removal finds nothing";
    EXPECT_FALSE(table.Remove(0));
    EXPECT_EQ(table.Find(ida), nullptr) << "a removed id is unknown";
    EXPECT_EQ(table.Find(idb), &b) << "the others stay";
    const uint32_t again = table.Add(&a);
    EXPECT_NE(again, ida) << "the same object gets a new id";
    EXPECT_EQ(table.Find(again), &a);
}

// The counter itself: skips 0 when it wraps and every id still held.
TEST(HandleTableTest, IssuedIdsSkipZeroAndHeldIds)
{
    struct Row {
        const char* rule;
        uint32_t counter;
        std::set<uint32_t> held;
        std::vector<uint32_t> issued;
    };
    const Row rows[] = {
        {"counts up from the counter", 7, {}, {7, 8, 9}},
        {"after the largest id comes 1, never 0", UINT32_MAX - 1, {}, {UINT32_MAX - 1, UINT32_MAX, 1}},
        {"held ids are passed over", 5, {5, 6, 8}, {7, 9, 10}},
        {"a wrap lands on held ids and passes them too", UINT32_MAX, {1, 2}, {UINT32_MAX, 3, 4}},
    };
    for (const Row& row : rows) {
        std::atomic<uint32_t> counter{row.counter};
        std::vector<uint32_t> issued;
        for (size_t i = 0; i < row.issued.size(); ++i) {
            issued.push_back(
                handle_table::IssueId(counter, [&row](uint32_t id) { return row.held.count(id) > 0; }));
        }
        EXPECT_EQ(issued, row.issued) << row.rule;
    }
}

}  // namespace
