/*
 * Exercises a ring buffer of media frames that is written in order and followed by up to sixteen
 * readers, each with its own position. A frame takes a 48-byte header plus its payload rounded up
 * to a multiple of 4, and the offsets in these tests follow from that sum. Write fills a payload
 * with one repeated byte, ReadNext checks and releases one frame, and Drain repeats that until
 * nothing is left, so tests can compare short lists of fill values. A fake clock drives the rate
 * tests.
 */
#include "Network/connection/MediaBuffer.h"
#include "Network/wire/MediaFrameHeader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Milliseconds, shared by all buffers made here; it moves only when a test sets it, so the rates
// don't depend on how fast the test runs.
int32_t g_fakeNow = 0;
int32_t FakeClock() { return g_fakeNow; }

struct BufferDeleter {
    void operator()(MediaBuffer* mb) const { MB_Destroy(mb); }
};
using BufferPtr = std::unique_ptr<MediaBuffer, BufferDeleter>;

BufferPtr MakeBuffer(uint32_t size)
{
    // Reset for each buffer, so that a time left by an earlier test doesn't carry over and the
    // elapsed time can be counted from 1000.
    g_fakeNow = 1000;
    return BufferPtr(MB_CreateWithClock(size, FakeClock));
}

// A frame whose payload is `length` copies of `fill`, so a stale or torn read shows.
int Write(MediaBuffer* mb, int length, int type, uint8_t fill, uint64_t timestamp = 1)
{
    std::vector<uint8_t> payload(size_t(length), fill);
    return MB_WriteFrame(mb, payload.data(), length, type, timestamp, 7, "H264");
}

// What one read gave. The fields after the result keep their defaults when the read fails, except
// those the buffer itself may set.
struct Read {
    int result = 0;
    int length = 0;
    int type = -1;
    uint8_t fill = 0;
    bool uniform = false;
};

Read ReadNext(MediaBuffer* mb, int reader, int capacity = 1 << 20)
{
    Read r;
    const uint8_t* data = nullptr;
    // Goes in as the room the caller has and comes back as the frame's payload length.
    int size = capacity;
    uint64_t timestamp = 0;
    int extra = 0;
    char codec[8];
    r.result = MB_ReadFrame(mb, reader, &data, &size, &r.type, &timestamp, &extra, codec);
    if (r.result == MB_OK) {
        r.length = size;
        r.fill = size > 0 ? data[0] : 0;
        r.uniform = true;
        for (int i = 0; i < size; ++i) {
            r.uniform = r.uniform && data[i] == r.fill;
        }
        // The data pointer leads into the ring itself, so the bytes are checked before the
        // release; after it the writer may reuse them. A failed read holds nothing to release.
        MB_ReleaseReader(mb, reader);
    }
    return r;
}

// Fills of the frames a reader gets until the buffer says there is nothing left.
std::vector<int> Drain(MediaBuffer* mb, int reader)
{
    std::vector<int> fills;
    // The limit ends the loop even if the buffer kept handing out the same frame; the tests drain
    // far fewer than 100 frames.
    for (int guard = 0; guard < 100; ++guard) {
        Read r = ReadNext(mb, reader);
        if (r.result != MB_OK) {
            break;
        }
        EXPECT_TRUE(r.uniform) << "frame " << r.fill << " is torn or stale";
        fills.push_back(r.fill);
    }
    return fills;
}

TEST(MediaBuffer, NewReaderStartsAtNewestKeyFrame)
{
    BufferPtr mb = MakeBuffer(4096);
    ASSERT_TRUE(mb);
    Write(mb.get(), 10, MEDIA_FRAME_KEY, 1);
    Write(mb.get(), 10, MEDIA_FRAME_VIDEO, 2);
    Write(mb.get(), 10, MEDIA_FRAME_KEY, 3);
    Write(mb.get(), 10, MEDIA_FRAME_VIDEO, 4);
    // Opened after all four writes, the reader skips frames 1 and 2, because decoding can start at
    // key frame 3 without them.
    int reader = MB_OpenReader(mb.get());
    EXPECT_EQ(Drain(mb.get(), reader), (std::vector<int>{3, 4}));
}

