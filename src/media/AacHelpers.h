#pragma once
// Small AAC helpers of the recorder and the audio path. No state; any thread.
#include <cstdint>

// Bytes to drop in front of an AAC payload: 7 when it starts with the ADTS sync
// (0xFF then a byte of 0xF0 or more), else 43 (the device's own header). Needs
// length >= 2 to look at the sync; shorter data gives 43.
int AAC_GetHeaderSkip(const uint8_t* data, int length);

// The 2-byte AudioSpecificConfig for AAC LC (object type 2).
void AAC_MakeAudioSpecificConfig(int samplingIndex, int channels, uint8_t out[2]);

// Sampling-frequency index of a rate; 0 for 96000 and for any rate not in the table.
int AAC_GetSampleRateIndex(int rate);
