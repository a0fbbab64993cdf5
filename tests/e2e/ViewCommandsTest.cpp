// The page's animation, preset and cruise commands in the host, observed through their
// replies and the view positions the page reads back.
#include "support/WallhostRun.h"

#include <nlohmann/json.hpp>

#include <algorithm>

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

// A second "startcurise" replaces the window's tour, also for a wall-mounted camera whose
// tour never stopped the one before: with speed 0 the view then stands.
TEST_F(ViewCommandsTest, CruiseReplacesTheRunningTour)
{
    const HostRun run = RunVideowall({
        R"({"command":"switchmode","mode":1,"winIndex":0,"installmode":2})",
        R"({"command":"startcurise","speed":20})",
        kWait,
        kAskPosition,
        R"({"command":"startcurise","speed":0})",
        R"({"host":"wait","ms":100})",
        kAskPosition,
        kWait,
        kAskPosition,
        R"({"command":"switchmode","mode":3,"winIndex":0,"installmode":0})",
        R"({"command":"startcurise","speed":20})",
        kWait,
        kAskPosition,
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto turning = Position(run, 0), replaced = Position(run, 1), later = Position(run, 2),
               expand = Position(run, 3);
    ASSERT_FALSE(expand.empty()) << run.output;
    EXPECT_GT(Value(turning, 2, "y"), 0.0f) << "the tour does not pan the view";
    EXPECT_EQ(Value(later, 2, "y"), Value(replaced, 2, "y")) << "the first tour still runs";
    EXPECT_EQ(Value(expand, 2, "z"), 0.0f) << "mode 3 has no tour";
}

// A preset move eases the view towards its target; the page is not told when it ends.
TEST_F(ViewCommandsTest, PresetMoveHeadsForItsTarget)
{
    const HostRun run = RunVideowall({
        R"({"command":"switchmode","mode":1,"winIndex":0,"installmode":0})",
        R"({"command":"startpresetcurise","usrdata":5,"winIndex":-1,"type":2,"index":0,"x":10,"y":20,"z":30})",
        R"({"command":"startpresetcurise","usrdata":5,"winIndex":64,"type":2,"index":0,"x":10,"y":20,"z":30})",
        kWait,
        kAskPosition,
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto moving = Position(run, 0);
    ASSERT_FALSE(moving.empty()) << run.output;
    EXPECT_GT(Value(moving, 2, "z"), 0.0f);
    EXPECT_LT(Value(moving, 2, "z"), 30.0f);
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
