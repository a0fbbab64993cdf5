#pragma once
// The files a simulated device keeps, and how it hands them out on its "vx_trans_file"
// data channel (a named data channel of the libhlnet protocol).
//
// The request is 264 bytes: u32 first value, u32 second value, 256-byte file name
// padded with NULs (integers big-endian). The all-zero request asks for the list; a
// request with a name asks for that file (the two values are not read).
//
// The answer is a byte stream of messages, cut into data-channel replies at points that
// do not follow the messages: u32 type, u32 payload length n, n payload bytes (all
// integers big-endian).
//  - The list: one type 0 message holding one 284-byte entry per file:
//      u32 kind (1 MP4, 2 MOV, 3 JPEG, 4 other), u32 size in bytes, u32 time (seconds
//      since 1970), 16-byte MD5 digest of the file, 256-byte NUL-padded name.
//  - A file: one message per chunk, the first of the file's kind as type (1, 2, 3 or 4),
//    the rest of type 4; payload: u32 0, u32 chunk length k, u32 offset of the chunk in
//    the file, u32 file size, then the k bytes. An empty file is one chunk of length 0.
//    A client knows the file is complete when its offset plus length reach the size.
//  - A name the device does not keep: an empty list (type 0, n = 0).
#include <cstdint>
#include <string>
#include <vector>

namespace devicesim {

enum class StoredFileKind : uint32_t { Mp4 = 1, Mov = 2, Jpeg = 3, Other = 4 };

struct StoredFile {
    std::string name;               // 1..255 bytes, no NUL, unique on the device
    StoredFileKind kind = StoredFileKind::Other;
    // The contents. Left empty for Mp4, Mov and Jpeg, the simulator makes a real clip
    // (320x240 H.264, 10 frames, its moving pattern) or still with FFmpeg at start-up.
    std::vector<uint8_t> bytes;
    uint32_t time = 0;              // in the list entry
};

// What a misbehaving device does to its file answers (the list is always sent whole).
enum class FileFault {
    None,
    ChunkPastPayload,   // the first chunk's length claims more bytes than its message holds
    OversizeMessage,    // the first message claims a payload of 1 MiB + 1 byte
    Truncate,           // the stream stops in the middle of a message and the link drops
    Stall,              // the stream stops in the middle of a message, the link stays up
    NoOffsets,          // every chunk's offset field is 0 (its size field stays right)
    NoSizes,            // every chunk's size field is 0 (its offset field stays right)
};

struct FileStoreConfig {
    std::vector<StoredFile> files;
    uint32_t chunkSize = 32768;     // file bytes a message, 1..1048552
    FileFault fault = FileFault::None;
};

constexpr size_t kFileRequestSize = 264;
constexpr size_t kFileListEntrySize = 284;
constexpr size_t kFileChunkHeaderSize = 16;
constexpr uint32_t kMaxFileStoreFiles = 3000;        // the list fits one 1 MiB message
constexpr size_t kMaxStoredFileSize = 64u << 20;

// Checks names, sizes and the chunk size. False with *error.
bool validateFileStore(const FileStoreConfig& store, std::string* error);

// The store with the FFmpeg-made contents filled in (made once a process and shared).
// False with *error when a clip cannot be made.
bool resolveFileStore(const FileStoreConfig& store, FileStoreConfig* out, std::string* error);

// The answer to one request on the file channel, faults applied.
struct FileAnswer {
    std::vector<uint8_t> stream;    // the bytes to send, in order
    bool dropLink = false;          // after them, the device drops the link
};
// False when the request is not 264 bytes (the device then ignores it).
bool answerFileRequest(const FileStoreConfig& resolved, const std::vector<uint8_t>& request,
                       FileAnswer* out);

// The 16-byte MD5 digest of bytes, as the list carries it.
std::vector<uint8_t> fileDigest(const std::vector<uint8_t>& bytes);

}  // namespace devicesim
