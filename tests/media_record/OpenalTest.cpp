// The PCM output through OpenAL Soft's wave writer, its null driver and no device.
// The output is one process-wide instance bound to the driver chosen when it was
// made, so each scenario runs in a child process of its own (a death-test child that
// sets up OpenAL's environment, plays, checks and exits with the verdict).
#include "support/MediaFixtures.h"
#include "support/WaveAnalysis.h"

#include "media/VX_OpenAL.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPacketSamples = 320;  // 40 ms at 8000 Hz

// Collects what a child found wrong; Finish exits with it.
class Verdict {
public:
    void Check(bool ok, const std::string& what)
    {
        if (!ok)
            mText += what + "\n";
    }
    [[noreturn]] void Finish()
    {
        fputs(mText.c_str(), stderr);
        fflush(stderr);
        _exit(mText.empty() ? 0 : 1);  // no exit handlers in the child
    }

private:
    std::string mText;
};

std::string Describe(const std::vector<ToneSegment>& tones)
{
    std::ostringstream out;
    for (const ToneSegment& t : tones)
        out << " [" << t.start << "s +" << t.duration << "s " << t.frequency << "Hz]";
    return out.str();
}

// Waits up to timeoutMs for the condition; true when it held.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Queues one packet, waiting for room in the queue (the device plays in real time).
bool QueueWhenRoom(VX_OpenAL* out, const std::vector<int16_t>& pcm, int rate = 8000)
{
    return WaitFor([&] { return out->openAudio(pcm.data(), static_cast<int>(pcm.size() * 2), rate) == 1; }, 20000);
}

// Each look reclaims what played (Update), so the counts it keeps are those of now.
bool WaitPlayedOut(VX_OpenAL* out)
{
    return WaitFor(
        [&] {
            out->Update();
            return out->GetQueued() == out->GetProcessed();
        },
        20000);
}

