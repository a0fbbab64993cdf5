/*
 * Reads the luma picture size from an H.265 SPS by walking its bit fields in stream order, since
 * the size sits behind variable-length parts that must be skipped exactly. The buffer entry point
 * finds the first SPS unit, unescapes its start and hands the body to the parser. The bit-level
 * functions run the same reads from a caller's bit position, so nothing is kept between calls.
 */
#include "media/H265Sps.h"

#include "media/AnnexB.h"
#include "media/BitReader.h"

#include <algorithm>

namespace {

constexpr int kHevcNalSps = 33;
// Level 6.2: MaxLumaPs 35651584, so no side exceeds sqrt(8 * MaxLumaPs).
constexpr uint32_t kMaxLumaSide = 16888;

constexpr uint32_t kChroma420 = 1;
constexpr int kH265SpsBytes = 256;  // of an SPS unit, its NAL header included, that are read
constexpr int kMaxSubLayersMinus1 = 6;

void SkipProfileTierLevel(BitReader& br, int maxSubLayersMinus1)
{
    // The callers' count can be negative or 7 (a 3-bit field reaches it), so it is refused before
    // it drives the loops.
    if (maxSubLayersMinus1 < 0 || maxSubLayersMinus1 > kMaxSubLayersMinus1) {
        br.Fail();
        return;
    }
    br.SkipBits(88);  // general profile space .. general_inbld/reserved flag
    br.SkipBits(8);   // general_level_idc
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        // The flags of all sub-layers precede the first sub-layer's data, so they are stored here
        // and used in the second loop.
        profilePresent[i] = br.ReadFlag();
        levelPresent[i] = br.ReadFlag();
    }
    if (maxSubLayersMinus1 > 0) {
        // Flag pairs and padding always fill 16 bits: with 2 sub-layers, 4 flag bits and 6 * 2
        // padding bits.
        for (int i = maxSubLayersMinus1; i < 8; ++i)
            br.SkipBits(2);  // reserved_zero_2bits
    }
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        if (profilePresent[i])
            br.SkipBits(88);
        if (levelPresent[i])
            br.SkipBits(8);
    }
}

}  // namespace

bool H265_ParseSps(const uint8_t* rbsp, int size, int* width, int* height)
{
    if (!rbsp || size <= 0 || !width || !height)
        return false;
    BitReader br(rbsp, size);
    br.SkipBits(4);  // sps_video_parameter_set_id
    const int maxSubLayersMinus1 = static_cast<int>(br.ReadBits(3));
    if (maxSubLayersMinus1 > kMaxSubLayersMinus1)
        return false;
    br.SkipBits(1);  // sps_temporal_id_nesting_flag
    SkipProfileTierLevel(br, maxSubLayersMinus1);
    if (br.ReadUe() >= 32)  // sps_seq_parameter_set_id
        return false;
    if (br.ReadUe() != kChroma420)  // chroma_format_idc
        return false;
    const uint32_t w = br.ReadUe();
    const uint32_t h = br.ReadUe();
    // One ok() test covers the reads above, and the outputs are set only after it.
    if (!br.ok() || w == 0 || h == 0 || w > kMaxLumaSide || h > kMaxLumaSide)
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

int H265_GetSizeFromHeader(const uint8_t* data, int size, int* width, int* height)
{
    AnnexBReader reader(data, size);
    NalUnitRef unit;
    while (reader.Next(&unit)) {
        // The type is bits 1..6 of the first byte: 0x42 >> 1 is 33. Two bytes are needed for the
        // header skipped below.
        if (unit.size < 2 || ((unit.data[0] >> 1) & 0x3F) != kHevcNalSps)
            continue;
        // The fields up to the picture size lie well within the unit's first bytes.
        const std::vector<uint8_t> rbsp = UnescapeRbsp(unit.data + 2, std::min(unit.size, kH265SpsBytes) - 2);
        return H265_ParseSps(rbsp.data(), static_cast<int>(rbsp.size()), width, height) ? 0 : -1;
    }
    return -1;
}

int H265_FindStartCode(const uint8_t* data, int size, int from, int* codeSize)
{
    int code = FindStartCode(data, size, from);
    if (code < 0)
        return -1;
    int length = 3;
    // A zero before the code is claimed only from offset from onwards: 00 00 00 01 gives 0 and
    // length 4 from 0, but 1 and length 3 from 1.
    if (code > from && data[code - 1] == 0) {
        --code;
        length = 4;
    }
    if (codeSize)
        *codeSize = length;
    return code;
}

uint32_t H265_ReadBits(const uint8_t* data, int size, int* bitPos, int bits)
{
    return ReadBitsAt(data, size, bitPos, bits);
}

uint32_t H265_ReadUe(const uint8_t* data, int size, int* bitPos) { return ReadUeAt(data, size, bitPos); }

bool H265_SkipProfileTierLevel(const uint8_t* data, int size, int* bitPos, int maxSubLayersMinus1)
{
    return ReadAtBitPos(data, size, bitPos, [maxSubLayersMinus1](BitReader& br) {
        SkipProfileTierLevel(br, maxSubLayersMinus1);
        return br.ok();
    });
}
