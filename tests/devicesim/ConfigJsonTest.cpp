/*
 * Covers the path from JSON text to a running Simulator. parseConfig turns text into a SimConfig
 * or an error message, and validateDevice then judges a finished DeviceConfig, which is why the
 * validation rows are built by hand and not parsed. The default device set goes through both steps
 * and is started at reduced picture sizes. The current time is passed in as kNow, so recordings
 * placed relative to it have predictable times.
 */
#include "devicesim/ConfigJson.h"
#include "support/SmallStreams.h"
#include "devicesim/Simulator.h"

#include <gtest/gtest.h>

using namespace devicesim;

namespace {

constexpr uint32_t kNow = 1700000000;

TEST(ConfigJson, ReadsADeviceWithEverySection)
{
    const char* text = R"({"devices":[{
        "id":"CAM", "uid":"UID1", "address":"10.0.0.5:10000", "password":"pw", "token":"t",
        "protocols":["hlnet"], "setup_reply":"{}",
        "channels":[{"streams":[{"codec":"h265","width":640,"height":360,"fps":12.5,"gop":30,
                                 "scene":"fisheye"}],
                     "audio":"aac", "side_data":"two_lens",
                     "circle":{"x":320,"y":180,"radius":170,"lens_type":1,"view_marker":16777219},
                     "reported_circle":{"radius":150}}],
        "channel_count":3,
        "recordings":[{"channel":2,"type":2,"begin":1600000000,"end":1600000060},
                      {"channel":0,"begin_ago_s":100,"duration_s":10}],
        "faults":{"connect_delay_ms":5,"login_result":1,"drop_after_frames":9,"drop_reason":-11,
                  "hang_after_frames":40,"frame_timestamp":9223372036854775808,"answer_twice":true}}]})";
    SimConfig cfg;
    std::string error;
    ASSERT_TRUE(parseConfig(text, kNow, &cfg, &error)) << error;
    ASSERT_EQ(cfg.devices.size(), 1u);
    const DeviceConfig& d = cfg.devices[0];
    EXPECT_EQ(d.ip, "10.0.0.5");
    EXPECT_EQ(d.port, 10000);
    // The protocols list names hlnet alone, and a protocol left out of the list is off.
    EXPECT_FALSE(d.lynk);
    EXPECT_TRUE(d.hlnet);
    ASSERT_EQ(d.channels.size(), 3u);  // channel_count copies the first description
    EXPECT_EQ(d.channels[2].streams[0].codec, VideoCodec::H265);
    EXPECT_DOUBLE_EQ(d.channels[2].streams[0].fps, 12.5);
    EXPECT_EQ(d.channels[2].audio, AudioCodec::AAC);
    EXPECT_EQ(d.channels[1].sideData, SideData::TwoLens);
    // 16777219 is 0x1000003; JSON has no hexadecimal numbers, so the text gives it in decimal.
    EXPECT_EQ(d.channels[0].circle.viewMarker, 0x1000003);
    ASSERT_TRUE(d.channels[0].reportedCircle.has_value());  // the drawn circle, but for what is given
    EXPECT_EQ(d.channels[0].reportedCircle->x, 320);
    EXPECT_EQ(d.channels[0].reportedCircle->radius, 150);
    EXPECT_EQ(d.channels[0].reportedCircle->viewMarker, 0x1000003);
    ASSERT_EQ(d.recordings.size(), 2u);
    // begin_ago_s 100 counts back from kNow, and duration_s 10 is added to that begin, which gives
    // an end 90 seconds before kNow.
    EXPECT_EQ(d.recordings[1].begin, kNow - 100);
    EXPECT_EQ(d.recordings[1].end, kNow - 90);
    EXPECT_EQ(d.faults.connectDelayMs, 5);
    ASSERT_TRUE(d.faults.loginResult.has_value());
    EXPECT_EQ(*d.faults.loginResult, 1);
    // A fault that is not given stays empty, so it can be told apart from one set to 0.
    EXPECT_FALSE(d.faults.connectResult.has_value());
    EXPECT_EQ(d.faults.dropReason, -11);
    EXPECT_EQ(d.faults.hangAfterFrames, 40);
    // 2^63 is one more than a signed 64-bit integer can hold, so this fails if the number is read
    // as signed.
    EXPECT_EQ(d.faults.frameTimestamp, std::optional<uint64_t>(uint64_t(1) << 63));
    EXPECT_TRUE(d.faults.answerTwice);
    EXPECT_TRUE(validateDevice(d, &error)) << error;
}

