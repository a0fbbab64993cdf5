// The plug-in in the host: engine set-up on the first sized view, resizes, context loss,
// swap failure and a host without GL.
#include "support/WallhostRun.h"

#include <algorithm>
#include <regex>

namespace {

struct SwapMark {
    long count;  // swaps completed so far
    long ms;     // the host's clock
};

// The marks the host wrote with {"host":"swaps"}, in order.
std::vector<SwapMark> SwapMarks(const HostRun& run)
{
    std::vector<SwapMark> marks;
    const std::regex pattern(R"(^console\[HOST\] swaps (\d+) at (\d+)$)");
    for (const auto& line : run.console) {
        std::smatch match;
        if (std::regex_match(line, match, pattern)) {
            marks.push_back({std::stol(match[1]), std::stol(match[2])});
        }
    }
    return marks;
}

std::vector<long> SwapCounts(const HostRun& run)
{
    std::vector<long> counts;
    for (const SwapMark& mark : SwapMarks(run)) {
        counts.push_back(mark.count);
    }
    return counts;
}

constexpr const char* kEngineBuilt = "GLES_V2_CreateConnectorManager";
// An idle wall draws only every kIdleRedrawMs; page input makes the loop draw at its next
// turn, so a loop that still turns shows a swap soon after it.
constexpr const char* kPointerMove = R"({"host":"mouse","type":"move","x":20,"y":20,"button":0})";
// Waits for a swap of a loop that turns (a loop that stopped fails the script).
constexpr const char* kSwapped = R"({"host":"wait_swaps","count":1,"timeout_ms":30000})";

class PluginLifecycleTest : public WallhostTest {
protected:
    HostRun RunPlugin(const std::vector<std::string>& script, std::vector<std::string> options = {})
    {
        options.insert(options.begin(), {"--plugin", VideowallPluginPath()});
        return Run(script, options, {"ALSOFT_DRIVERS=null"});
    }
};

}  // namespace

TEST_F(PluginLifecycleTest, ZeroSizedViewBuildsNothingUntilAViewHasASize)
{
    const HostRun run = RunPlugin({
        R"({"host":"view","w":0,"h":300})",
        R"({"host":"wait","ms":100})",
        R"({"host":"swaps"})",
        R"({"host":"view","w":640,"h":480})",
        kSwapped,
        R"({"host":"swaps"})",
        R"({"host":"screenshot","file":"wall.png"})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(CountLinesWith(run.output, kEngineBuilt), 1);
    EXPECT_EQ(CountLinesWith(run.output, "DemoInstance::DidChangeView"), 1);
    const auto counts = SwapCounts(run);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0], 0);
    EXPECT_GT(counts[1], 0);  // the loop turns once the engine exists
    EXPECT_EQ(std::count(run.console.begin(), run.console.end(), "console[LOG] Start init ......................"), 1);
    // The library's start-up line ends its own line, so what the host writes next starts
    // a line of its own.
    EXPECT_NE(run.errors.find("this app bundleId is :\n"), std::string::npos) << run.errors;

    // The wall without video: four windows showing their logo, window 0 marked, and the
    // strip that 640 / 12 leaves at the right edge showing the page, as the empty windows do.
    Picture picture;
    ASSERT_TRUE(ReadPicture(Path("wall.png"), &picture));
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    const uint8_t* strip = picture.At(639, 240);
    const uint8_t* centre = picture.At(159, 120);
    EXPECT_GT(centre[0] + centre[1] + centre[2], 0);
    EXPECT_TRUE(std::equal(strip, strip + 4, centre)) << int(strip[0]) << "," << int(strip[1]) << "," << int(strip[2]);
}

TEST_F(PluginLifecycleTest, SecondViewResizesWithoutASecondEngine)
{
    const HostRun run = RunPlugin({
        R"({"host":"view","w":640,"h":480})",
        R"({"host":"wait","ms":200})",
        R"({"host":"view","w":800,"h":600})",
        R"({"host":"wait","ms":200})",
        R"({"host":"swaps"})",
        kPointerMove,  // page input: the next turn of the loop draws
        kSwapped,
        R"({"host":"swaps"})",
        R"({"host":"screenshot","file":"wall.png"})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(CountLinesWith(run.output, kEngineBuilt), 1);
    EXPECT_EQ(CountLinesWith(run.output, "DemoInstance::DidChangeView"), 2);
    const auto counts = SwapCounts(run);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_GT(counts[1], counts[0]);  // still turning after the resize
    Picture picture;
    ASSERT_TRUE(ReadPicture(Path("wall.png"), &picture));
    EXPECT_EQ(picture.width, 800);
    EXPECT_EQ(picture.height, 600);
}

// A lost context is rebuilt on the main thread: a second engine, and one loop turning,
// not two: the swaps between two marks stay within the host's pace of 60 a second.
TEST_F(PluginLifecycleTest, ContextLossRebuildsOneLoop)
{
    const HostRun run = RunPlugin({
        R"({"host":"view","w":320,"h":240})",
        R"({"host":"wait","ms":200})",
        R"({"host":"lose_context"})",
        R"({"host":"wait","ms":200})",
        R"({"host":"swaps"})",
        kPointerMove,
        kSwapped,
        R"({"host":"wait","ms":1200})",  // the span the pace is measured over
        R"({"host":"swaps"})",
        R"({"host":"screenshot","file":"after.png"})",
    }, {"--fps", "60"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(CountLinesWith(run.output, kEngineBuilt), 2);
    const auto marks = SwapMarks(run);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_GT(marks[1].count, marks[0].count);
    const double perSecond = 1000.0 * (marks[1].count - marks[0].count) / std::max(1L, marks[1].ms - marks[0].ms);
    EXPECT_LE(perSecond, 66.0) << marks[0].count << " then " << marks[1].count;
    Picture picture;
    EXPECT_TRUE(ReadPicture(Path("after.png"), &picture));
}

TEST_F(PluginLifecycleTest, FailedSwapStopsTheLoopAndAResizeDoesNotRestartIt)
{
    const HostRun run = RunPlugin({
        R"({"host":"view","w":320,"h":240})",
        kSwapped,
        R"({"host":"fail_swap"})",
        R"({"host":"wait","ms":200})",
        R"({"host":"swaps"})",
        R"({"host":"view","w":400,"h":300})",
        R"({"host":"wait","ms":300})",
        R"({"host":"swaps"})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto counts = SwapCounts(run);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_GT(counts[0], 0);
    EXPECT_EQ(counts[1], counts[0]);
    EXPECT_EQ(CountLinesWith(run.output, kEngineBuilt), 1);
}

TEST_F(PluginLifecycleTest, InitFailsWithoutTheGlInterface)
{
    const HostRun run = RunPlugin({R"({"host":"view","w":320,"h":240})"},
                                  {"--deny-interface", "PPB_OpenGLES2;1.0"});
    // The host's own failure, after destroying the refused instance: not an abort in
    // the instance's destructor.
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_NE(run.errors.find("DidCreate"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("Assertion"), std::string::npos) << run.errors;
    EXPECT_EQ(CountLinesWith(run.output, kEngineBuilt), 0);
}
