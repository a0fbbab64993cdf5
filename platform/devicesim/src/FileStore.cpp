// The device's file store: validation, the made contents, and the answers on the file
// channel (layouts in devicesim/FileStore.h).
#include "devicesim/FileStore.h"

#include "StoredMedia.h"

extern "C" {
#include <libavutil/md5.h>
}

#include <algorithm>
#include <cstring>
#include <set>

namespace devicesim {

namespace {

// The 24 bytes are the 8-byte message header and the four 32-bit fields that fileMessages puts
// before the data, which leaves 1048552.
constexpr uint32_t kMaxChunkSize = (1u << 20) - 24;  // a chunk message fits 1 MiB
// One byte more than 1 MiB, for the length claimed by OversizeMessage.
constexpr uint32_t kOversizeClaim = (1u << 20) + 1;

// Most significant byte first; getU32 reads the same order back.
void putU32(std::vector<uint8_t>* out, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out->insert(out->end(), b, b + 4);
}

// Each byte is widened before the shift, since a plain uint8_t would become a signed int and could
// be shifted into its sign bit. p must have 4 readable bytes.
uint32_t getU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The field has a fixed 256 bytes. At most 255 are copied, so a zero byte always ends the name.
void putName(std::vector<uint8_t>* out, const std::string& name)
{
    uint8_t field[256] = {};
    std::memcpy(field, name.data(), std::min<size_t>(name.size(), 255));
    out->insert(out->end(), field, field + sizeof field);
}

std::vector<uint8_t> listMessage(const std::vector<StoredFile>& files)
{
    std::vector<uint8_t> out;
    putU32(&out, 0);
    // Must match what the loop writes: 4 + 4 + 4 + 16 + 256 = 284 bytes an entry, so three files
    // claim 852. No files give a bare 8-byte header with length 0.
    putU32(&out, uint32_t(files.size() * kFileListEntrySize));
    for (const auto& f : files) {
        putU32(&out, uint32_t(f.kind));
        putU32(&out, uint32_t(f.bytes.size()));
        putU32(&out, f.time);
        const std::vector<uint8_t> digest = fileDigest(f.bytes);
        out.insert(out.end(), digest.begin(), digest.end());
        putName(&out, f.name);
    }
    return out;
}

// Cuts a file into messages laid end to end. 70000 bytes at chunk size 32768 give chunks of 32768,
// 32768 and 4464. chunkSize must be at least 1, or offset would never advance; validateFileStore
// sees to that.
std::vector<uint8_t> fileMessages(const StoredFile& f, uint32_t chunkSize)
{
    std::vector<uint8_t> out;
    const uint32_t size = uint32_t(f.bytes.size());
    uint32_t offset = 0;
    // The body runs once even for an empty file, which so gets one message with zero data bytes.
    do {
        const uint32_t k = std::min(chunkSize, size - offset);
        // Only the first message carries the file's kind; the later ones are marked Other.
        putU32(&out, offset == 0 ? uint32_t(f.kind) : uint32_t(StoredFileKind::Other));
        putU32(&out, uint32_t(kFileChunkHeaderSize) + k);
        putU32(&out, 0);
        putU32(&out, k);
        putU32(&out, offset);
        putU32(&out, size);
        out.insert(out.end(), f.bytes.begin() + offset, f.bytes.begin() + offset + k);
        offset += k;
    } while (offset < size);
    return out;
}

// Cuts the stream inside its first message (whole files smaller than a message are cut
// in the middle of the stream).
size_t cutPoint(const std::vector<uint8_t>& stream)
{
    // The length field covers the payload only, so 8 is added for the header. A first message with
    // 1000 data bytes is 1024 long and is cut at 516; one with none is 24 long and is cut at 16.
    const size_t first = stream.size() >= 8 ? 8 + getU32(stream.data() + 4) : stream.size();
    return std::min(first, stream.size()) / 2 + 4;
}

}  // namespace

std::vector<uint8_t> fileDigest(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> digest(16, 0);
    av_md5_sum(digest.data(), bytes.data(), bytes.size());
    return digest;
}

// Stops at the first broken rule. The size and count limits also keep the values written to the
// 32-bit fields in range.
bool validateFileStore(const FileStoreConfig& store, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (store.chunkSize < 1 || store.chunkSize > kMaxChunkSize)
        return fail("file chunk size must be 1..1048552");
    if (store.files.size() > kMaxFileStoreFiles)
        return fail("at most 3000 stored files");
    std::set<std::string> names;
    for (const auto& f : store.files) {
        // Longer names would be shortened by putName, and a zero byte would end the name early in
        // a request, so neither kind could be asked for by its full name.
        if (f.name.empty() || f.name.size() > 255 || f.name.find('\0') != std::string::npos)
            return fail("a stored file needs a name of 1..255 bytes");
        // answerFileRequest takes the first match, so a second file of the same name could never
        // be fetched.
        if (!names.insert(f.name).second)
            return fail("stored file '" + f.name + "' is named twice");
        if (f.bytes.size() > kMaxStoredFileSize)
            return fail("stored file '" + f.name + "' is larger than 64 MiB");
        if (uint32_t(f.kind) < 1 || uint32_t(f.kind) > 4)
            return fail("stored file kind must be mp4, mov, jpeg or other");
    }
    return true;
}

// Fills in made contents for mp4, mov and jpeg files that have none. It works on a copy, so *out
// is untouched on failure.
bool resolveFileStore(const FileStoreConfig& store, FileStoreConfig* out, std::string* error)
{
    if (!validateFileStore(store, error))
        return false;
    FileStoreConfig resolved = store;
    for (auto& f : resolved.files) {
        // An empty file of kind Other is a valid empty file and stays so.
        if (!f.bytes.empty() || f.kind == StoredFileKind::Other)
            continue;
        const std::vector<uint8_t>* made = storedMedia(f.kind, error);
        if (!made)
            return false;
        f.bytes = *made;
    }
    *out = std::move(resolved);
    return true;
}

bool answerFileRequest(const FileStoreConfig& store, const std::vector<uint8_t>& request, FileAnswer* out)
{
    // The only case that returns false, and it leaves *out alone. An unknown name still counts as
    // answered.
    if (request.size() != kFileRequestSize)
        return false;
    *out = FileAnswer{};
    // A request of nothing but zeros asks for the list.
    if (std::all_of(request.begin(), request.end(), [](uint8_t b) { return b == 0; })) {
        out->stream = listMessage(store.files);
        return true;
    }
    const char* field = reinterpret_cast<const char*>(request.data() + 8);
    // The name ends at its first zero byte or after 256 bytes, so a field without a terminator is
    // not read past. This relies on kFileRequestSize being at least 264.
    const std::string name(field, strnlen(field, 256));
    auto it = std::find_if(store.files.begin(), store.files.end(), [&](const StoredFile& f) { return f.name == name; });
    if (it == store.files.end()) {
        // An unknown name gets an empty list. Lists return before the switch, so faults change
        // only file transfers.
        out->stream = listMessage({});
        return true;
    }
    out->stream = fileMessages(*it, store.chunkSize);
    switch (store.fault) {
    case FileFault::None:
        break;
    case FileFault::ChunkPastPayload: {
        const uint32_t n = getU32(out->stream.data() + 4);
        // n less the chunk header is the real data size. With 100 data bytes n is 116 and the
        // claim becomes 1100, while the message length stays 116.
        const uint32_t claim = n - uint32_t(kFileChunkHeaderSize) + 1000;
        for (int i = 0; i < 4; ++i)
            out->stream[12 + i] = uint8_t(claim >> (24 - 8 * i));
        break;
    }
    case FileFault::OversizeMessage: {
        for (int i = 0; i < 4; ++i)
            out->stream[4 + i] = uint8_t(kOversizeClaim >> (24 - 8 * i));
        break;
    }
    case FileFault::NoOffsets:
    case FileFault::NoSizes: {
        // Every chunk's offset field (payload bytes 8..11) or size field (12..15) left 0.
        const size_t field = store.fault == FileFault::NoOffsets ? 8 : 12;
        // Steps from message to message by the length at bytes 4..7, which the zeroing inside the
        // payload leaves intact.
        for (size_t at = 0; at + 8 + kFileChunkHeaderSize <= out->stream.size();
             at += 8 + getU32(out->stream.data() + at + 4))
            std::fill_n(out->stream.begin() + long(at + 8 + field), 4, uint8_t(0));
        break;
    }
    case FileFault::Truncate:
    case FileFault::Stall:
        out->stream.resize(cutPoint(out->stream));
        // Truncate and Stall send the same shortened bytes; only this flag tells them apart.
        out->dropLink = store.fault == FileFault::Truncate;
        break;
    }
    return true;
}

}  // namespace devicesim
