// Two writer threads and one reader on a small buffer, so the writers lap the reader
// often. Every frame carries its writer, its sequence number and a CRC of its bytes.
#include "Network/connection/MediaBuffer.h"
#include "Network/wire/MediaFrameHeader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

uint32_t Crc32(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

struct FrameTag {
    uint32_t writer;
    uint32_t sequence;
    uint32_t crc;  // of everything after the tag
};

constexpr int kFramesPerWriter = 3000;
constexpr int kKeyInterval = 8;

// Frames the reader has taken, so that writers on a loaded machine pause between bursts
// instead of lapping a reader that the scheduler has not run for a while.
std::atomic<int> g_framesTaken{0};

void RunWriter(MediaBuffer* mb, uint32_t writer, std::atomic<int>* busyRefusals)
{
    std::mt19937 random(writer * 7919u + 1);
    std::vector<uint8_t> frame;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (uint32_t sequence = 0; sequence < kFramesPerWriter; ++sequence) {
        frame.resize(sizeof(FrameTag) + random() % 1500);
        for (size_t i = sizeof(FrameTag); i < frame.size(); ++i) {
            frame[i] = uint8_t(random());
        }
        FrameTag tag{writer, sequence, Crc32(frame.data() + sizeof(FrameTag), frame.size() - sizeof(FrameTag))};
        std::memcpy(frame.data(), &tag, sizeof(tag));
        const int type = sequence % kKeyInterval == 0 ? MEDIA_FRAME_KEY : MEDIA_FRAME_VIDEO;
        int result;
        while ((result = MB_WriteFrame(mb, frame.data(), int(frame.size()), type, sequence + 1, 0, "H264")) ==
               MB_READER_BUSY) {
            busyRefusals->fetch_add(1);
            std::this_thread::yield();
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        }
        ASSERT_EQ(result, MB_OK);
        if (sequence % 64 == 0) {
            // Bursts still overrun the small buffer; between them the reader gets a turn,
            // however long a loaded machine takes to schedule it.
            const int before = g_framesTaken.load();
            const auto pause = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (g_framesTaken.load() == before && std::chrono::steady_clock::now() < pause) {
                std::this_thread::yield();
            }
        }
    }
}

TEST(MediaBufferThreaded, ReaderSeesFramesInOrderAndIntact)
{
    MediaBuffer* mb = MB_Create(16 * 1024);
    ASSERT_TRUE(mb);
    const int reader = MB_OpenReader(mb);
    std::atomic<int> busyRefusals{0};
    std::atomic<int> writersDone{0};
    std::thread writers[2];
    for (uint32_t w = 0; w < 2; ++w) {
        writers[w] = std::thread([&, w] {
            RunWriter(mb, w, &busyRefusals);
            writersDone.fetch_add(1);
        });
    }

    int64_t lastSequence[2] = {-1, -1};
    bool keySinceLast[2] = {false, false};
    int framesRead = 0;
    int gaps = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        const bool finished = writersDone.load() == 2;
        const uint8_t* data = nullptr;
        int size = 4096, type = 0, extra = 0;
        uint64_t timestamp = 0;
        char codec[8];
        int result = MB_ReadFrame(mb, reader, &data, &size, &type, &timestamp, &extra, codec);
        if (result != MB_OK) {
            ASSERT_EQ(result, MB_NO_DATA);
            MB_ReleaseReader(mb, reader);
            if (finished) {
                break;
            }
            std::this_thread::yield();
            continue;
        }
        ASSERT_GE(size, int(sizeof(FrameTag)));
        FrameTag tag;
        std::memcpy(&tag, data, sizeof(tag));
        ASSERT_LT(tag.writer, 2u);
        ASSERT_EQ(tag.crc, Crc32(data + sizeof(FrameTag), size_t(size) - sizeof(FrameTag)))
            << "writer " << tag.writer << " frame " << tag.sequence;
        ASSERT_EQ(timestamp, tag.sequence + 1u);
        ASSERT_EQ(type, tag.sequence % kKeyInterval == 0 ? MEDIA_FRAME_KEY : MEDIA_FRAME_VIDEO);
        ASSERT_STREQ(codec, "H264");
        MB_ReleaseReader(mb, reader);

        if (type == MEDIA_FRAME_KEY) {
            keySinceLast[0] = keySinceLast[1] = true;
        }
        const uint32_t w = tag.writer;
        ASSERT_GT(int64_t(tag.sequence), lastSequence[w]) << "frames of one writer out of order";
        if (int64_t(tag.sequence) != lastSequence[w] + 1) {
            // A gap means the reader was overtaken: it must have gone back to a key frame.
            ASSERT_TRUE(keySinceLast[w]) << "writer " << w << " jumped from " << lastSequence[w] << " to "
                                         << tag.sequence << " without a key frame";
            ++gaps;
        }
        lastSequence[w] = tag.sequence;
        keySinceLast[w] = false;
        ++framesRead;
        g_framesTaken.fetch_add(1);
    }
    for (std::thread& t : writers) {
        t.join();
    }
    // An overrun reader skips to the newest key frame, so a writer's last frames may be
    // skipped; but it took at least one frame of every burst.
    EXPECT_GE(framesRead, kFramesPerWriter / 64);
    RecordProperty("gaps", gaps);
    RecordProperty("busyRefusals", busyRefusals.load());
    MB_Destroy(mb);
}

}  // namespace

