/*
 * Exercises the wire format from both ends: a writer builds messages, parseHeader judges the
 * header and a reader takes the payload apart field by field. Round trips write with one half and
 * read with the other, so both must agree on the order and width of fields. Refusal cases use
 * hand-made or altered bytes whose lengths, counts or values don't hold, and expect failure
 * instead of a partial result. A reader that has failed stays failed, so its caller can read
 * several fields and check once. Decoders take the payload without its header, which is why tests
 * step over kHeaderSize first.
 */
#include "devicesim/Wire.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace devicesim::wire;

namespace {

// Takes an empty message from the real writer, which gives a buffer of the right size, and
// overwrites its fields in little-endian order: magic at 0, version at 4, type at 6, length at 8.
// Type 65, for instance, becomes h[6] = 65 and h[7] = 0. The length is only a claim, as no payload
// follows.
std::vector<uint8_t> header(uint32_t magic, uint16_t version, uint16_t type, uint32_t length)
{
    WireWriter w(MsgType::Reply);
    auto h = w.finish();
    for (int i = 0; i < 4; ++i) {
        h[i] = uint8_t(magic >> (8 * i));
        h[8 + i] = uint8_t(length >> (8 * i));
    }
    h[4] = uint8_t(version);
    h[5] = uint8_t(version >> 8);
    h[6] = uint8_t(type);
    h[7] = uint8_t(type >> 8);
    return h;
}

// The header check: magic, version and the payload limit.
TEST(Wire, HeaderChecks)
{
    // kMaxPayload itself is accepted and one more is not. The bad magic differs in a single bit,
    // so the comparison must cover the whole value.
    const struct {
        uint32_t magic;
        uint16_t version;
        uint32_t length;
        bool ok;
    } rows[] = {
        {kMagic, kVersion, 0, true},
        {kMagic, kVersion, kMaxPayload, true},
        {kMagic, kVersion, kMaxPayload + 1, false},
        {kMagic, kVersion, 0xFFFFFFFFu, false},
        {kMagic ^ 1, kVersion, 0, false},
        {kMagic, kVersion + 1, 0, false},
    };
    for (const auto& row : rows) {
        const auto h = header(row.magic, row.version, 65, row.length);
        Header parsed;
        // Starts as null so that a refused header proves that parseHeader set a reason.
        const char* why = nullptr;
        EXPECT_EQ(parseHeader(h.data(), &parsed, &why), row.ok) << row.length;
        if (row.ok) {
            EXPECT_EQ(parsed.length, row.length);
            EXPECT_EQ(parsed.type, 65);
        } else {
            EXPECT_NE(why, nullptr);
        }
    }
}

TEST(Wire, FieldsRoundTrip)
{
    WireWriter w(MsgType::Hello);
    const uint8_t bytes[3] = {1, 2, 3};
    // The bytes within each wide value differ, so a swapped byte order would show, and -5 checks
    // that the sign survives.
    w.u8(7).u16(0xBEEF).u32(0xDEADBEEF).i32(-5).u64(0x0123456789ABCDEFull).str("id").blob(bytes, 3);
    const auto msg = w.finish();
    Header h;
    const char* why;
    ASSERT_TRUE(parseHeader(msg.data(), &h, &why));
    // The header's length counts the payload alone, without the header.
    ASSERT_EQ(h.length, msg.size() - kHeaderSize);
    WireReader r(msg.data() + kHeaderSize, h.length);
    EXPECT_EQ(r.u8(), 7);
    EXPECT_EQ(r.u16(), 0xBEEF);
    EXPECT_EQ(r.u32(), 0xDEADBEEFu);
    EXPECT_EQ(r.i32(), -5);
    EXPECT_EQ(r.u64(), 0x0123456789ABCDEFull);
    EXPECT_EQ(r.str(), "id");
    uint32_t n = 0;
    const uint8_t* p = r.blob(&n);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(std::memcmp(p, bytes, 3), 0);
    // True only if no read failed and no byte is left over.
    EXPECT_TRUE(r.done());
}

// Every length inside a payload is checked against what is left.
TEST(Wire, ReaderRefusesLengthsBeyondThePayload)
{
    enum Field { Text, Blob, Word };
    // Text starts with a two-byte length and a blob with a four-byte one, low byte first. {5, 0,
    // 'a', 'b'} therefore claims five characters where two remain. For the length near 4 GB, a
    // check that added it to an offset in 32 bits would wrap round and let it through.
    const struct {
        std::vector<uint8_t> payload;
        Field field;
        const char* what;
    } rows[] = {
        {{5, 0, 'a', 'b'}, Text, "text longer than the rest"},
        {{0xFF, 0xFF}, Text, "text length beyond the limit"},
        {{10, 0, 0, 0, 1, 2}, Blob, "blob longer than the rest"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, Blob, "blob length near 4 GB"},
        {{1, 2, 3}, Word, "u32 from three bytes"},
    };
    for (const auto& row : rows) {
        WireReader r(row.payload.data(), row.payload.size());
        // Not zero at the start, so the zero expected below must have been written by the failed
        // blob call.
        uint32_t n = 99;
        switch (row.field) {
        case Text: EXPECT_EQ(r.str(), "") << row.what; break;
        case Blob:
            EXPECT_EQ(r.blob(&n), nullptr) << row.what;
            EXPECT_EQ(n, 0u);
            break;
        case Word: r.u32(); break;
        }
        EXPECT_FALSE(r.ok()) << row.what;
        // The failure sticks: later reads give 0 and don't carry on from wherever the bad field
        // stopped.
        EXPECT_EQ(r.u32(), 0u) << "a bad reader stays bad";
    }
}

TEST(Wire, RecordCountMustFitThePayload)
{
    WireWriter w(MsgType::RecList);
    // The eight words after the count make 32 bytes, or two records of 16, while three records
    // would need 48.
    w.u32(3).u32(1).u32(2).u32(3).u32(4).u32(5).u32(6).u32(7).u32(8);  // 3 claimed, 2 present
    auto msg = w.finish();
    WireReader r(msg.data() + kHeaderSize, msg.size() - kHeaderSize);
    EXPECT_EQ(r.count(16, 100), 0u);
    EXPECT_FALSE(r.ok());
    // A second reader is needed because the first one stays failed. Here the claimed 3 is also
    // above the maximum of 2.
    WireReader r2(msg.data() + kHeaderSize, msg.size() - kHeaderSize);
    EXPECT_EQ(r2.count(16, 2), 0u) << "over the caller's maximum";
}

TEST(Wire, FrameRoundTripAndTrailingBytes)
{
    FrameMsg f;
    f.tag = 0x00020001;
    f.type = 1;
    f.timestampMs = 1700000000123ull;
    f.codec = "H264";
    const uint8_t data[5] = {0, 0, 0, 1, 0x65};
    f.data = data;
    f.size = 5;
    auto msg = encodeFrame(f);
    FrameMsg g;
    ASSERT_TRUE(decodeFrame(msg.data() + kHeaderSize, msg.size() - kHeaderSize, &g));
    EXPECT_EQ(g.tag, f.tag);
    EXPECT_EQ(g.timestampMs, f.timestampMs);
    EXPECT_EQ(g.codec, "H264");
    // Asserted before the comparison, which reads five bytes from g.data.
    ASSERT_EQ(g.size, 5u);
    EXPECT_EQ(std::memcmp(g.data, data, 5), 0);
    // The decoder is given the size of the buffer, not the header's length, so the added byte
    // counts as payload and must be refused. The checks of g come earlier because push_back may
    // move the buffer.
    msg.push_back(0);
    EXPECT_FALSE(decodeFrame(msg.data() + kHeaderSize, msg.size() - kHeaderSize, &g));
}

TEST(Wire, LoopbackAddressesOnly)
{
    // Any 127.x.x.x address is accepted, but a name such as localhost is not, as only numeric
    // hosts pass. Port 0 needs zeroOk, which suits a listener that lets the system choose; 65536
    // is one past the largest port.
    const struct {
        const char* text;
        bool zeroOk;
        bool ok;
        uint16_t port;
    } rows[] = {
        {"127.0.0.1:17800", false, true, 17800},
        {"127.5.6.7:1", false, true, 1},
        {"127.0.0.1:0", false, false, 0},
        {"127.0.0.1:0", true, true, 0},
        {"127.0.0.1:65536", false, false, 0},
        {"127.0.0.1:", false, false, 0},
        {"127.0.0.1:12x", false, false, 0},
        {"10.0.0.1:17800", false, false, 0},
        {"0.0.0.0:17800", false, false, 0},
        {"localhost:17800", false, false, 0},
        {"17800", false, false, 0},
        {":17800", false, false, 0},
    };
    for (const auto& row : rows) {
        std::string host;
        uint16_t port = 99;
        EXPECT_EQ(parseLoopbackAddress(row.text, &host, &port, row.zeroOk), row.ok) << row.text;
        // The port is compared for accepted rows only; what a refused address leaves in it is not
        // part of the check.
        if (row.ok) {
            EXPECT_EQ(port, row.port) << row.text;
        }
    }
}

}  // namespace

