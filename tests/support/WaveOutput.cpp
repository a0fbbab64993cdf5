/*
 * Makes OpenAL Soft play into a wave file and turns sizes of that file into positions in the
 * sound. The constructor writes the configuration and Environment points the host at it; the
 * script lines built here ask the host to report the file's size or wait on it. Sizes picks the
 * reported figures out of the console, and WaitForTone converts one of them with SamplesIn to look
 * for tone written after that moment.
 */
#include "support/WaveOutput.h"

#include "support/ProcessFigures.h"
#include "support/WallhostRun.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

// Rounding to whole samples before doubling keeps the count even, so it never splits a 16-bit
// sample; one second is 2 * kRate bytes.
int64_t OutputBytes(double seconds) { return static_cast<int64_t>(std::lround(seconds * WaveOutput::kRate)) * 2; }

}  // namespace

WaveOutput::WaveOutput(const std::string& dir)
    : file_(dir + "/out.wav"), conf_(dir + "/alsoft.conf"), tapLog_(dir + "/openal-tap.txt")
{
    // The stream closes when the constructor ends, so the file is complete before a host can be
    // given its path. The byte arithmetic here relies on int16 and mono: two bytes per frame.
    std::ofstream conf(conf_);
    conf << "[general]\ndrivers=wave\nsample-type=int16\nchannels=mono\nfrequency=" << kRate
         << "\nperiod_size=" << kPeriodFrames << "\n[wave]\nfile=" << file_ << "\n";
}

std::vector<std::string> WaveOutput::Environment(const std::string& tap) const
{
    std::vector<std::string> environment = {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + conf_};
    if (!tap.empty()) {
        // A preloaded library comes before the address sanitizer's runtime, which then
        // refuses to start unless told that this is meant.
        const char* asan = std::getenv("ASAN_OPTIONS");
        // Options already in ASAN_OPTIONS are kept; the added one comes last, where it overrides
        // an earlier setting of the same flag.
        environment.insert(environment.end(),
                           {"LD_PRELOAD=" + tap, "VW_OPENAL_TAP_LOG=" + tapLog_, "VW_OPENAL_TAP_WAVE=" + file_,
                            std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"});
    }
    return environment;
}

std::vector<int64_t> WaveOutput::Restarts() const
{
    std::vector<int64_t> sizes;
    for (const std::string& line : ReadLines(tapLog_)) {
        long long size = 0;
        if (std::sscanf(line.c_str(), "alSourcePlay %lld", &size) == 1)
            sizes.push_back(size);
    }
    return sizes;
}

std::string WaveOutput::SizeLine() const { return R"({"host":"file_size","file":")" + file_ + R"("})"; }

// The size counts from the start of the file, so 1024 bytes are added for the header: one second
// asks for 1024 + 2 * kRate.
std::string WaveOutput::HoldsLine(double seconds, int timeoutMs) const
{
    // The header is well under a kilobyte.
    return R"({"host":"wait_file","file":")" + file_ + R"(","bytes":)" + std::to_string(1024 + OutputBytes(seconds)) +
           R"(,"timeout_ms":)" + std::to_string(timeoutMs) + "}";
}

std::string WaveOutput::GrowsLine(double seconds, int timeoutMs) const
{
    // Growth consists of samples alone, so there is no header allowance as in HoldsLine.
    return R"({"host":"wait_file","file":")" + file_ + R"(","grow":)" + std::to_string(OutputBytes(seconds)) +
           R"(,"timeout_ms":)" + std::to_string(timeoutMs) + "}";
}

std::vector<int64_t> WaveOutput::Sizes(const std::vector<std::string>& console) const
{
    const std::string prefix = "console[HOST] file_size ";
    const std::string suffix = " " + file_;
    std::vector<int64_t> sizes;
    for (const std::string& line : console) {
        // The length test leaves room for at least one character between prefix and suffix; atoll
        // then stops at the space before the file name.
        if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size() + suffix.size() &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            sizes.push_back(std::atoll(line.c_str() + prefix.size()));
    }
    return sizes;
}

int64_t WaveOutput::LagBytes() const
{
    struct stat info {};
    // A file that cannot be examined counts as 0 here, and the maximum below falls back to BUFSIZ.
    const int64_t buffer = stat(file_.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_blksize) : 0;
    // glibc buffers a file by its block size (by BUFSIZ when it has none); the period the
    // driver was mixing, and the one it had mixed but not yet handed to stdio.
    return std::max<int64_t>(buffer, BUFSIZ) + 2 * kPeriodFrames * 2;
}

bool WaveOutput::WaitForTone(const std::string& consolePath, size_t line, double seconds, pid_t host,
                             std::chrono::steady_clock::time_point deadline) const
{
    // The pause is the loop's step, so the continue below also waits 50 ms before the next try.
    for (; IsRunning(host) && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
        const std::vector<int64_t> sizes = Sizes(ReadLines(consolePath));
        WaveFile wave;
        // The size line may not be printed yet, or the file may still lack its header or data
        // chunk; both simply mean trying again.
        if (sizes.size() <= line || !ReadWave(file_, &wave))
            continue;
        const size_t from = wave.SamplesIn(sizes[line]);
        const size_t start = ToneStart(wave, from, wave.samples.size());
        // ToneStart returns the sample count when it finds nothing, hence the first test. The
        // length runs from the first loud sample to the end of the file: 0.5 s at 8000 Hz needs
        // 4000 samples.
        if (start < wave.samples.size() && wave.samples.size() - start >= static_cast<size_t>(seconds * wave.rate))
            return true;
    }
    return false;
}

size_t ToneStart(const WaveFile& wave, size_t from, size_t to)
{
    to = std::min(to, wave.samples.size());
    for (size_t i = from; i < to; ++i) {
        if (std::abs(static_cast<int>(wave.samples[i])) > WaveOutput::kToneLevel)
            return i;
    }
    return to;
}

size_t ToneEnd(const WaveFile& wave, size_t from, size_t to)
{
    // Here i is one past the sample examined, so the result is an exclusive end: a last loud
    // sample at 99 gives 100. It also lets the unsigned index stop at a from of 0 without
    // wrapping.
    for (size_t i = std::min(to, wave.samples.size()); i > from; --i) {
        if (std::abs(static_cast<int>(wave.samples[i - 1])) > WaveOutput::kToneLevel)
            return i;
    }
    return from;
}
