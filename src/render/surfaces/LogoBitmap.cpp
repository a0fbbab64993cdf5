/*
 * Turns the bytes of a bitmap file into a top-down RGBA picture, or makes a plain one in a fixed
 * colour. ReadLogoFile fetches only as many bytes as the header calls for and judges little;
 * DecodeLogoBitmap then checks the header fields and the length before it touches a pixel. A file
 * that opens but is malformed therefore fails in the decoder, not in the reader.
 */
#include "render/surfaces/LogoBitmap.h"

#include <algorithm>
#include <cstdio>

namespace {

// Assembled byte by byte, so neither the alignment of p nor the byte order of the host matters.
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
    // The sum is done in 64 bits, because an offset near the 32-bit maximum would otherwise wrap
    // round and pass the test.
    if (offset < kHeaderBytes || static_cast<uint64_t>(offset) + rowBytes * static_cast<uint64_t>(height) > size) {
        return false;
    }
    LogoPicture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(static_cast<size_t>(rowBytes) * static_cast<size_t>(height), 0);
    for (int k = 0; k < height; ++k) {
        const uint8_t* src = data + offset + static_cast<size_t>(rowBytes) * static_cast<size_t>(k);
        // The file stores the bottom row first: with height 3, source row 0 lands in row 2 and
        // source row 2 in row 0.
        const int row = height - 1 - k;
        uint8_t* dst = picture.rgba.data() + static_cast<size_t>(rowBytes) * static_cast<size_t>(row);
        for (int x = 0; x < width; ++x) {
            uint8_t* px = dst + 4 * x;
            if (x == 0 || row == height - 1) {
                px[0] = px[1] = px[2] = 63;
            } else {
                // The file holds blue, green, red, so bytes 0 and 2 change places. The fourth byte
                // is not copied, which leaves alpha at the 0 from assign.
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
    // The header, then as far as its pixel rows reach and no further: the decoder reads
    // nothing past them, and a huge file must not fill the memory.
    bytes->assign(kHeaderBytes, 0);
    // A file shorter than the header leaves a shorter vector; width and height then count as 0 and
    // the decoder refuses it by size.
    bytes->resize(std::fread(bytes->data(), 1, kHeaderBytes, f));
    const uint8_t* header = bytes->data();
    const uint32_t width = bytes->size() == kHeaderBytes ? Le32(header + 18) : 0;
    const uint32_t height = bytes->size() == kHeaderBytes ? Le32(header + 22) : 0;
    // Read as unsigned, a negative height becomes a huge number and fails here, so just the header
    // is kept.
    if (width > 0 && height > 0 && width <= kMaxLogoEdge && height <= kMaxLogoEdge) {
        const uint64_t rows = static_cast<uint64_t>(width) * 4 * height;
        // A 2 x 2 picture at offset 54 has 16 bytes of rows and ends at 70, so 16 bytes are read
        // after the header.
        const uint64_t end = std::min<uint64_t>(Le32(header + 10) + rows, kMaxLogoFileBytes);
        if (end > kHeaderBytes) {
            bytes->resize(static_cast<size_t>(end));
            // Shrinks to what was really read, so a truncated file fails the decoder's length
            // check instead of showing zero bytes as pixels.
            bytes->resize(kHeaderBytes + std::fread(bytes->data() + kHeaderBytes, 1, bytes->size() - kHeaderBytes, f));
        }
    }
    std::fclose(f);
    return true;
}
