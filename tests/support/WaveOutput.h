#pragma once
// OpenAL's wave driver as the sound device of a host run: what the plug-in plays goes to
// a WAVE file, mono, 16-bit, kRate samples a second, written as the driver's own clock
// runs whatever the load. The host's file_size action places a step of the script in
// that file, so "before" and "after" a page message are measured from the moment the
// message was posted, never from a position guessed from the machine's speed.
#include "support/WaveAnalysis.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class WaveOutput {
public:
    static constexpr int kRate = 44100;
    static constexpr int kPeriodFrames = 1024;  // the driver mixes and writes this many at once
    static constexpr int kToneLevel = 2000;     // a sample louder than this is the tone

    // Writes the driver's configuration into folder dir (the file is dir/out.wav).
    explicit WaveOutput(const std::string& dir);

    const std::string& file() const { return file_; }
    // The host's environment that chooses the driver; with tap (the test's OpenAL tap
    // library, tests/e2e/openal_tap) also preloads that, for Restarts.
    std::vector<std::string> Environment(const std::string& tap = "") const;
    // Where the file stood at each start of the plug-in's sound source that the tap saw
    // (its sizes, in order): at the first sound, and wherever the source's queue had run
    // dry because the machine was too busy to feed it in time.
    std::vector<int64_t> Restarts() const;

    // Script lines: the file's size at this step (a console line, see Sizes); a wait until
    // the file holds `seconds` of output from its start, or `seconds` more than now.
    std::string SizeLine() const;
    std::string HoldsLine(double seconds, int timeoutMs = 60000) const;
    std::string GrowsLine(double seconds, int timeoutMs = 60000) const;

    // The sizes that the file_size lines of console gave, in order.
    std::vector<int64_t> Sizes(const std::vector<std::string>& console) const;
    // Bytes that may have been mixed before a file_size line yet lie behind the size it
    // gave: what the driver's stdio buffer holds, and the period it was writing.
    int64_t LagBytes() const;

    // While the host (pid) runs, until deadline: waits for the file_size line number
    // `line` (from 0) on the console file, then for a tone that begins behind the size it
    // gave and has played for `seconds`. False when either does not come.
    bool WaitForTone(const std::string& consolePath, size_t line, double seconds, pid_t host,
                     std::chrono::steady_clock::time_point deadline) const;

private:
    std::string file_;
    std::string conf_;
    std::string tapLog_;
};

// The first sample of samples [from, to) louder than WaveOutput::kToneLevel (to when
// none), and one past the last (from when none).
size_t ToneStart(const WaveFile& wave, size_t from, size_t to);
size_t ToneEnd(const WaveFile& wave, size_t from, size_t to);
