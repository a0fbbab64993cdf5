#pragma once
// Reading back what OpenAL's wave writer played: the samples, and the stretches of
// tone in them with their frequency.
#include <cstdint>
#include <string>
#include <vector>

struct WaveFile {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // first channel only
};

// A 16-bit PCM WAV file; the data runs to the end of the file whatever the header
// says. False when there is no fmt and data chunk or the format is not 16-bit.
bool ReadWave(const std::string& path, WaveFile* wave);

struct ToneSegment {
    double start = 0;      // seconds
    double duration = 0;   // seconds
    double frequency = 0;  // Hz, from zero crossings
};

// Stretches where 10 ms windows have an RMS above threshold (gaps shorter than one
// window are closed).
std::vector<ToneSegment> FindTones(const WaveFile& wave, double threshold = 500);

// PCM of a sine of the given frequency at 8000 Hz, amplitude 8000, continuing phase
// from sample firstSample.
std::vector<int16_t> Tone8k(double frequency, int count, int firstSample = 0);
