#include "Network/connection/MediaBuffer.h"

#include "Network/wire/MediaFrameHeader.h"
#include "Utils/Clock.h"
#include "Utils/ZeroedPages.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace {

constexpr uint32_t kHeader = kMediaFrameHeaderSize;

struct ReaderSlot {
    std::atomic<uint32_t> cursor{0};    // header the reader reads next
    std::atomic<int32_t> readCount{0};  // frames read whose timestamp is non-zero
    std::atomic<int32_t> busy{0};       // raised by a read, cleared by MB_ReleaseReader
    std::atomic<int32_t> overtaken{0};  // the writer overran this reader
    std::atomic<uint32_t> nextVideoSeq{0};  // sequence number of the next video frame it reaches
    bool inUse = false;                 // under the mutex
    uint32_t holdStart = 0;             // frame region held while busy (under the mutex)
    uint32_t holdEnd = 0;
};

}  // namespace

struct MediaBuffer {
    ReaderSlot readers[kMediaBufferReaders];
    std::atomic<uint32_t> writeOffset{0};
    int32_t newest = 0;                      // header of the frame written last
    uint32_t framesSinceReset = 0;           // every frame, whatever its type
    std::atomic<int32_t> videoFrames{0};
    // The two newest key frames by video sequence number (under the mutex; gop read anywhere).
    bool keySeen = false;
    uint32_t newestKeySeq = 0;
    std::atomic<int32_t> gopFrames{0};
    std::atomic<int32_t> writerBusy{0};
    ZeroedPages area;
    uint8_t* data = nullptr;  // area.data() while the buffer exists
    uint32_t capacity = 0;

    // Rate bookkeeping (under the mutex).
    std::atomic<int32_t> frameRate{0};
    std::atomic<int32_t> byteRate{0};
    bool rateStarted = false;
    int32_t windowStart = 0;
    int32_t firstWrite = 0;
    int32_t windowFrames = 0;
    uint64_t byteTotal = 0;

    // Frame rate from timestamps (under the mutex).
    std::atomic<int32_t> stampRate{0};
    int32_t stampCounter = 0;
    bool firstSecondSeen = false;
    bool secondSecondSeen = false;
    uint64_t firstSecond = 0;
    uint64_t secondSecond = 0;

    MediaBufferClock clock = GetTickMs;
    std::mutex mutex;

    // Readers that found nothing wait here for the next write (or a wake-up).
    std::atomic<uint32_t> writes{0};         // raised under the mutex
    uint32_t wakes = 0;                      // under the mutex
    std::condition_variable written;
};

namespace {

uint32_t Padded(uint32_t length) { return (length + 3u) & ~3u; }

// A header is trusted only when everything in it agrees with where it lies: stale bytes
// from an earlier lap, a cleared wrap point or a position past the end all fail here.
bool LoadHeader(const MediaBuffer* mb, uint32_t offset, MediaFrameHeader* out)
{
    if (offset % 4 != 0 || uint64_t(offset) + kHeader > mb->capacity) {
        return false;
    }
    std::memcpy(out, mb->data + offset, sizeof(*out));
    if (out->magic != kMediaFrameMagic || out->paddedLength != Padded(out->length)) {
        return false;
    }
    uint64_t end = uint64_t(offset) + kHeader + out->paddedLength;
    return end <= mb->capacity && out->next == end;
}

bool Overlaps(uint32_t aStart, uint32_t aEnd, uint32_t bStart, uint32_t bEnd)
{
    return aStart < bEnd && bStart < aEnd;
}

// Whether writing [start, end) destroys data that a reader at cursor has not read yet.
// Unread data runs from the cursor forward to the write offset, across the end of the
// data area when the cursor lies ahead of the write offset.
bool DestroysUnread(uint32_t cursor, uint32_t writeOffset, uint32_t capacity, uint32_t start, uint32_t end)
{
    if (cursor <= writeOffset) {
        return Overlaps(cursor, writeOffset, start, end);
    }
    return Overlaps(cursor, capacity, start, end) || Overlaps(0, writeOffset, start, end);
}

void UpdateStampRate(MediaBuffer* mb, int type, uint64_t timestamp)
{
    if (mb->stampRate.load() != 0 || type == MEDIA_FRAME_AUDIO) {
        return;
    }
    uint64_t second = timestamp / 1000;
    if (!mb->firstSecondSeen) {
        mb->firstSecondSeen = true;
        mb->firstSecond = second;
    } else if (second == mb->firstSecond) {
        // still the first second: it may have started part way through
    } else if (!mb->secondSecondSeen) {
        mb->secondSecondSeen = true;
        mb->secondSecond = second;
        mb->stampCounter = 1;
    } else if (second == mb->secondSecond) {
        ++mb->stampCounter;
    } else if (second > mb->secondSecond) {
        mb->stampRate.store(mb->stampCounter);
    }
}

void UpdateRates(MediaBuffer* mb, int32_t now)
{
    if (!mb->rateStarted) {
        mb->rateStarted = true;
        mb->windowStart = now;
        mb->windowFrames = mb->videoFrames.load();
        return;
    }
    int32_t elapsed = now - mb->firstWrite;
    if (elapsed <= 1000) {
        return;
    }
    mb->windowStart = now;
    mb->windowFrames = mb->videoFrames.load();
    double seconds = elapsed / 1000.0;
    mb->frameRate.store(int32_t(mb->videoFrames.load() / seconds));
    mb->byteRate.store(int32_t(double(mb->byteTotal) / seconds));
}

bool ValidReader(int reader) { return reader >= 0 && reader < kMediaBufferReaders; }

// Overrun readers go back to the newest key frame. The walk follows the previous-frame
// offsets only through frames that are still intact: it may cross the end of the data
// area once, and beyond it only frames at or past the write offset survive.
bool FindNewestKeyFrame(const MediaBuffer* mb, uint32_t* found)
{
    if (mb->framesSinceReset == 0) {
        return false;
    }
    uint32_t writeOffset = mb->writeOffset.load();
    uint32_t offset = mb->newest < 0 ? 0 : uint32_t(mb->newest);
    bool crossedWrap = false;
    for (uint32_t steps = 0; steps < mb->framesSinceReset && steps <= mb->capacity / kHeader; ++steps) {
        MediaFrameHeader header;
        if (!LoadHeader(mb, offset, &header)) {
            return false;
        }
        if (crossedWrap && offset < writeOffset) {
            return false;
        }
        if (header.type == MEDIA_FRAME_KEY) {
            *found = offset;
            return true;
        }
        if (offset == 0 && header.previous == 0) {
            return false;
        }
        if (header.previous >= offset) {
            if (crossedWrap) {
                return false;
            }
            crossedWrap = true;
        }
        offset = header.previous;
    }
    return false;
}

}  // namespace