// Bytes the wave writer has put in its file so far (0 before it exists).
long WaveBytes(const std::string& wav)
{
    struct stat st {};
    return stat(wav.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// Points OpenAL Soft at its wave writer (mono 16-bit at 16 kHz) writing into dir.
std::string UseWaveDriver(const std::string& dir)
{
    const std::string wav = dir + "/out.wav";
    const std::string conf = dir + "/alsoft.conf";
    std::ofstream(conf) << "[general]\nchannels = mono\nsample-type = int16\nfrequency = 16000\n"
                        << "period_size = 256\ndither = false\n[wave]\nfile = " << wav << "\n";
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    return wav;
}

std::vector<ToneSegment> PlayedTones(VX_OpenAL* out, const std::string& wav, Verdict* v)
{
    out->Close();  // finishes the file
    WaveFile wave;
    v->Check(ReadWave(wav, &wave), "the wave writer left no readable file");
    v->Check(wave.rate == 16000, "output rate " + std::to_string(wave.rate));
    return FindTones(wave);
}

class OpenalOutput : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A 500 Hz tone at 8000 Hz comes out at 500 Hz, whole; the packet that made the
// source (a 1500 Hz marker) is not played.
TEST_F(OpenalOutput, ToneComesOutAtItsRate)
{
    EXPECT_EXIT(
        {
            TempDir dir;
            const std::string wav = UseWaveDriver(dir.path());
            Verdict v;
            VX_OpenAL* out = VX_OpenAL::GetInstance(nullptr, kOpenalMono16);
            v.Check(out->HasDevice(), "no wave device");
            const std::vector<int16_t> marker = Tone8k(1500, kPacketSamples);
            v.Check(out->openAudio(marker.data(), kPacketSamples * 2, 8000) == 0, "first packet was queued");
            v.Check(out->HasSource(), "first packet made no source");
            const int packets = 25;
            for (int i = 0; i < packets; ++i)
                v.Check(QueueWhenRoom(out, Tone8k(500, kPacketSamples, i * kPacketSamples)), "no room in time");
            v.Check(WaitPlayedOut(out), "queue never played out");
            const std::vector<ToneSegment> tones = PlayedTones(out, wav, &v);
            // A test thread held back on a loaded machine lets the queue run dry, which
            // splits the tone with silence: every piece is the tone, and together they
            // are every packet, once.
            v.Check(!tones.empty(), "no tone:" + Describe(tones));
            double heard = 0;
            for (const ToneSegment& t : tones) {
                v.Check(std::abs(t.frequency - 500) < 20, "frequency:" + Describe(tones));
                heard += t.duration;
            }
            const double edges = 0.02 * (tones.empty() ? 0 : tones.size() - 1);
            v.Check(std::abs(heard - packets * 0.040) < 0.05 + edges, "duration:" + Describe(tones));
            v.Finish();
        },
        ::testing::ExitedWithCode(0), "");
}

// The counts are those the last reclaim kept, and each packet's reclaim comes before
// the packet is queued: one behind the source while packets come.
TEST_F(OpenalOutput, CountsAreTheLastReclaims)
{
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "null", 1);
            Verdict v;
            VX_OpenAL* out = VX_OpenAL::GetInstance(nullptr, kOpenalMono16);
            const std::vector<int16_t> pcm = Tone8k(500, 8000);  // a second each
            out->openAudio(pcm.data(), 16000, 8000);                // makes the source
            v.Check(out->openAudio(pcm.data(), 16000, 8000) == 1, "the second packet was not queued");
            v.Check(out->GetQueued() == 0, "kept after the packet was queued: " + std::to_string(out->GetQueued()));
            v.Check(out->openAudio(pcm.data(), 16000, 8000) == 1, "the third packet was not queued");
            v.Check(out->GetQueued() == 1, "the third packet's reclaim kept " + std::to_string(out->GetQueued()));
            out->Clear();
            v.Check(out->GetQueued() == 0 && out->GetProcessed() == 0, "counts left after Clear");
            out->Close();
            v.Finish();
        },
        ::testing::ExitedWithCode(0), "");
}

// A burst faster than playback: six are queued, the rest dropped.
TEST_F(OpenalOutput, AtMostSixBuffersWait)
{
    EXPECT_EXIT(
        {
            TempDir dir;
            UseWaveDriver(dir.path());
            Verdict v;
            VX_OpenAL* out = VX_OpenAL::GetInstance(nullptr, kOpenalMono16);
            const std::vector<int16_t> pcm = Tone8k(500, 800);  // 100 ms each
            out->openAudio(pcm.data(), 1600, 8000);
            int queued = 0;
            for (int i = 0; i < 10; ++i)
                queued += out->openAudio(pcm.data(), 1600, 8000);
            v.Check(queued == VX_OpenAL::kMaxQueuedBuffers, "queued " + std::to_string(queued));
            v.Check(out->GetQueued() == VX_OpenAL::kMaxQueuedBuffers, "source holds " + std::to_string(out->GetQueued()));
            out->Close();
            v.Finish();
        },
        ::testing::ExitedWithCode(0), "");
}

