// wallhost as a program: scripts in, events, console lines, pictures and exit codes out.
#include "Script.h"
#include "support/ProcessFigures.h"
#include "support/WallhostRun.h"

#include <nlohmann/json.hpp>

#include <filesystem>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

using nlohmann::ordered_json;

namespace {

const char* kView = R"({"host":"view","w":64,"h":48})";
const char* kRedOverBlue = R"({"command":"color","r":255,"g":0,"b":0,"a":255,"br":0,"bg":0,"bb":255,"ba":255})";
const char* kWaitDrawn = R"({"host":"wait_event","cmd":"drawn","timeout_ms":10000})";

ordered_json Got(const ordered_json& echo) { return echo.at("got"); }

}  // namespace

// Page messages become vars of their JSON types: integers that fit 32 bits stay
// integers, everything else numeric is a double; keys keep the line's order.
TEST_F(WallhostTest, PageMessagesKeepTheirJsonTypes)
{
    const HostRun run = Run({
        R"({"z":300,"b":3.9,"c":-2.7,"d":"text","e":{"f":[1,"x",true,null]},"g":4294967296,"h":-2147483648})",
        R"("hello")",
        "42",
        "2147483648",
        R"([1,2.5])",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto echoes = run.Events("echo");
    ASSERT_EQ(echoes.size(), 5u);

    const ordered_json dict = Got(echoes[0]).at("dict");
    const std::vector<std::pair<std::string, ordered_json>> expected = {
        {"z", {{"int", 300}}},
        {"b", {{"double", 3.9}}},
        {"c", {{"double", -2.7}}},
        {"d", {{"string", "text"}}},
        {"e", ordered_json::parse(R"({"dict":[["f",{"array":[{"int":1},{"string":"x"},{"bool":true},{"null":null}]}]]})")},
        {"g", {{"double", 4294967296.0}}},
        {"h", {{"int", -2147483648LL}}},
    };
    ASSERT_EQ(dict.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(dict[i][0], expected[i].first);
        EXPECT_EQ(dict[i][1], expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(Got(echoes[1]), ordered_json({{"string", "hello"}}));
    EXPECT_EQ(Got(echoes[2]), ordered_json({{"int", 42}}));
    EXPECT_EQ(Got(echoes[3]), ordered_json({{"double", 2147483648.0}}));
    EXPECT_EQ(Got(echoes[4]), ordered_json::parse(R"({"array":[{"int":1},{"double":2.5}]})"));
}

// Messages are handled in script order, and what a plug-in thread posts is written in
// the order it posted.
TEST_F(WallhostTest, MessagesKeepTheirOrder)
{
    std::vector<std::string> script;
    for (int i = 0; i < 20; ++i) {
        script.push_back("{\"i\":" + std::to_string(i) + "}");
    }
    script.push_back(R"({"command":"thread","n":300})");
    script.push_back(R"({"host":"wait_event","cmd":"thread_done","timeout_ms":10000})");
    const HostRun run = Run(script);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto echoes = run.Events("echo");
    ASSERT_EQ(echoes.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Got(echoes[i]).at("dict")[0][1].at("int"), i);
    }
    const auto posted = run.Events("thread");
    ASSERT_EQ(posted.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(posted[i].at("i"), i);
    }
}

// From another thread, main-thread interfaces are refused and CallOnMainThread brings
// the work over to the main thread.
TEST_F(WallhostTest, OtherThreadsReachTheMainThreadOnlyByPosting)
{
    const HostRun run = Run({R"({"command":"thread","n":0})",
                             R"({"host":"wait_event","cmd":"on_main","timeout_ms":10000})"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto done = run.Events("thread_done");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].at("main"), false);
    EXPECT_NE(done[0].at("swap"), -1);  // never PP_OK_COMPLETIONPENDING
    EXPECT_NE(run.errors.find("PPB_Graphics3D::SwapBuffers called off the main thread; refused"), std::string::npos)
        << run.errors;
    EXPECT_EQ(run.Events("on_main").at(0).at("main"), true);
}

// A var that is no string is written as its JSON; a line break inside a text does not
// split the event.
TEST_F(WallhostTest, PostedVarsAreWrittenAsJsonOnOneLine)
{
    const HostRun run = Run({R"({"command":"post_var"})"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::vector<std::string> expected = {R"({"cmd":"var","n":1.5,"list":[1,"a"]})", "two\\nlines"};
    ASSERT_GE(run.events.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(run.events.end() - 2, run.events.end()), expected);
}

// Console lines carry their level; DidDestroy runs at the end of the script.
TEST_F(WallhostTest, ConsoleLinesNameTheirLevel)
{
    const HostRun run = Run({R"({"command":"log","text":"hello \"there\""})"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::vector<std::string> expected = {
        R"(console[TIP] hello "there")",  R"(console[LOG] hello "there")", R"(console[WARNING] hello "there")",
        R"(console[ERROR] hello "there")", "console[LOG] destroyed",
    };
    EXPECT_EQ(run.console, expected);
}

// Mouse events arrive with their button, position and movement, the wheel with its
// delta; a class the plug-in did not request is not delivered.
TEST_F(WallhostTest, InputEventsOfRequestedClassesOnly)
{
    const HostRun run = Run({
        R"({"host":"mouse","type":"down","x":10,"y":20})",
        R"({"host":"mouse","type":"move","x":15,"y":26,"button":0})",
        R"({"host":"mouse","type":"up","x":15,"y":26,"button":2})",
        R"({"host":"mouse","type":"wheel","dy":-2.5})",
        R"({"command":"input","classes":1})",
        R"({"host":"mouse","type":"wheel","dy":7})",
        R"({"host":"mouse","type":"move","x":1,"y":2})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto events = run.Events("input");
    const std::vector<ordered_json> expected = {
        {{"cmd", "input"}, {"type", 0}, {"button", 0}, {"x", 10}, {"y", 20}, {"movement_x", 10}, {"movement_y", 20}},
        {{"cmd", "input"}, {"type", 2}, {"button", 0}, {"x", 15}, {"y", 26}, {"movement_x", 5}, {"movement_y", 6}},
        {{"cmd", "input"}, {"type", 1}, {"button", 2}, {"x", 15}, {"y", 26}, {"movement_x", 0}, {"movement_y", 0}},
        {{"cmd", "input"}, {"type", 5}, {"dx", 0}, {"dy", -2.5}},
        {{"cmd", "input"}, {"type", 2}, {"button", -1}, {"x", 1}, {"y", 2}, {"movement_x", -14}, {"movement_y", -24}},
    };
    EXPECT_EQ(events, expected);
}

// A burst delivers its events back to back: the loop runs what the first one asked for
// only after the last one, while single mouse actions each get a turn of the loop.
TEST_F(WallhostTest, MouseBurstRunsNothingBetweenItsEvents)
{
    const HostRun run = Run({
        R"({"host":"mouse","type":"down","x":1,"y":1})",
        R"({"host":"mouse","type":"up","x":1,"y":1})",
        R"({"host":"mouse_burst","events":[{"type":"down","x":2,"y":2},{"type":"up","x":2,"y":2},)"
        R"({"type":"wheel","dy":3}]})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::vector<std::string> order;
    for (const std::string& line : run.events) {
        const auto event = ordered_json::parse(line, nullptr, false);
        const std::string cmd = event.is_object() ? event.value("cmd", "") : "";
        if (cmd == "input" || cmd == "input_after") {
            order.push_back(cmd + " " + std::to_string(event.value("type", -1)));
        }
    }
    const std::vector<std::string> expected = {
        "input 0", "input_after 0", "input 1", "input_after 1",
        "input 0", "input 1", "input 5", "input_after 0", "input_after 1", "input_after 5",
    };
    EXPECT_EQ(order, expected);
    const auto inputs = run.Events("input");
    ASSERT_EQ(inputs.size(), 5u);
    EXPECT_EQ(inputs[2]["x"], 2);
    EXPECT_EQ(inputs[4]["dy"], 3);
}

// wait_file ends as soon as the file holds the bytes asked for, and fails the script,
// saying how far the file got, when it does not in time.
TEST_F(WallhostTest, WaitFileWaitsForTheSizeOrFails)
{
    {
        std::ofstream out(Path("five.bin"));
        out << "12345";
    }
    struct Row {
        std::string action;
        int exitCode;
        const char* message;
    };
    const Row rows[] = {
        {R"({"host":"wait_file","file":"five.bin","timeout_ms":60000})", 0, ""},
        {R"({"host":"wait_file","file":"five.bin","bytes":5,"timeout_ms":60000})", 0, ""},
        {R"({"host":"wait_file","file":"five.bin","bytes":6,"timeout_ms":50})", 1,
         "script line 1: wait_file \"five.bin\" timed out after 50 ms with 5 of 6 bytes"},
        {R"({"host":"wait_file","file":"none.bin","timeout_ms":50})", 1,
         "wait_file \"none.bin\" timed out after 50 ms with 0 of 1 bytes"},
        {R"({"host":"wait_file","file":"five.bin","grow":2,"timeout_ms":50})", 1,
         "wait_file \"five.bin\" timed out after 50 ms with 5 of 7 bytes"},
    };
    for (const Row& row : rows) {
        const HostRun run = Run({row.action});
        EXPECT_EQ(run.exitCode, row.exitCode) << row.action << ": " << run.errors;
        EXPECT_NE(run.errors.find(row.message), std::string::npos) << row.action << ": " << run.errors;
    }
}

// file_size says how large a file is at that step of the script; a wait_file with
// "grow" counts from the size the file had when the wait began.
TEST_F(WallhostTest, FileSizeAndGrowCountFromTheirStep)
{
    std::ofstream(Path("growing.bin")) << "12345";
    const pid_t host = Start({R"({"host":"file_size","file":"growing.bin"})",
                              R"({"host":"wait_file","file":"growing.bin","grow":3,"timeout_ms":120000})",
                              R"({"host":"file_size","file":"growing.bin"})",
                              R"({"host":"file_size","file":"none.bin"})"});
    // Grows by a byte at a time until the host is done, however long it takes to start.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (std::ofstream out(Path("growing.bin"), std::ios::app); IsRunning(host) &&
                                                                 std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
        out << 'x' << std::flush;
    }
    const HostRun run = Finish(host);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::vector<std::pair<std::string, long long>> sizes;  // file, size
    for (const std::string& line : run.console) {
        long long size = 0;
        char name[64] = {};
        if (std::sscanf(line.c_str(), "console[HOST] file_size %lld %63s", &size, name) == 2)
            sizes.emplace_back(name, size);
    }
    ASSERT_EQ(sizes.size(), 3u) << ::testing::PrintToString(run.console);
    EXPECT_EQ(sizes[0].first, "growing.bin");
    EXPECT_GE(sizes[0].second, 5);
    EXPECT_GE(sizes[1].second, sizes[0].second + 3);
    EXPECT_EQ(sizes[2], std::make_pair(std::string("none.bin"), -1LL));  // no such file
}

// The screenshot is framebuffer 0 of the bound context, written top row first.
TEST_F(WallhostTest, ScreenshotHoldsTheDrawnPictureTopDown)
{
    const HostRun run = Run({kView, kRedOverBlue, kWaitDrawn, R"({"host":"screenshot","file":"shot.png"})"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    Picture picture;
    ASSERT_TRUE(ReadPicture(Path("shot.png"), &picture));
    ASSERT_EQ(picture.width, 64);
    ASSERT_EQ(picture.height, 48);
    // Reference: the plug-in clears the lower half (GL rows 0..23) blue, the rest red.
    int wrong = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint8_t* p = picture.At(x, y);
            const bool blue = y >= 24;
            const uint8_t want[4] = {static_cast<uint8_t>(blue ? 0 : 255), 0, static_cast<uint8_t>(blue ? 255 : 0),
                                     255};
            for (int c = 0; c < 4; ++c) {
                wrong += std::abs(p[c] - want[c]) > 1;  // tolerance: one step of 8 bits
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A second view resizes the one context: DidChangeView twice, one context, the picture
// at the new size.
TEST_F(WallhostTest, SecondViewResizesTheContext)
{
    const HostRun run = Run({kView, R"({"host":"view","w":32,"h":16})", kRedOverBlue, kWaitDrawn,
                             R"({"host":"screenshot","file":"small.png"})"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto views = run.Events("view");
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0], ordered_json::parse(R"({"cmd":"view","n":1,"w":64,"h":48,"resize":0})"));
    EXPECT_EQ(views[1], ordered_json::parse(R"({"cmd":"view","n":2,"w":32,"h":16,"resize":0})"));
    EXPECT_EQ(run.Events("context").size(), 1u);
    Picture picture;
    ASSERT_TRUE(ReadPicture(Path("small.png"), &picture));
    EXPECT_EQ(picture.width, 32);
    EXPECT_EQ(picture.height, 16);
    EXPECT_EQ(picture.At(0, 0)[0], 255);
    EXPECT_EQ(picture.At(0, 15)[2], 255);
}

// A lost context refuses swaps and binds at once, the plug-in hears of the loss, and a
// context made afterwards works.
TEST_F(WallhostTest, LostContextIsReportedAndRefused)
{
    const HostRun run = Run({
        kView, kRedOverBlue, kWaitDrawn,
        R"({"host":"lose_context"})",
        R"({"host":"wait_event","cmd":"rebuilt","timeout_ms":10000})",
        R"({"command":"color","r":0,"g":255,"b":0,"a":255})", kWaitDrawn,
        R"({"host":"screenshot","file":"after.png"})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto lost = run.Events("context_lost");
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].at("old_swap"), -50);  // PP_ERROR_CONTEXT_LOST
    EXPECT_EQ(lost[0].at("rebind"), false);
    const auto rebuilt = run.Events("rebuilt");
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_EQ(rebuilt[0].at("ok"), true);
    Picture picture;
    ASSERT_TRUE(ReadPicture(Path("after.png"), &picture));
    EXPECT_EQ(picture.At(10, 10)[1], 255);
    EXPECT_EQ(picture.At(10, 10)[0], 0);
}

TEST_F(WallhostTest, FailSwapCompletesTheNextSwapWithAnError)
{
    const HostRun run = Run({kView, kRedOverBlue, kWaitDrawn, R"({"host":"fail_swap"})",
                             R"({"host":"wait_event","cmd":"swap_failed","timeout_ms":10000})"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto failed = run.Events("swap_failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].at("result"), -2);  // PP_ERROR_FAILED
}

// Swap completions are paced by --fps: never closer than a frame apart, so twenty of
// them take at least nineteen frames of the host's clock, however fast the machine.
TEST_F(WallhostTest, FpsPacesTheSwaps)
{
    const HostRun run = Run({kView, kRedOverBlue, kWaitDrawn, R"({"host":"swaps"})",
                             R"({"host":"wait_swaps","count":20,"timeout_ms":60000})", R"({"host":"swaps"})",
                             R"({"command":"count"})"},
                            {"--fps", "20"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::vector<std::pair<long, long>> marks;  // swaps, host ms
    for (const std::string& line : run.console) {
        long count = 0, ms = 0;
        if (std::sscanf(line.c_str(), "console[HOST] swaps %ld at %ld", &count, &ms) == 2)
            marks.emplace_back(count, ms);
    }
    ASSERT_EQ(marks.size(), 2u) << ::testing::PrintToString(run.console);
    EXPECT_GE(marks[1].first - marks[0].first, 20);
    EXPECT_GE(marks[1].second - marks[0].second, 19 * 50 * 0.95);
    const auto counts = run.Events("swaps");
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_GE(counts[0].at("min_interval_ms").get<double>(), 50.0 * 0.95);
}

// wait_swaps counts from where it starts, and fails, saying how far it got, when the
// plug-in draws nothing (no view, so no context).
TEST_F(WallhostTest, WaitSwapsWaitsForThatManyMoreSwapsOrFails)
{
    const HostRun drawn = Run({kView, kRedOverBlue, kWaitDrawn, R"({"command":"count"})",
                               R"({"host":"wait_swaps","count":12,"timeout_ms":60000})", R"({"command":"count"})"});
    ASSERT_EQ(drawn.exitCode, 0) << drawn.errors;
    const auto counts = drawn.Events("swaps");
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_GE(counts[1].at("count").get<int>() - counts[0].at("count").get<int>(), 12);

    const HostRun idle = Run({R"({"host":"wait_swaps","count":1,"timeout_ms":50})"});
    EXPECT_EQ(idle.exitCode, 1);
    EXPECT_NE(idle.errors.find("script line 1: wait_swaps timed out after 50 ms with 0 of 1 swaps"),
              std::string::npos)
        << idle.errors;
}

// wait_event uses up the events up to its match: the second wait for the same cmd needs
// a second such event.
TEST_F(WallhostTest, WaitEventNeedsAFreshEventEachTime)
{
    const HostRun ok = Run({R"({"a":1})", R"({"host":"wait_event","cmd":"echo","timeout_ms":5000})"});
    EXPECT_EQ(ok.exitCode, 0) << ok.errors;
    const HostRun twice = Run({R"({"a":1})", R"({"host":"wait_event","cmd":"echo","timeout_ms":5000})",
                               R"({"host":"wait_event","cmd":"echo","timeout_ms":200})"});
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_NE(twice.errors.find("script line 3: wait_event \"echo\" timed out after 200 ms"), std::string::npos)
        << twice.errors;
    EXPECT_EQ(twice.console.back(), "console[LOG] destroyed");  // torn down in order all the same
}

// Failures end the run with a non-zero code and one clear line on standard error.
TEST_F(WallhostTest, FailuresExitNonZeroWithAReason)
{
    struct Row {
        const char* name;
        std::vector<std::string> script;
        std::vector<std::string> options;
        int exitCode;
        const char* message;
        std::vector<std::string> environment = {};
    };
    const std::vector<std::string> connectAndWait = {
        R"({"host":"view","w":64,"h":48})",
        R"({"command":"connect","connstr":"VWCAM0001","verify":"admin:admin123","ctx":1})",
        R"({"host":"wait_event","cmd":["OnConnected","OnDisconnected"],"timeout_ms":60000})"};
    const std::vector<Row> rows = {
        {"missing plug-in", {}, {"--plugin", "/nonexistent/libnone.so"}, 1, "plug-in not found: /nonexistent/libnone.so"},
        {"missing script", {}, {"--script", "/nonexistent/script.jsonl"}, 1,
         "cannot open script /nonexistent/script.jsonl: No such file or directory"},
        {"bad JSON", {R"({"a":1})", "{oops"}, {}, 1, "script.jsonl:2: not valid JSON"},
        {"wrong type", {R"({"host":"wait","ms":"100"})"}, {}, 1, "script.jsonl:1: \"ms\" must be a whole number"},
        // Nothing listens at the simulator's address: the stand-in SDK says so, and the
        // failed wait shows the event the page got.
        {"no simulator", connectAndWait, {"--plugin", VideowallPluginPath()}, 1,
         "liblynkclient.so: no device simulator answers at 127.0.0.1:1 (DEVICESIM_ADDR)",
         {"DEVICESIM_ADDR=127.0.0.1:1", "ALSOFT_DRIVERS=null"}},
        {"no simulator: the page's event", connectAndWait, {"--plugin", VideowallPluginPath()}, 1,
         "wait_event \"OnConnected\": \"OnDisconnected\" came first: {\"cmd\":\"OnDisconnected\",\"error\":3",
         {"DEVICESIM_ADDR=127.0.0.1:1", "ALSOFT_DRIVERS=null"}},
        {"unknown action", {R"({"host":"dance"})"}, {}, 1, "script.jsonl:1: unknown host action \"dance\""},
        {"bad option", {}, {"--fps", "0"}, 2, "--fps wants a whole number 1..10000"},
        {"screenshot without context", {R"({"host":"screenshot","file":"x.png"})"}, {}, 1,
         "script line 1: screenshot: no 3D context is bound (a \"view\" action must come first)"},
        {"the first of several events is not the one waited for",
         {R"({"a":1})", R"({"host":"wait_event","cmd":["never","echo"],"timeout_ms":60000})"}, {}, 1,
         "script line 2: wait_event \"never\": \"echo\" came first"},
        {"a window without a display", {}, {"--window"}, 1, "--window needs an X display"},
        {"GL denied", {}, {"--deny-interface", "PPB_OpenGLES2;1.0"}, 1, "DidCreate returned PP_FALSE"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> environment = {"DISPLAY="};
        environment.insert(environment.end(), row.environment.begin(), row.environment.end());
        const HostRun run = Run(row.script, row.options, environment);
        EXPECT_EQ(run.exitCode, row.exitCode) << row.name << ": " << run.errors;
        EXPECT_NE(run.errors.find(row.message), std::string::npos) << row.name << ": " << run.errors;
    }
}

// A script path that names a folder is refused with the reason, before anything runs.
TEST_F(WallhostTest, ScriptThatIsAFolderIsRefused)
{
    ASSERT_TRUE(std::filesystem::create_directory(Path("script.jsonl")));
    const HostRun run = Run({});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("script.jsonl is a directory, not a file of JSON lines"), std::string::npos)
        << run.errors;
    EXPECT_TRUE(run.console.empty()) << "the plug-in was not loaded";
}

// wait_event with several names ends at the first that comes; the first name is the one
// waited for.
TEST_F(WallhostTest, WaitEventTakesTheFirstOfSeveral)
{
    const HostRun run = Run({R"({"a":1})", R"({"host":"wait_event","cmd":["echo","never"],"timeout_ms":60000})",
                             R"({"b":2})", R"({"host":"wait_event","cmd":["echo"]})"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.Events("echo").size(), 2u);
}

// --help names every option and every script action.
TEST_F(WallhostTest, HelpNamesEveryOptionAndAction)
{
    const HostRun run = Run({}, {"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* word : {"--plugin", "--size", "--script", "--events", "--console", "--fps", "--page-color",
                             "--window", "--deny-interface", "--help", "\"view\"", "\"wait\"", "\"wait_event\"",
                             "\"mouse\"", "\"screenshot\"", "\"swaps\"", "\"wait_swaps\"", "\"lose_context\"", "\"fail_swap\"",
                             "\"quit\"", "Exit codes"}) {
        EXPECT_NE(run.output.find(word), std::string::npos) << word;
    }
    // Every action the script parser takes, with every key it accepts, as the parser's
    // own table has them: a new action or key cannot be left out of the help.
    for (const auto& [action, keys] : ScriptActionKeys()) {
        EXPECT_NE(run.output.find("{\"host\":\"" + action + "\""), std::string::npos) << action;
        for (const std::string& key : keys)
            EXPECT_NE(run.output.find("\"" + key + "\""), std::string::npos) << action << " " << key;
    }
}

// A screenshot shows the plug-in over the page as a browser composites it: transparent
// pixels show the page colour, half-transparent ones mix; without a page the plug-in's
// own pixels, alpha and all.
TEST_F(WallhostTest, ScreenshotShowsThePageBehindThePlugin)
{
    const std::vector<std::string> script = {
        kView, R"({"command":"color","r":255,"g":0,"b":0,"a":128,"br":0,"bg":0,"bb":255,"ba":64})", kWaitDrawn,
        R"({"host":"screenshot","file":"shot.png"})"};
    const struct {
        std::vector<std::string> options;
        uint8_t top[4], bottom[4];
    } rows[] = {
        {{}, {152, 24, 24, 255}, {36, 36, 100, 255}},                              // the default dark grey
        {{"--page-color", "ffffff"}, {255, 127, 127, 255}, {191, 191, 255, 255}},  // a white page
        {{"--page-color", "none"}, {255, 0, 0, 128}, {0, 0, 255, 64}},
    };
    for (const auto& row : rows) {
        const HostRun run = Run(script, row.options);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        Picture picture;
        ASSERT_TRUE(ReadPicture(Path("shot.png"), &picture));
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(picture.At(10, 5)[c], row.top[c], 1) << c;
            EXPECT_NEAR(picture.At(10, 40)[c], row.bottom[c], 1) << c;
        }
    }
}

// A refused instance is still destroyed before the host exits.
TEST_F(WallhostTest, RefusedInstanceIsDestroyed)
{
    const HostRun run = Run({R"({"a":1})"}, {}, {"HOST_TEST_PLUGIN_FAIL_CREATE=1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.console, std::vector<std::string>{"console[LOG] destroyed"});
    EXPECT_TRUE(run.Events("echo").empty());
}