TEST(MediaBuffer, CaughtUpReaderWaitsForTheNextWrite)
{
    BufferPtr mb = MakeBuffer(4096);
    int reader = MB_OpenReader(mb.get());
    Write(mb.get(), 10, MEDIA_FRAME_KEY, 1);
    EXPECT_EQ(Drain(mb.get(), reader), (std::vector<int>{1}));
    // Running out of data is not final: the reader keeps its place, so the delta frame written
    // next is delivered without waiting for another key frame.
    EXPECT_EQ(ReadNext(mb.get(), reader).result, MB_NO_DATA);
    Write(mb.get(), 10, MEDIA_FRAME_VIDEO, 2);
    EXPECT_EQ(Drain(mb.get(), reader), (std::vector<int>{2}));
}

// Capacity 256. Lap 1 leaves a valid-looking stale header at offset 176 (frame 0x0B);
// lap 2 writes frames 0x21 at 0 and 0x22 at 88, so the write offset is 176 again and
// the next 88-byte frame (0x23) wraps to 0.
struct WrapCase {
    const char* name;
    int readBeforeWrap;           // frames of lap 2 the reader takes before the wrap
    std::vector<int> afterWrap;   // what it reads after it
};

TEST(MediaBuffer, WrapNeverHandsOutStaleBytes)
{
    // The last write needs 88 bytes at offset 176, and 176 + 88 = 264 exceeds 256, so it goes to 0
    // over frame 0x21. After two reads the reader stands at 176, where the old header of 0x0B
    // still lies; after one read it stands at 88 and gets to 176 after taking 0x22. Both must go
    // on at offset 0 instead of reading 0x0B again.
    const WrapCase cases[] = {
        {"reader exactly at the old write offset", 2, {0x23}},
        {"reader one frame behind", 1, {0x22, 0x23}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        BufferPtr mb = MakeBuffer(256);
        int reader = MB_OpenReader(mb.get());
        ASSERT_EQ(Write(mb.get(), 128, MEDIA_FRAME_KEY, 0x0A), MB_OK);  // [0, 176)
        ASSERT_EQ(Write(mb.get(), 20, MEDIA_FRAME_KEY, 0x0B), MB_OK);   // [176, 244)
        // Leaves the reader at offset 244, the end of lap 1, so that it follows the writer's first
        // wrap too.
        ASSERT_EQ(Drain(mb.get(), reader), (std::vector<int>{0x0B}));
        ASSERT_EQ(Write(mb.get(), 40, MEDIA_FRAME_KEY, 0x21), MB_OK);   // wraps: [0, 88)
        ASSERT_EQ(Write(mb.get(), 40, MEDIA_FRAME_KEY, 0x22), MB_OK);   // [88, 176)
        for (int i = 0; i < c.readBeforeWrap; ++i) {
            Read r = ReadNext(mb.get(), reader);
            ASSERT_EQ(r.result, MB_OK);
            EXPECT_EQ(r.fill, 0x21 + i);
        }
        ASSERT_EQ(Write(mb.get(), 40, MEDIA_FRAME_VIDEO, 0x23), MB_OK);  // wraps: [0, 88)
        EXPECT_EQ(Drain(mb.get(), reader), c.afterWrap);
    }
}

TEST(MediaBuffer, OvertakenReaderReturnsToNewestKeyFrame)
{
    BufferPtr mb = MakeBuffer(1024);
    int reader = MB_OpenReader(mb.get());
    Write(mb.get(), 52, MEDIA_FRAME_KEY, 1);  // 100-byte frames: 10 fit
    ASSERT_EQ(Drain(mb.get(), reader), (std::vector<int>{1}));
    // More than a lap: frames 2..25, key frames at 10 and 20.
    for (int fill = 2; fill <= 25; ++fill) {
        // Ten 100-byte frames fit in 1024 bytes, so frame 20 lands at offset 900 over key frame
        // 10, and frames 21 to 25 take offsets 0 to 400. Frames 16 to 25 survive, and 20 is the
        // only key frame among them.
        ASSERT_EQ(Write(mb.get(), 52, fill % 10 == 0 ? MEDIA_FRAME_KEY : MEDIA_FRAME_VIDEO, uint8_t(fill)), MB_OK);
    }
    EXPECT_EQ(Drain(mb.get(), reader), (std::vector<int>{20, 21, 22, 23, 24, 25}));
}

TEST(MediaBuffer, OvertakenReaderWithoutKeyFrameWaitsForOne)
{
    BufferPtr mb = MakeBuffer(1024);
    int reader = MB_OpenReader(mb.get());
    // Several laps of delta frames: the previous-frame chain runs through overwritten
    // frames, and the walk must still end.
    for (int fill = 1; fill <= 50; ++fill) {
        ASSERT_EQ(Write(mb.get(), 52, MEDIA_FRAME_VIDEO, uint8_t(fill)), MB_OK);
    }
    EXPECT_EQ(ReadNext(mb.get(), reader).result, MB_NO_DATA);
    // Asked twice, because the first failed search must not leave the reader on a delta frame that
    // the second read would then return.
    EXPECT_EQ(ReadNext(mb.get(), reader).result, MB_NO_DATA);
    Write(mb.get(), 52, MEDIA_FRAME_KEY, 51);
    Write(mb.get(), 52, MEDIA_FRAME_VIDEO, 52);
    EXPECT_EQ(Drain(mb.get(), reader), (std::vector<int>{51, 52}));
}

TEST(MediaBuffer, KeyFrameOverwrittenInThePreviousLapIsNotReturned)
{
    BufferPtr mb = MakeBuffer(1024);
    int reader = MB_OpenReader(mb.get());
    // Key frame at offset 0, then deltas until the writer has wrapped over it.
    Write(mb.get(), 52, MEDIA_FRAME_KEY, 1);
    // Frames 1 to 10 fill offsets 0 to 999, and frame 11 wraps to 0 over the only key frame. What
    // was remembered about that key frame must no longer lead the reader to offset 0, where a
    // delta frame now lies.
    for (int fill = 2; fill <= 11; ++fill) {
        Write(mb.get(), 52, MEDIA_FRAME_VIDEO, uint8_t(fill));
    }
    EXPECT_EQ(ReadNext(mb.get(), reader).result, MB_NO_DATA);
}

TEST(MediaBuffer, RefusesFramesThatCannotBeStored)
{
    struct Row {
        int length;
        bool nullData;
        int expected;
    };
    // A payload of 208 with its 48-byte header fills the 256 bytes exactly; 209 is padded to 212
    // and would need 260. Null data is accepted only with length 0, where there is nothing to
    // copy.
    const Row rows[] = {
        {208, false, MB_OK},             // capacity 256 - 48
        {209, false, MB_FRAME_REFUSED},  // pads to 212
        {-1, false, MB_FRAME_REFUSED},
        {10, true, MB_FRAME_REFUSED},
        {0, true, MB_OK},
    };
    for (const Row& row : rows) {
        BufferPtr mb = MakeBuffer(256);
        std::vector<uint8_t> payload(300, 0x5A);
        EXPECT_EQ(MB_WriteFrame(mb.get(), row.nullData ? nullptr : payload.data(), row.length, MEDIA_FRAME_KEY, 1, 0,
                                "H264"),
                  row.expected)
            << "length " << row.length;
    }
    EXPECT_EQ(MB_WriteFrame(nullptr, "x", 1, 1, 1, 0, "H264"), MB_INVALID_HANDLE);
}

TEST(MediaBuffer, FrameLargerThanReadSizeStaysUntilReadWithRoom)
{
    BufferPtr mb = MakeBuffer(4096);
    int reader = MB_OpenReader(mb.get());
    Write(mb.get(), 101, MEDIA_FRAME_KEY, 9);  // padded to 104
    // Room is compared with the padded size, so 103 is refused although the payload has only 101
    // bytes. The second try shows that a refusal does not consume the frame.
    EXPECT_EQ(ReadNext(mb.get(), reader, 103).result, MB_FRAME_TOO_BIG);
    EXPECT_EQ(ReadNext(mb.get(), reader, 103).result, MB_FRAME_TOO_BIG);
    Read r = ReadNext(mb.get(), reader, 104);
    EXPECT_EQ(r.result, MB_OK);
    // The padding counts for the room needed but not for the length reported.
    EXPECT_EQ(r.length, 101);
}

TEST(MediaBuffer, ReadReturnsWhatWasWritten)
{
    BufferPtr mb = MakeBuffer(4096);
    int reader = MB_OpenReader(mb.get());
    const char payload[] = "abcdefg";
    // The timestamp needs more than 32 bits and the extra value is negative, so narrowing or a
    // lost sign would show. The eight-character codec name comes back as its first five
    // characters, with a terminator.
    ASSERT_EQ(MB_WriteFrame(mb.get(), payload, 7, MEDIA_FRAME_KEY, 0x123456789ULL, -42, "G711AXYZ"), MB_OK);
    const uint8_t* data = nullptr;
    int size = 100, type = 0, extra = 0;
    uint64_t timestamp = 0;
    char codec[8];
    ASSERT_EQ(MB_ReadFrame(mb.get(), reader, &data, &size, &type, &timestamp, &extra, codec), MB_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size_t(size)), "abcdefg");
    EXPECT_EQ(type, MEDIA_FRAME_KEY);
    EXPECT_EQ(timestamp, 0x123456789ULL);
    EXPECT_EQ(extra, -42);
    EXPECT_STREQ(codec, "G711A");
}

