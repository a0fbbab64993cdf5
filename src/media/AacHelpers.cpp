/*
 * Works out how many bytes precede an AAC payload and packs or looks up the stream parameters a
 * decoder needs.
 */
#include "media/AacHelpers.h"

int AAC_GetHeaderSkip(const uint8_t* data, int length)
{
    if (data && length >= 2 && data[0] == 0xFF && data[1] >= 0xF0)
        return 7;
    return 43;
}

// The frequency index straddles the two bytes. For 48000 Hz (index 3) and 2 channels the result is
// 0x11, 0x90.
void AAC_MakeAudioSpecificConfig(int samplingIndex, int channels, uint8_t out[2])
{
    // 5 bits object type (2), 4 bits frequency index, 4 bits channel configuration.
    out[0] = static_cast<uint8_t>(0x10 | ((samplingIndex >> 1) & 0x07));
    out[1] = static_cast<uint8_t>(((samplingIndex & 1) << 7) | ((channels & 0x0F) << 3));
}

int AAC_GetSampleRateIndex(int rate)
{
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};
    for (int i = 0; i < static_cast<int>(sizeof kRates / sizeof kRates[0]); ++i) {
        if (kRates[i] == rate)
            return i;
    }
    return 0;
}
