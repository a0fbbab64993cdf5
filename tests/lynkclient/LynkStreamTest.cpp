/*
 * Checks live streams from the simulated devices: order, timing and content of video, the fisheye
 * side data, audio formats, and closing or switching a stream. A test opens a stream, waits until
 * its Events object holds enough frames, and in most cases closes the handle before it reads them,
 * so that the frame list no longer changes and needs no lock. Pictures are decoded and compared
 * with the counter or the scene the simulator is expected to draw.
 */
#include "CounterDecoder.h"
#include "LynkFixture.h"
#include "SceneRenderer.h"
#include "SceneDescription.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lynk_test {
namespace {

// Picks the key and video frames, or with video false what is left; side data is in neither
// result. The pointers lead into the given vector and are void once it grows, so wait conditions
// use only the size and the frames themselves are read after lynk_close.
std::vector<const Frame*> ofType(const std::vector<Frame>& frames, bool video)
{
    std::vector<const Frame*> out;
    for (const auto& f : frames)
        if ((f.type == LYNK_FRAME_KEY || f.type == LYNK_FRAME_VIDEO) == video && f.type != LYNK_FRAME_SIDE_DATA)
            out.push_back(&f);
    return out;
}

// Little-endian whatever the host: bytes 03 00 00 01 give 0x1000003. The caller makes sure that
// four bytes are there.
int32_t word(const std::vector<uint8_t>& d, size_t at)
{
    return int32_t(uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
                   uint32_t(d[at + 3]) << 24);
}

uint64_t nowMs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch()).count());
}

TEST_F(LynkTest, LiveFramesComeInOrderAndDecodeToTheCounterPattern)
{
    Events events;
    lynk_handle_t h = open("CAM1", &events);
    const uint64_t before = nowMs();
    ASSERT_EQ(lynk_open_stream(h, 0, 0), 0);
    // 30 frames reach past the second key frame, which comes at index 25.
    ASSERT_TRUE(events.waitFor([&] { return ofType(events.live, true).size() >= 30; }));
    lynk_close(h);

    const auto video = ofType(events.live, true);
    ASSERT_EQ(video[0]->type, unsigned(LYNK_FRAME_KEY)) << "a stream starts at a key frame";
    devicesim_test::CounterDecoder decoder(false);
    std::vector<int> counters;
    for (size_t i = 0; i < video.size(); ++i) {
        const Frame& f = *video[i];
        EXPECT_EQ(f.codec, "H264");
        EXPECT_EQ(f.width, 320u);
        EXPECT_EQ(f.height, 240u);
        EXPECT_EQ(f.channel, 0u);
        EXPECT_GE(f.time, before);                       // milliseconds since 1970
        EXPECT_LT(f.time, nowMs() + 1);
        if (i) {
            EXPECT_GT(f.time, video[i - 1]->time);      // strictly increasing
        }
        EXPECT_EQ(f.type == LYNK_FRAME_KEY, i % 25 == 0) << i;
        ASSERT_TRUE(decoder.decode(f.data.data(), f.data.size(), &counters));
    }
    ASSERT_EQ(counters.size(), video.size()) << "one picture per frame: no reordering delay";
    // The counter starts again with each key frame: frame 24 shows 24, frame 25 shows 0.
    for (size_t i = 0; i < counters.size(); ++i)
        EXPECT_EQ(counters[i], int(i % 25)) << i;
    EXPECT_EQ(decoder.width(), 320);
}

TEST_F(LynkTest, FisheyeCameraSendsItsCircleAsSideData)
{
    Events events;
    lynk_handle_t h = open("FISH1", &events);
    ASSERT_EQ(lynk_open_stream(h, 0, 0), 0);
    ASSERT_TRUE(events.waitFor([&] { return ofType(events.live, true).size() >= 3; }));
    lynk_close(h);

    const Frame* side = nullptr;
    for (const auto& f : events.live)
        if (f.type == LYNK_FRAME_SIDE_DATA) {
            side = &f;
            break;
        }
    ASSERT_NE(side, nullptr);
    // The last word read below starts at 8 + 52 = 60 and so ends with byte 63.
    ASSERT_GE(side->data.size(), 64u);
    EXPECT_EQ(word(side->data, 0), 0) << "sub-type 0: circle";
    ASSERT_NE(word(side->data, 8), 0) << "fields start at offset 8";
    EXPECT_EQ(word(side->data, 8), 150);
    EXPECT_EQ(word(side->data, 12), 125);
    EXPECT_EQ(word(side->data, 16), 90);
    EXPECT_EQ(word(side->data, 8 + 48), 0);           // lens type
    EXPECT_EQ(word(side->data, 8 + 52), 0x1000003);   // view marker

    // The picture: dark outside the circle, inside it the room the simulator draws for
    // this device (its own renderer is the reference; H.265 is lossy, hence the margin).
    devicesim_test::CounterDecoder decoder(true);
    std::vector<int> counters;
    const auto video = ofType(events.live, true);
    EXPECT_EQ(video[0]->codec, "h265");
    ASSERT_TRUE(decoder.decode(video[0]->data.data(), video[0]->data.size(), &counters));
    ASSERT_EQ(counters.size(), 1u);
    EXPECT_EQ(counters[0], 0);
    // This point is about 191 pixels from the centre (150, 125), well outside the radius of 90.
    EXPECT_LT(decoder.lumaAt(310, 230), 40);
    const devicesim::DeviceConfig fish = devicesim_test::fisheyeCamera("FISH1");
    const devicesim::StreamConfig& stream = fish.channels[0].streams[0];
    const devicesim::SceneRenderer scene(devicesim::sceneFor(fish, 0, 0), stream.width, stream.height, stream.gop);
    std::vector<uint8_t> y(size_t(stream.width) * stream.height), u(y.size() / 4), v(y.size() / 4);
    // Draws picture 0, the one whose counter was just decoded. The colour planes have half the
    // width and height, hence a quarter of the size and half the stride.
    scene.render(0, y.data(), stream.width, u.data(), v.data(), stream.width / 2);
    int compared = 0, lit = 0;
    // 8 radii by 16 angles give up to 128 sample points. The largest radius, 85, leaves room for
    // the 5 x 5 neighbourhood below to stay inside the circle.
    for (int r = 15; r <= 85; r += 10) {
        for (int s = 0; s < 16; ++s) {
            const double a = s * M_PI / 8;
            const int x = int(std::lround(150 + r * std::cos(a)));
            const int yy = int(std::lround(125 + r * std::sin(a)));
            // Flat areas only: an edge a pixel away would swamp the comparison.
            const int expected = y[size_t(yy) * stream.width + x];
            bool flat = true;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    flat = flat && std::abs(y[size_t(yy + dy) * stream.width + x + dx] - expected) < 12;
            if (!flat)
                continue;
            ++compared;
            lit += expected > 40;
            EXPECT_NEAR(decoder.lumaAt(x, yy), expected, 30) << "r " << r << " angle " << s;
        }
    }
    // Without a minimum the test would pass if every point had been skipped as not flat.
    EXPECT_GE(compared, 16);
    EXPECT_GE(lit, 8) << "the room is lit inside the circle";
}

