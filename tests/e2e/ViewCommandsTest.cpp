// The page's animation, preset and cruise commands in the host, observed through their
// replies and the view positions the page reads back.
#include "support/WallhostRun.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class ViewCommandsTest : public WallhostTest {
protected:
    // The replies of the n-th "getcurrentposition" (0-based) of the run, by type.
    static std::vector<nlohmann::ordered_json> Position(const HostRun& run, size_t n)
    {
        const auto all = run.Events("OnGetCurrentPosition");
        if (all.size() < 3 * (n + 1)) {
            return {};
        }
        return {all.begin() + 3 * n, all.begin() + 3 * (n + 1)};
    }
    static float Value(const std::vector<nlohmann::ordered_json>& replies, int type, const char* axis)
    {
        return replies.at(type)[axis].get<float>();
    }
    // The first of the readings first..first+count-1 whose axis of type passes beyond,
    // or -1: a view that moves is seen moving in one of them however late the window's
    // animation thread is let run.
    static int FirstBeyond(const HostRun& run, size_t first, size_t count, int type, const char* axis, float beyond)
    {
        for (size_t i = first; i < first + count; ++i) {
            const auto reading = Position(run, i);
            if (!reading.empty() && Value(reading, type, axis) > beyond) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

constexpr const char* kAskPosition = R"({"command":"getcurrentposition","index":0})";
constexpr const char* kWait = R"({"host":"wait","ms":400})";
constexpr const char* kPause = R"({"host":"wait","ms":100})";
constexpr size_t kMoveReadings = 12;

// kMoveReadings readings of the view, a pause before each.
void AppendReadings(std::vector<std::string>* script)
{
    for (size_t i = 0; i < kMoveReadings; ++i) {
        script->insert(script->end(), {kPause, kAskPosition});
    }
}

}  // namespace

// "startanimation" answers with the animation's handle (0 for a window outside the
// wall; a view index outside 0..63 gets no answer); a handle the window does not hold
// stops nothing, "stoppresetcurise" stops everything of the window.
TEST_F(ViewCommandsTest, AnimationHandlesAndStops)
{
    std::vector<std::string> script = {
        R"({"command":"startanimation","ex":0,"ey":0,"ez":1,"step":1,"duration":10,"loop":1,"anitype":2,"srcindex":0,"inertia":0,"index":0,"texture":0})",
        R"({"command":"startanimation","ex":0.01,"ey":0,"ez":0,"step":1,"duration":10,"loop":1,"anitype":0,"srcindex":0,"inertia":0,"index":0,"texture":0})",
        R"({"command":"startanimation","ex":0,"ey":0,"ez":1,"step":1,"duration":10,"loop":1,"anitype":2,"srcindex":64,"inertia":0,"index":0,"texture":0})",
        R"({"command":"startanimation","ex":0,"ey":0,"ez":1,"step":1,"duration":10,"loop":1,"anitype":2,"srcindex":0,"inertia":0,"index":64,"texture":0})",
        R"({"command":"stopanimation","srcindex":0,"phandle":123456})",
        kAskPosition,
    };
    AppendReadings(&script);
    // A stop takes the animations off under the lock their steps run in: from the next
    // reading on the view stands.
    script.insert(script.end(), {R"({"command":"stoppresetcurise","winIndex":-1})", kPause, kAskPosition, kWait,
                                 kAskPosition});
    const HostRun run = RunVideowall(script);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto handles = run.Events("OnGetAnmationHandle");
    ASSERT_EQ(handles.size(), 3u);
    EXPECT_NE(handles[0]["phandle"], 0);
    EXPECT_NE(handles[1]["phandle"], 0);
    EXPECT_NE(handles[1]["phandle"], handles[0]["phandle"]);
    EXPECT_EQ(handles[2]["phandle"], 0);
    EXPECT_NE(run.output.find("command == startanimation index:64 error"), std::string::npos);

    const auto first = Position(run, 0), stopped = Position(run, kMoveReadings + 1),
               later = Position(run, kMoveReadings + 2);
    ASSERT_FALSE(later.empty()) << run.output;
    for (int type = 0; type < 3; ++type) EXPECT_EQ(later[type]["type"], type);
    EXPECT_GE(FirstBeyond(run, 1, kMoveReadings, 2, "z", Value(first, 2, "z")), 0)
        << "an unknown handle stopped the rotation";
    EXPECT_GE(FirstBeyond(run, 1, kMoveReadings, 0, "x", Value(first, 0, "x")), 0);
    EXPECT_EQ(Value(later, 2, "z"), Value(stopped, 2, "z"));
    EXPECT_EQ(Value(later, 0, "x"), Value(stopped, 0, "x"));
}

// A cruise stops the window's running animations first, except the wall-mount cruises of
// mode 1 (install modes 1 and 2), which start beside them: after a second cruise at speed
// 0 a ceiling camera's view stands while a wall camera's view turns on.
TEST_F(ViewCommandsTest, CruiseStopsTheRunningTourExceptOnAWallMount)
{
    // In mode 1 with the install mode: a cruise, the view read until it turns, then a
    // second cruise at speed 0 and the view read right after it and on. A cruise stops
    // the tours before it under the lock their steps run in, so a stopped view stands
    // from the reading right after the second cruise.
    std::vector<std::string> script;
    for (int installMode : {2, 0}) {
        script.insert(script.end(),
                      {R"({"command":"switchmode","mode":1,"winIndex":0,"installmode":)" +
                           std::to_string(installMode) + "}",
                       R"({"command":"startcurise","speed":20})"});
        AppendReadings(&script);
        script.insert(script.end(), {R"({"command":"startcurise","speed":0})", kPause, kAskPosition});
        AppendReadings(&script);
    }
    script.insert(script.end(), {R"({"command":"switchmode","mode":3,"winIndex":0,"installmode":0})",
                                 R"({"command":"startcurise","speed":20})", kWait, kAskPosition});
    const HostRun run = RunVideowall(script);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    constexpr size_t kRound = 2 * kMoveReadings + 1;  // the readings of one install mode
    const size_t wallSecond = kMoveReadings, ceilingSecond = kRound + kMoveReadings;
    const auto expand = Position(run, 2 * kRound);
    ASSERT_FALSE(expand.empty()) << run.output;
    EXPECT_GE(FirstBeyond(run, 0, kMoveReadings, 2, "y", 0.0f), 0) << "the wall-mount tour does not turn the view";
    EXPECT_GE(FirstBeyond(run, wallSecond + 1, kMoveReadings, 2, "y", Value(Position(run, wallSecond), 2, "y")), 0)
        << "the wall-mount tour was stopped";
    EXPECT_GE(FirstBeyond(run, kRound, kMoveReadings, 2, "z", 0.0f), 0) << "the ceiling tour does not pan the view";
    const float ceilingStood = Value(Position(run, ceilingSecond), 2, "z");
    for (size_t i = ceilingSecond + 1; i <= ceilingSecond + kMoveReadings; ++i) {
        EXPECT_EQ(Value(Position(run, i), 2, "z"), ceilingStood) << "the first ceiling tour still runs";
    }
    EXPECT_EQ(Value(expand, 2, "z"), 0.0f) << "mode 3 has no tour";
}

// A preset move eases the view towards its target; the page is not told when it ends.
TEST_F(ViewCommandsTest, PresetMoveHeadsForItsTarget)
{
    std::vector<std::string> script = {
        R"({"command":"switchmode","mode":1,"winIndex":0,"installmode":0})",
        R"({"command":"startpresetcurise","usrdata":5,"winIndex":-1,"type":2,"index":0,"x":10,"y":20,"z":30})",
        R"({"command":"startpresetcurise","usrdata":5,"winIndex":64,"type":2,"index":0,"x":10,"y":20,"z":30})",
    };
    // Read the view a while: the move takes its steps from the window's animation thread,
    // which a loaded machine may start late, so one reading of it is seen under way.
    constexpr size_t kReadings = 30;
    for (size_t i = 0; i < kReadings; ++i) {
        script.push_back(R"({"host":"wait","ms":100})");
        script.push_back(kAskPosition);
    }
    const HostRun run = RunVideowall(script);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    float last = 0.0f;
    bool underWay = false;
    for (size_t i = 0; i < kReadings; ++i) {
        const auto reading = Position(run, i);
        ASSERT_FALSE(reading.empty()) << run.output;
        const float z = Value(reading, 2, "z");
        EXPECT_GE(z, last) << "heads for its target, never back";
        EXPECT_LE(z, 30.0f);
        underWay = underWay || (z > 0.0f && z < 30.0f);
        last = z;
    }
    EXPECT_TRUE(underWay) << "the view was never seen on its way to z = 30";
    EXPECT_GT(last, 0.0f);
    EXPECT_NE(run.output.find("command == startpresetcurise index:64 error"), std::string::npos);
}

// Replies that do not fit their 100-byte buffer lose whole fields, never part of one.
TEST_F(ViewCommandsTest, LongPositionReplyIsCut)
{
    std::vector<std::string> script = {
        R"({"command":"startanimation","ex":1e30,"ey":0,"ez":0,"step":1,"duration":10,"loop":0,"anitype":2,"srcindex":0,"inertia":0,"index":0,"texture":0})",
    };
    AppendReadings(&script);
    const HostRun run = RunVideowall(script);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The first reply read after the animation's one step.
    const auto it = std::find_if(run.events.begin(), run.events.end(), [](const std::string& e) {
        return e.find("\"type\":2") != std::string::npos && e.find("\"x\":0.000000,") == std::string::npos;
    });
    ASSERT_NE(it, run.events.end()) << run.output;
    // Cut to the 100-byte buffer between fields: still JSON, the long number whole.
    EXPECT_LE(it->size(), 99u) << *it;
    nlohmann::json parsed;
    ASSERT_NO_THROW(parsed = nlohmann::json::parse(*it)) << *it;
    EXPECT_FLOAT_EQ(parsed["x"].get<float>(), 1e30f) << *it;
    EXPECT_FALSE(parsed.contains("z")) << *it;
}

// A wall-mounted (install mode 1) hemisphere view swings between y = 45 and
// y = -45 degrees, starting towards 45.
TEST_F(ViewCommandsTest, WallMountTourSwingsTowardsFortyFive)
{
    std::vector<std::string> script = {
        R"({"command":"switchmode","mode":1,"winIndex":0,"installmode":1})",
        R"({"command":"startcurise","speed":1})",
    };
    AppendReadings(&script);
    const HostRun run = RunVideowall(script);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_FALSE(Position(run, kMoveReadings - 1).empty()) << run.output;
    // The first reading that moved: on its way up, not yet at the top.
    const int swinging = FirstBeyond(run, 0, kMoveReadings, 2, "y", 0.0f);
    ASSERT_GE(swinging, 0) << "the tour does not turn the view";
    EXPECT_LT(Value(Position(run, swinging), 2, "y"), 45.0f);
    for (int i = 0; i < swinging; ++i) EXPECT_EQ(Value(Position(run, i), 2, "y"), 0.0f) << "swung towards -45 first";
    EXPECT_NE(run.output.find("**1**GLES_V2_GetObjectPosition"), std::string::npos);
}
