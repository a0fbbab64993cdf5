#pragma once
// The fixed part of an ADTS header (ISO/IEC 13818-7), as copied AAC streams carry it.
// No state; any thread.
#include <cstdint>

struct AdtsHeader {
    int headerBytes = 0;    // 7, or 9 with the CRC
    int objectType = 0;     // MPEG-4 audio object type (profile + 1; 2 = AAC LC)
    int samplingIndex = 0;  // 0..12
    int sampleRate = 0;     // from the index
    int channels = 0;       // channel configuration 1..7
    int frameBytes = 0;     // header and payload
};

// Parses the header at data. False (out untouched) when length is below the header's
// size, the sync word or layer is wrong, the sampling index is reserved, the channel
// configuration is 0 (given in-band) or the frame length is shorter than the header.
bool ParseAdtsHeader(const uint8_t* data, int length, AdtsHeader* out);

// The 2-byte AudioSpecificConfig that describes the same stream.
void AdtsToAudioSpecificConfig(const AdtsHeader& header, uint8_t out[2]);
