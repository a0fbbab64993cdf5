#pragma once
// The line devicesim prints for each device it serves: what to connect to, over which
// protocols, and what it streams.
#include "devicesim/DeviceConfig.h"

#include <string>

namespace devicesim {

// "VWCAM0001 192.168.1.10:10000 (plain H.264 camera): lynk hlnet tutk; 1 channel:
// 1920x1080 H.264 25 fps, 640x360 H.264 25 fps, G.711A audio; 1 recording", with
// "offline" and "verify token" where they apply.
std::string deviceSummary(const DeviceConfig& device);

}  // namespace devicesim
