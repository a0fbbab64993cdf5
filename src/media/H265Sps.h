#pragma once
// Picture size from an H.265 sequence parameter set (ITU-T H.265 7.3.2.2.1): the
// luma sample size, without the conformance window (the decoder applies it). No
// state; any thread. Input is never read beyond the given size.
#include <cstdint>

// rbsp: the SPS body after the 2-byte NAL header, emulation-prevention bytes already
// removed. True with the size set when it parses within the standard's limits (a
// sequence parameter set id below 32 taken) and the chroma format is 4:2:0
// (chroma_format_idc 1), the only one of the Main and Main 10 profiles that H.265
// cameras stream; any other format gets no decoder. Else false (outputs untouched).
bool H265_ParseSps(const uint8_t* rbsp, int size, int* width, int* height);

// data: an Annex B buffer. Finds the first SPS NAL unit (type 33) and parses its first
// 256 bytes. 0 with the size set on success, -1 otherwise (outputs untouched).
int H265_GetSizeFromHeader(const uint8_t* data, int size, int* width, int* height);

// Offset of the first start code at or after from: a 00 00 00 01 (*codeSize 4) or a
// 00 00 01 (*codeSize 3; codeSize may be null). -1 when there is none, or for null
// data or a from outside 0..size.
int H265_FindStartCode(const uint8_t* data, int size, int from, int* codeSize);

// Bit reads over an RBSP from *bitPos, most significant bit first: a fixed-width
// field of 0..32 bits and ue(v). A read that runs past the end gives 0 and leaves
// *bitPos at kBitPosFailed (BitReader.h), never touching a byte beyond size.
uint32_t H265_ReadBits(const uint8_t* data, int size, int* bitPos, int bits);
uint32_t H265_ReadUe(const uint8_t* data, int size, int* bitPos);

// Skips profile_tier_level(1, maxSubLayersMinus1) from *bitPos: the general profile
// and level, the sub-layer present flags with their alignment bits, and each
// present sub-layer profile and level. True with *bitPos after it; false with
// *bitPos at kBitPosFailed when the data ends first or maxSubLayersMinus1 is
// outside 0..6.
bool H265_SkipProfileTierLevel(const uint8_t* data, int size, int* bitPos, int maxSubLayersMinus1);
