// The device's file store: the stream it answers on the file channel, its faults, the
// JSON form, and that the clips it makes are real media files.
#include "FileStoreJson.h"
#include "StoredMedia.h"
#include "devicesim/FileStore.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using devicesim::FileFault;
using devicesim::FileStoreConfig;
using devicesim::StoredFile;
using devicesim::StoredFileKind;

// Reads a big-endian 32-bit number: bytes 00 00 03 E8 give 1000. The caller must make sure that at
// + 3 is inside b.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Builds a request for one file: the name starts at byte 8 and the zeros left behind it end the
// string. The name must be shorter than the space after those 8 bytes, as nothing is checked here.
std::vector<uint8_t> Request(const std::string& name)
{
    std::vector<uint8_t> r(devicesim::kFileRequestSize, 0);
    std::memcpy(r.data() + 8, name.data(), name.size());
    return r;
}

StoredFile Other(const std::string& name, size_t size)
{
    StoredFile f;
    f.name = name;
    f.bytes.resize(size);
    // The bytes run 3, 10, 17 and so on, and repeat only after 256 because 7 is odd. Chunks of
    // 1000 therefore start at different points of the pattern, and swapped or misplaced ones show
    // up when the bytes are compared.
    for (size_t i = 0; i < size; ++i) f.bytes[i] = uint8_t(i * 7 + 3);
    return f;
}

// One message of the stream without its 8-byte header, which holds the type and then the payload's
// length.
struct Message {
    uint32_t type;
    std::vector<uint8_t> payload;
};

// Splits a whole stream into its messages.
std::vector<Message> Messages(const std::vector<uint8_t>& stream)
{
    std::vector<Message> out;
    size_t at = 0;
    // Fewer than 8 bytes left cannot hold a header and end the loop; the check after it then
    // reports them as leftovers.
    while (at + 8 <= stream.size()) {
        const uint32_t n = U32(stream, at + 4);
        EXPECT_LE(at + 8 + n, stream.size());
        // EXPECT_LE only records the failure and goes on, so this break is what keeps the copy
        // below from running past the end of the stream.
        if (at + 8 + n > stream.size()) break;
        out.push_back({U32(stream, at), {stream.begin() + at + 8, stream.begin() + at + 8 + n}});
        at += 8 + n;
    }
    EXPECT_EQ(at, stream.size());
    return out;
}

TEST(FileStore, ListHasOneEntryPerFile)
{
    FileStoreConfig store;
    store.files = {Other("a.bin", 10), Other("b.bin", 0)};
    store.files[0].kind = StoredFileKind::Mov;
    store.files[0].time = 1700000000;
    devicesim::FileAnswer answer;
    // A request of 264 zero bytes names no file and so asks for the list.
    ASSERT_TRUE(devicesim::answerFileRequest(store, std::vector<uint8_t>(264, 0), &answer));
    const auto messages = Messages(answer.stream);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, 0u);
    const auto& p = messages[0].payload;
    // All entries share one message and have a fixed size, so the second starts right behind the
    // first, at byte 284. The file without bytes still gets its entry.
    ASSERT_EQ(p.size(), 2 * devicesim::kFileListEntrySize);
    EXPECT_EQ(U32(p, 0), 2u);            // kind
    EXPECT_EQ(U32(p, 4), 10u);           // size
    EXPECT_EQ(U32(p, 8), 1700000000u);   // time
    // The digest fills bytes 12 to 27 of the entry, between the time and the name.
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 12, p.begin() + 28), devicesim::fileDigest(store.files[0].bytes));
    EXPECT_STREQ(reinterpret_cast<const char*>(p.data() + 28), "a.bin");
    EXPECT_STREQ(reinterpret_cast<const char*>(p.data() + 284 + 28), "b.bin");
    EXPECT_FALSE(answer.dropLink);
}

