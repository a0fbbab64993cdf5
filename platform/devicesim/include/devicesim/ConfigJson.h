#pragma once
// Reads a simulator configuration from JSON (the format of platform/devicesim/devices.json):
//   {"devices":[{"id":"...", "uid":"...", "address":"10.0.0.5:10000", "name":"...",
//     "user":"admin", "password":"...", "token":"...", "protocols":["lynk","hlnet","tutk"],
//     "setup_reply":"...",
//     "channels":[{"streams":[{"codec":"h264|h265","width":320,"height":240,"fps":25 (or 12.5),
//                  "gop":25,"scene":"pattern|fisheye|fisheye_motion"}], "audio":"g711a|g711u|aac|aac1|none",
//                  "side_data":"circle|two_lens|none",
//                  "circle":{"x":160,"y":120,"radius":110,"lens_type":0,"view_marker":0},
//                  "reported_circle":{...as circle}}],
//     "channel_count": 4,                 (copies the first channel description)
//     "recordings":[{"channel":0,"type":1,"begin":1700000000,"end":1700000600}
//                   or {"channel":0,"type":1,"begin_ago_s":3600,"duration_s":600}],
//     "files":{...}                       (the device's file store, see src/FileStoreJson.h)
//     "faults":{"offline":false,"refuse":false,"connect_delay_ms":0,"login_delay_ms":0,
//               "connect_result":-5,"login_result":1,"drop_after_frames":100,
//               "drop_reason":5,"corrupt_every":0,"truncate_every":0,
//               "stall_after_frames":-1,"slow_reader_ms":0,"garbage_after_frames":-1}}]}
// Unknown keys are errors (a typo should not silently change a test). Relative
// recording times are resolved against `now` (seconds since 1970).
#include "devicesim/DeviceConfig.h"

#include <string>

namespace devicesim {

bool parseConfig(const std::string& jsonText, uint32_t now, SimConfig* out, std::string* error);
bool loadConfigFile(const std::string& path, uint32_t now, SimConfig* out, std::string* error);

// The default device set: platform/devicesim/devices.json as it was at build time.
extern const char* const kDefaultDevicesJson;
bool loadDefaultConfig(uint32_t now, SimConfig* out, std::string* error);

}  // namespace devicesim
