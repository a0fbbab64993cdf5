#pragma once
// Writes an RGBA8 picture as a PNG file, top row first as image files expect.
#include <cstdint>
#include <string>
#include <vector>

// bottomUpRgba: width * height * 4 bytes, bottom row first (as glReadPixels gives
// them). False with a reason when the file cannot be written.
bool WritePngFile(const std::string& path, const std::vector<uint8_t>& bottomUpRgba, int width, int height,
                  std::string* error);