TEST(MediaBuffer, ErrorCodes)
{
    BufferPtr mb = MakeBuffer(4096);
    const uint8_t* data;
    int size = 10, type, extra;
    uint64_t ts;
    EXPECT_EQ(MB_ReadFrame(nullptr, 0, &data, &size, &type, &ts, &extra, nullptr), MB_INVALID_HANDLE);
    // Reader numbers run from 0 to 15, so 16 is the first one past the end.
    EXPECT_EQ(MB_ReadFrame(mb.get(), 16, &data, &size, &type, &ts, &extra, nullptr), MB_BAD_READER);
    EXPECT_EQ(MB_ReadFrame(mb.get(), -1, &data, &size, &type, &ts, &extra, nullptr), MB_BAD_READER);
    EXPECT_EQ(MB_ReleaseReader(nullptr, 0), MB_INVALID_HANDLE);
    EXPECT_EQ(MB_ReleaseReader(mb.get(), 16), MB_BAD_READER);
    EXPECT_EQ(MB_GetFrameRate(nullptr), -1);
    EXPECT_EQ(MB_GetByteRate(nullptr), -1);
    EXPECT_EQ(MB_OpenReader(nullptr), -1);
    // Ten bytes cannot hold even one 48-byte frame header, so no buffer is made.
    EXPECT_EQ(MB_Create(10), nullptr);
}

