// The TUTK side's wire message for AV frames and its fault switches in the JSON file.
#include "devicesim/ConfigJson.h"
#include "devicesim/TutkWire.h"
#include "devicesim/Wire.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace devicesim;

namespace {

// The payload of an AvFrame message as a sender would write it, field by field.
std::vector<uint8_t> Payload(uint8_t kind, uint32_t infoSize, uint32_t fullSize, uint32_t dataSize, bool extra = false)
{
    // The payload is built through the real writer, so every integer and blob length is encoded as
    // a sender would encode it. Both blobs carry their true lengths. fullSize is written as given
    // and may therefore disagree with the data that follows.
    wire::WireWriter w(wire::MsgType::AvFrame);
    std::vector<uint8_t> info(infoSize, 7), data(dataSize, 9);
    w.u16(3).u8(kind).u32(42).blob(info.data(), info.size()).u32(fullSize).blob(data.data(), data.size());
    if (extra)
        w.u8(0);
    std::vector<uint8_t> msg = w.finish();
    // decodeAvFrame takes the payload alone, so the message header is cut off here.
    return std::vector<uint8_t>(msg.begin() + wire::kHeaderSize, msg.end());
}

}  // namespace

TEST(TutkAvWire, AvFrameRoundTrip)
{
    wire::AvFrameMsg m;
    m.avChannel = 65;
    m.kind = wire::AvKind::Audio;
    m.frameNo = 1234;
    for (uint8_t i = 0; i < 16; ++i)
        m.info[i] = i;
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    m.data = data;
    m.size = 3;
    // A size of 3 under a fullSize of 5 is legal: the message carries three bytes and still tells
    // the receiver how long the whole frame was.
    m.fullSize = 5;  // lost its tail
    const std::vector<uint8_t> msg = wire::encodeAvFrame(m);
    ASSERT_GT(msg.size(), wire::kHeaderSize);
    wire::AvFrameMsg out;
    ASSERT_TRUE(wire::decodeAvFrame(msg.data() + wire::kHeaderSize, msg.size() - wire::kHeaderSize, &out));
    EXPECT_EQ(out.avChannel, 65);
    EXPECT_EQ(out.kind, wire::AvKind::Audio);
    EXPECT_EQ(out.frameNo, 1234u);
    EXPECT_EQ(std::memcmp(out.info, m.info, 16), 0);
    EXPECT_EQ(out.fullSize, 5u);
    ASSERT_EQ(out.size, 3u);
    EXPECT_EQ(std::memcmp(out.data, data, 3), 0);
    // More data than the frame's size is never sent.
    m.size = 6;
    // With size 6 over fullSize 5 the encoder reports refusal by an empty vector, so a sender has
    // to test for that before sending.
    EXPECT_TRUE(wire::encodeAvFrame(m).empty());
}

// Every length of the message is checked against the message and the limits.
TEST(TutkAvWire, MalformedAvFramesAreRefused)
{
    // Each refused row breaks one rule and keeps the others, so a failure names the check that is
    // missing. The row past kMaxAvFrame, for instance, carries just 10 bytes of data, which is
    // within its full size.
    const struct {
        const char* rule;
        std::vector<uint8_t> payload;
        bool ok;
    } rows[] = {
        {"well formed", Payload(0, 16, 100, 100), true},
        {"a kind that is neither video nor audio", Payload(2, 16, 100, 100), false},
        {"frame information of 15 bytes", Payload(0, 15, 100, 100), false},
        {"more data than the full size", Payload(0, 16, 99, 100), false},
        {"a full size past the limit", Payload(0, 16, wire::kMaxAvFrame + 1, 10), false},
        {"bytes left over", Payload(1, 16, 10, 10, true), false},
    };
    for (const auto& row : rows) {
        wire::AvFrameMsg out;
        EXPECT_EQ(wire::decodeAvFrame(row.payload.data(), row.payload.size(), &out), row.ok) << row.rule;
    }
    std::vector<uint8_t> cut = Payload(0, 16, 100, 100);
    // The data blob still claims 100 bytes but 99 are left, so the decoder must compare the claim
    // with the rest of the payload.
    cut.resize(cut.size() - 1);
    wire::AvFrameMsg out;
    EXPECT_FALSE(wire::decodeAvFrame(cut.data(), cut.size(), &out));
}

TEST(TutkAvWire, TutkFaultsFromJson)
{
    SimConfig cfg;
    std::string error;
    ASSERT_TRUE(parseConfig(R"({"devices":[{"uid":"U1","faults":{"tutk":{"silent":true,"video_codec_id":81,
        "oversize_every":5,"playback_busy":2}}}]})",
                            0, &cfg, &error))
        << error;
    // t refers into cfg, which the later parseConfig calls are handed again, so everything read
    // through t comes before them.
    const TutkFaults& t = cfg.devices[0].faults.tutk;
    EXPECT_TRUE(t.silent);
    EXPECT_EQ(t.videoCodecId, 81);
    EXPECT_EQ(t.oversizeEvery, 5);
    EXPECT_EQ(t.playbackBusy, 2);
    // An unknown key fails the whole parse instead of being skipped, so a misspelt fault can't
    // pass for one that is switched on. A negative count is refused as well.
    EXPECT_FALSE(parseConfig(R"({"devices":[{"uid":"U1","faults":{"tutk":{"mute":true}}}]})", 0, &cfg, &error));
    EXPECT_FALSE(parseConfig(R"({"devices":[{"uid":"U1","faults":{"tutk":{"playback_busy":-1}}}]})", 0, &cfg, &error));
}
