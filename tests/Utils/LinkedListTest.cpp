/*
 * Checks LinkedList on short lists: where an insert lands, what removal and search do at the
 * edges, and what the list owns. Fill appends by inserting at -1, and Values walks the next
 * pointers from head, so the order tests see the links themselves and not just count(). A read
 * outside the list yields a sentinel node with a zero value, not null.
 */
#include "Utils/LinkedList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> Values(LinkedList<int>& list)
{
    std::vector<int> out;
    for (auto* node = list.head; node; node = node->next) {
        out.push_back(node->value);
    }
    return out;
}

void Fill(LinkedList<int>& list, std::initializer_list<int> values)
{
    for (int v : values) {
        list.insert(-1, v);
    }
}

}  // namespace

TEST(LinkedList, EmptyListReturnsSentinelAndIgnoresRemoval)
{
    LinkedList<int> list;
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.at(0)->value, 0);
    // Pointers are compared here: both bad indexes must give the very same node.
    EXPECT_EQ(list.at(-1), list.at(0));
    EXPECT_EQ(list.indexOf(5), -1);
    list.removeAt(0);
    EXPECT_EQ(list.count(), 0);
}

TEST(LinkedList, AtPastTheEndIsTheSentinel)
{
    LinkedList<int> list;
    Fill(list, {1, 2, 3});
    auto* sentinel = list.at(-1);
    EXPECT_EQ(list.at(3), sentinel);
    EXPECT_EQ(list.at(7), sentinel);
    EXPECT_EQ(list.at(2)->value, 3);
    EXPECT_EQ(sentinel->value, 0);
    EXPECT_EQ(sentinel->next, nullptr);
}

// insert links after the node at the index; nothing ever goes before head.
TEST(LinkedList, InsertPositions)
{
    struct Row {
        int index;
        std::vector<int> expected;
    };
    // Index 0 puts 9 after the 1. Index 1 is already the last node, and -1, 5 and -7 match no
    // node, so those four rows append.
    const Row rows[] = {
        {-1, {1, 2, 9}},
        {0, {1, 9, 2}},
        {1, {1, 2, 9}},
        {5, {1, 2, 9}},
        {-7, {1, 2, 9}},
    };
    for (const auto& row : rows) {
        LinkedList<int> list;
        Fill(list, {1, 2});
        list.insert(row.index, 9);
        EXPECT_EQ(Values(list), row.expected) << "insert at " << row.index;
    }
    LinkedList<int> empty;
    empty.insert(0, 9);
    EXPECT_EQ(Values(empty), std::vector<int>({9}));
}

TEST(LinkedList, RemoveAtMovesHeadAndIgnoresOutOfRange)
{
    LinkedList<int> list;
    Fill(list, {1, 2});
    list.removeAt(2);
    list.removeAt(-1);
    EXPECT_EQ(Values(list), std::vector<int>({1, 2}));
    list.removeAt(0);
    EXPECT_EQ(Values(list), std::vector<int>({2}));
    EXPECT_EQ(list.head->value, 2);
    Fill(list, {3, 4});
    // The list is 2, 3, 4 by now, so index 1 takes out the 3.
    list.removeAt(1);
    EXPECT_EQ(Values(list), std::vector<int>({2, 4}));
}

TEST(LinkedList, IndexOfFindsFirstOfDuplicates)
{
    LinkedList<int> list;
    Fill(list, {4, 7, 7, 1});
    EXPECT_EQ(list.indexOf(7), 1);
    EXPECT_EQ(list.indexOf(1), 3);
    EXPECT_EQ(list.indexOf(8), -1);
}

TEST(LinkedList, ReleaseLeavesValuesAlone)
{
    int a = 1, b = 2;
    LinkedList<int*> list;
    list.insert(-1, &a);
    list.insert(-1, &b);
    // The values point at locals, so release() may free its nodes but must not delete what the
    // values point to.
    list.release();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.at(0)->value, nullptr);
    EXPECT_EQ(a + b, 3);
}

// Whole records are held by value and read back through at().
TEST(LinkedList, HoldsRecordsByValue)
{
    struct Record {
        int id;
        char text[64];
        bool operator==(const Record& o) const { return id == o.id; }
    };
    LinkedList<Record> list;
    Record r{42, "hello"};
    list.insert(-1, r);
    // Changing the original after the insert shows that the list kept its own copy.
    r.id = 0;
    EXPECT_EQ(list.at(0)->value.id, 42);
    EXPECT_STREQ(list.at(0)->value.text, "hello");
    EXPECT_EQ(list.at(1)->value.id, 0);
}
