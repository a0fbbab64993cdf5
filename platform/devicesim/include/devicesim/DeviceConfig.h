#pragma once
// What a simulated device is: identity, credentials, channels with their streams and
// media, recordings and fault switches. Built by tests in code or read from JSON
// (ConfigJson.h). Plain values; the simulator copies what it is given.
#include "devicesim/FileStore.h"
#include "devicesim/TutkFaults.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devicesim {

enum class VideoCodec { H264, H265 };
// FisheyeMotion: the fisheye room with a ball that a motion tracker can follow (SceneRenderer.h).
enum class Scene { Pattern, Fisheye, FisheyeMotion };
enum class AudioCodec { None, G711A, G711U, AAC, AAC1 };  // AAC: behind a 36-byte header
enum class SideData { None, Circle, TwoLens };

struct StreamConfig {
    VideoCodec codec = VideoCodec::H264;
    int width = 320;   // 8 x 8 to 1920 x 1920; the frame counter (16 blocks of 16 x 16) is
                       // whole from 256 x 16, narrower pictures show the bits that fit
    int height = 240;
    double fps = 25;   // frames a second, 1..60; a fraction too (12.5, 29.97: to 1/1000)
    int gop = 25;      // frames per cached group, 1..250
    Scene scene = Scene::Pattern;
};

struct Circle {
    int x = 160, y = 120, radius = 110;
    int lensType = 0;
    int viewMarker = 0;
};

struct ChannelConfig {
    // Stream n > last is served by the last one; an empty list gets one default stream.
    std::vector<StreamConfig> streams;
    AudioCodec audio = AudioCodec::None;
    SideData sideData = SideData::None;
    // In pixels of the channel's first stream, also the circle a fisheye scene is drawn
    // in; every other stream gets it scaled to its own size.
    Circle circle;
    // What the side data reports instead, for a camera whose lens was measured wrongly
    // (its pictures are still drawn in `circle`); same pixels as `circle`.
    std::optional<Circle> reportedCircle;
};

struct Recording {
    int channel = 0;
    int type = 1;               // record type bit: 1 timed, 2 alarm, 4 motion, 8 manual
    uint32_t begin = 0, end = 0;  // seconds since 1970 (UTC)
};

struct Faults {
    bool offline = false;
    bool refuse = false;
    int connectDelayMs = 0;
    int loginDelayMs = 0;
    std::optional<int> connectResult;   // forced result code of connect
    std::optional<int> loginResult;     // forced result code of login
    int dropAfterFrames = -1;           // link dropped after this many frames, -1 never
    int dropReason = 5;
    int corruptEvery = 0;               // every n-th frame has its payload scrambled
    int truncateEvery = 0;              // every n-th frame loses the second half
    int stallAfterFrames = -1;          // frames stop (link stays up) after this many
    int slowReaderMs = 0;               // the device waits this long before each request
    int garbageAfterFrames = -1;        // a malformed wire message after this many frames
    int rejectAvChannel = -1;           // TUTK: the AV login of this channel fails, -1 none
    std::optional<int> ioctrlChannelCount;  // TUTK: channel count the 809 reply gives instead
    // A device that misbehaves rather than fails (SimLink_hostile.cpp):
    int hangAfterFrames = -1;           // after this many frames (audio and side data count):
                                        // no more frames, no more answers to requests, the
                                        // link stays up; -1 never
    std::optional<uint64_t> frameTimestamp;  // every frame carries this timestamp instead
    bool answerTwice = false;           // every reply is followed at once by a second one to
                                        // the same request, saying Ok
    // A device that takes the login and then will not stream (a stream change included):
    bool ignoreStreamOpen = false;      // a stream open is read and never answered
    std::optional<int> streamOpenResult;  // a stream open is answered with this result code
    TutkFaults tutk;                        // the rest of the TUTK side's faults
};

struct DeviceConfig {
    std::string id;          // device id for LynkClient and libhlnet (may be empty)
    std::string uid;         // TUTK UID (may be empty)
    std::string ip;          // address alias, with port (0: any port matches)
    uint16_t port = 0;
    std::string name;
    std::string user = "admin";
    std::string password;
    std::string token;       // verify token; empty: none accepted
    bool lynk = true;        // protocols this device speaks
    bool hlnet = true;
    bool tutk = true;
    std::string setupReply;  // reply to data-channel requests; empty: echo "reply:" + request
    std::vector<ChannelConfig> channels{ChannelConfig{}};
    std::vector<Recording> recordings;
    FileStoreConfig files;   // served on the "vx_trans_file" data channel
    Faults faults;
};

struct SimConfig {
    std::vector<DeviceConfig> devices;
};

}  // namespace devicesim
