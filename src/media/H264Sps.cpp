/*
 * Gets the picture size out of an H.264 sequence parameter set (SPS). H264_GetSizeFromHeader walks
 * the units of a buffer, H264_ParseSps removes one unit's escape bytes, and ParseSpsRbsp reads
 * field after field until it reaches the size. The fields have variable length, so a field skipped
 * or read wrongly shifts all that follow. The remaining functions offer the same bit reading to
 * callers that keep their own bit position.
 */
#include "media/H264Sps.h"

#include "media/AnnexB.h"
#include "media/BitReader.h"

#include <algorithm>

namespace {

constexpr int kNalSps = 7;
// Level 6.2 allows 139264 macroblocks per frame; no side may exceed sqrt(8 * that).
constexpr uint32_t kMaxMbsPerSide = 1055;

// Just these profiles carry chroma format, bit depths and scaling lists in the SPS. With a wrong
// answer here the parser would take those bits for the fields that come next, or the reverse.
bool HasChromaFormatFields(uint32_t profileIdc)
{
    switch (profileIdc) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86:
    case 118: case 128: case 138: case 139: case 134: case 135: case 144:
        return true;
    default:
        return false;
    }
}

// Lists 0 to 5 are 4x4 with 16 entries, 6 to 11 are 8x8 with 64.
constexpr int kScalingLists = 12;

// Tables 7-3 and 7-4 of ITU-T H.264, in zig-zag order.
constexpr uint8_t kDefault4x4Intra[16] = {6, 13, 13, 20, 20, 20, 28, 28, 28, 28, 32, 32, 32, 37, 37, 42};
constexpr uint8_t kDefault4x4Inter[16] = {10, 14, 14, 20, 20, 20, 24, 24, 24, 24, 27, 27, 27, 30, 30, 34};
constexpr uint8_t kDefault8x8Intra[64] = {
    6,  10, 10, 13, 11, 13, 16, 16, 16, 16, 18, 18, 18, 18, 18, 23, 23, 23, 23, 23, 23, 25,
    25, 25, 25, 25, 25, 25, 27, 27, 27, 27, 27, 27, 27, 27, 29, 29, 29, 29, 29, 29, 29, 31,
    31, 31, 31, 31, 31, 33, 33, 33, 33, 33, 36, 36, 36, 36, 38, 38, 38, 40, 40, 42};
constexpr uint8_t kDefault8x8Inter[64] = {
    9,  13, 13, 15, 13, 15, 17, 17, 17, 17, 19, 19, 19, 19, 19, 21, 21, 21, 21, 21, 21, 22,
    22, 22, 22, 22, 22, 22, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 27,
    27, 27, 27, 27, 27, 28, 28, 28, 28, 28, 30, 30, 30, 30, 32, 32, 32, 33, 33, 35};

// Intra tables serve lists 0 to 2 and the even ones from 6 on, inter tables the others. The index
// must already be in range.
const uint8_t* DefaultScalingList(int listIndex)
{
    if (listIndex < 6)
        return listIndex < 3 ? kDefault4x4Intra : kDefault4x4Inter;
    return listIndex % 2 == 0 ? kDefault8x8Intra : kDefault8x8Inter;
}

// scaling_list() into list (64 entries of room): 1 the default table, 0 explicit, -1
// (reader failed) for a bad index or delta.
int ReadScalingList(BitReader& br, int listIndex, uint8_t* list)
{
    if (listIndex < 0 || listIndex >= kScalingLists) {
        br.Fail();
        return -1;
    }
    const int sizeOfList = listIndex < 6 ? 16 : 64;
    int lastScale = 8;
    int nextScale = 8;
    bool useDefault = false;
    for (int j = 0; j < sizeOfList; ++j) {
        // Once the next scale is 0 the stream holds no more deltas for this list, so reading on
        // would eat bits of the next field.
        if (nextScale != 0) {
            const int32_t delta = br.ReadSe();
            if (!br.ok() || delta < -128 || delta > 127) {
                br.Fail();
                return -1;
            }
            // Adding 256 keeps the dividend positive, since delta may be as low as -128. A zero on
            // the first entry selects the default table; a later zero only repeats the last scale.
            nextScale = (lastScale + delta + 256) % 256;
            useDefault = j == 0 && nextScale == 0;
        }
        // Deltas 8 and -16 give 16 and then 0, so this entry and all later ones stay 16.
        list[j] = static_cast<uint8_t>(nextScale == 0 ? lastScale : nextScale);
        lastScale = list[j];
    }
    if (!useDefault)
        return 0;
    const uint8_t* table = DefaultScalingList(listIndex);
    for (int j = 0; j < sizeOfList; ++j)
        list[j] = table[j];
    return 1;
}