TEST(MediaBuffer, SixteenReadersAtMost)
{
    BufferPtr mb = MakeBuffer(4096);
    for (int i = 0; i < kMediaBufferReaders; ++i) {
        EXPECT_EQ(MB_OpenReader(mb.get()), i);
    }
    EXPECT_EQ(MB_OpenReader(mb.get()), -1);
    // With all sixteen slots taken, the closed one is the only one free, so the next open has to
    // return 5.
    MB_CloseReader(mb.get(), 5);
    EXPECT_EQ(MB_OpenReader(mb.get()), 5);
}

TEST(MediaBuffer, ResetKeepsReadersOpenAndEmptiesTheBuffer)
{
    BufferPtr mb = MakeBuffer(4096);
    int reader = MB_OpenReader(mb.get());
    Write(mb.get(), 10, MEDIA_FRAME_KEY, 1);
    Write(mb.get(), 10, MEDIA_FRAME_VIDEO, 2);
    MB_Reset(mb.get());
    EXPECT_EQ(MB_GetFrameCount(mb.get()), 0);
    EXPECT_EQ(ReadNext(mb.get(), reader).result, MB_NO_DATA);
    Write(mb.get(), 10, MEDIA_FRAME_VIDEO, 3);
    // Frame 3 is a delta frame and still arrives: after a reset the reader goes on with what is
    // written next. The frames from before the reset must not appear.
    EXPECT_EQ(Drain(mb.get(), reader), (std::vector<int>{3}));
    EXPECT_EQ(MB_OpenReader(mb.get()), 1);  // slot 0 stayed in use
}

