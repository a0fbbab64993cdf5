// The stream-capability reply comes from the device: its length and count are checked.
#include "tutk/tutksdk.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ChannelCountReply, LengthAndRangeAreChecked)
{
    const struct {
        int32_t count;
        int size;
        int expected;
    } rows[] = {
        {4, 8, 4},     {1, 4, 1},    {64, 1024, 64},  // in range
        {65, 8, 0},    {0, 8, 0},    {-1, 8, 0},       // out of range
        {100000, 8, 0},
        {4, 3, 0},     {4, 0, 0},    {4, -5, 0},       // too short
    };
    for (const auto& row : rows) {
        char reply[1024] = {};
        std::memcpy(reply, &row.count, 4);
        EXPECT_EQ(tutk_channel_count_of_reply(reply, row.size), row.expected) << row.count << " " << row.size;
    }
    EXPECT_EQ(tutk_channel_count_of_reply(nullptr, 8), 0);
}
