#pragma once
// The file-transfer protocol of the "vx_trans_file" data channel: the 264-byte request
// the client sends, and the messages the device answers with, concatenated in one byte
// stream (all integers big-endian):
//   message:     u32 type, u32 payload length n, n payload bytes
//   type 0:      n / 284 list entries: u32 first value (handed on as it lies, not
//                converted), u32 second value, 4 bytes not read, a 16-byte block,
//                256-byte file name (not necessarily terminated)
//   types 1..4:  a chunk of file bytes: 4 bytes not read, u32 chunk length k, u32 third
//                value, u32 first value, k file bytes. The first chunk of a file comes as
//                1 (MP4), 2 (MOV), 3 (JPEG) or 4, the others as 4.
// These functions are where the device's lengths are checked; the transfer trusts what
// they return.
#include <cstddef>
#include <cstdint>

constexpr size_t kFileTransferRequestSize = 264;
constexpr size_t kFileMessageHeaderSize = 8;
constexpr size_t kFileListEntrySize = 284;
constexpr size_t kFileChunkHeaderSize = 16;
constexpr size_t kFileNameFieldSize = 256;
// The receive buffer of a transfer; a message must fit it whole.
constexpr size_t kFileTransferBufferSize = 1048576;

enum FileMessageType : uint32_t {
    VX_DEV_FILE_TYPE_LIST = 0,
    VX_DEV_FILE_TYPE_VIDEO_MP4 = 1,
    VX_DEV_FILE_TYPE_VIDEO_MOV = 2,
    VX_DEV_FILE_TYPE_IMAGE_JPG = 3,
    VX_DEV_FILE_TYPE_DATA = 4,
};

// Writes the request: the two values big-endian, the name NUL-padded (null or empty for
// the list request). False, and nothing written, when the name has 256 bytes or more.
bool BuildFileTransferRequest(uint32_t first, uint32_t second, const char* name,
                              uint8_t out[kFileTransferRequestSize]);

enum class FileMessageState {
    kIncomplete,  // more bytes are needed (the header, or the rest of the payload)
    kComplete,    // a whole message is at the front
    kTooLarge,    // the header announces a message that cannot fit `capacity` bytes
};

// Looks at the message at the front of `available` buffered bytes. Sets type and length
// (the payload's) as soon as the header is there.
FileMessageState PeekFileMessage(const uint8_t* data, size_t available, size_t capacity, uint32_t* type,
                                 uint32_t* length);

struct FileChunk {
    uint32_t length;      // k
    uint32_t third;       // the third value
    uint32_t first;       // the first value
    const uint8_t* bytes; // k bytes inside the payload
};

// Reads the chunk of a type 1..4 payload of n bytes. False when the payload is shorter
// than the chunk header or the chunk length runs past the payload.
bool ParseFileChunk(const uint8_t* payload, uint32_t n, FileChunk* out);

struct FileListEntry {
    int32_t first;              // the four bytes as they lie
    uint32_t second;
    const uint8_t* block;       // 16 bytes inside the payload
    char name[kFileNameFieldSize + 1];  // always terminated
};

// The number of whole entries in a type 0 payload of n bytes (a partial tail is ignored).
uint32_t FileListEntryCount(uint32_t n);
// Reads entry `index` (< FileListEntryCount(n)) of a list payload.
void ParseFileListEntry(const uint8_t* payload, uint32_t index, FileListEntry* out);
