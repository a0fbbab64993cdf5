#include "media/OsdFont.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/MediaFixtures.h"

namespace {

constexpr uint32_t kInk = 0xff000000u;
constexpr uint32_t kCell = 0x66666666u;

// Random glyph bits: every code's glyph differs, so a glyph drawn from the wrong
// offset or with the wrong bit order shows up.
std::vector<uint8_t> RandomTable(size_t bytes, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> table(bytes);
    for (auto& b : table)
        b = static_cast<uint8_t>(rng());
    return table;
}

// Reference reading of the two glyph layouts, written from the file formats.
bool AscBit(const std::vector<uint8_t>& t, int code, int x, int y)
{
    const int bit = y * 12 + x;
    return t[code * 36 + bit / 8] & (0x80 >> (bit % 8));
}

bool HzBit(const std::vector<uint8_t>& t, int b1, int b2, int x, int y)
{
    const int index = ((b1 - 0xA1) * 94 + (b2 - 0xA1)) * 72;
    const uint8_t* row = &t[index + y * 3];
    return row[x / 8] & (0x80 >> (x % 8));
}

struct Cell {
    bool hz;
    int b1, b2;
};

// Expected buffer for a sequence of cells drawn from x = 0.
std::vector<uint32_t> Expected(const std::vector<uint8_t>& asc, const std::vector<uint8_t>& hz,
                               const std::vector<Cell>& cells, int width, int height)
{
    std::vector<uint32_t> out(static_cast<size_t>(width) * height, 0u);
    int pen = 0;
    for (const Cell& c : cells) {
        const int w = c.hz ? 24 : 12;
        for (int y = 0; y < 24 && y < height; ++y) {
            for (int x = 0; x < w; ++x) {
                if (pen + x >= width)
                    continue;
                const bool set = c.hz ? HzBit(hz, c.b1, c.b2, x, y) : AscBit(asc, c.b1, x, y);
                out[y * width + pen + x] = set ? kInk : kCell;
            }
        }
        pen += w;
    }
    return out;
}

class OsdFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        asc = RandomTable(256 * 36, 1);
        hz = RandomTable(94 * 94 * 72, 2);
        font.SetTables(asc, hz);
    }
    std::vector<uint8_t> asc, hz;
    OsdFont font;
};

int CountDrawn(const std::vector<uint32_t>& buf, int width, int column)
{
    int n = 0;
    for (size_t i = column; i < buf.size(); i += width)
        n += buf[i] != 0;
    return n;
}

TEST_F(OsdFontTest, DrawsSingleAndDoubleByteGlyphsFromTheTables)
{
    const char text[] = "A1\xB0\xA1z";  // 'A', '1', GB2312 row 16 cell 1, 'z'
    const std::vector<Cell> cells = {{false, 'A', 0}, {false, '1', 0}, {true, 0xB0, 0xA1}, {false, 'z', 0}};
    const auto got = font.RenderText(text, kInk, 480, 24);
    EXPECT_EQ(got, Expected(asc, hz, cells, 480, 24));
    EXPECT_EQ(CountDrawn(got, 480, 12 + 12 + 24 + 11), 24);  // the last column of 'z'
    EXPECT_EQ(CountDrawn(got, 480, 12 + 12 + 24 + 12), 0);   // nothing after the text
}

TEST_F(OsdFontTest, TextIsCutAtFortyBytesAndAtTheBufferEdge)
{
    struct Row {
        size_t textLength;
        int width;
        int lastDrawnColumn;  // -1: nothing
    };
    const Row rows[] = {
        {40, 480, 479},  // 40 single bytes fill exactly 480 pixels
        {45, 480, 479},  // only the first 40 are drawn
        {45, 600, 479},
        {40, 360, 359},  // from the 31st character on, outside the buffer
        {0, 480, -1},    // empty text: all zero
    };
    for (const Row& r : rows) {
        const std::string text(r.textLength, '#');
        const auto got = font.RenderText(text.c_str(), kInk, r.width, 24);
        ASSERT_EQ(got.size(), static_cast<size_t>(r.width) * 24);
        std::vector<Cell> cells(std::min<size_t>(r.textLength, 40), Cell{false, '#', 0});
        EXPECT_EQ(got, Expected(asc, hz, cells, r.width, 24)) << r.textLength << " x " << r.width;
        int last = -1;
        for (int x = 0; x < r.width; ++x)
            if (CountDrawn(got, r.width, x) > 0)
                last = x;
        EXPECT_EQ(last, r.lastDrawnColumn) << r.textLength << " x " << r.width;
    }
}

