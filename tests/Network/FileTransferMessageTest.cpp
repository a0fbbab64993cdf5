// The length checks of the file-transfer stream: a message is taken only whole and only
// when it fits the receive buffer; a chunk only when it lies inside its message.
#include "Network/wire/FileTransferMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds wire bytes with the most significant byte first, whatever the host's byte order:
// 0x01020304 becomes 01 02 03 04.
std::vector<uint8_t> BigEndian(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words) {
        out.push_back(uint8_t(w >> 24));
        out.push_back(uint8_t(w >> 16));
        out.push_back(uint8_t(w >> 8));
        out.push_back(uint8_t(w));
    }
    return out;
}

TEST(FileTransferMessage, PeekTakesOnlyWholeMessagesThatFit)
{
    struct Row {
        const char* rule;
        std::vector<uint8_t> bytes;
        size_t capacity;
        FileMessageState state;
    };
    // An 8-byte header (type 4, length 3) and three payload bytes make 11 bytes. The partial copy
    // has 10, so only its payload is short.
    std::vector<uint8_t> whole = BigEndian({4, 3});
    whole.insert(whole.end(), {1, 2, 3});
    std::vector<uint8_t> partial = whole;
    partial.pop_back();
    // The capacity has to hold header and payload together: 8 + 56 = 64 fits, 8 + 57 = 65 does
    // not. In 32 bits 8 + 0xFFFFFFFC would wrap to 4 and look as if it fitted. Size is judged
    // before arrival, so an oversized message is refused from its header alone instead of being
    // waited for.
    const Row rows[] = {
        {"fewer than 8 bytes: no header yet", {0, 0, 0, 4, 0, 0, 0}, 64, FileMessageState::kIncomplete},
        {"header of an empty message is the message", BigEndian({0, 0}), 64, FileMessageState::kComplete},
        {"payload still arriving", partial, 64, FileMessageState::kIncomplete},
        {"whole payload there", whole, 64, FileMessageState::kComplete},
        {"a message of exactly the buffer's size fits (still arriving)", BigEndian({4, 56}), 64,
         FileMessageState::kIncomplete},
        {"one byte over the buffer", BigEndian({4, 57}), 64, FileMessageState::kTooLarge},
        {"a length near 4 GiB does not wrap", BigEndian({4, 0xFFFFFFFC}), 64, FileMessageState::kTooLarge},
        {"1 MiB + 1 in the 1 MiB buffer", BigEndian({4, (1u << 20) + 1}), kFileTransferBufferSize,
         FileMessageState::kTooLarge},
    };
    for (const Row& row : rows) {
        uint32_t type = 99, length = 99;
        EXPECT_EQ(PeekFileMessage(row.bytes.data(), row.bytes.size(), row.capacity, &type, &length), row.state)
            << row.rule;
    }
    uint32_t type = 0, length = 0;
    ASSERT_EQ(PeekFileMessage(whole.data(), whole.size(), 64, &type, &length), FileMessageState::kComplete);
    EXPECT_EQ(type, 4u);
    EXPECT_EQ(length, 3u);
}

TEST(FileTransferMessage, ChunkMustLieInsideItsPayload)
{
    struct Row {
        const char* rule;
        uint32_t payload;   // n
        uint32_t chunk;     // k
        bool ok;
    };
    // The payload length includes the 16-byte chunk header, so a payload of 116 leaves room for
    // 100 chunk bytes. 16 + 0xFFFFFFF0 is 0 in 32 bits, so a check that adds the two without
    // widening would accept the last row.
    const Row rows[] = {
        {"payload shorter than the chunk header", 15, 0, false},
        {"empty chunk", 16, 0, true},
        {"chunk fills the payload", 116, 100, true},
        {"chunk shorter than the payload", 116, 99, true},
        {"chunk one byte past the payload", 116, 101, false},
        {"chunk length near 4 GiB", 116, 0xFFFFFFF0, false},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> payload = BigEndian({7, row.chunk, 40, 1000});
        // Cuts the header to 15 bytes in the first row and pads the longer rows with filler.
        payload.resize(row.payload, 0xAB);
        FileChunk chunk{};
        EXPECT_EQ(ParseFileChunk(payload.data(), row.payload, &chunk), row.ok) << row.rule;
        if (row.ok) {
            EXPECT_EQ(chunk.length, row.chunk) << row.rule;
            EXPECT_EQ(chunk.third, 40u) << row.rule;
            EXPECT_EQ(chunk.first, 1000u) << row.rule;
            EXPECT_EQ(chunk.bytes, payload.data() + 16) << row.rule;
        }
    }
}

TEST(FileTransferMessage, ListEntriesPassTheFirstValueAsItLies)
{
    // One entry is three 4-byte words, a 16-byte block and a 256-byte name, 284 bytes in all. With
    // the 100 extra bytes the payload has 384, which still counts as one entry, while 283 counts
    // as none.
    std::vector<uint8_t> payload = BigEndian({0x01020304, 1234, 0});
    for (uint8_t i = 0; i < 16; ++i) payload.push_back(i);
    std::vector<uint8_t> name(256, 'n');  // a name that fills its field: no terminator on the wire
    payload.insert(payload.end(), name.begin(), name.end());
    payload.resize(payload.size() + 100);  // a partial second entry

    ASSERT_EQ(FileListEntryCount(uint32_t(payload.size())), 1u);
    EXPECT_EQ(FileListEntryCount(283), 0u);
    FileListEntry entry;
    ParseFileListEntry(payload.data(), 0, &entry);
    // The first word is compared as copied in host byte order, unlike the second, which is decoded
    // from big-endian to 1234.
    int32_t raw;
    std::memcpy(&raw, payload.data(), 4);
    EXPECT_EQ(entry.first, raw);
    EXPECT_EQ(entry.second, 1234u);
    EXPECT_EQ(entry.block, payload.data() + 12);
    // All 256 name bytes are used on the wire, so the parsed entry needs a 257th byte for the
    // terminator.
    EXPECT_EQ(std::strlen(entry.name), 256u);
}

TEST(FileTransferMessage, RequestLayout)
{
    // The 264 bytes are two 4-byte words and a 256-byte name field. The array starts
    // uninitialised, so comparing it with zeros shows that a null name still gets every byte
    // written.
    uint8_t request[kFileTransferRequestSize];
    ASSERT_TRUE(BuildFileTransferRequest(0, 0, nullptr, request));
    EXPECT_EQ(std::vector<uint8_t>(request, request + sizeof request), std::vector<uint8_t>(264, 0));

    ASSERT_TRUE(BuildFileTransferRequest(0x01020304, 5, "clip.mp4", request));
    EXPECT_EQ(std::vector<uint8_t>(request, request + 8), BigEndian({0x01020304, 5}));
    EXPECT_STREQ(reinterpret_cast<const char*>(request + 8), "clip.mp4");
    EXPECT_EQ(request[263], 0);

    // A name of 255 characters leaves byte 263 for the terminator. One of 256 would fill the
    // field, so it is refused rather than cut.
    const std::string longest(255, 'a'), tooLong(256, 'a');
    EXPECT_TRUE(BuildFileTransferRequest(0, 0, longest.c_str(), request));
    EXPECT_EQ(request[263], 0);
    EXPECT_FALSE(BuildFileTransferRequest(0, 0, tooLong.c_str(), request));
}

}  // namespace
