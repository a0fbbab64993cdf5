#include "render/surfaces/LogoBitmap.h"

#include <algorithm>
#include <cstdio>

namespace {

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

constexpr size_t kHeaderBytes = 54;  // file header and the classic info header

}  // namespace

bool DecodeLogoBitmap(const uint8_t* data, size_t size, LogoPicture* out)
{
    if (!data || size < kHeaderBytes || data[0] != 'B' || data[1] != 'M') {
        return false;
    }
    const uint32_t offset = Le32(data + 10);
    const int32_t width = static_cast<int32_t>(Le32(data + 18));
    const int32_t height = static_cast<int32_t>(Le32(data + 22));
    const uint16_t depth = Le16(data + 28);
    const uint32_t compression = Le32(data + 30);
    if (depth != 32 || (compression != 0 && compression != 3)) {
        return false;
    }
    // A negative height (top-down rows) is refused with the rest: the logo is bottom-up.
    if (width < 1 || height < 1 || width > kMaxLogoEdge || height > kMaxLogoEdge) {
        return false;
    }
    const uint64_t rowBytes = static_cast<uint64_t>(width) * 4;
    if (offset < kHeaderBytes || static_cast<uint64_t>(offset) + rowBytes * static_cast<uint64_t>(height) > size) {
        return false;
    }
    LogoPicture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(static_cast<size_t>(rowBytes) * static_cast<size_t>(height), 0);
    for (int k = 0; k < height; ++k) {
        const uint8_t* src = data + offset + static_cast<size_t>(rowBytes) * static_cast<size_t>(k);
        const int row = height - 1 - k;
        uint8_t* dst = picture.rgba.data() + static_cast<size_t>(rowBytes) * static_cast<size_t>(row);
        for (int x = 0; x < width; ++x) {
            uint8_t* px = dst + 4 * x;
            if (x == 0 || row == height - 1) {
                px[0] = px[1] = px[2] = 63;
            } else {
                px[0] = src[4 * x + 2];
                px[1] = src[4 * x + 1];
                px[2] = src[4 * x + 0];
            }
        }
    }
    *out = std::move(picture);
    return true;
}

LogoPicture DefaultLogoPicture()
{
    LogoPicture picture;
    picture.width = picture.height = kDefaultLogoEdge;
    picture.rgba.resize(static_cast<size_t>(kDefaultLogoEdge) * kDefaultLogoEdge * 4);
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        std::copy(kDefaultLogoColour, kDefaultLogoColour + 4, picture.rgba.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return picture;
}

bool ReadLogoFile(const std::string& path, std::vector<uint8_t>* bytes)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    bytes->clear();
    uint8_t chunk[65536];
    bool ok = true;
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof(chunk), f);
        if (n == 0) {
            break;
        }
        if (bytes->size() + n > kMaxLogoFileBytes) {
            ok = false;
            break;
        }
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    std::fclose(f);
    return ok;
}
