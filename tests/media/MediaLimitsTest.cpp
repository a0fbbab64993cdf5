// Lengths and sizes from a device stream are checked once, where they enter.
#include "media/MediaLimits.h"

#include <gtest/gtest.h>

// Tables of edge values pin the frame length and picture size limits from both sides, the last
// accepted value and the first refused.
TEST(MediaLimits, FrameLength)
{
    // The rows claim up to 2048001 bytes behind this one, so the check must not read the data.
    const uint8_t byte = 0;
    struct Row {
        const uint8_t* data;
        int length;
        bool ok;
    } rows[] = {
        {&byte, 1, true},       {&byte, 2048000, true}, {&byte, 2048001, false},
        {&byte, 0, false},      {&byte, -1, false},     {nullptr, 10, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsAcceptableFrame(row.data, row.length), row.ok) << row.length;
}

TEST(MediaLimits, PictureSize)
{
    // Each side is limited on its own: 8193x16 is refused though it has far fewer pixels than
    // 8192x8192.
    struct Row {
        int w, h;
        bool ok;
    } rows[] = {
        {1, 1, true},  {8192, 8192, true}, {8193, 16, false}, {16, 8193, false},
        {0, 16, false}, {16, 0, false},    {-16, 16, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsAcceptablePictureSize(row.w, row.h), row.ok) << row.w << "x" << row.h;
}