// A typo or an out-of-range value is an error, never silently ignored.
TEST(ConfigJson, RefusesBadInput)
{
    // Apart from the first, each row is well-formed JSON with one thing wrong: an unknown key, an
    // unknown codec name, a number out of range (port 99999 exceeds 65535) or a value of the wrong
    // type. A new key or fault needs its own bad row here.
    const char* rows[] = {
        "not json",
        R"({"devices":[{"id":"A","pasword":"x"}]})",
        R"({"devices":[{"id":"A","channels":[{"audio":"mp3"}]}]})",
        R"({"devices":[{"id":"A","channels":[{"streams":[{"codec":"vp8"}]}]}]})",
        R"({"devices":[{"id":"A","address":"1.2.3.4:99999"}]})",
        R"({"devices":[{"id":"A","channel_count":65}]})",
        R"({"devices":[{"id":"A","faults":{"connect_delay_ms":-1}}]})",
        R"({"devices":[{"id":"A","faults":{"stall":true}}]})",
        R"({"devices":[{"id":"A","faults":{"hang_after_frames":-2}}]})",
        R"({"devices":[{"id":"A","faults":{"frame_timestamp":-1}}]})",
        R"({"devices":[{"id":"A","recordings":[{"channel":0,"begin":"x"}]}]})",
        R"({"other":[]})",
    };
    for (const char* text : rows) {
        // Both are fresh for each row, so a message left by an earlier row cannot satisfy the
        // check below.
        SimConfig cfg;
        std::string error;
        EXPECT_FALSE(parseConfig(text, kNow, &cfg, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(ConfigJson, ValidationOfDevices)
{
    // A default device with just an id. The first row shows that it is valid, so each refusal
    // further down comes from the one thing that row changes.
    auto base = [] {
        DeviceConfig d;
        d.id = "A";
        return d;
    };
    std::vector<std::pair<DeviceConfig, bool>> rows;
    rows.emplace_back(base(), true);
    DeviceConfig noName = base();
    noName.id.clear();
    rows.emplace_back(noName, false);
    DeviceConfig small = base();
    // One default stream replaces the channel's list, so that index 0 exists and only the edited
    // field differs from the defaults.
    small.channels[0].streams = {StreamConfig{}};
    small.channels[0].streams[0].width = 6;  // below the smallest picture a camera sends
    rows.emplace_back(small, false);
    DeviceConfig narrow = base();
    narrow.channels[0].streams = {StreamConfig{}};
    narrow.channels[0].streams[0].width = 8;  // a counter cut to the bits that fit
    narrow.channels[0].streams[0].height = 8;
    rows.emplace_back(narrow, true);
    DeviceConfig odd = base();
    odd.channels[0].streams = {StreamConfig{}};
    odd.channels[0].streams[0].height = 241;
    rows.emplace_back(odd, false);
    DeviceConfig fps = base();
    fps.channels[0].streams = {StreamConfig{}};
    fps.channels[0].streams[0].fps = 0;
    rows.emplace_back(fps, false);
    DeviceConfig rec = base();
    rec.recordings = {{1, 1, 10, 20}};  // channel 1 of a one-channel device
    rows.emplace_back(rec, false);
    DeviceConfig backwards = base();
    // The recording begins at 20 and ends at 10; its channel 0 does exist, so the order of the
    // times is what gets it refused.
    backwards.recordings = {{0, 1, 20, 10}};
    rows.emplace_back(backwards, false);
    DeviceConfig none = base();
    none.channels.clear();
    rows.emplace_back(none, false);
    // The row number is printed with the message because the rows carry no names; keep their order
    // in mind when adding one.
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string error;
        EXPECT_EQ(validateDevice(rows[i].first, &error), rows[i].second) << i << " " << error;
    }
}

TEST(ConfigJson, DefaultDeviceSetLoadsAndStarts)
{
    SimConfig cfg;
    std::string error;
    ASSERT_TRUE(loadConfigFile(VW_SOURCE_DIR "/platform/devicesim/devices.json", kNow, &cfg, &error)) << error;
    ASSERT_GE(cfg.devices.size(), 5u);
    int fisheye = 0, recorder = 0, token = 0, offline = 0;
    for (const auto& d : cfg.devices) {
        // Each condition adds 0 or 1, so the totals count the devices that play a role, and one
        // device may count for several.
        fisheye += d.channels[0].sideData == SideData::Circle && d.channels[0].streams[0].codec == VideoCodec::H265;
        recorder += d.channels.size() == 4 && !d.recordings.empty();
        token += !d.token.empty();
        offline += d.faults.offline;
    }
    // Exactly one of each is expected, so a second such device in the JSON file fails here until
    // the number is changed.
    EXPECT_EQ(fisheye, 1);
    EXPECT_EQ(recorder, 1);
    EXPECT_EQ(token, 1);
    EXPECT_EQ(offline, 1);
    for (const auto& d : cfg.devices)
        EXPECT_TRUE(validateDevice(d, &error)) << error;
    // Started at test sizes; the program's own test starts it at full size.
    ShrinkStreams(&cfg, 320);
    // Port 0 lets the system pick a free port, so test runs side by side do not collide; port()
    // then tells the real one.
    auto sim = Simulator::start(cfg, "127.0.0.1:0", &error);
    ASSERT_NE(sim, nullptr) << error;
    EXPECT_GT(sim->port(), 0);
    // One camera keeps a clip in each container and a still, made at start-up.
    const auto files = sim->storedFiles("VWHLNETCAM000001");
    ASSERT_EQ(files.size(), 3u);
    for (size_t i = 0; i < files.size(); ++i) {
        // The kinds are numbered from 1 and the files come in that order, so index 0 must be kind
        // 1 and index 2 kind 3.
        EXPECT_EQ(files[i].kind, StoredFileKind(i + 1)) << files[i].name;
        EXPECT_GT(files[i].bytes.size(), 1000u) << files[i].name;
    }
}

TEST(Simulator, ListensOnLoopbackOnly)
{
    std::string error;
    EXPECT_EQ(Simulator::start(SimConfig{}, "0.0.0.0:0", &error), nullptr);
    EXPECT_EQ(Simulator::start(SimConfig{}, "192.168.0.1:17800", &error), nullptr);
    EXPECT_FALSE(error.empty());
    // The same empty configuration starts on loopback, which proves that the address caused the
    // refusals above, not the lack of devices.
    auto sim = Simulator::start(SimConfig{}, "127.0.0.1:0", &error);
    ASSERT_NE(sim, nullptr) << error;
    // The address must carry the port actually bound, not the 0 that was asked for.
    EXPECT_EQ(sim->address(), "127.0.0.1:" + std::to_string(sim->port()));
}

}  // namespace
