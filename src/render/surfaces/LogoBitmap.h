#pragma once
// The window logo picture: the decoder of "logo_bg.bmp" and the default logo. Pure CPU
// code (the manager uploads the result on the GL thread).
//
// The file must be a bottom-up 32-bit bitmap ("BM", bit depth 32, uncompressed or with
// bit fields) whose size is 1..kMaxLogoEdge each way and whose pixel rows lie inside the
// file; anything else is refused and the caller shows the default logo.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxLogoEdge = 4096;
// Most bytes read of a logo file: the biggest valid picture plus a generous header.
constexpr size_t kMaxLogoFileBytes = static_cast<size_t>(kMaxLogoEdge) * kMaxLogoEdge * 4 + 65536;
constexpr int kDefaultLogoEdge = 511;
constexpr uint8_t kDefaultLogoColour[4] = {25, 28, 33, 0};

struct LogoPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4, row 0 the top of the picture
};

// Row 0 of the result is the top of the picture; in every row pixel 0, and every pixel
// of the last row, is (63, 63, 63) (the grey border); other pixels take red, green, blue
// from the file; alpha is 0 everywhere. false, out untouched, for a refused file.
bool DecodeLogoBitmap(const uint8_t* data, size_t size, LogoPicture* out);
// 511 x 511 pixels of (25, 28, 33, 0).
LogoPicture DefaultLogoPicture();
// The file's bytes as far as the logo's header places its pixel rows (at most
// kMaxLogoFileBytes; the header alone when it places none); false only when the file
// cannot be opened.
bool ReadLogoFile(const std::string& path, std::vector<uint8_t>* bytes);