MediaBuffer* MB_CreateWithClock(uint32_t size, MediaBufferClock clock)
{
    if (size < kHeader + 4 || !clock) {
        return nullptr;
    }
    MediaBuffer* mb = new (std::nothrow) MediaBuffer;
    if (!mb) {
        return nullptr;
    }
    // Pages of its own, zero and free until a frame is written into them: a connection
    // that never receives video (a failed connect, one waiting to be reused) holds no
    // memory for its data area, and making one writes nothing (see ZeroedPages).
    mb->area = ZeroedPages(size);
    mb->data = mb->area.data();
    if (!mb->data) {
        delete mb;
        return nullptr;
    }
    mb->capacity = size;
    mb->clock = clock;
    return mb;
}

MediaBuffer* MB_Create(uint32_t size) { return MB_CreateWithClock(size, GetTickMs); }

void MB_Destroy(MediaBuffer* mb)
{
    if (!mb) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mb->mutex);
        mb->area = ZeroedPages();
        mb->data = nullptr;
    }
    delete mb;
}

void MB_Reset(MediaBuffer* mb)
{
    if (!mb) {
        return;
    }
    std::lock_guard<std::mutex> lock(mb->mutex);
    for (ReaderSlot& slot : mb->readers) {
        slot.cursor.store(0);
        slot.readCount.store(0);
        slot.overtaken.store(0);
        slot.nextVideoSeq.store(0);
        // A reader that holds a frame keeps its hold until it releases it: writing starts
        // again at offset 0 and must not overwrite the bytes it is still decoding.
        if (slot.busy.load() == 0) {
            slot.holdStart = slot.holdEnd = 0;
        }
    }
    mb->writeOffset.store(0);
    mb->newest = 0;
    mb->framesSinceReset = 0;
    mb->videoFrames.store(0);
    mb->keySeen = false;
    mb->newestKeySeq = 0;
    mb->gopFrames.store(0);
    mb->writerBusy.store(0);
    mb->frameRate.store(0);
    mb->byteRate.store(0);
    mb->rateStarted = false;
    mb->windowStart = mb->firstWrite = mb->windowFrames = 0;
    mb->byteTotal = 0;
    mb->stampRate.store(0);
    mb->stampCounter = 0;
    mb->firstSecondSeen = mb->secondSecondSeen = false;
    mb->firstSecond = mb->secondSecond = 0;
    // What a waiting reader would read has changed: it looks again.
    mb->writes.fetch_add(1);
    mb->written.notify_all();
}

