#pragma once
// Reading back what OpenAL's wave writer played: the samples, and the stretches of
// tone in them with their frequency.
#include <cstdint>
#include <string>
#include <vector>

struct WaveFile {
    int rate = 0;
    int channels = 0;
    size_t dataOffset = 0;         // where the samples begin in the file
    std::vector<int16_t> samples;  // first channel only

    // The samples a file of fileBytes bytes held: the index of the first sample written
    // after the file had that size (0 before the data began).
    size_t SamplesIn(int64_t fileBytes) const;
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

struct QuietStretch {
    size_t begin = 0;  // samples [begin, end)
    size_t end = 0;
};

// The stretches of samples [from, to) longer than minSamples with no sample louder than
// threshold (from and to count as loud): the gaps in a tone, which crosses threshold
// twice a period.
std::vector<QuietStretch> QuietStretches(const WaveFile& wave, size_t from, size_t to, int threshold,
                                         size_t minSamples);

// The mean magnitude of samples [from, to); 0 for none.
double MeanLevel(const WaveFile& wave, size_t from, size_t to);

// PCM of a sine of the given frequency at 8000 Hz, amplitude 8000, continuing phase
// from sample firstSample.
std::vector<int16_t> Tone8k(double frequency, int count, int firstSample = 0);
