// A page that runs all day: the same camera connected, shown and let go again and again,
// with "disconnectall" or with "disconnect". Every cycle gets the handle back, connects
// and shows its first picture, each release is reported once, and what the host holds
// (threads, descriptors, memory) stays flat. VW_CYCLES sets the number of cycles (100 by
// default: past the 64 connections an instance may keep; 30 under the thread checker);
// scripts/long-day runs 1,000.
#include "support/DeviceWallTest.h"
#include "support/PageScript.h"
#include "support/ProcessFigures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

int Cycles()
{
    const char* text = std::getenv("VW_CYCLES");
    const int cycles = text ? std::atoi(text) : 0;
#if defined(__SANITIZE_THREAD__)
    // The thread checker looks at the hand-overs of each cycle, which 30 cycles repeat
    // often enough; the handles past the 64 an instance keeps are the other trees' part.
    constexpr int kDefaultCycles = 30;
#else
    constexpr int kDefaultCycles = 100;
#endif
    return cycles >= 30 ? cycles : kDefaultCycles;
}

class ConnectionCyclesTest : public DeviceWallTest {
protected:
    // Runs the cycles, each ended by `release` (a page command), and looks at the host
    // after the first picture of the sampled cycles. Returns the run; figures by cycle.
    HostRun RunCycles(const std::string& release, const std::string& releasedEvent,
                      std::map<int, ProcessFigures>* figures)
    {
        const int cycles = Cycles();
        const std::vector<int> samples = {10, cycles / 2, cycles};
        std::vector<std::string> script;
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            script.push_back(R"({"command":"connect","connstr":"VWCAM0001","verify":"admin:admin123","ctx":)" +
                             std::to_string(cycle) + "}");
            script.push_back(WaitConnectedLine());
            script.push_back(R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":1})");
            script.push_back(WaitEventLine("OnFirstFrame"));
            if (std::find(samples.begin(), samples.end(), cycle) != samples.end()) {
                script.push_back(WaitFileLine("go-" + std::to_string(cycle)));
            }
            script.push_back(release);
            if (!releasedEvent.empty()) {
                script.push_back(WaitEventLine(releasedEvent));
            }
        }
        // A small quarantine: memory the sanitizer holds back from reuse would hide a
        // trend (or make one).
        const pid_t host = StartPage(script, 320, 240,
                                     {"ALSOFT_DRIVERS=null", "ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16"});
        for (const int cycle : samples) {
            // The host holds at the cycle's file once its picture has come.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120 + 2 * cycles);
            while (CountEventLines(Path("events.txt"), "OnFirstFrame") < cycle && IsRunning(host) &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            (*figures)[cycle] = ReadProcessFigures(host);
            std::printf("cycle %d: %s\n", cycle, Describe((*figures)[cycle]).c_str());
            std::ofstream(Path("go-" + std::to_string(cycle))) << "go";
        }
        // A cycle takes well under a second even in a sanitizer build on a busy machine.
        return Finish(host, std::chrono::seconds(120 + 2 * cycles));
    }

    void ExpectEveryCycleShown(const HostRun& run)
    {
        const int cycles = Cycles();
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const auto before = run.Events("OnBeforeConnect");
        ASSERT_EQ(before.size(), size_t(cycles));
        for (const auto& event : before) {
            ASSERT_EQ(event["conn"], 1) << "every cycle gets the handle back: " << event.dump();
        }
        EXPECT_EQ(run.Events("OnConnected").size(), size_t(cycles));
        EXPECT_EQ(run.Events("OnFirstFrame").size(), size_t(cycles));
        EXPECT_TRUE(run.Events("OnError").empty());
        EXPECT_TRUE(run.Events("OnDisconnected").empty());
        EXPECT_TRUE(run.Events("OnRequestFailed").empty());
    }

    // The host holds as many threads and descriptors late in the run as early, and its
    // memory grows by no more than a slack for what the allocators keep.
    static void ExpectFlat(const std::map<int, ProcessFigures>& figures)
    {
        ASSERT_EQ(figures.size(), 3u);
        const ProcessFigures& early = figures.begin()->second;
        const ProcessFigures& middle = std::next(figures.begin())->second;
        const ProcessFigures& late = figures.rbegin()->second;
        EXPECT_EQ(late.threads, early.threads);
        EXPECT_EQ(late.fds, early.fds);
        EXPECT_LT(late.rssKb - middle.rssKb, 64 * 1024) << "memory keeps growing";
    }
};

// "disconnectall" gives the handle back as "disconnect" does, and reports it once.
TEST_F(ConnectionCyclesTest, ConnectShowAndDisconnectAll)
{
    std::map<int, ProcessFigures> figures;
    const HostRun run = RunCycles(R"({"command":"disconnectall"})", "OnDisconnectAll", &figures);
    ExpectEveryCycleShown(run);
    EXPECT_EQ(run.Events("OnDisconnectAll").size(), size_t(Cycles())) << "one release a cycle, each told once";
    ExpectFlat(figures);
}

// "disconnect" and the next connect of the same handle: the close is the old link's.
TEST_F(ConnectionCyclesTest, ConnectShowAndDisconnect)
{
    std::map<int, ProcessFigures> figures;
    const HostRun run = RunCycles(R"({"command":"disconnect","conn":1,"channel":0,"stream":1})", "", &figures);
    ExpectEveryCycleShown(run);
    ExpectFlat(figures);
}

}  // namespace