// After the queue ran dry, new packets play alone: nothing old is replayed. Rate 0
// means 8000 Hz.
TEST_F(OpenalOutput, DrainedQueueDoesNotReplay)
{
    EXPECT_EXIT(
        {
            TempDir dir;
            const std::string wav = UseWaveDriver(dir.path());
            Verdict v;
            VX_OpenAL* out = VX_OpenAL::GetInstance(nullptr, kOpenalMono16);
            out->openAudio(Tone8k(500, kPacketSamples).data(), kPacketSamples * 2, 8000);
            for (int i = 0; i < 3; ++i)
                v.Check(QueueWhenRoom(out, Tone8k(500, kPacketSamples, i * kPacketSamples)), "first part");
            v.Check(WaitPlayedOut(out), "first part never played out");
            // A gap of silence between the two parts.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            for (int i = 0; i < 3; ++i)
                v.Check(QueueWhenRoom(out, Tone8k(1000, kPacketSamples, i * kPacketSamples), 0), "second part");
            v.Check(WaitPlayedOut(out), "second part never played out");
            const std::vector<ToneSegment> tones = PlayedTones(out, wav, &v);
            v.Check(tones.size() == 2, "expected two tones:" + Describe(tones));
            if (tones.size() == 2) {
                v.Check(std::abs(tones[0].frequency - 500) < 30 && std::abs(tones[1].frequency - 1000) < 50,
                        "frequencies:" + Describe(tones));
                v.Check(std::abs(tones[0].duration - 0.12) < 0.03 && std::abs(tones[1].duration - 0.12) < 0.03,
                        "durations:" + Describe(tones));
            }
            v.Finish();
        },
        ::testing::ExitedWithCode(0), "");
}

// "closeaudio" clears the output: what was queued is not heard, and the next packet
// only makes the source again.
TEST_F(OpenalOutput, ClearSilences)
{
    EXPECT_EXIT(
        {
            TempDir dir;
            const std::string wav = UseWaveDriver(dir.path());
            Verdict v;
            VX_OpenAL* out = VX_OpenAL::GetInstance(nullptr, kOpenalMono16);
            const std::vector<int16_t> pcm = Tone8k(500, 800);  // 100 ms each
            out->openAudio(pcm.data(), 1600, 8000);
            for (int i = 0; i < VX_OpenAL::kMaxQueuedBuffers; ++i)
                out->openAudio(pcm.data(), 1600, 8000);
            // Looks that find nothing played reclaim nothing: the first that finds some
            // keeps the count of all that played.
            v.Check(WaitFor(
                        [&] {
                            out->Update();
                            return out->GetProcessed() >= 1;
                        },
                        20000),
                    "nothing played");
            // What may still be heard: the buffers done and the one playing when the
            // clear comes, and the packet after it.
            const double mayHear = (out->GetProcessed() + 1) * 0.1 + 0.1 + 0.05;
            out->Clear();
            v.Check(!out->HasSource() && out->GetQueued() == 0, "source left after Clear");
            v.Check(out->openAudio(pcm.data(), 1600, 8000) == 0 && out->HasSource(),
                    "first packet after Clear was not the one that makes the source");
            out->Clear();
            // The device runs on past where the queue would have ended: 0.7 s of its
            // 16 kHz, 16-bit mono output more in the file.
            const long cleared = WaveBytes(wav);
            v.Check(WaitFor([&] { return WaveBytes(wav) >= cleared + 16000 * 2 * 7 / 10; }, 20000),
                    "the device stopped writing");
            const std::vector<ToneSegment> tones = PlayedTones(out, wav, &v);
            double heard = 0;
            for (const ToneSegment& t : tones)
                heard += t.duration;
            v.Check(heard > 0.05 && heard < std::min(mayHear, 0.75), "heard" + Describe(tones));
            v.Finish();
        },
        ::testing::ExitedWithCode(0), "");
}

