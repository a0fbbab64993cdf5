/*
 * Samples each glyph cell of a line through the caller's lit function, packs the result into a bit
 * pattern and picks the character whose font pattern differs in the fewest pixels. The line's text
 * supplies only the number of glyphs; its characters are never used as a hint.
 */
#include "LabelReader.h"

#include <bitset>

namespace devicesim_test {

namespace {

const char kAlphabet[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.,:/_+#()?";

// Packs the rows into one number, top row in the highest bits, so two glyphs can be compared with
// a single XOR.
uint64_t Pattern(const uint8_t* rows)
{
    uint64_t bits = 0;
    for (int r = 0; r < devicesim::kGlyphHeight; ++r)
        bits = bits << devicesim::kGlyphWidth | rows[r];
    return bits;
}

}  // namespace

std::string ReadLabelLine(const devicesim::LabelLine& line, const std::function<bool(double x, double y)>& lit)
{
    std::string text;
    for (size_t i = 0; i < line.text.size(); ++i) {
        uint8_t seen[devicesim::kGlyphHeight] = {};
        for (int gy = 0; gy < devicesim::kGlyphHeight; ++gy)
            for (int gx = 0; gx < devicesim::kGlyphWidth; ++gx) {
                const double x = line.x + (double(i) * devicesim::kGlyphAdvance + gx + 0.5) * line.scale;
                const double y = line.y + (gy + 0.5) * line.scale;
                if (lit(x, y))
                    seen[gy] |= uint8_t(1 << (devicesim::kGlyphWidth - 1 - gx));
            }
        const uint64_t got = Pattern(seen);
        char best = '~';
        // Starting one above the slack lets 4 wrong pixels pass and leaves '~' at 5. On a tie the
        // earlier character in kAlphabet wins.
        size_t bestDistance = kLabelSlack + 1;
        for (const char* c = kAlphabet; *c; ++c) {
            const size_t d = std::bitset<64>(got ^ Pattern(devicesim::glyphRows(*c))).count();
            if (d < bestDistance) {
                bestDistance = d;
                best = *c;
            }
        }
        text += best;
    }
    return text;
}

}  // namespace devicesim_test