int MB_OpenReader(MediaBuffer* mb)
{
    if (!mb) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mb->mutex);
    for (int i = 0; i < kMediaBufferReaders; ++i) {
        ReaderSlot& slot = mb->readers[i];
        if (!slot.inUse) {
            slot.inUse = true;
            slot.overtaken.store(1);
            slot.nextVideoSeq.store(0);
            slot.busy.store(0);
            return i;
        }
    }
    return -1;
}

void MB_CloseReader(MediaBuffer* mb, int reader)
{
    if (!mb || !ValidReader(reader)) {
        return;
    }
    std::lock_guard<std::mutex> lock(mb->mutex);
    mb->readers[reader].inUse = false;
    mb->readers[reader].busy.store(0);
}

int MB_WriteFrame(MediaBuffer* mb, const void* data, int length, int type, uint64_t timestamp, int extra,
                  const char* codec)
{
    if (!mb) {
        std::printf("WrtieBuffer MB_INVALID_HANDLE \n");
        return MB_INVALID_HANDLE;
    }
    if (length < 0 || (length > 0 && !data) || Padded(uint32_t(length)) > mb->capacity - kHeader) {
        return MB_FRAME_REFUSED;
    }
    const uint32_t padded = Padded(uint32_t(length));
    {
        std::lock_guard<std::mutex> lock(mb->mutex);
        const uint32_t writeOffset = mb->writeOffset.load();
        const bool wrap = uint64_t(writeOffset) + kHeader + padded > mb->capacity;
        const uint32_t start = wrap ? 0 : writeOffset;
        const uint32_t end = start + kHeader + padded;

        for (const ReaderSlot& slot : mb->readers) {
            if (slot.inUse && slot.busy.load() > 0 && Overlaps(slot.holdStart, slot.holdEnd, start, end)) {
                return MB_READER_BUSY;
            }
        }

        mb->writerBusy.fetch_add(1);
        UpdateStampRate(mb, type, timestamp);
        if (mb->framesSinceReset == 0 && !mb->rateStarted) {
            mb->firstWrite = mb->clock();
        }
        for (ReaderSlot& slot : mb->readers) {
            if (!slot.inUse) {
                continue;
            }
            uint32_t cursor = slot.cursor.load();
            if (cursor == writeOffset) {
                // Caught up: this frame is the reader's next one, wherever it lands.
                slot.cursor.store(start);
            } else if (DestroysUnread(cursor, writeOffset, mb->capacity, start, end) || cursor == end) {
                // Ending exactly at a lagging cursor would make it look caught up and
                // hide a whole lap from it: that reader counts as overrun too.
                slot.overtaken.store(1);
            }
        }
        if (wrap && uint64_t(writeOffset) + 4 <= mb->capacity && writeOffset >= end) {
            // A reader that reaches the old end must not take what lies there for a frame.
            std::memset(mb->data + writeOffset, 0, 4);
        }

        MediaFrameHeader header{};
        header.magic = kMediaFrameMagic;
        header.type = type;
        header.paddedLength = padded;
        header.timestamp = timestamp;
        header.length = uint32_t(length);
        header.extra = extra;
        if (codec) {
            std::strncpy(header.codec, codec, kMediaCodecNameStored);
        }
        header.videoSeq = uint32_t(mb->videoFrames.load());
        header.previous = uint32_t(mb->newest);
        header.next = end;
        std::memcpy(mb->data + start, &header, sizeof(header));
        if (length > 0) {
            std::memcpy(mb->data + start + kHeader, data, size_t(length));
        }

        mb->newest = int32_t(start);
        ++mb->framesSinceReset;
        if (type == MEDIA_FRAME_KEY) {
            if (mb->keySeen) {
                mb->gopFrames.store(int32_t(header.videoSeq - mb->newestKeySeq));
            }
            mb->keySeen = true;
            mb->newestKeySeq = header.videoSeq;
        }
        if (type != MEDIA_FRAME_AUDIO) {
            mb->videoFrames.fetch_add(1);
        }
        mb->byteTotal += padded;
        mb->writeOffset.store(end);
        mb->writerBusy.store(0);
        UpdateRates(mb, mb->clock());
        mb->writes.fetch_add(1);
    }
    mb->written.notify_all();
    return MB_OK;
}

