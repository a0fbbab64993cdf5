/*
 * Reads the fixed bit fields of an ADTS frame header into an AdtsHeader, and packs such a header
 * into the two-byte configuration for a decoder. The output is written only after the checks pass.
 */
#include "media/AdtsHeader.h"

bool ParseAdtsHeader(const uint8_t* data, int length, AdtsHeader* out)
{
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};
    if (!data || !out || length < 7)
        return false;
    // The mask ignores the MPEG version and CRC bits, so both 0xF1 and 0xF9 pass.
    if (data[0] != 0xFF || (data[1] & 0xF6) != 0xF0)  // sync, layer 0
        return false;
    const bool crc = (data[1] & 0x01) == 0;
    const int headerBytes = crc ? 9 : 7;
    const int samplingIndex = (data[2] >> 2) & 0x0F;
    const int channels = ((data[2] & 0x01) << 2) | (data[3] >> 6);
    // A 13-bit length that includes the header: bytes 0x80, 0x2E, 0x7F give 0 + 368 + 3 = 371. It
    // may exceed length when the buffer holds only the frame's start.
    const int frameBytes = ((data[3] & 0x03) << 11) | (data[4] << 3) | (data[5] >> 5);
    // Index 12 is the last entry of kRates, so this check also guards the lookup below.
    if (length < headerBytes || samplingIndex > 12 || channels == 0 || frameBytes < headerBytes)
        return false;
    out->headerBytes = headerBytes;
    out->objectType = (data[2] >> 6) + 1;
    out->samplingIndex = samplingIndex;
    out->sampleRate = kRates[samplingIndex];
    out->channels = channels;
    out->frameBytes = frameBytes;
    return true;
}

void AdtsToAudioSpecificConfig(const AdtsHeader& header, uint8_t out[2])
{
    // 5 bits object type, 4 bits frequency index, 4 bits channel configuration.
    out[0] = static_cast<uint8_t>(((header.objectType & 0x1F) << 3) | ((header.samplingIndex >> 1) & 0x07));
    out[1] = static_cast<uint8_t>(((header.samplingIndex & 1) << 7) | ((header.channels & 0x0F) << 3));
}
