#pragma once
// Picture size from an H.264 sequence parameter set (ITU-T H.264 7.3.2.1.1).
// The size is the coded size in luma samples: whole macroblocks, both fields of an
// interlaced frame, no cropping (the decoder applies the cropping). No state; any
// thread. Input is never read beyond the given size.
#include <cstdint>

// nal: one NAL unit starting at its header byte, emulation-prevention bytes still in.
// 1 with *width and *height set when it is an SPS within the standard's limits,
// else 0 (outputs untouched).
int H264_ParseSps(const uint8_t* nal, int size, int* width, int* height);

// data: an Annex B buffer (a key frame). Skips NAL units (access unit delimiters,
// SEI, ...) until the first SPS, parses it and every SPS right behind it, and stops at
// the first unit after them that is not a parsable SPS: -1 then, with the size of the
// last SPS (a key frame's SPS, PPS, IDR gives -1). 0 when the data ends first (only
// SPS units: the size was read, yet the frame holds no picture), when it holds no SPS
// and when its first SPS does not parse (outputs untouched then). The media object
// takes 0 as failure.
int H264_GetSizeFromHeader(const uint8_t* data, int size, int* width, int* height);

// Bit reads over the bytes of an SPS (RBSP) from *bitPos, most significant bit first:
// a fixed-width field of 0..32 bits, ue(v) and se(v). A read that runs past the end
// gives 0 and leaves *bitPos at kBitPosFailed (BitReader.h), never touching a byte
// beyond size.
uint32_t H264_ReadBits(const uint8_t* data, int size, int* bitPos, int bits);
uint32_t H264_ReadUe(const uint8_t* data, int size, int* bitPos);
int32_t H264_ReadSe(const uint8_t* data, int size, int* bitPos);

// scaling_list() of list listIndex: 0..5 are 4x4 lists of 16 entries, 6..11 8x8 lists
// of 64, in the bitstream's zig-zag order. When the first delta brings the scale to 0
// the list is the default table: Default_4x4_Intra for lists 0..2, Default_4x4_Inter
// for 3..5, Default_8x8_Intra for 6, 8 and 10, Default_8x8_Inter for 7, 9 and 11.
// out (16 or 64 entries; null discards the list) gets the list on success.
// Returns 1 the default table, 0 a list read explicitly; -1 with *bitPos at
// kBitPosFailed and out untouched for a listIndex outside 0..11, a delta_scale
// outside -128..127, or data that ends inside the list.
int H264_ScalingList(const uint8_t* data, int size, int* bitPos, int listIndex, uint8_t* out);
