/*
 * Turns a short text into pixels with two bitmap glyph tables that are read from files or handed
 * in. Drawing walks the text byte by byte, takes one byte or a pair as a character, looks up its
 * glyph's offset, and sends the pixels through one clipping routine. Both tables must be filled
 * before drawing, since text is refused while either is empty.
 */
#include "media/OsdFont.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Glyph files are a few hundred kilobytes; anything far larger is not a font.
constexpr std::streamoff kMaxFontFileBytes = 16 * 1024 * 1024;

bool ReadWhole(const std::string& path, std::vector<uint8_t>* out)
{
    // Opened at the end, so that tellg gives the size; the seek back to 0 must come before the
    // read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        std::printf("error open file %s\n", path.c_str());
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxFontFileBytes) {
        std::printf("error open file %s\n", path.c_str());
        return false;
    }
    out->resize(static_cast<size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(out->data()), size)) {
        out->clear();
        std::printf("error open file %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

void OsdFont::Load(const char* dir)
{
    // Old tables go first, so a failed load can't leave a glyph table from an earlier directory in
    // use.
    Free();
    if (!dir)
        return;
    const std::string base(dir);
    if (!ReadWhole(base + "/asc24.font", &mAsc))
        return;
    // A failure here leaves mHz empty, and IsLoaded then stops single-byte text from being drawn
    // too.
    ReadWhole(base + "/hzk24.font", &mHz);
}

void OsdFont::SetTables(std::vector<uint8_t> ascTable, std::vector<uint8_t> hzTable)
{
    mAsc = std::move(ascTable);
    mHz = std::move(hzTable);
}

void OsdFont::Free()
{
    mAsc.clear();
    mAsc.shrink_to_fit();
    mHz.clear();
    mHz.shrink_to_fit();
}

long OsdFont::AscGlyphOffset(uint8_t code, size_t tableSize)
{
    // Code 65 starts at 65 * 36 = 2340, so the table must hold at least 2376 bytes.
    const long offset = static_cast<long>(code) * kAscGlyphBytes;
    if (static_cast<size_t>(offset) + kAscGlyphBytes > tableSize)
        return -1;
    return offset;
}

long OsdFont::HzGlyphOffset(uint8_t b1, uint8_t b2, size_t tableSize)
{
    // The high bit is dropped and both indexes count from 0x21: 0xB0 0xA1 gives row 15, cell 0,
    // offset 15 * 94 * 72 = 101520. A cell of 94 or more would land in the next row; too large a
    // row is caught by the table size.
    const int row = (b1 & 0x7F) - 0x21;
    const int cell = (b2 & 0x7F) - 0x21;
    if (row < 0 || cell < 0 || cell >= 94)
        return -1;
    const long offset = (static_cast<long>(row) * 94 + cell) * kHzGlyphBytes;
    if (static_cast<size_t>(offset) + kHzGlyphBytes > tableSize)
        return -1;
    return offset;
}

void OsdFont::SetPixel(int x, int y, uint32_t colour, uint32_t* buffer, int width, int height)
{
    if (!buffer || x < 0 || y < 0 || x >= width || y >= height)
        return;
    buffer[static_cast<size_t>(y) * width + x] = colour;
}

void OsdFont::DrawAsc(uint8_t code, int penX, uint32_t colour, uint32_t* buffer, int width, int height) const
{
    const long offset = AscGlyphOffset(code, mAsc.size());
    if (offset < 0)
        return;
    const uint8_t* glyph = mAsc.data() + offset;
    for (int y = 0; y < kGlyphHeight; ++y) {
        for (int x = 0; x < kAscWidth; ++x) {
            // Rows are packed without padding, 12 bits each: row 1 starts at bit 12, in the middle
            // of byte 1.
            const int n = y * kAscWidth + x;
            const bool set = (glyph[n / 8] >> (7 - n % 8)) & 1;
            SetPixel(penX + x, y, set ? colour : kCellBackground, buffer, width, height);
        }
    }
}

void OsdFont::DrawHz(uint8_t b1, uint8_t b2, int penX, uint32_t colour, uint32_t* buffer, int width, int height) const
{
    const long offset = HzGlyphOffset(b1, b2, mHz.size());
    if (offset < 0)
        return;
    const uint8_t* glyph = mHz.data() + offset;
    for (int y = 0; y < kGlyphHeight; ++y) {
        const uint32_t bits = (uint32_t{glyph[y * 3]} << 16) | (uint32_t{glyph[y * 3 + 1]} << 8) | glyph[y * 3 + 2];
        for (int x = 0; x < kHzWidth; ++x) {
            const bool set = (bits >> (23 - x)) & 1;
            SetPixel(penX + x, y, set ? colour : kCellBackground, buffer, width, height);
        }
    }
}

void OsdFont::DrawText(const char* text, uint32_t colour, uint32_t* buffer, int width, int height) const
{
    if (!text || !buffer || width <= 0 || height <= 0 || !IsLoaded())
        return;
    size_t length = 0;
    // The limit is tested before the byte is read, so an unterminated text is not read past 40
    // bytes.
    while (length < kMaxTextBytes && text[length] != '\0')
        ++length;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    int pen = 0;
    for (size_t i = 0; i < length && pen < width; ++i) {
        // 161 is 0xA1, the lowest GB2312 lead byte. The pen moves on even when the glyph is not in
        // the table, which leaves a gap.
        if (bytes[i] < 161) {
            DrawAsc(bytes[i], pen, colour, buffer, width, height);
            pen += kAscWidth;
            continue;
        }
        // A lead byte whose second byte lies beyond the text or the limit is half a
        // character: nothing sensible to draw, and nothing after it.
        if (i + 1 >= length)
            break;
        DrawHz(bytes[i], bytes[i + 1], pen, colour, buffer, width, height);
        pen += kHzWidth;
        ++i;
    }
}

std::vector<uint32_t> OsdFont::RenderText(const char* text, uint32_t colour, int width, int height) const
{
    if (!text || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return {};
    std::vector<uint32_t> buffer(static_cast<size_t>(width) * height, 0u);
    DrawText(text, colour, buffer.data(), width, height);
    return buffer;
}
