#pragma once
// Picture size from an H.265 sequence parameter set (ITU-T H.265 7.3.2.2.1): the
// luma sample size, without the conformance window (the decoder applies it). No
// state; any thread. Input is never read beyond the given size.
#include <cstdint>

// rbsp: the SPS body after the 2-byte NAL header, emulation-prevention bytes already
// removed. True with the size set when it parses within the standard's limits (any
// chroma format; separate colour planes refused), else false (outputs untouched).
bool H265_ParseSps(const uint8_t* rbsp, int size, int* width, int* height);

// data: an Annex B buffer. Finds the first SPS NAL unit (type 33) and parses it.
// 0 with the size set on success, -1 otherwise (outputs untouched).
int H265_GetSizeFromHeader(const uint8_t* data, int size, int* width, int* height);