// Standard error in a file for the time of a call; what was written.
std::string CaptureStderr(const std::string& file, const std::function<void()>& call)
{
    fflush(stderr);
    const int saved = dup(2);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
    call();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::atomic<int> g_stateCalls{0};
std::atomic<void*> g_stateUser{nullptr};

void CountState(int, int, void* user)
{
    ++g_stateCalls;
    g_stateUser = user;
}

// The debug switch prints the counts of every reclaim (each packet once there is a
// source) to standard error. Reinit opens the device again, without the source, the
// debug printing and the state callback, and takes the format and user value given.
TEST_F(OpenalOutput, DebugSwitchAndReinit)
{
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "null", 1);
            TempDir dir;
            const std::string errors = dir.File("stderr.txt");
            Verdict v;
            VX_OpenAL* out = VX_OpenAL::GetInstance(nullptr, kOpenalMono16);
            const std::vector<int16_t> pcm = Tone8k(500, kPacketSamples);
            auto play = [&](int packets) {
                return CaptureStderr(errors, [&] {
                    for (int i = 0; i < packets; ++i)
                        out->openAudio(pcm.data(), kPacketSamples * 2, 8000);
                });
            };
            out->CreateSource();
            out->SetStateCallback(&CountState);
            const std::string quiet = play(2);
            v.Check(g_stateCalls == 2, "reclaims " + std::to_string(g_stateCalls));
            v.Check(quiet.empty(), "printed with the switch off: " + quiet);
            out->SetDebugPrint(true);
            const std::string loud = play(2);
            const size_t first = loud.find("Processed = ");
            v.Check(first == 0 && loud.find("\nQueued = ") != std::string::npos &&
                        loud.find("Processed = ", first + 1) != std::string::npos,
                    "two reclaims printed: " + loud);
            out->SetDebugPrint(false);
            v.Check(play(1).empty(), "printed after the switch went off");

            int user = 0;
            out->Reinit(&user, kOpenalMono8);
            v.Check(out->HasDevice(), "no device after Reinit");
            v.Check(!out->HasSource(), "the source outlived Reinit");
            out->SetDebugPrint(true);
            out->Reinit(&user, kOpenalMono8);
            out->CreateSource();
            const int calls = g_stateCalls;
            v.Check(play(2).empty(), "debug printing outlived Reinit");
            v.Check(g_stateCalls == calls, "the state callback outlived Reinit");
            out->SetStateCallback(&CountState);
            play(1);
            v.Check(g_stateUser == &user, "Reinit's user value is not the callback's");
            v.Check(out->openAudio(pcm.data(), 3, 8000) == 1, "3 bytes are 3 samples of 8-bit mono");
            out->Reinit(nullptr, kOpenalMono16);
            out->CreateSource();
            v.Check(out->openAudio(pcm.data(), 3, 8000) == 0, "3 bytes are no whole 16-bit sample");
            play(1);
            v.Check(g_stateUser == &user, "a null user replaced the user value");
            out->Close();
            v.Finish();
        },
        ::testing::ExitedWithCode(0), "");
}

// Every operation of an output without a device, or on the null driver, is harmless.
void ExerciseSilently(VX_OpenAL* out, Verdict* v)
{
    const std::vector<int16_t> pcm = Tone8k(500, kPacketSamples);
    out->CreateSource();
    for (int i = 0; i < 10; ++i)
        out->openAudio(pcm.data(), kPacketSamples * 2, 8000);
    out->Update();
    out->Play();
    out->Stop();
    out->Clear();
    v->Check(out->GetQueued() == 0, "buffers left");
    out->Close();
    v->Check(out->openAudio(pcm.data(), kPacketSamples * 2, 8000) == 0, "played after Close");
}