TEST_F(LynkTest, AudioFramesCarryTheirCodec)
{
    const struct {
        const char* id;
        const char* codec;
        size_t headerSkip;  // bytes before the ADTS header, or SIZE_MAX for G.711
    } rows[] = {{"CAM1", "G711A", SIZE_MAX}, {"FISH1", "AAC1", 0}, {"AAC1", "AAC", 36}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Events events;
        lynk_handle_t h = open(row.id, &events);
        ASSERT_EQ(lynk_open_stream(h, 0, 0), 0);
        ASSERT_TRUE(events.waitFor([&] { return ofType(events.live, false).size() >= 3; }));
        lynk_close(h);
        const auto audio = ofType(events.live, false);
        for (size_t i = 0; i < audio.size(); ++i) {
            const Frame& f = *audio[i];
            EXPECT_EQ(f.codec, row.codec);
            EXPECT_EQ(f.rate, 8000u);
            if (i) {
                EXPECT_GT(f.time, audio[i - 1]->time);
            }
            if (row.headerSkip == SIZE_MAX) {
                // 8000 samples a second for 0.02 s, one byte each.
                EXPECT_EQ(f.data.size(), 160u);  // 20 ms of G.711, decoded whole
            } else {
                // An ADTS header takes at least 7 bytes, so with a skip of 36 the frame must be
                // longer than 43.
                ASSERT_GT(f.data.size(), row.headerSkip + 7);
                const uint8_t* adts = f.data.data() + row.headerSkip;
                EXPECT_EQ(adts[0], 0xFF);
                // The sync word is 12 set bits: the whole first byte and the upper half of the
                // second.
                EXPECT_EQ(adts[1] & 0xF0, 0xF0);
                // The rate is a 4-bit table index in the middle of the third byte: 0x6C >> 2 is
                // 0x1B, and its low four bits are 11.
                EXPECT_EQ((adts[2] >> 2) & 0x0F, 11) << "8000 Hz";
            }
        }
    }
}

TEST_F(LynkTest, ClosedStreamSendsNothingMore)
{
    Events events;
    lynk_handle_t h = open("NVR1", &events);
    ASSERT_EQ(lynk_open_stream(h, 1, 0), 0);
    ASSERT_TRUE(events.waitFor([&] { return events.liveCount >= 5; }));
    ASSERT_EQ(lynk_close_stream(h, 1, 0), 0);
    // A later round trip: callbacks come in order, so every frame sent before the close
    // has been delivered once the PTZ result is in.
    ASSERT_EQ(lynk_ptz_ctrl(h, 1, 2, 1, 0), 0);
    ASSERT_TRUE(events.waitFor([&] { return events.ptzResults.size() == 1; }));
    ASSERT_EQ(events.liveCountAtClose.size(), 1u);
    // The count noted when the close callback came must still be the count now; a frame delivered
    // after it would make them differ.
    EXPECT_EQ(events.liveCount, events.liveCountAtClose[0]);
    for (const auto& f : events.live)
        EXPECT_EQ(f.channel, 1u);
    lynk_close(h);
}

TEST_F(LynkTest, ChangeStreamSwitchesTheChannelsStream)
{
    Events events;
    lynk_handle_t h = open("NVR1", &events);
    ASSERT_EQ(lynk_open_stream(h, 2, 0), 0);
    ASSERT_EQ(lynk_change_stream(h, 2, 1), 0);
    // The change reports its own open result, so two are expected, one for each stream, and both
    // must be 0.
    ASSERT_TRUE(events.waitFor([&] { return events.openErrors.size() == 2 && events.liveCount >= 3; }));
    EXPECT_EQ(events.openErrors, (std::vector<int>{0, 0}));
    lynk_close(h);
}

}  // namespace
}  // namespace lynk_test