// A file is sent as chunk messages, type 3 for those with more to follow and type 4 for the last.
// With chunks of 1000, a file of 2500 bytes gives 1000, 1000 and 500. An empty file still gives
// one type 4 message of length 0, so the receiver learns that it is complete.
TEST(FileStore, FileComesInChunksThatAddUpToIt)
{
    FileStoreConfig store;
    store.chunkSize = 1000;
    store.files = {Other("f.jpg", 2500), Other("empty", 0)};
    store.files[0].kind = StoredFileKind::Jpeg;
    struct Row {
        const char* name;
        std::vector<uint32_t> types, lengths;
    };
    const Row rows[] = {
        {"f.jpg", {3, 4, 4}, {1000, 1000, 500}},
        {"empty", {4}, {0}},
    };
    for (const Row& row : rows) {
        devicesim::FileAnswer answer;
        ASSERT_TRUE(devicesim::answerFileRequest(store, Request(row.name), &answer));
        const auto messages = Messages(answer.stream);
        ASSERT_EQ(messages.size(), row.types.size()) << row.name;
        // row.name is a plain pointer; turning one side into a std::string makes this compare
        // characters and not addresses.
        const StoredFile& f = row.name == std::string("f.jpg") ? store.files[0] : store.files[1];
        std::vector<uint8_t> joined;
        for (size_t i = 0; i < messages.size(); ++i) {
            const auto& p = messages[i].payload;
            EXPECT_EQ(messages[i].type, row.types[i]) << row.name;
            EXPECT_EQ(U32(p, 4), row.lengths[i]) << row.name;
            // A chunk's payload has 16 bytes of its own fields before the data; the length at 4,
            // the offset at 8 and the file's size at 12 are checked here.
            EXPECT_EQ(p.size(), 16 + row.lengths[i]) << row.name;
            // joined holds just the earlier chunks at this point, so its size is the offset
            // expected: 0, 1000, 2000. The append has to stay below this check.
            EXPECT_EQ(U32(p, 8), joined.size()) << row.name << ": the chunk's offset";
            EXPECT_EQ(U32(p, 12), f.bytes.size()) << row.name << ": the file's size";
            joined.insert(joined.end(), p.begin() + 16, p.end());
        }
        EXPECT_EQ(joined, f.bytes) << row.name;
    }
}

TEST(FileStore, UnknownNameGetsAnEmptyListAndOtherSizesNothing)
{
    FileStoreConfig store;
    store.files = {Other("a", 5)};
    devicesim::FileAnswer answer;
    ASSERT_TRUE(devicesim::answerFileRequest(store, Request("nope"), &answer));
    // Eight zero bytes are a header with type 0 and length 0: a list without entries.
    EXPECT_EQ(answer.stream, std::vector<uint8_t>(8, 0));
    // One byte short of a full request: the call returns false instead of giving an empty list.
    EXPECT_FALSE(devicesim::answerFileRequest(store, std::vector<uint8_t>(263, 0), &answer));
}

// Each fault is seen in the first message of a 3000-byte file. Undamaged, that message would
// announce 1016 bytes, 16 of chunk fields and 1000 of data. Truncate and Stall both stop inside it
// and differ only in dropLink.
TEST(FileStore, FaultsSpoilTheFileAnswer)
{
    FileStoreConfig store;
    store.chunkSize = 1000;
    store.files = {Other("f", 3000)};
    struct Row {
        FileFault fault;
        bool dropLink;
        // what the first message's header and chunk claim
        uint32_t firstLength, chunkLength;
        bool cutInsideFirstMessage;
    };
    const Row rows[] = {
        {FileFault::ChunkPastPayload, false, 1016, 2000, false},
        {FileFault::OversizeMessage, false, (1u << 20) + 1, 1000, false},
        {FileFault::Truncate, true, 1016, 1000, true},
        {FileFault::Stall, false, 1016, 1000, true},
    };
    for (const Row& row : rows) {
        store.fault = row.fault;
        devicesim::FileAnswer answer;
        ASSERT_TRUE(devicesim::answerFileRequest(store, Request("f"), &answer));
        EXPECT_EQ(answer.dropLink, row.dropLink) << int(row.fault);
        // These numbers are read straight from the stream, since Messages would report a failure
        // for a cut or oversized message. Byte 4 is the message's length; byte 12 is the chunk's
        // length, 8 bytes of header plus 4 into the payload.
        EXPECT_EQ(U32(answer.stream, 4), row.firstLength) << int(row.fault);
        EXPECT_EQ(U32(answer.stream, 12), row.chunkLength) << int(row.fault);
        EXPECT_EQ(answer.stream.size() < 8 + 1016, row.cutInsideFirstMessage) << int(row.fault);
        // The list is always whole.
        ASSERT_TRUE(devicesim::answerFileRequest(store, std::vector<uint8_t>(264, 0), &answer));
        // The same answer object is used again, so the exact size also shows that the list
        // replaced the earlier stream and was not added to it.
        EXPECT_EQ(answer.stream.size(), 8 + devicesim::kFileListEntrySize) << int(row.fault);
    }
}