// A reader that found nothing waits for the next write: a write, a reset or a wake-up
// from another thread ends the wait, and a write it has not seen yet ends it at once.
TEST(MediaBufferThreaded, WaitForWriteEndsAtTheNextWriteResetOrWakeUp)
{
    using namespace std::chrono;
    constexpr int kLongMs = 60000;  // only a missed wake-up reaches it
    MediaBuffer* mb = MB_Create(1 << 16);
    ASSERT_NE(mb, nullptr);
    const uint8_t payload[16] = {};

    uint32_t seen = MB_GetWriteCount(mb);
    ASSERT_EQ(MB_WriteFrame(mb, payload, sizeof payload, MEDIA_FRAME_KEY, 40, 0, "h264"), MB_OK);
    EXPECT_TRUE(MB_WaitForWrite(mb, seen, kLongMs)) << "a write between the read and the wait";
    EXPECT_FALSE(MB_WaitForWrite(mb, MB_GetWriteCount(mb), 1)) << "nothing new: the time-out";
    EXPECT_FALSE(MB_WaitForWrite(nullptr, 0, kLongMs));

    struct Row {
        const char* what;
        bool endsWithData;
        void (*act)(MediaBuffer*, const uint8_t*);
    };
    const Row rows[] = {
        {"write", true,
         [](MediaBuffer* b, const uint8_t* p) { MB_WriteFrame(b, p, 16, MEDIA_FRAME_VIDEO, 80, 0, "h264"); }},
        {"reset", true, [](MediaBuffer* b, const uint8_t*) { MB_Reset(b); }},
        {"wake-up", false, [](MediaBuffer* b, const uint8_t*) { MB_WakeWaiters(b); }},
    };
    for (const Row& row : rows) {
        seen = MB_GetWriteCount(mb);
        std::atomic<bool> waiting{false};
        bool result = !row.endsWithData;
        const auto start = steady_clock::now();
        std::thread reader([&] {
            waiting.store(true);
            result = MB_WaitForWrite(mb, seen, kLongMs);
        });
        while (!waiting.load()) {
            std::this_thread::yield();
        }
        // A wake-up before the wait began is not kept: repeat it until the reader is out.
        std::atomic<bool> done{false};
        std::thread actor([&] {
            do {
                row.act(mb, payload);
                std::this_thread::sleep_for(milliseconds(5));
            } while (!row.endsWithData && !done.load());
        });
        reader.join();
        done.store(true);
        actor.join();
        EXPECT_EQ(result, row.endsWithData) << row.what;
        EXPECT_LT(steady_clock::now() - start, milliseconds(kLongMs)) << row.what;
    }
    MB_Destroy(mb);
}