// A reset while the decode thread holds a frame leaves those bytes alone until it lets
// go of them: the writes that start again at offset 0 are refused over the hold.
TEST(MediaBuffer, ResetKeepsTheFrameAReaderHolds)
{
    BufferPtr mb = MakeBuffer(4096);
    int reader = MB_OpenReader(mb.get());
    Write(mb.get(), 100, MEDIA_FRAME_KEY, 0xAB);
    const uint8_t* data = nullptr;
    int size = 4096, type = 0, extra = 0;
    uint64_t timestamp = 0;
    char codec[8];
    // From here until the release the reader holds the frame, and the pointer stays in use across
    // the reset.
    ASSERT_EQ(MB_ReadFrame(mb.get(), reader, &data, &size, &type, &timestamp, &extra, codec), MB_OK);
    MB_Reset(mb.get());
    EXPECT_EQ(Write(mb.get(), 100, MEDIA_FRAME_KEY, 0xCD), MB_READER_BUSY);
    EXPECT_TRUE(std::all_of(data, data + size, [](uint8_t b) { return b == 0xAB; }));
    MB_ReleaseReader(mb.get(), reader);
    EXPECT_EQ(Write(mb.get(), 100, MEDIA_FRAME_KEY, 0xCD), MB_OK);
    // The release came after the reset, and it must not move the reader past the frame written
    // since.
    EXPECT_EQ(ReadNext(mb.get(), reader).fill, 0xCD);
}

TEST(MediaBuffer, CountsVideoFramesWrittenAndStampedFramesRead)
{
    BufferPtr mb = MakeBuffer(4096);
    int reader = MB_OpenReader(mb.get());
    Write(mb.get(), 10, MEDIA_FRAME_KEY, 1, 100);
    Write(mb.get(), 10, MEDIA_FRAME_AUDIO, 2, 100);
    Write(mb.get(), 10, MEDIA_FRAME_VIDEO, 3, 0);
    Write(mb.get(), 10, MEDIA_FRAME_VIDEO, 4, 140);
    EXPECT_EQ(MB_GetFrameCount(mb.get()), 3);  // audio is not counted
    Drain(mb.get(), reader);
    // Frames 1, 2 and 4 are counted: here audio counts if it is stamped. The written count above
    // is also 3, but for frames 1, 3 and 4.
    EXPECT_EQ(MB_GetReaderPos(mb.get(), reader), 3);  // the zero timestamp is not counted
    EXPECT_EQ(MB_GetReaderPos(mb.get(), 99), 0);
}

// The rates are averages since the first write, recomputed once more than a second
// has gone by; padded payload bytes count, audio frames count for bytes only.
TEST(MediaBuffer, RatesAreAveragesSinceTheFirstWrite)
{
    struct Row {
        int32_t elapsedMs;
        int videoFrames;
        int audioFrames;
        int frameRate;
        int byteRate;
    };
    // The third row has 100 video frames in 4 seconds, so 25 a second, while all 200 frames count
    // for bytes: 200 * 100 / 4 = 5000. The last row has 30 frames in 1.5 seconds, which gives 20
    // frames and 2000 bytes a second.
    const Row rows[] = {
        {1000, 25, 0, 0, 0},                // not more than a second yet
        {2000, 50, 0, 25, 50 * 100 / 2},    // 100 padded bytes a frame
        {4000, 100, 100, 25, 200 * 100 / 4},
        {1500, 30, 0, 20, 30 * 100 * 2 / 3},
    };
    for (const Row& row : rows) {
        BufferPtr mb = MakeBuffer(1 << 20);
        int total = row.videoFrames + row.audioFrames;
        for (int i = 0; i < total; ++i) {
            // Spreads the writes evenly, with the first at 1000 and the last exactly elapsedMs
            // later. Dividing by total - 1 does this, and the 64-bit product avoids overflow
            // before the division.
            g_fakeNow = 1000 + int32_t(int64_t(row.elapsedMs) * i / (total - 1));
            Write(mb.get(), 98, i < row.videoFrames ? MEDIA_FRAME_VIDEO : MEDIA_FRAME_AUDIO, 1);
        }
        EXPECT_EQ(MB_GetFrameRate(mb.get()), row.frameRate) << row.elapsedMs;
        EXPECT_EQ(MB_GetByteRate(mb.get()), row.byteRate) << row.elapsedMs;
        MB_Reset(mb.get());
        EXPECT_EQ(MB_GetFrameRate(mb.get()), 0);
    }
}