// no_offsets and no_sizes: every chunk says 0 in that one field and keeps the other,
// its length and the file's bytes.
TEST(FileStore, NoOffsetsAndNoSizesFaultsClearOnlyTheirField)
{
    const struct {
        FileFault fault;
        const char* name;
        uint32_t offsets[3];  // of the three chunks
        uint32_t size;
    } rows[] = {
        {FileFault::NoOffsets, "no_offsets", {0, 0, 0}, 2500},
        {FileFault::NoSizes, "no_sizes", {0, 1000, 2000}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FileStoreConfig store;
        store.chunkSize = 1000;
        store.files = {Other("f", 2500)};
        store.fault = row.fault;
        devicesim::FileAnswer answer;
        ASSERT_TRUE(devicesim::answerFileRequest(store, Request("f"), &answer));
        const auto messages = Messages(answer.stream);
        ASSERT_EQ(messages.size(), 3u);
        std::vector<uint8_t> joined;
        for (size_t i = 0; i < messages.size(); ++i) {
            // NoOffsets turns 0, 1000, 2000 into three zeros. The first chunk's offset is 0 either
            // way, so it takes the later chunks to tell the two faults apart by this field.
            EXPECT_EQ(U32(messages[i].payload, 8), row.offsets[i]);
            EXPECT_EQ(U32(messages[i].payload, 12), row.size);
            joined.insert(joined.end(), messages[i].payload.begin() + 16, messages[i].payload.end());
        }
        EXPECT_EQ(joined, store.files[0].bytes);
        EXPECT_FALSE(answer.dropLink);
        // Builds {"fault": "no_offsets"} or its no_sizes twin and checks that the JSON name leads
        // to the fault just tested.
        EXPECT_EQ(devicesim::parseFileStore(nlohmann::json::parse(std::string(R"({"fault": ")") + row.name + "\"}"), 0)
                      .fault,
                  row.fault);
    }
}

// Each refused store breaks one rule, so a wrong result points at that rule. The stores derived
// from good keep its valid file.
TEST(FileStore, ValidationRefusesBadStores)
{
    struct Row {
        const char* rule;
        FileStoreConfig store;
        bool ok;
    };
    FileStoreConfig good;
    good.files = {Other("a", 1)};
    FileStoreConfig twice = good;
    // The second "a" has another size, so the name alone makes it a duplicate.
    twice.files.push_back(Other("a", 2));
    FileStoreConfig unnamed;
    unnamed.files = {Other("", 1)};
    FileStoreConfig longName;
    longName.files = {Other(std::string(256, 'x'), 1)};
    FileStoreConfig zeroChunk = good;
    zeroChunk.chunkSize = 0;
    FileStoreConfig hugeChunk = good;
    // The data alone would be exactly 1 MiB; the 16 bytes of chunk fields take the message to
    // 1048592, over the limit.
    hugeChunk.chunkSize = 1u << 20;
    const Row rows[] = {
        {"a plain store", good, true},  {"a name twice", twice, false},          {"no name", unnamed, false},
        {"a 256-byte name", longName, false}, {"chunk size 0", zeroChunk, false}, {"a chunk message over 1 MiB", hugeChunk, false},
    };
    for (const Row& row : rows) {
        std::string error;
        EXPECT_EQ(devicesim::validateFileStore(row.store, &error), row.ok) << row.rule << ": " << error;
    }
}

// The second argument of parseFileStore is the current time in seconds, from which time_ago_s is
// subtracted: 1000 - 60 gives 940.
TEST(FileStore, JsonForm)
{
    const auto j = nlohmann::json::parse(R"({"chunk_size": 500, "fault": "stall", "entries": [
        {"name": "clip.mp4", "kind": "mp4", "time_ago_s": 60},
        {"name": "notes.txt", "text": "hello"},
        {"name": "blob", "kind": "other", "size": 300}]})");
    const FileStoreConfig store = devicesim::parseFileStore(j, 1000);
    EXPECT_EQ(store.chunkSize, 500u);
    EXPECT_EQ(store.fault, FileFault::Stall);
    ASSERT_EQ(store.files.size(), 3u);
    EXPECT_EQ(store.files[0].kind, StoredFileKind::Mp4);
    EXPECT_EQ(store.files[0].time, 940u);
    // Parsing leaves an entry with a media kind and no content of its own empty; it does not make
    // the clip.
    EXPECT_TRUE(store.files[0].bytes.empty());
    EXPECT_EQ(std::string(store.files[1].bytes.begin(), store.files[1].bytes.end()), "hello");
    EXPECT_EQ(store.files[2].bytes.size(), 300u);
    // In order: an unknown fault name, text given for a media kind, an unknown key, and a chunk
    // size that is out of range.
    for (const char* bad : {R"({"fault": "sometimes"})", R"({"entries": [{"name": "a", "kind": "jpeg", "text": "x"}]})",
                            R"({"chunk": 5})", R"({"chunk_size": 0})"}) {
        EXPECT_THROW(devicesim::parseFileStore(nlohmann::json::parse(bad), 1000), std::runtime_error) << bad;
    }
}

