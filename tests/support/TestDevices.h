#pragma once
// Small device descriptions for the simulator, stand-in and fuzz tests.
#include "devicesim/DeviceConfig.h"

#include <ctime>
#include <string>
#include <vector>

namespace devicesim_test {

inline devicesim::DeviceConfig plainCamera(const std::string& id, const std::string& password = "pw")
{
    devicesim::DeviceConfig d;
    d.id = id;
    d.ip = "10.1.0." + std::to_string(id.size());
    d.port = 10000;
    d.password = password;
    d.channels[0].audio = devicesim::AudioCodec::G711A;
    return d;
}

inline devicesim::DeviceConfig fisheyeCamera(const std::string& id)
{
    devicesim::DeviceConfig d = plainCamera(id);
    d.channels[0].streams = {devicesim::StreamConfig{}};
    d.channels[0].streams[0].codec = devicesim::VideoCodec::H265;
    d.channels[0].streams[0].scene = devicesim::Scene::Fisheye;
    d.channels[0].sideData = devicesim::SideData::Circle;
    d.channels[0].circle = {150, 125, 90, 0, 0x1000003};
    d.channels[0].audio = devicesim::AudioCodec::AAC1;
    return d;
}

// A recorder with `channels` channels (channel 1 with G.711 mu-law audio), 2-second
// recordings on channel 0 an hour and half an hour ago, and one on channel 1 two hours ago.
inline devicesim::DeviceConfig recorder(const std::string& id, int channels, uint32_t now)
{
    devicesim::DeviceConfig d = plainCamera(id);
    d.channels.assign(size_t(channels), devicesim::ChannelConfig{});
    if (channels > 1)
        d.channels[1].audio = devicesim::AudioCodec::G711U;
    d.recordings = {{0, 1, now - 3600, now - 3598}, {1, 2, now - 7200, now - 7198},
                    {0, 4, now - 1800, now - 1798}};
    return d;
}

// The devices the connection suites start from: CAM1; NVR1, a recorder of
// recorderChannels channels; TOK1, which takes the verify token "tok-123" and no
// password; OFF1, offline; OLD1, which only the old protocol reaches; SLOWC and SLOWL,
// whose connect and login take 4 x replyTimeoutMs.
inline std::vector<devicesim::DeviceConfig> connectionRoster(uint32_t now, int recorderChannels, int replyTimeoutMs)
{
    std::vector<devicesim::DeviceConfig> devices;
    devices.push_back(plainCamera("CAM1"));
    devices.push_back(recorder("NVR1", recorderChannels, now));
    devicesim::DeviceConfig tok = plainCamera("TOK1", "");
    tok.token = "tok-123";
    devices.push_back(tok);
    devicesim::DeviceConfig off = plainCamera("OFF1");
    off.faults.offline = true;
    devices.push_back(off);
    devicesim::DeviceConfig old = plainCamera("OLD1");
    old.lynk = false;
    devices.push_back(old);
    devicesim::DeviceConfig slowConnect = plainCamera("SLOWC");
    slowConnect.faults.connectDelayMs = 4 * replyTimeoutMs;
    devices.push_back(slowConnect);
    devicesim::DeviceConfig slowLogin = plainCamera("SLOWL");
    slowLogin.faults.loginDelayMs = 4 * replyTimeoutMs;
    devices.push_back(slowLogin);
    return devices;
}

}  // namespace devicesim_test
