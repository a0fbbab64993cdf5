// Motion tracking of a live fisheye camera in the host: the simulated camera VWFISH0002
// films a ball going to and fro south of the lens, and its frame counter stands in the
// picture's corner, outside the circle and too small to be followed. In the multi-view
// mode 8 the tracked window's first view turns toward the ball while tracking is on, and
// stands while it is off.
#include "support/DeviceWallTest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

class MotionTrackingSessionTest : public DeviceWallTest {
protected:
    // The rotation of view 0 of the selected window at the n-th "getcurrentposition".
    static bool Rotation(const HostRun& run, size_t n, float* x, float* z)
    {
        const auto all = run.Events("OnGetCurrentPosition");
        if (all.size() < 3 * (n + 1)) {
            return false;
        }
        const auto& rotation = all[3 * n + 2];
        *x = rotation["x"].get<float>();
        *z = rotation["z"].get<float>();
        return true;
    }
};

constexpr const char* kAsk = R"({"command":"getcurrentposition","index":0})";

// Difference between two angles in degrees, in -180..180.
float AngleDelta(float a, float b)
{
    float d = std::fmod(a - b, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}

}  // namespace

TEST_F(MotionTrackingSessionTest, TrackingTurnsTheViewTowardTheBallOnlyWhileOn)
{
    // The tracker sees every third picture the wall uploads and reports once a blob
    // moved between two of them; so each phase lasts a number of drawn frames, not a
    // time, and a loaded machine just takes longer. The tracked phase asks several
    // times; each ask is answered in turn.
    constexpr size_t kTrackedAsks = 6;
    const std::string drawSome = R"({"host":"wait_swaps","count":6,"timeout_ms":60000})";
    const std::string drawMore = R"({"host":"wait_swaps","count":10,"timeout_ms":60000})";
    std::vector<std::string> script = {
        R"({"command":"connect","connstr":"VWFISH0002","verify":"admin:move123","ctx":0})",
        R"({"host":"wait_event","cmd":"OnConnected","timeout_ms":10000})",
        R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})",
        R"({"host":"wait_event","cmd":"OnFirstFrame","timeout_ms":10000})",
        R"({"command":"switchmode","mode":8,"winIndex":0,"installmode":0})",
        drawSome,
        kAsk,  // 0: off
        drawSome,
        kAsk,  // 1: off, later
        R"({"command":"startmotiontracking","index":0})",
    };
    for (size_t i = 0; i < kTrackedAsks; ++i) {
        script.push_back(drawMore);
        script.push_back(kAsk);  // 2 ..: tracked
    }
    script.push_back(R"({"command":"stopmotiontracking","index":0})");
    // A turn under way runs out on the animation's own clock, within 50 ticks.
    script.push_back(R"({"host":"wait","ms":5000})");
    script.push_back(kAsk);  // stopped
    script.push_back(drawSome);
    script.push_back(kAsk);  // stopped, later
    const HostRun run = RunPage(script);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    constexpr size_t kAsks = 2 + kTrackedAsks + 2;
    float x[kAsks] = {}, z[kAsks] = {};
    for (size_t i = 0; i < kAsks; ++i) {
        ASSERT_TRUE(Rotation(run, i, &x[i], &z[i])) << i << "\n" << run.output;
    }
    EXPECT_EQ(x[1], x[0]);
    EXPECT_EQ(z[1], z[0]);
    float turned = 0;
    for (size_t i = 2; i < 2 + kTrackedAsks; ++i) {
        turned = std::max(turned, std::fabs(x[i] - x[1]) + std::fabs(AngleDelta(z[i], z[1])));
    }
    EXPECT_GT(turned, 1.0f) << "the view did not turn";
    EXPECT_EQ(x[kAsks - 1], x[kAsks - 2]);
    EXPECT_EQ(z[kAsks - 1], z[kAsks - 2]);
    // The ball is 1.3 m south of the lens and at most 0.8 m east or west of that line:
    // below the overview's centre, within 32 degrees of straight down, where the pan is
    // 180 (the azimuth less 90, the azimuth counted from the right, counter-clockwise).
    // The view starts far from there and ends turned there, once its last turn has run
    // out (the aim leans toward the west a little: it takes half the box's last column).
    EXPECT_GT(std::fabs(AngleDelta(z[1], 180.0f)), 90.0f) << "the view starts facing the ball: " << z[1];
    EXPECT_LT(std::fabs(AngleDelta(z[kAsks - 2], 180.0f)), 45.0f)
        << "the view turned " << z[1] << " -> " << z[kAsks - 2] << ", not toward the ball";
    EXPECT_NE(run.output.find("OnMotionTracking......."), std::string::npos);
}
