// The file players' packet FIFO.
#include "media/AvPtr.h"
#include "media/PacketQueue.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A caller-defined head stored beside each packet; number carries the loop index, so a head
// returned with the wrong packet shows up.
struct Head {
    int number = 0;
    char text[44] = {};
};

// The size and fill byte together identify a packet after it has passed through the queue.
AvPacketPtr MakePacket(int size, uint8_t fill)
{
    AvPacketPtr p(av_packet_alloc());
    av_new_packet(p.get(), size);
    memset(p->data, fill, static_cast<size_t>(size));
    return p;
}

TEST(PacketQueue, HandsOutInOrderWithHeads)
{
    PacketQueue<Head> q;
    q.Init();
    for (int i = 0; i < 3; ++i) {
        AvPacketPtr p = MakePacket(10 + i, static_cast<uint8_t>(i));
        Head h;
        h.number = i;
        ASSERT_EQ(q.Put(p.get(), h), 0);
    }  // the queue keeps its own reference
    EXPECT_EQ(q.GetCount(), 3);
    // Only payload bytes count: 10 + 11 + 12 = 33, with nothing added for the heads.
    EXPECT_EQ(q.GetBytes(), 10 + 11 + 12);
    AvPacketPtr out(av_packet_alloc());
    for (int i = 0; i < 3; ++i) {
        Head h;
        ASSERT_EQ(q.Get(out.get(), &h, 0), 1);
        EXPECT_EQ(h.number, i);
        ASSERT_EQ(out->size, 10 + i);
        EXPECT_EQ(out->data[0], i);
    }
    EXPECT_EQ(q.GetCount(), 0);
    EXPECT_EQ(q.GetBytes(), 0);
}

// Get never waits: an empty queue answers -1 without block, 0 with it.
TEST(PacketQueue, EmptyAndBadArguments)
{
    PacketQueue<Head> q;
    q.Init();
    AvPacketPtr out(av_packet_alloc());
    Head h;
    EXPECT_EQ(q.Get(out.get(), &h, 0), -1);
    EXPECT_EQ(q.Get(out.get(), &h, 1), 0);
    EXPECT_EQ(q.Put(nullptr, h), -1);
    AvPacketPtr p = MakePacket(4, 1);
    q.Put(p.get(), h);
    // A packet must be queued here, since an empty queue also answers -1 without block; the count
    // of 1 afterwards shows that refused calls consume nothing.
    EXPECT_EQ(q.Get(nullptr, &h, 0), -1);
    EXPECT_EQ(q.Get(out.get(), nullptr, 0), -1);
    EXPECT_EQ(q.GetCount(), 1);
    q.Flush();
    EXPECT_EQ(q.GetCount(), 0);
    EXPECT_EQ(q.Get(out.get(), &h, 1), 0);
    q.Abort();
    EXPECT_TRUE(q.IsAborted());
    // Init clears the abort state, so an aborted queue can be started again.
    q.Init();
    EXPECT_FALSE(q.IsAborted());
}

}  // namespace
