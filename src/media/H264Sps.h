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
// SEI, ...) until the first SPS and parses it. 0 with the size set on success, -1
// when no SPS is found or the first one does not parse (outputs untouched).
int H264_GetSizeFromHeader(const uint8_t* data, int size, int* width, int* height);