// A source made ahead of the audio lets the very first packet play; a source that
// exists is kept with what it holds.
TEST_F(OpenalOutput, CreateSourceReadiesTheFirstPacket)
{
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "null", 1);
            Verdict v;
            VX_OpenAL* out = VX_OpenAL::GetInstance(nullptr, kOpenalMono16);
            v.Check(!out->HasSource(), "a source before any audio");
            out->CreateSource();
            v.Check(out->HasSource(), "CreateSource made no source");
            const std::vector<int16_t> pcm = Tone8k(500, 8000);  // a second: still playing below
            v.Check(out->openAudio(pcm.data(), 16000, 8000) == 1, "the first packet was not queued");
            out->Update();
            const int queued = out->GetQueued();
            v.Check(queued == 1, "source holds " + std::to_string(queued));
            out->CreateSource();
            out->Update();
            v.Check(out->HasSource() && out->GetQueued() == queued, "a second CreateSource dropped the queue");
            out->Clear();
            v.Check(!out->HasSource(), "source left after Clear");
            out->Close();
            v.Finish();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(OpenalOutput, NullDriverIsSilent)
{
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "null", 1);
            Verdict v;
            VX_OpenAL* out = VX_OpenAL::GetInstance(nullptr, kOpenalMono16);
            v.Check(out->HasDevice(), "the null driver gives a device");
            ExerciseSilently(out, &v);
            v.Finish();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(OpenalOutput, NoDeviceIsSilent)
{
    EXPECT_EXIT(
        {
            TempDir dir;
            UseWaveDriver(dir.path());
            std::ofstream(dir.File("alsoft.conf")) << "[wave]\nfile =\n";  // the writer will not open
            Verdict v;
            VX_OpenAL* out = nullptr;
            const std::string said = CaptureStderr(dir.File("stderr.txt"), [&] {
                out = VX_OpenAL::GetInstance(nullptr, kOpenalMono16);
            });
            v.Check(said.find("m_Device is null......................\n") != std::string::npos,
                    "no line of its own for the missing device: " + said);
            v.Check(!out->HasDevice(), "a device opened");
            v.Check(out == VX_OpenAL::GetInstance(nullptr, kOpenalMono16), "a second instance");
            ExerciseSilently(out, &v);
            v.Check(!out->HasSource(), "a source without a device");
            v.Finish();
        },
        ::testing::ExitedWithCode(0), "");
}

// The users' holds: the device stays open while any user holds it, closes with the
// last release (an unheld release changes nothing) and opens again for the next user.
[[noreturn]] void HoldTheOutputInTurns()
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    Verdict v;
    VX_OpenAL* out = VX_OpenAL::GetInstance(nullptr, kOpenalMono16);
    const std::vector<int16_t> pcm = Tone8k(500, kPacketSamples);
    const struct {
        int acquires, releases;  // this step's, in that order
        bool open;               // the device afterwards
    } steps[] = {{2, 0, true}, {0, 1, true}, {0, 1, false}, {0, 1, false}, {1, 0, true}, {0, 1, false}};
    for (const auto& step : steps) {
        for (int i = 0; i < step.acquires; ++i)
            out->Acquire();
        for (int i = 0; i < step.releases; ++i)
            out->Release();
        v.Check(out->HasDevice() == step.open, "device open: " + std::to_string(out->HasDevice()));
        out->CreateSource();
        const bool played = out->openAudio(pcm.data(), kPacketSamples * 2, 8000) == 1;
        v.Check(played == step.open, "played: " + std::to_string(played));
    }
    v.Finish();
}

TEST_F(OpenalOutput, LastReleaseClosesTheDevice)
{
    EXPECT_EXIT(HoldTheOutputInTurns(), ::testing::ExitedWithCode(0), "");
}

TEST(OpenalInput, PacketAndRateChecks)
{
    const int16_t pcm[4] = {};
    const struct {
        const void* data;
        int bytes, frameBytes;
        bool ok;
    } packets[] = {
        {pcm, 2, 2, true},    {pcm, 8, 4, true},     {pcm, 3, 2, false},          {pcm, 6, 4, false},
        {pcm, 0, 2, false},   {pcm, -2, 2, false},   {nullptr, 2, 2, false},      {pcm, 1, 1, true},
        {pcm, kMaxPcmPacketBytes, 2, true},          {pcm, kMaxPcmPacketBytes + 2, 2, false},
    };
    for (const auto& row : packets)
        EXPECT_EQ(IsAcceptablePcmPacket(row.data, row.bytes, row.frameBytes), row.ok) << row.bytes;

    const std::pair<int, int> rates[] = {{0, 8000},      {8000, 8000}, {1000, 1000}, {192000, 192000},
                                         {999, -1},      {-8000, -1},  {192001, -1}};
    for (const auto& row : rates)
        EXPECT_EQ(PcmPlaybackRate(row.first), row.second) << row.first;
}

}  // namespace
