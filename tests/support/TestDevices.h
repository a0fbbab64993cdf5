#pragma once
// Small device descriptions for the simulator, stand-in and fuzz tests.
#include "devicesim/DeviceConfig.h"

#include <ctime>
#include <string>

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

}  // namespace devicesim_test
