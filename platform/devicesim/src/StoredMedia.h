#pragma once
// Real media files for the file store, made with FFmpeg the first time a device asks for
// one and kept for the life of the process (every device shares them).
#include "devicesim/FileStore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace devicesim {

// The bytes of an MP4 or MOV clip (320x240 H.264, 10 frames at 10 fps of the moving
// pattern) or a 320x240 JPEG still. Null with *error when FFmpeg cannot make it (or for
// StoredFileKind::Other). Thread-safe; the result stays valid for the process.
const std::vector<uint8_t>* storedMedia(StoredFileKind kind, std::string* error);

}  // namespace devicesim
