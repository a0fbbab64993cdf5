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
};

constexpr const char* kAskPosition = R"({"command":"getcurrentposition","index":0})";
constexpr const char* kWait = R"({"host":"wait","ms":400})";

// A command, then the view read right after it and a while later.
std::vector<std::string> ThenReadTwice(const std::string& command)
{
    return {command, R"({"host":"wait","ms":100})", kAskPosition, kWait, kAskPosition};
}

}  // namespace

// "startanimation" answers with the animation's handle (0 for a window outside the
// wall; a view index outside 0..63 gets no answer); a handle the window does not hold
// stops nothing, "stoppresetcurise" stops everything of the window.
TEST_F(ViewCommandsTest, AnimationHandlesAndStops)
{
    const HostRun run = RunVideowall({
        R"({"command":"startanimation","ex":0,"ey":0,"ez":1,"step":1,"duration":10,"loop":1,"anitype":2,"srcindex":0,"inertia":0,"index":0,"texture":0})",
        R"({"command":"startanimation","ex":0.01,"ey":0,"ez":0,"step":1,"duration":10,"loop":1,"anitype":0,"srcindex":0,"inertia":0,"index":0,"texture":0})",
        R"({"command":"startanimation","ex":0,"ey":0,"ez":1,"step":1,"duration":10,"loop":1,"anitype":2,"srcindex":64,"inertia":0,"index":0,"texture":0})",
        R"({"command":"startanimation","ex":0,"ey":0,"ez":1,"step":1,"duration":10,"loop":1,"anitype":2,"srcindex":0,"inertia":0,"index":64,"texture":0})",
        R"({"command":"stopanimation","srcindex":0,"phandle":123456})",
        kWait,
        kAskPosition,
        kWait,
        kAskPosition,
        R"({"command":"stoppresetcurise","winIndex":-1})",
        R"({"host":"wait","ms":100})",
        kAskPosition,
        kWait,
        kAskPosition,
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto handles = run.Events("OnGetAnmationHandle");
    ASSERT_EQ(handles.size(), 3u);
    EXPECT_NE(handles[0]["phandle"], 0);
    EXPECT_NE(handles[1]["phandle"], 0);
    EXPECT_NE(handles[1]["phandle"], handles[0]["phandle"]);
    EXPECT_EQ(handles[2]["phandle"], 0);
    EXPECT_NE(run.output.find("command == startanimation index:64 error"), std::string::npos);

    const auto first = Position(run, 0), second = Position(run, 1), stopped = Position(run, 2),
               later = Position(run, 3);
    ASSERT_FALSE(later.empty()) << run.output;
    for (int type = 0; type < 3; ++type) EXPECT_EQ(later[type]["type"], type);
    EXPECT_GT(Value(second, 2, "z"), Value(first, 2, "z")) << "an unknown handle stopped the rotation";
    EXPECT_GT(Value(second, 0, "x"), Value(first, 0, "x"));
    EXPECT_EQ(Value(later, 2, "z"), Value(stopped, 2, "z"));
    EXPECT_EQ(Value(later, 0, "x"), Value(stopped, 0, "x"));
}

// A cruise stops the window's running animations first, except the wall-mount cruises of
// mode 1 (install modes 1 and 2), which start beside them: after a second cruise at speed
// 0 a ceiling camera's view stands while a wall camera's view turns on.
TEST_F(ViewCommandsTest, CruiseStopsTheRunningTourExceptOnAWallMount)
{
    // In mode 1 with the install mode: a cruise, then a second one at speed 0; the view
    // is read after the first, right after the second and a while later.
    std::vector<std::string> script;
    for (int installMode : {2, 0}) {
        script.insert(script.end(),
                      {R"({"command":"switchmode","mode":1,"winIndex":0,"installmode":)" +
                           std::to_string(installMode) + "}",
                       R"({"command":"startcurise","speed":20})", kWait, kAskPosition});
        const auto second = ThenReadTwice(R"({"command":"startcurise","speed":0})");
        script.insert(script.end(), second.begin(), second.end());
    }
    script.insert(script.end(), {R"({"command":"switchmode","mode":3,"winIndex":0,"installmode":0})",
                                 R"({"command":"startcurise","speed":20})", kWait, kAskPosition});
    const HostRun run = RunVideowall(script);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto wallTurning = Position(run, 0), wallSecond = Position(run, 1), wallLater = Position(run, 2),
               ceilingTurning = Position(run, 3), ceilingSecond = Position(run, 4), ceilingLater = Position(run, 5),
               expand = Position(run, 6);
    ASSERT_FALSE(expand.empty()) << run.output;
    EXPECT_GT(Value(wallTurning, 2, "y"), 0.0f) << "the wall-mount tour does not turn the view";
    EXPECT_GT(Value(wallLater, 2, "y"), Value(wallSecond, 2, "y")) << "the wall-mount tour was stopped";
    EXPECT_GT(Value(ceilingTurning, 2, "z"), 0.0f) << "the ceiling tour does not pan the view";
    EXPECT_EQ(Value(ceilingLater, 2, "z"), Value(ceilingSecond, 2, "z")) << "the first ceiling tour still runs";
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
    const HostRun run = RunVideowall({
        R"({"command":"startanimation","ex":1e30,"ey":0,"ez":0,"step":1,"duration":10,"loop":0,"anitype":2,"srcindex":0,"inertia":0,"index":0,"texture":0})",
        kWait,
        kAskPosition,
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto it = std::find_if(run.events.begin(), run.events.end(), [](const std::string& e) {
        return e.find("\"type\":2") != std::string::npos;
    });
    ASSERT_NE(it, run.events.end());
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
    const HostRun run = RunVideowall({
        R"({"command":"switchmode","mode":1,"winIndex":0,"installmode":1})",
        R"({"command":"startcurise","speed":1})",
        kWait,
        kAskPosition,
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto swinging = Position(run, 0);
    ASSERT_FALSE(swinging.empty()) << run.output;
    EXPECT_GT(Value(swinging, 2, "y"), 0.0f);
    EXPECT_LT(Value(swinging, 2, "y"), 45.0f);
    EXPECT_NE(run.output.find("**1**GLES_V2_GetObjectPosition"), std::string::npos);
}
