// Motion tracking of a live fisheye camera in the host: the frame counter that the
// simulated camera draws into its picture changes at every frame, which is motion. In
// the multi-view mode 8 the tracked window's first view turns toward it while tracking
// is on, and stands while it is off.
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

}  // namespace

TEST_F(MotionTrackingSessionTest, TrackingTurnsTheViewOnlyWhileOn)
{
    // The tracker sees only pictures the wall draws (every third), and reports at the
    // second one that differs from the one before; so each phase lasts a number of drawn
    // frames, not a time, and a loaded machine just takes longer. The tracked phase asks
    // several times and any turn counts; each ask is answered in turn.
    constexpr size_t kTrackedAsks = 6;
    const std::string drawSome = R"({"host":"wait_swaps","count":6,"timeout_ms":60000})";
    const std::string drawMore = R"({"host":"wait_swaps","count":10,"timeout_ms":60000})";
    std::vector<std::string> script = {
        R"({"command":"connect","connstr":"VWFISH0001","verify":"admin:fish123","ctx":0})",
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
        turned = std::max(turned, std::fabs(x[i] - x[1]) + std::fabs(z[i] - z[1]));
    }
    EXPECT_GT(turned, 1.0f) << "the view did not turn";
    EXPECT_EQ(x[kAsks - 1], x[kAsks - 2]);
    EXPECT_EQ(z[kAsks - 1], z[kAsks - 2]);
    EXPECT_NE(run.output.find("OnMotionTracking......."), std::string::npos);
}
