#pragma once
// Reads a device's "files" object of the JSON device set:
//   "files": {"chunk_size": 32768,
//             "fault": "none|chunk_past_payload|oversize_message|truncate|stall|no_offsets",
//             "entries": [{"name": "clip.mp4", "kind": "mp4|mov|jpeg|other",
//                          "time": 1700000000 or "time_ago_s": 600,
//                          "text": "contents" or "size": 4096 (other only)}]}
// mp4, mov and jpeg entries get contents made at start-up; an "other" entry holds its
// text, or `size` bytes of a fixed pattern. Throws std::runtime_error for a bad value
// or an unknown key.
#include "devicesim/FileStore.h"

#include <nlohmann/json.hpp>

namespace devicesim {

FileStoreConfig parseFileStore(const nlohmann::json& j, uint32_t now);

}  // namespace devicesim
