/*
 * Converts between 16-bit linear samples and A-law or mu-law bytes, and directly between the two
 * laws by table. The encoders share one segment search and keep the four bits below the leading
 * bit as the step within the segment; the decoders rebuild a value from segment and step. The
 * buffer functions apply the single-sample ones to each element in turn.
 */
#include "media/G711.h"

namespace {

// The highest value of each segment, ascending; the index found becomes the three-bit segment
// number of the code.
constexpr int16_t kSegmentEnds[8] = {0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF, 0x3FFF, 0x7FFF};
// Added to the mu-law magnitude before the search, so that segment borders fall on powers of two;
// the decoder takes it off again.
constexpr int kBias = 0x84;

// Code conversion tables of the G.711 reference (index: code with the sign and
// even-bit inversion removed).
constexpr uint8_t kUlawToAlaw[128] = {
    1,   1,   2,   2,   3,   3,   4,   4,   5,   5,   6,   6,   7,   7,   8,   8,
    9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,
    25,  27,  29,  31,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,
    46,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,
    64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,
    81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,  96,
    97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112,
    113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128};

constexpr uint8_t kAlawToUlaw[128] = {
    1,   3,   5,   7,   9,   11,  13,  15,  16,  17,  18,  19,  20,  21,  22,  23,
    24,  25,  26,  27,  28,  29,  30,  31,  32,  32,  33,  33,  34,  34,  35,  35,
    36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  48,  49,  49,
    50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  64,
    65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  79,
    80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,
    96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127};

}  // namespace

int G711_SearchSegment(int value, const int16_t* table, int size)
{
    for (int i = 0; i < size; ++i) {
        if (value <= table[i])
            return i;
    }
    return size;
}

int16_t G711_AlawToLinear(uint8_t code)
{
    // Undoes the even-bit inversion. Code 0xAA becomes 0xFF: step 15, segment 7, so (240 + 264) <<
    // 6 = 32256, positive because bit 7 of the code is set.
    const int a = code ^ 0x55;
    const int q = a & 0x0F;
    const int s = (a >> 4) & 7;
    int magnitude = (q << 4) + 8;
    if (s >= 1)
        magnitude = ((q << 4) + 264) << (s - 1);
    return static_cast<int16_t>((code & 0x80) ? magnitude : -magnitude);
}

int16_t G711_UlawToLinear(uint8_t code)
{
    // All bits are stored inverted, so a set top bit means negative after this line. Code 0x80
    // gives 0x7F: (120 + 132) << 7 = 32256, less the bias 32124.
    const int u = ~code & 0xFF;
    const int q = u & 0x0F;
    const int s = (u >> 4) & 7;
    const int t = ((q << 3) + kBias) << s;
    return static_cast<int16_t>((u & 0x80) ? kBias - t : t - kBias);
}

uint8_t G711_LinearToAlaw(int16_t sample)
{
    int p = sample;
    int mask = 0xD5;
    if (p < 0) {
        mask = 0x55;
        p = -p - 8;
    }
    const int s = G711_SearchSegment(p, kSegmentEnds, 8);
    if (s >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    // Segments 0 and 1 both have steps of 16, hence the same shift of 4. Sample 1000 lies in
    // segment 2: 1000 >> 5 is 31, step 15, so 0x2F ^ 0xD5 = 0xFA, which decodes to 1008.
    const int quant = (p >> (s < 2 ? 4 : s + 3)) & 0x0F;
    return static_cast<uint8_t>(((s << 4) | quant) ^ mask);
}

uint8_t G711_LinearToUlaw(int16_t sample)
{
    int p = sample;
    int mask = 0xFF;
    if (p < 0) {
        p = kBias - p;
        mask = 0x7F;
    } else {
        p += kBias;
    }
    const int s = G711_SearchSegment(p, kSegmentEnds, 8);
    // Reached by samples beyond 32635 on either side, where the bias lifts the magnitude over the
    // last segment end; they get the largest code of their sign.
    if (s >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    return static_cast<uint8_t>(((s << 4) | ((p >> (s + 3)) & 0x0F)) ^ mask);
}

void G711_DecodeAlaw(int16_t* out, const uint8_t* in, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = G711_AlawToLinear(in[i]);
}

void G711_DecodeUlaw(int16_t* out, const uint8_t* in, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = G711_UlawToLinear(in[i]);
}

void G711_EncodeAlaw(uint8_t* out, const int16_t* in, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = G711_LinearToAlaw(in[i]);
}

void G711_EncodeUlaw(uint8_t* out, const int16_t* in, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = G711_LinearToUlaw(in[i]);
}

uint8_t G711_AlawToUlaw(uint8_t code)
{
    // The XOR strips sign and inversion, leaving an index of 0 to 127: 0xD5 gives index 0, entry 1
    // and the result 0xFE.
    return (code & 0x80) ? static_cast<uint8_t>(0xFF ^ kAlawToUlaw[code ^ 0xD5])
                         : static_cast<uint8_t>(0x7F ^ kAlawToUlaw[code ^ 0x55]);
}

uint8_t G711_UlawToAlaw(uint8_t code)
{
    // This table's entries run from 1 to 128, one above the code, so 1 comes off to fit seven
    // bits.
    return (code & 0x80) ? static_cast<uint8_t>(0xD5 ^ (kUlawToAlaw[0xFF ^ code] - 1))
                         : static_cast<uint8_t>(0x55 ^ (kUlawToAlaw[0x7F ^ code] - 1));
}