namespace {

TEST(Wire, ListsRoundTripAndRefuseCountsBeyondThePayload)
{
    const std::vector<RecordEntry> recs = {{0, 1, 100, 200}, {3, 4, 300, 400}};
    auto msg = encodeRecList(5, Status::Ok, recs);
    std::vector<uint8_t> payload(msg.begin() + kHeaderSize, msg.end());
    // Starts as a status other than the expected one, so Ok must have come from the payload.
    Status st = Status::BadRequest;
    std::vector<RecordEntry> back;
    ASSERT_TRUE(decodeRecList(payload, &st, &back));
    EXPECT_EQ(st, Status::Ok);
    ASSERT_EQ(back.size(), 2u);
    // Looks at the second record, which is right only if the first was read at its full width.
    EXPECT_EQ(back[1].begin, 300u);
    // The sequence number takes bytes 0 to 3 and the status byte 4, so byte 5 is the low byte of
    // the count.
    payload[5] = 3;  // claims 3 records, holds 2
    EXPECT_FALSE(decodeRecList(payload, &st, &back));

    const std::vector<DeviceEntry> devs = {{"ID", "UID", "1.2.3.4", "cam", 80, 1, 4}};
    msg = encodeDeviceList(6, Status::Ok, devs);
    payload.assign(msg.begin() + kHeaderSize, msg.end());
    std::vector<DeviceEntry> dback;
    ASSERT_TRUE(decodeDeviceList(payload, &st, &dback));
    ASSERT_EQ(dback.size(), 1u);
    EXPECT_EQ(dback[0].uid, "UID");
    EXPECT_EQ(dback[0].channels, 4);
    // The count still says one device, but its last field is now a byte short.
    payload.pop_back();
    EXPECT_FALSE(decodeDeviceList(payload, &st, &dback));

    const std::vector<FileEntry> files = {{"a.h264", 1, 2, 3, 4}};
    // A status other than Ok still travels with its list, and the decoder returns both.
    msg = encodeFileList(7, Status::NotLoggedIn, files);
    payload.assign(msg.begin() + kHeaderSize, msg.end());
    std::vector<FileEntry> fback;
    ASSERT_TRUE(decodeFileList(payload, &st, &fback));
    EXPECT_EQ(st, Status::NotLoggedIn);
    EXPECT_EQ(fback[0].name, "a.h264");
    payload[4] = 200;  // not a status
    EXPECT_FALSE(decodeFileList(payload, &st, &fback));
}

}  // namespace
