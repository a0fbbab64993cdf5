#pragma once
// The simulator's default device set at test sizes. Header-only.
#include "devicesim/DeviceConfig.h"

#include <algorithm>

// Every stream of the set made at most maxWidth wide (keeping its shape, sides even), and
// each channel's circle scaled with its first stream: the default set streams at full
// camera sizes, which a test rarely needs and a sanitizer build encodes slowly.
inline void ShrinkStreams(devicesim::SimConfig* config, int maxWidth)
{
    for (devicesim::DeviceConfig& device : config->devices) {
        for (devicesim::ChannelConfig& channel : device.channels) {
            for (size_t i = 0; i < channel.streams.size(); ++i) {
                devicesim::StreamConfig& s = channel.streams[i];
                if (s.width <= maxWidth) {
                    continue;
                }
                const int width = maxWidth & ~1;
                const int height = std::max(16, (s.height * width / s.width) & ~1);
                if (i == 0) {
                    channel.circle.x = channel.circle.x * width / s.width;
                    channel.circle.y = channel.circle.y * height / s.height;
                    channel.circle.radius = channel.circle.radius * width / s.width;
                }
                s.width = width;
                s.height = height;
            }
        }
    }
}
