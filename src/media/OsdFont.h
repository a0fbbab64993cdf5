#pragma once
// OsdFont: draws a short text into an RGBA buffer for an on-screen display, from two
// bitmap glyph tables: "asc24.font" (12 x 24 glyphs for single bytes, 36 bytes each,
// the 288 bits packed most significant bit first) and "hzk24.font" (24 x 24 GB2312
// glyphs, 72 bytes each, 3 big-endian bytes per row, in row-cell order).
//
// Ownership: the engine context owns one; the tables are owned here.
// Threads: Load/Free must not run while another thread draws; drawing with loaded
// tables only reads them, so several threads may draw at once.
// A font whose tables are not loaded draws nothing (renderings are all zero).
#include <cstddef>
#include <cstdint>
#include <vector>

class OsdFont {
public:
    static constexpr int kAscWidth = 12;
    static constexpr int kHzWidth = 24;
    static constexpr int kGlyphHeight = 24;
    static constexpr int kAscGlyphBytes = 36;
    static constexpr int kHzGlyphBytes = 72;
    static constexpr int kMaxTextBytes = 40;
    // Colour of the unset pixels of a drawn glyph cell.
    static constexpr uint32_t kCellBackground = 0x66666666u;
    // Largest buffer side RenderText makes.
    static constexpr int kMaxSide = 8192;

    OsdFont() = default;

    // Reads "<dir>/asc24.font" and then "<dir>/hzk24.font" whole; a file that does not
    // open prints "error open file <path>" and leaves its table empty (a missing first
    // file skips the second).
    void Load(const char* dir);
    // Installs tables directly (tests, or a caller holding the glyphs in memory).
    void SetTables(std::vector<uint8_t> ascTable, std::vector<uint8_t> hzTable);
    void Free();
    bool IsLoaded() const { return !mAsc.empty() && !mHz.empty(); }

    // A zeroed width x height buffer of 32-bit pixels with the text drawn. Empty for a
    // null text or a size outside 1..kMaxSide.
    std::vector<uint32_t> RenderText(const char* text, uint32_t colour, int width, int height) const;
    // Draws at most the first 40 bytes of text with the pen starting at x = 0, glyphs
    // in rows 0..23; pixels outside the buffer are not written. A double-byte lead at
    // the end of the text (or at the 40-byte limit) without its second byte, and a
    // code outside the loaded table, draw nothing and stop / skip their cell.
    void DrawText(const char* text, uint32_t colour, uint32_t* buffer, int width, int height) const;
    static void SetPixel(int x, int y, uint32_t colour, uint32_t* buffer, int width, int height);

    // Byte offset of a glyph in its table, or -1 when the glyph does not lie wholly
    // inside a table of tableSize bytes (the tables come from files: every index is
    // checked here).
    static long AscGlyphOffset(uint8_t code, size_t tableSize);
    static long HzGlyphOffset(uint8_t b1, uint8_t b2, size_t tableSize);

private:
    void DrawAsc(uint8_t code, int penX, uint32_t colour, uint32_t* buffer, int width, int height) const;
    void DrawHz(uint8_t b1, uint8_t b2, int penX, uint32_t colour, uint32_t* buffer, int width, int height) const;

    std::vector<uint8_t> mAsc;  // whole content of asc24.font; empty until loaded
    std::vector<uint8_t> mHz;   // whole content of hzk24.font; empty until loaded
};
