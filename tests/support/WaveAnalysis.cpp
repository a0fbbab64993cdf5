/*
 * Reads 16-bit WAV data and measures tone and silence in it by sample index. ReadWave comes first,
 * since it fills the rate, channel count, data offset and samples that the measurements use.
 * FindTones sorts 10 ms windows by RMS and then counts zero crossings in each loud run, while
 * QuietStretches and MeanLevel look at single samples in a range cut to the end of the recording.
 */
#include "WaveAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The top byte is made unsigned before its shift, because 0x80 or more shifted by 24 does not fit
// an int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool ReadWave(const std::string& path, WaveFile* wave)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    size_t pos = 12;
    bool haveFormat = false;
    while (pos + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + pos;
        const uint32_t size = Le32(chunk + 4);
        // The length check covers the 8-byte chunk header and 16 bytes of format, so the reads up
        // to chunk + 23 stay inside the file.
        if (memcmp(chunk, "fmt ", 4) == 0 && pos + 8 + 16 <= bytes.size()) {
            wave->channels = Le16(chunk + 10);
            wave->rate = static_cast<int>(Le32(chunk + 12));
            if (Le16(chunk + 22) != 16 || wave->channels < 1)
                return false;
            haveFormat = true;
        } else if (memcmp(chunk, "data", 4) == 0 && haveFormat) {
            wave->dataOffset = pos + 8;
            // Counting from the file's length lets a file that is still being written be read.
            // With 2 channels, 402 remaining bytes give 100 frames; the incomplete last one is
            // dropped.
            const size_t frames = (bytes.size() - pos - 8) / (2 * static_cast<size_t>(wave->channels));
            wave->samples.resize(frames);
            for (size_t i = 0; i < frames; ++i)
                wave->samples[i] = static_cast<int16_t>(Le16(chunk + 8 + i * 2 * wave->channels));
            return true;
        }
        // Chunks are padded to even length: a size of 5 moves on by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    return false;
}

std::vector<ToneSegment> FindTones(const WaveFile& wave, double threshold)
{
    std::vector<ToneSegment> out;
    // At 44100 Hz a window is 441 samples; a rate below 100 gives 0 and no tones.
    const size_t window = static_cast<size_t>(wave.rate / 100);
    if (window == 0)
        return out;
    std::vector<bool> loud;
    for (size_t w = 0; (w + 1) * window <= wave.samples.size(); ++w) {
        double sum = 0;
        for (size_t i = w * window; i < (w + 1) * window; ++i)
            sum += static_cast<double>(wave.samples[i]) * wave.samples[i];
        loud.push_back(std::sqrt(sum / window) > threshold);
    }
    // Only a single quiet window between two loud ones is filled. Two in a row remain a gap, as
    // each has a quiet neighbour.
    for (size_t w = 1; w + 1 < loud.size(); ++w) {
        if (!loud[w] && loud[w - 1] && loud[w + 1])
            loud[w] = true;
    }
    size_t w = 0;
    while (w < loud.size()) {
        if (!loud[w]) {
            ++w;
            continue;
        }
        size_t end = w;
        while (end < loud.size() && loud[end])
            ++end;
        ToneSegment s;
        const double threshold16 = threshold;
        s.start = static_cast<double>(w * window) / wave.rate;
        s.duration = static_cast<double>((end - w) * window) / wave.rate;
        // Sign changes between samples clearly off zero: low-level noise at the edges
        // of a stretch does not count.
        int crossings = 0;
        int sign = 0;
        size_t first = 0, last = 0;
        for (size_t i = w * window; i < end * window; ++i) {
            const int s16 = wave.samples[i];
            const int now = s16 > threshold16 ? 1 : s16 < -threshold16 ? -1 : 0;
            if (now != 0 && sign != 0 && now != sign) {
                if (crossings++ == 0)
                    first = i;
                last = i;
            }
            // Samples near zero keep the last clear sign, so 600, 100, -600 at threshold 500 is
            // one crossing, placed at the third sample.
            if (now != 0)
                sign = now;
        }
        // n crossings span n - 1 half periods.
        if (crossings > 1)
            s.frequency = (crossings - 1) / 2.0 / (static_cast<double>(last - first) / wave.rate);
        out.push_back(s);
        w = end;
    }
    return out;
}

size_t WaveFile::SamplesIn(int64_t fileBytes) const
{
    const int64_t data = fileBytes - static_cast<int64_t>(dataOffset);
    // With the data at 44 in a mono file, 1044 bytes give 500 samples. The floor of 1 avoids
    // dividing by zero on a WaveFile that was never filled.
    return data > 0 ? static_cast<size_t>(data) / (2 * static_cast<size_t>(std::max(channels, 1))) : 0;
}

std::vector<QuietStretch> QuietStretches(const WaveFile& wave, size_t from, size_t to, int threshold,
                                         size_t minSamples)
{
    to = std::min(to, wave.samples.size());
    std::vector<QuietStretch> out;
    size_t quietSince = from;
    // The extra step at i == to closes a stretch that is still open there; i < to is tested first,
    // so samples[to] is not read.
    for (size_t i = from; i <= to; ++i) {
        if (i < to && std::abs(static_cast<int>(wave.samples[i])) <= threshold)
            continue;
        // A stretch from 10 ended by a loud sample at 15 has 5 samples: kept for a minSamples of
        // 4, dropped for 5.
        if (i - quietSince > minSamples)
            out.push_back({quietSince, i});
        quietSince = i + 1;
    }
    return out;
}

double MeanLevel(const WaveFile& wave, size_t from, size_t to)
{
    to = std::min(to, wave.samples.size());
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += std::abs(static_cast<double>(wave.samples[i]));
    return to > from ? sum / static_cast<double>(to - from) : 0;
}

std::vector<int16_t> Tone8k(double frequency, int count, int firstSample)
{
    std::vector<int16_t> pcm(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        pcm[static_cast<size_t>(i)] =
            static_cast<int16_t>(8000 * std::sin(2 * M_PI * frequency * (firstSample + i) / 8000.0));
    return pcm;
}