// Opens a file with libavformat and counts its video packets.
struct Probe {
    std::string format;
    // The defaults stand for a file that could not be read, so a failed probe shows up as wrong
    // values in the caller's comparisons.
    AVCodecID codec = AV_CODEC_ID_NONE;
    int width = 0, height = 0, packets = 0;
};

// Goes through a real file because avformat_open_input is given a path. The process number in the
// name keeps test processes running side by side apart, and the suffix is passed on as part of the
// path.
Probe ProbeBytes(const std::vector<uint8_t>& bytes, const std::string& suffix)
{
    const std::string path = testing::TempDir() + "stored" + std::to_string(::getpid()) + suffix;
    {
        // The inner scope closes the stream, which flushes the bytes to disk before FFmpeg opens
        // the file.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Probe probe;
    AVFormatContext* ctx = nullptr;
    // On failure avformat_open_input frees the context itself, so there is nothing to close here.
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return probe;
    // A file with more or fewer than one stream leaves the probe at its defaults.
    if (avformat_find_stream_info(ctx, nullptr) >= 0 && ctx->nb_streams == 1) {
        probe.format = ctx->iformat->name;
        probe.codec = ctx->streams[0]->codecpar->codec_id;
        probe.width = ctx->streams[0]->codecpar->width;
        probe.height = ctx->streams[0]->codecpar->height;
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(ctx, pkt) >= 0) {
            ++probe.packets;
            // av_read_frame hands over a new reference each time; without this the previous
            // packet's data would leak.
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    avformat_close_input(&ctx);
    std::remove(path.c_str());
    return probe;
}

TEST(FileStore, MadeFilesAreRealMedia)
{
    struct Row {
        StoredFileKind kind;
        const char* suffix;
        const char* format;  // libavformat's name of the demuxer (null: any)
        AVCodecID codec;
        int packets;
    };
    const Row rows[] = {
        {StoredFileKind::Mp4, ".mp4", "mov,mp4,m4a,3gp,3g2,mj2", AV_CODEC_ID_H264, 10},
        {StoredFileKind::Mov, ".mov", "mov,mp4,m4a,3gp,3g2,mj2", AV_CODEC_ID_H264, 10},
        {StoredFileKind::Jpeg, ".jpg", nullptr, AV_CODEC_ID_MJPEG, 1},
    };
    for (const Row& row : rows) {
        std::string error;
        const std::vector<uint8_t>* bytes = devicesim::storedMedia(row.kind, &error);
        ASSERT_NE(bytes, nullptr) << error;
        // Comparing addresses, not contents, proves that the second call returned the stored bytes
        // and did not encode them again.
        EXPECT_EQ(devicesim::storedMedia(row.kind, &error), bytes) << "made once";
        const Probe probe = ProbeBytes(*bytes, row.suffix);
        if (row.format) {
            EXPECT_EQ(probe.format, row.format) << row.suffix;
        }
        EXPECT_EQ(probe.codec, row.codec) << row.suffix;
        EXPECT_EQ(probe.width, 320) << row.suffix;
        EXPECT_EQ(probe.height, 240) << row.suffix;
        EXPECT_EQ(probe.packets, row.packets) << row.suffix;
    }
    // An MP4 and a MOV differ in their brand.
    const auto* mp4 = devicesim::storedMedia(StoredFileKind::Mp4, nullptr);
    const auto* mov = devicesim::storedMedia(StoredFileKind::Mov, nullptr);
    // The file opens with a box: four bytes of size, the type "ftyp" in bytes 4 to 7, then the
    // major brand in bytes 8 to 11, which the next line compares.
    EXPECT_EQ(std::string(mp4->begin() + 4, mp4->begin() + 8), "ftyp");
    EXPECT_NE(std::string(mp4->begin() + 8, mp4->begin() + 12), std::string(mov->begin() + 8, mov->begin() + 12));
}

}  // namespace