TEST_F(OsdFontTest, ShortBufferKeepsTheGlyphsTopRows)
{
    const auto got = font.RenderText("AB", kInk, 30, 10);
    EXPECT_EQ(got, Expected(asc, hz, {{false, 'A', 0}, {false, 'B', 0}}, 30, 10));
}

TEST_F(OsdFontTest, HalfADoubleByteCharacterDrawsNothing)
{
    // 39 single bytes then a lead byte at the limit, its second byte beyond it.
    std::string cut(39, 'x');
    cut += "\xB0\xA1";
    std::vector<Cell> cells(39, Cell{false, 'x', 0});
    EXPECT_EQ(font.RenderText(cut.c_str(), kInk, 480, 24), Expected(asc, hz, cells, 480, 24));
    // A lead byte that ends the text.
    EXPECT_EQ(font.RenderText("a\xB0", kInk, 480, 24), Expected(asc, hz, {{false, 'a', 0}}, 480, 24));
}

TEST_F(OsdFontTest, CodesOutsideTheTableSkipTheirCell)
{
    // Second byte below 0xA1 has no GB2312 cell; the pen still moves on.
    const auto got = font.RenderText("\xB0\x20Q", kInk, 480, 24);
    auto expected = Expected(asc, hz, {{true, 0xB0, 0xA1}, {false, 'Q', 0}}, 480, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            expected[y * 480 + x] = 0;
    EXPECT_EQ(got, expected);
}

TEST(OsdFontOffsets, EveryGlyphLiesInsideItsTable)
{
    struct Row {
        bool hz;
        int b1, b2;
        size_t tableSize;
        long offset;
    };
    const Row rows[] = {
        {false, 0, 0, 36, 0},
        {false, 1, 0, 36, -1},
        {false, 160, 0, 161 * 36, 160 * 36},
        {false, 160, 0, 161 * 36 - 1, -1},
        {true, 0xA1, 0xA1, 72, 0},
        {true, 0xA1, 0xFE, 94 * 72, 93 * 72},
        {true, 0xA2, 0xA1, 94 * 72, -1},
        {true, 0xA1, 0xFF, 1 << 20, -1},  // cell 94 does not exist
        {true, 0xA1, 0xA0, 1 << 20, -1},  // negative cell
        {true, 0xA0, 0xA1, 1 << 20, -1},  // negative row
        {true, 0xFF, 0xA1, 94 * 94 * 72, -1},
    };
    for (const Row& r : rows) {
        const long got = r.hz ? OsdFont::HzGlyphOffset(r.b1, r.b2, r.tableSize)
                              : OsdFont::AscGlyphOffset(r.b1, r.tableSize);
        EXPECT_EQ(got, r.offset) << r.hz << " " << r.b1 << " " << r.b2 << " " << r.tableSize;
    }
}

TEST(OsdFontLoad, UnloadedOrHalfLoadedFontDrawsNothing)
{
    TempDir dir;
    OsdFont font;
    EXPECT_EQ(font.RenderText("12:00", kInk, 480, 24), std::vector<uint32_t>(480 * 24, 0u));
    EXPECT_TRUE(font.RenderText(nullptr, kInk, 480, 24).empty());
    EXPECT_TRUE(font.RenderText("x", kInk, 0, 24).empty());
    EXPECT_TRUE(font.RenderText("x", kInk, 480, -1).empty());

    {
        std::ofstream(dir.File("asc24.font"), std::ios::binary).write(std::string(256 * 36, '\xff').data(), 256 * 36);
    }
    font.Load(dir.path().c_str());  // no hzk24.font
    EXPECT_FALSE(font.IsLoaded());
    EXPECT_EQ(font.RenderText("12:00", kInk, 480, 24), std::vector<uint32_t>(480 * 24, 0u));

    {
        std::ofstream(dir.File("hzk24.font"), std::ios::binary).write("\xff\xff\xff", 3);
    }
    font.Load(dir.path().c_str());
    EXPECT_TRUE(font.IsLoaded());
    const auto got = font.RenderText("1", kInk, 12, 24);
    EXPECT_EQ(got, std::vector<uint32_t>(12 * 24, kInk));
    font.Free();
    EXPECT_FALSE(font.IsLoaded());
}

}  // namespace
