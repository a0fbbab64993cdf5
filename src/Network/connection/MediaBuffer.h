#pragma once
// MediaBuffer: the media frame ring buffer between a connection's network threads and
// its decode thread.
//
// Frames are kept in place in one data area, each behind a MediaFrameHeader; a frame
// that does not fit at the end goes to offset 0. Up to 16 readers read independently
// through reader slots; a reader that a writer has overrun (the writer wrote over data
// it had not read yet) is sent to the newest key frame on its next read. Writes keep
// the video frame rate and byte rate since the first write.
//
// Threads: any number of writers (library callback threads) and readers; one mutex per
// buffer guards every write, read, reset and destroy. Counters that the decode thread
// reads outside the mutex are atomic. MB_Destroy must not race with any other call.
//
// A successful read hands out a pointer into the data area and marks the reader busy
// until MB_ReleaseReader or its next read. No writer overwrites a frame that a busy
// reader holds: such a write is refused with MB_READER_BUSY (the frame is lost, the
// reader's frame stays intact). A reader that was overrun does not keep its cursor's
// frames: it resumes at the newest key frame.
#include <cstdint>

struct MediaBuffer;

constexpr int kMediaBufferReaders = 16;
constexpr uint32_t kConnectionBufferSize = 20480000;  // what a connection creates
constexpr int kConnectionReadSize = 2048000;          // what the decode step reads with

enum MediaBufferResult : int {
    MB_OK = 0,
    MB_INVALID_HANDLE = -1,
    MB_NO_DATA = -2,          // nothing to read, or an overrun reader with no key frame to return to
    MB_FRAME_TOO_BIG = -3,    // the frame's padded length exceeds the size given to the read
    MB_BAD_READER = -4,       // reader index outside 0..15
    MB_FRAME_REFUSED = -5,    // write: negative length, missing payload, or longer than capacity - 48
    MB_READER_BUSY = -6,      // write: the frame would overwrite a frame a busy reader holds
};

// Milliseconds of a monotonic clock (only differences count). GetTickMs by default.
typedef int32_t (*MediaBufferClock)();

// Null when the allocation fails or size is below one header (plus 4 bytes).
MediaBuffer* MB_Create(uint32_t size);
// The same with the clock the rate bookkeeping reads (tests inject one).
MediaBuffer* MB_CreateWithClock(uint32_t size, MediaBufferClock clock);
// Frees everything; null is ignored.
void MB_Destroy(MediaBuffer* mb);
// Empties the buffer: cursors, write offset, counts, flags and rates return to 0.
// Open readers stay open. Null is ignored.
void MB_Reset(MediaBuffer* mb);

// The lowest free reader index, marked so that its first read starts at the newest key
// frame; -1 when all 16 are in use or mb is null.
int MB_OpenReader(MediaBuffer* mb);
// Frees the slot (and any frame it holds); an index outside 0..15 is ignored.
void MB_CloseReader(MediaBuffer* mb, int reader);

// Appends one frame: copies length bytes of data (data may be null only for length 0);
// codec may be null; at most 5 characters of it are kept.
// MB_OK, MB_INVALID_HANDLE (logged), MB_FRAME_REFUSED or MB_READER_BUSY.
int MB_WriteFrame(MediaBuffer* mb, const void* data, int length, int type, uint64_t timestamp, int extra,
                  const char* codec);

// The reader's next frame. *size is the caller's capacity on entry and the payload length
// on success; *data points at the payload inside the buffer (valid until this reader's
// next read or release); codec receives 8 bytes (NUL-terminated) when not null.
// MB_OK, MB_INVALID_HANDLE, MB_BAD_READER, MB_NO_DATA, MB_FRAME_TOO_BIG (the cursor stays).
int MB_ReadFrame(MediaBuffer* mb, int reader, const uint8_t** data, int* size, int* type, uint64_t* timestamp,
                 int* extra, char* codec);
// Ends the reader's hold on its last frame. MB_OK, MB_INVALID_HANDLE or MB_BAD_READER.
int MB_ReleaseReader(MediaBuffer* mb, int reader);

// Frames of non-zero type written since the last reset (0 for null).
int MB_GetFrameCount(MediaBuffer* mb);
// Frames with a non-zero timestamp this reader has read (0 for null or a bad index).
int MB_GetReaderPos(MediaBuffer* mb, int reader);
// Video frames per second measured from timestamps, fixed once known (0 for null).
int MB_GetState(MediaBuffer* mb);
// Averages since the first write after creation or reset: video frames per second and
// payload bytes per second (-1 for null, 0 in the first second).
int MB_GetFrameRate(MediaBuffer* mb);
int MB_GetByteRate(MediaBuffer* mb);

// ---- live backlog ----
// Video frames (non-zero type) written that this reader has not reached yet: what a live
// view lags behind its camera (0 for null or a bad index).
int MB_GetUnreadVideoFrames(MediaBuffer* mb, int reader);
// Video frames from the second newest key frame to the newest one: the stream's group of
// pictures as last seen (0 until two key frames were written since the last reset).
int MB_GetGopLength(MediaBuffer* mb);
// Whether the newest key frame is still ahead of the reader (false for null, a bad index
// or no key frame since the last reset).
bool MB_NewestKeyFrameUnread(MediaBuffer* mb, int reader);
// Sends the reader forward to the newest key frame: its next read returns that frame and
// everything before it is passed over. MB_OK when it will skip; MB_NO_DATA when the
// reader has already reached the newest key frame (or none was written, or it is already
// on its way there); MB_INVALID_HANDLE, MB_BAD_READER.
int MB_SkipToNewestKeyFrame(MediaBuffer* mb, int reader);

// ---- waiting for data ----
// Writes (and resets) since creation; wraps. A reader that found nothing notes it before
// its read and waits with it, so a write between the read and the wait is not missed.
uint32_t MB_GetWriteCount(MediaBuffer* mb);
// Waits until the write count differs from `seen`, MB_WakeWaiters is called, or timeoutMs
// pass. True when a write (or reset) came; false on time-out, wake-up or null.
bool MB_WaitForWrite(MediaBuffer* mb, uint32_t seen, int timeoutMs);
// Ends every MB_WaitForWrite under way (the buffer's owner is stopping its reader).
void MB_WakeWaiters(MediaBuffer* mb);
