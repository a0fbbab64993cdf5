/*
 * Turns file-transfer requests and messages to and from their byte layout. Peeking at the header
 * tells whether a whole message is buffered; the parsers then read its payload, and chunk bytes
 * and list blocks stay pointers into it.
 */
#include "Network/wire/FileTransferMessage.h"

#include <cstring>

namespace {

uint32_t ReadBigEndian(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void WriteBigEndian(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace

bool BuildFileTransferRequest(uint32_t first, uint32_t second, const char* name,
                              uint8_t out[kFileTransferRequestSize])
{
    const size_t length = name ? strnlen(name, kFileNameFieldSize) : 0;
    // No NUL within 256 bytes means no room for a terminator; 255 characters is the longest name
    // accepted.
    if (length >= kFileNameFieldSize) {
        return false;
    }
    std::memset(out, 0, kFileTransferRequestSize);
    WriteBigEndian(out, first);
    WriteBigEndian(out + 4, second);
    if (length) {
        std::memcpy(out + 8, name, length);
    }
    return true;
}

FileMessageState PeekFileMessage(const uint8_t* data, size_t available, size_t capacity, uint32_t* type,
                                 uint32_t* length)
{
    if (available < kFileMessageHeaderSize) {
        return FileMessageState::kIncomplete;
    }
    *type = ReadBigEndian(data);
    *length = ReadBigEndian(data + 4);
    // Compared without adding, so a length near 4 GiB cannot wrap.
    if (capacity < kFileMessageHeaderSize || *length > capacity - kFileMessageHeaderSize) {
        return FileMessageState::kTooLarge;
    }
    // At least 8 bytes are known to be there, so the subtraction cannot wrap. A length of 100 is
    // complete from 108 bytes on.
    return available - kFileMessageHeaderSize >= *length ? FileMessageState::kComplete
                                                         : FileMessageState::kIncomplete;
}

bool ParseFileChunk(const uint8_t* payload, uint32_t n, FileChunk* out)
{
    if (n < kFileChunkHeaderSize) {
        return false;
    }
    const uint32_t length = ReadBigEndian(payload + 4);
    // n is at least 16 here, so this cannot wrap either: a payload of 116 bytes allows a chunk of
    // up to 100.
    if (length > n - kFileChunkHeaderSize) {
        return false;
    }
    out->length = length;
    out->third = ReadBigEndian(payload + 8);
    out->first = ReadBigEndian(payload + 12);
    out->bytes = payload + kFileChunkHeaderSize;
    return true;
}

uint32_t FileListEntryCount(uint32_t n) { return n / uint32_t(kFileListEntrySize); }

void ParseFileListEntry(const uint8_t* payload, uint32_t index, FileListEntry* out)
{
    const uint8_t* entry = payload + size_t(index) * kFileListEntrySize;
    // Copied because the entry may lie unaligned; the byte order stays as received.
    std::memcpy(&out->first, entry, sizeof(out->first));
    out->second = ReadBigEndian(entry + 4);
    out->block = entry + 12;
    std::memcpy(out->name, entry + 28, kFileNameFieldSize);
    // The name may fill all 256 bytes, so the terminator goes into the extra one.
    out->name[kFileNameFieldSize] = '\0';
}