// Writes width and height only on success. They are the coded size in whole macroblocks, as the
// cropping fields further on are not read: a 1920x1080 stream gives 1920x1088.
bool ParseSpsRbsp(BitReader& br, int* width, int* height)
{
    const uint32_t profileIdc = br.ReadBits(8);
    br.SkipBits(8);  // constraint flags, reserved bits
    br.SkipBits(8);  // level_idc
    if (br.ReadUe() > 31)
        return false;
    if (HasChromaFormatFields(profileIdc)) {
        const uint32_t chromaFormatIdc = br.ReadUe();
        if (chromaFormatIdc > 3)
            return false;
        // The flag exists only for format 3; the order of the test keeps its bit unread for the
        // others.
        if (chromaFormatIdc == 3 && br.ReadFlag())
            return false;  // separate colour planes are not decodable here
        const uint32_t lumaMinus8 = br.ReadUe();
        const uint32_t chromaMinus8 = br.ReadUe();
        // Allows 8 to 14 bits per sample, the same for luma and chroma.
        if (lumaMinus8 > 6 || chromaMinus8 > 6 || lumaMinus8 != chromaMinus8)
            return false;
        br.SkipBits(1);  // qpprime_y_zero_transform_bypass_flag
        if (br.ReadFlag()) {
            // The lists themselves are not needed: only their syntax is consumed.
            uint8_t list[64];
            // Only 4:4:4 video has the four additional 8x8 lists.
            const int lists = chromaFormatIdc == 3 ? kScalingLists : 8;
            for (int i = 0; i < lists && br.ok(); ++i) {
                if (br.ReadFlag())
                    ReadScalingList(br, i, list);
            }
        }
    }
    if (br.ReadUe() > 12)  // log2_max_frame_num_minus4
        return false;
    // Each type brings its own fields; type 2 has none, so it needs no branch.
    const uint32_t pocType = br.ReadUe();
    if (pocType == 0) {
        if (br.ReadUe() > 12)  // log2_max_pic_order_cnt_lsb_minus4
            return false;
    } else if (pocType == 1) {
        br.SkipBits(1);  // delta_pic_order_always_zero_flag
        br.ReadSe();     // offset_for_non_ref_pic
        br.ReadSe();     // offset_for_top_to_bottom_field
        const uint32_t cycle = br.ReadUe();
        if (cycle > 255)
            return false;
        for (uint32_t i = 0; i < cycle && br.ok(); ++i)
            br.ReadSe();
    } else if (pocType > 2) {
        return false;
    }
    if (br.ReadUe() > 16)  // max_num_ref_frames
        return false;
    br.SkipBits(1);  // gaps_in_frame_num_value_allowed_flag
    const uint32_t widthMbsMinus1 = br.ReadUe();
    const uint32_t heightMapUnitsMinus1 = br.ReadUe();
    const bool frameMbsOnly = br.ReadFlag();
    // The limits are checked on the minus-one values, before 1 is added and the result becomes an
    // int, so a huge code cannot wrap. A reader failure in any earlier field is also caught here.
    if (!br.ok() || widthMbsMinus1 >= kMaxMbsPerSide || heightMapUnitsMinus1 >= kMaxMbsPerSide)
        return false;
    // Without frame-only coding a map unit is two macroblocks high: 34 units make 68 rows, or 1088
    // lines. The doubling is why the limit is tested again.
    const int heightMbs = static_cast<int>(heightMapUnitsMinus1 + 1) * (frameMbsOnly ? 1 : 2);
    if (heightMbs > static_cast<int>(kMaxMbsPerSide))
        return false;
    *width = static_cast<int>(widthMbsMinus1 + 1) * 16;
    *height = heightMbs * 16;
    return true;
}

}  // namespace

int H264_ParseSps(const uint8_t* nal, int size, int* width, int* height)
{
    if (!nal || size < 2 || !width || !height)
        return 0;
    // The top bit must be 0 by the standard, and the low five bits are the unit type: 0x67 passes
    // as type 7.
    if ((nal[0] & 0x80) != 0 || (nal[0] & 0x1F) != kNalSps)
        return 0;
    // Escape bytes must go before parsing, as one inside the SPS would shift every later field.
    const std::vector<uint8_t> rbsp = UnescapeRbsp(nal + 1, std::min(size - 1, kMaxParameterSetBytes));
    BitReader br(rbsp.data(), static_cast<int>(rbsp.size()));
    int w = 0;
    int h = 0;
    if (!ParseSpsRbsp(br, &w, &h))
        return 0;
    *width = w;
    *height = h;
    return 1;
}

// Returns -1 once a size is read and a unit other than a good SPS follows, such as the picture
// parameter set. A buffer that runs out gives 0, even if its last unit was an SPS and the size is
// written. Of several good SPS in a row the last one sets the size.
int H264_GetSizeFromHeader(const uint8_t* data, int size, int* width, int* height)
{
    AnnexBReader reader(data, size);
    NalUnitRef unit;
    bool haveSize = false;
    while (reader.Next(&unit)) {
        const bool sps = (unit.data[0] & 0x1F) == kNalSps;
        // Units before the first SPS are passed over: stopping at a key frame's access
        // unit delimiter or SEI would open no decoder for such a camera, ever.
        if (!haveSize && !sps)
            continue;
        if (sps && H264_ParseSps(unit.data, unit.size, width, height)) {
            haveSize = true;
            continue;
        }
        // A first SPS that does not parse is a failure, not the -1 of "stopped behind
        // the SPS", which would take a size that was never read for one.
        return haveSize ? -1 : 0;
    }
    return 0;
}

uint32_t H264_ReadBits(const uint8_t* data, int size, int* bitPos, int bits)
{
    return ReadBitsAt(data, size, bitPos, bits);
}

uint32_t H264_ReadUe(const uint8_t* data, int size, int* bitPos) { return ReadUeAt(data, size, bitPos); }

int32_t H264_ReadSe(const uint8_t* data, int size, int* bitPos) { return ReadSeAt(data, size, bitPos); }

int H264_ScalingList(const uint8_t* data, int size, int* bitPos, int listIndex, uint8_t* out)
{
    uint8_t list[64];
    const int result =
        ReadAtBitPos(data, size, bitPos, [&](BitReader& br) { return ReadScalingList(br, listIndex, list); });
    // Failure shows in the bit position. Leaving before the copy keeps out untouched, as the local
    // list may be only partly filled.
    if (!bitPos || *bitPos == kBitPosFailed)
        return -1;
    // Without out the list is still consumed and the position moves on; with it, 16 entries of
    // room are enough for lists below 6.
    if (out)
        std::copy(list, list + (listIndex < 6 ? 16 : 64), out);
    return result;
}