int MB_ReadFrame(MediaBuffer* mb, int reader, const uint8_t** data, int* size, int* type, uint64_t* timestamp,
                 int* extra, char* codec)
{
    if (!mb) {
        return MB_INVALID_HANDLE;
    }
    if (!ValidReader(reader)) {
        return MB_BAD_READER;
    }
    ReaderSlot& slot = mb->readers[reader];
    if (!slot.overtaken.load() && slot.cursor.load() == mb->writeOffset.load()) {
        return MB_NO_DATA;
    }
    std::lock_guard<std::mutex> lock(mb->mutex);
    slot.busy.fetch_add(1);
    slot.holdStart = slot.holdEnd = 0;  // the frame of the previous read is no longer held

    uint32_t offset = slot.cursor.load();
    MediaFrameHeader header;
    if (slot.overtaken.load()) {
        if (!FindNewestKeyFrame(mb, &offset)) {
            return MB_NO_DATA;
        }
        slot.overtaken.store(0);
        LoadHeader(mb, offset, &header);
    } else if (offset == mb->writeOffset.load()) {
        return MB_NO_DATA;
    } else if (!LoadHeader(mb, offset, &header)) {
        offset = 0;
        if (!LoadHeader(mb, offset, &header)) {
            return MB_NO_DATA;
        }
    }

    if (!size || header.paddedLength > uint32_t(*size < 0 ? 0 : *size)) {
        slot.cursor.store(offset);
        return MB_FRAME_TOO_BIG;
    }
    *size = int(header.length);
    if (data) *data = mb->data + offset + kHeader;
    if (type) *type = header.type;
    if (timestamp) *timestamp = header.timestamp;
    if (extra) *extra = header.extra;
    if (codec) {
        std::memcpy(codec, header.codec, kMediaCodecNameSize);
        codec[kMediaCodecNameSize - 1] = '\0';
    }
    if (header.timestamp != 0) {
        slot.readCount.fetch_add(1);
    }
    slot.nextVideoSeq.store(header.videoSeq + (header.type != MEDIA_FRAME_AUDIO ? 1u : 0u));
    slot.holdStart = offset;
    slot.holdEnd = header.next;
    slot.cursor.store(header.next);
    return MB_OK;
}

int MB_ReleaseReader(MediaBuffer* mb, int reader)
{
    if (!mb) {
        return MB_INVALID_HANDLE;
    }
    if (!ValidReader(reader)) {
        return MB_BAD_READER;
    }
    std::lock_guard<std::mutex> lock(mb->mutex);
    mb->readers[reader].busy.exchange(0);
    return MB_OK;
}

int MB_GetFrameCount(MediaBuffer* mb) { return mb ? mb->videoFrames.load() : 0; }

int MB_GetReaderPos(MediaBuffer* mb, int reader)
{
    return mb && ValidReader(reader) ? mb->readers[reader].readCount.load() : 0;
}

int MB_GetState(MediaBuffer* mb) { return mb ? mb->stampRate.load() : 0; }
int MB_GetFrameRate(MediaBuffer* mb) { return mb ? mb->frameRate.load() : -1; }
int MB_GetByteRate(MediaBuffer* mb) { return mb ? mb->byteRate.load() : -1; }

int MB_GetUnreadVideoFrames(MediaBuffer* mb, int reader)
{
    if (!mb || !ValidReader(reader)) {
        return 0;
    }
    const int32_t unread = int32_t(uint32_t(mb->videoFrames.load()) - mb->readers[reader].nextVideoSeq.load());
    return unread > 0 ? unread : 0;
}

int MB_GetGopLength(MediaBuffer* mb) { return mb ? mb->gopFrames.load() : 0; }

bool MB_NewestKeyFrameUnread(MediaBuffer* mb, int reader)
{
    if (!mb || !ValidReader(reader)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mb->mutex);
    return mb->keySeen && int32_t(mb->newestKeySeq - mb->readers[reader].nextVideoSeq.load()) >= 0;
}

int MB_SkipToNewestKeyFrame(MediaBuffer* mb, int reader)
{
    if (!mb) {
        return MB_INVALID_HANDLE;
    }
    if (!ValidReader(reader)) {
        return MB_BAD_READER;
    }
    std::lock_guard<std::mutex> lock(mb->mutex);
    ReaderSlot& slot = mb->readers[reader];
    // Only forward: a key frame the reader has already passed is no skip. An overrun
    // reader goes to the newest key frame anyway.
    if (!slot.inUse || slot.overtaken.load() || !mb->keySeen ||
        int32_t(mb->newestKeySeq - slot.nextVideoSeq.load()) <= 0) {
        return MB_NO_DATA;
    }
    slot.overtaken.store(1);
    return MB_OK;
}

uint32_t MB_GetWriteCount(MediaBuffer* mb) { return mb ? mb->writes.load() : 0; }

bool MB_WaitForWrite(MediaBuffer* mb, uint32_t seen, int timeoutMs)
{
    if (!mb) {
        return false;
    }
    std::unique_lock<std::mutex> lock(mb->mutex);
    const uint32_t wakes = mb->wakes;
    mb->written.wait_for(lock, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0),
                         [&] { return mb->writes.load() != seen || mb->wakes != wakes; });
    return mb->writes.load() != seen;
}

void MB_WakeWaiters(MediaBuffer* mb)
{
    if (!mb) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mb->mutex);
        ++mb->wakes;
    }
    mb->written.notify_all();
}
