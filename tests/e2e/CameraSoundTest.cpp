// A camera's sound through the plug-in to OpenAL's wave-file driver, one camera of each
// audio codec in turn: once it plays, it plays without a gap.
#include "support/DeviceWallTest.h"
#include "support/PageScript.h"
#include "support/WaveOutput.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

class CameraSoundTest : public DeviceWallTest {};

struct SoundCamera {
    const char* id;
    const char* verify;
    const char* codec;
};

// The default device set's cameras, one a codec.
const SoundCamera kSoundCameras[] = {
    {"VWCAM0001", "admin:admin123", "G.711 A-law"},
    {"VWCAM0002", "admin:cam265", "AAC behind the device's header"},
    {"VWFISH0001", "admin:fish123", "AAC"},
};

}  // namespace

// Each camera's tone, from half a second after it began until the next camera was
// chosen, has no stretch of silence over 20 ms (the decoder's and the output's start-up
// may take the first half second). The cameras loop a second or so of sound, so a
// seam in the loop shows within the two seconds measured. A busy machine may feed the
// output too late, so that its queue runs dry and the plug-in starts it again: such a
// pause ends where the tap saw the restart, and is the machine's, not the sound's.
TEST_F(CameraSoundTest, EachCodecPlaysWithoutGaps)
{
    constexpr double kPlaySeconds = 2.5;
    const WaveOutput out(dir_);
    std::vector<std::string> script;
    const int count = static_cast<int>(std::size(kSoundCameras));
    for (int i = 0; i < count; ++i) {
        const std::string conn = std::to_string(i + 1);
        script.push_back(std::string(R"({"command":"connect","connstr":")") + kSoundCameras[i].id +
                         R"(","verify":")" + kSoundCameras[i].verify + R"(","ctx":)" + conn + "}");
        script.push_back(WaitConnectedLine());
        script.push_back(R"({"command":"openvideo","winindex":)" + std::to_string(i) + R"(,"conn":)" + conn +
                         R"(,"channel":0,"stream":1})");
        script.push_back(WaitEventLine("OnFirstFrame"));
    }
    for (int i = 0; i < count; ++i) {
        const std::string conn = std::to_string(i + 1);
        script.push_back(out.SizeLine());
        script.push_back(R"({"command":"openaudio","conn":)" + conn + "}");
        script.push_back(WaitFileLine("heard-" + conn));
        script.push_back(out.SizeLine());
        script.push_back(R"({"command":"closeaudio","conn":)" + conn + "}");
        // Past what the driver had mixed before "closeaudio", before the next begins.
        script.push_back(out.GrowsLine(0.2));
    }
    const pid_t host = StartPage(script, 320, 240, out.Environment(VW_OPENAL_TAP));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::vector<bool> heard;
    for (int i = 0; i < count; ++i) {
        heard.push_back(out.WaitForTone(Path("console.txt"), 2 * static_cast<size_t>(i), kPlaySeconds, host, deadline));
        std::ofstream(Path("heard-" + std::to_string(i + 1))) << "go";
    }
    const HostRun run = Finish(host);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::vector<int64_t> sizes = out.Sizes(run.console);
    ASSERT_EQ(sizes.size(), 2 * std::size(kSoundCameras));
    WaveFile wave;
    ASSERT_TRUE(ReadWave(out.file(), &wave)) << "no wave output";
    const size_t lag = wave.SamplesIn(static_cast<int64_t>(wave.dataOffset) + out.LagBytes());
    std::vector<size_t> restarts;
    for (const int64_t size : out.Restarts())
        restarts.push_back(wave.SamplesIn(size));
    ASSERT_FALSE(restarts.empty()) << "the tap saw no start of the sound";
    for (int i = 0; i < count; ++i) {
        const SoundCamera& camera = kSoundCameras[i];
        ASSERT_TRUE(heard[static_cast<size_t>(i)]) << camera.id << ": no tone after \"openaudio\"";
        const size_t chosen = wave.SamplesIn(sizes[2 * static_cast<size_t>(i)]);
        const size_t left = wave.SamplesIn(sizes[2 * static_cast<size_t>(i) + 1]);
        const size_t settled = ToneStart(wave, chosen, left) + static_cast<size_t>(wave.rate / 2);
        ASSERT_GE(left, settled + static_cast<size_t>(2 * wave.rate)) << camera.id;
        // A silence still running when the next camera was chosen is left out: whether
        // the machine or the sound made it, no restart after it tells.
        const size_t heard = ToneEnd(wave, settled, left);
        const size_t gapLimit = static_cast<size_t>(wave.rate / 50);  // 20 ms
        for (const QuietStretch& gap : QuietStretches(wave, settled, heard, WaveOutput::kToneLevel / 2, gapLimit)) {
            // The restart came after the silence began (give or take what the driver had
            // mixed and not yet written) and before the sound came back.
            const bool starved = std::any_of(restarts.begin(), restarts.end(), [&](size_t at) {
                return at + lag >= gap.begin && at <= gap.end;
            });
            const double ms = 1000.0 * static_cast<double>(gap.end - gap.begin) / wave.rate;
            if (starved) {
                std::printf("%s: %.1f ms paused where the machine fed the output late\n", camera.id, ms);
                continue;
            }
            ADD_FAILURE() << camera.id << " (" << camera.codec << "): " << ms << " ms of silence at "
                          << static_cast<double>(gap.begin) / wave.rate << " s of the output";
        }
    }
}
