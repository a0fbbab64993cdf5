#pragma once
#include <cstddef>
#include <cstdint>

// One fuzz input through both SPS parsers and both probes; aborts when a parser
// reports success with a size outside the standards' limits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