TEST(MediaBuffer, TimestampRateIsTheCountOfTheSecondWholeSecond)
{
    BufferPtr mb = MakeBuffer(1 << 16);
    // The first second seen may have begun before the first frame, so its three frames are not
    // used as a rate.
    for (int i = 0; i < 3; ++i) Write(mb.get(), 4, MEDIA_FRAME_VIDEO, 1, 10'500 + i * 100);  // second 10, partial
    for (int i = 0; i < 25; ++i) Write(mb.get(), 4, MEDIA_FRAME_VIDEO, 1, 11'000 + i * 40);  // second 11
    for (int i = 0; i < 7; ++i) Write(mb.get(), 4, MEDIA_FRAME_AUDIO, 1, 11'500);            // audio ignored
    EXPECT_EQ(MB_GetState(mb.get()), 0);
    // Only a video frame from second 12 shows that second 11 is complete; its 25 frames, 40 ms
    // apart, then become the rate.
    Write(mb.get(), 4, MEDIA_FRAME_VIDEO, 1, 12'000);
    EXPECT_EQ(MB_GetState(mb.get()), 25);
    // By now second 12 has ended with a single frame, and second 13 brings fifty. Neither replaces
    // the 25.
    for (int i = 0; i < 50; ++i) Write(mb.get(), 4, MEDIA_FRAME_VIDEO, 1, 13'000 + i * 20);
    EXPECT_EQ(MB_GetState(mb.get()), 25);  // fixed until a reset
}

TEST(MediaBuffer, WriterDoesNotOverwriteAHeldFrame)
{
    BufferPtr mb = MakeBuffer(1024);
    int reader = MB_OpenReader(mb.get());
    Write(mb.get(), 52, MEDIA_FRAME_KEY, 1);
    const uint8_t* data = nullptr;
    int size = 1000, type = 0, extra = 0;
    uint64_t ts = 0;
    // A null codec pointer is accepted for a caller that doesn't want the name.
    ASSERT_EQ(MB_ReadFrame(mb.get(), reader, &data, &size, &type, &ts, &extra, nullptr), MB_OK);
    int refused = 0;
    // Frames 2 to 10 fit behind the held frame, up to offset 1000. Frame 11 has to wrap to offset
    // 0, where the held frame lies, so the write is refused instead of waiting.
    for (int fill = 2; fill <= 12; ++fill) {
        refused += Write(mb.get(), 52, MEDIA_FRAME_VIDEO, uint8_t(fill)) == MB_READER_BUSY;
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[51], 1);
    MB_ReleaseReader(mb.get(), reader);
    EXPECT_EQ(Write(mb.get(), 52, MEDIA_FRAME_VIDEO, 13), MB_OK);
}

}  // namespace

// A live reader's backlog counts the video frames it has not reached (audio aside); the
// group of pictures is the distance between the two newest key frames.
TEST(MediaBuffer, UnreadVideoFramesAndGroupOfPictures)
{
    BufferPtr mb = MakeBuffer(8192);
    int reader = MB_OpenReader(mb.get());
    EXPECT_EQ(MB_GetGopLength(mb.get()), 0);
    Write(mb.get(), 10, MEDIA_FRAME_KEY, 1);
    Write(mb.get(), 10, MEDIA_FRAME_VIDEO, 2);
    Write(mb.get(), 10, MEDIA_FRAME_AUDIO, 3);
    Write(mb.get(), 10, MEDIA_FRAME_VIDEO, 4);
    EXPECT_EQ(MB_GetGopLength(mb.get()), 0) << "one key frame says nothing of the group";
    EXPECT_EQ(ReadNext(mb.get(), reader).fill, 1);
    // Frames 2 and 4 are unread video; audio frame 3 lies between them and is left out.
    EXPECT_EQ(MB_GetUnreadVideoFrames(mb.get(), reader), 2);
    EXPECT_EQ(ReadNext(mb.get(), reader).fill, 2);
    EXPECT_EQ(ReadNext(mb.get(), reader).fill, 3);
    EXPECT_EQ(MB_GetUnreadVideoFrames(mb.get(), reader), 1) << "audio is not backlog";
    Write(mb.get(), 10, MEDIA_FRAME_KEY, 5);
    // The key frames are the first and fourth video frames, so the distance is 3. Counting audio
    // frame 3 as well would give 4.
    EXPECT_EQ(MB_GetGopLength(mb.get()), 3);
    // Frame 4 and the new key frame 5: a key frame counts as backlog like other video.
    EXPECT_EQ(MB_GetUnreadVideoFrames(mb.get(), reader), 2);
    Drain(mb.get(), reader);
    EXPECT_EQ(MB_GetUnreadVideoFrames(mb.get(), reader), 0);
    MB_Reset(mb.get());
    EXPECT_EQ(MB_GetGopLength(mb.get()), 0);
    EXPECT_EQ(MB_GetUnreadVideoFrames(mb.get(), reader), 0);
    EXPECT_EQ(MB_GetUnreadVideoFrames(nullptr, 0), 0);
    EXPECT_EQ(MB_GetUnreadVideoFrames(mb.get(), 16), 0);
}

// The skip goes only forward: to a newest key frame the reader has not reached, never
// back to one it has passed; after it the reader goes on from that key frame.
TEST(MediaBuffer, SkipToNewestKeyFrameOnlyForward)
{
    BufferPtr mb = MakeBuffer(8192);
    int reader = MB_OpenReader(mb.get());
    Write(mb.get(), 10, MEDIA_FRAME_KEY, 1);
    for (int fill = 2; fill <= 4; ++fill) Write(mb.get(), 10, MEDIA_FRAME_VIDEO, uint8_t(fill));
    Write(mb.get(), 10, MEDIA_FRAME_KEY, 5);
    Write(mb.get(), 10, MEDIA_FRAME_VIDEO, 6);
    EXPECT_EQ(ReadNext(mb.get(), reader).fill, 5) << "a new reader starts at the newest key frame";
    EXPECT_EQ(MB_SkipToNewestKeyFrame(mb.get(), reader), MB_NO_DATA) << "already past it";
    // The refused skip left the reader where it was, so frame 6 still comes next.
    EXPECT_EQ(Drain(mb.get(), reader), (std::vector<int>{6}));

    for (int fill = 7; fill <= 9; ++fill) Write(mb.get(), 10, MEDIA_FRAME_VIDEO, uint8_t(fill));
    Write(mb.get(), 10, MEDIA_FRAME_KEY, 10);
    Write(mb.get(), 10, MEDIA_FRAME_VIDEO, 11);
    EXPECT_EQ(ReadNext(mb.get(), reader).fill, 7);
    // Frames 8 to 11 are unread. The skip below drops 8 and 9 and leaves the reader at key frame
    // 10.
    EXPECT_EQ(MB_GetUnreadVideoFrames(mb.get(), reader), 4);
    EXPECT_TRUE(MB_NewestKeyFrameUnread(mb.get(), reader));
    EXPECT_EQ(MB_SkipToNewestKeyFrame(mb.get(), reader), MB_OK);
    EXPECT_EQ(Drain(mb.get(), reader), (std::vector<int>{10, 11}));
    EXPECT_EQ(MB_GetUnreadVideoFrames(mb.get(), reader), 0);
    // The reader has taken key frame 10 and is past it; a skip now would replay frames 10 and 11.
    EXPECT_EQ(MB_SkipToNewestKeyFrame(mb.get(), reader), MB_NO_DATA);
    EXPECT_FALSE(MB_NewestKeyFrameUnread(mb.get(), reader));

    EXPECT_FALSE(MB_NewestKeyFrameUnread(nullptr, 0));
    EXPECT_EQ(MB_SkipToNewestKeyFrame(nullptr, 0), MB_INVALID_HANDLE);
    EXPECT_EQ(MB_SkipToNewestKeyFrame(mb.get(), 16), MB_BAD_READER);
}
