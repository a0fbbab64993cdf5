// A page session on the wall with a fisheye camera: split to nine windows, select with
// the mouse, maximise and restore, every view mode of the camera's window, a drag in
// it; the screenshots change where the step changes the wall and nowhere else, and the
// events tell the page what happened.
#include "support/DeviceWallTest.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace {

struct Area {
    int x, y, w, h;
};

// Mean absolute difference per channel (RGB) over an area of two screenshots.
double MeanDifference(const Picture& a, const Picture& b, Area area)
{
    double total = 0;
    long count = 0;
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            for (int c = 0; c < 3; ++c) total += std::abs(int(p[c]) - int(q[c]));
            count += 3;
        }
    }
    return count ? total / count : 0.0;
}

class WallSessionTest : public DeviceWallTest {
protected:
    Picture Shot(const std::string& name)
    {
        Picture p;
        EXPECT_TRUE(ReadPicture(Path(name), &p)) << name;
        return p;
    }
};

constexpr int kViewW = 640, kViewH = 480;
// A few frames drawn since the last action: what it changed is on the screen.
constexpr const char* kDrawn = R"({"host":"wait_swaps","count":3,"timeout_ms":30000})";
// The nine-window layout (3 x 3 of 4 x 4 units of 640 / 12 = 53 and 480 / 12 = 40 px),
// with a margin that keeps the cells' frames out.
constexpr Area kNineCell0{4, 4, 204, 152};
constexpr Area kNineOthers{216, 168, 416, 304};  // windows 4, 5, 7, 8: logos only

}  // namespace

TEST_F(WallSessionTest, SplitMaximiseRestoreAndEveryViewMode)
{
    std::vector<std::string> script = {
        R"({"command":"connect","connstr":"VWFISH0001","verify":"admin:fish123","ctx":0})",
        R"({"host":"wait_event","cmd":"OnConnected","timeout_ms":10000})",
        R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})",
        R"({"host":"wait_event","cmd":"OnFirstFrame","timeout_ms":10000})",
        R"({"command":"splitscreen","mode":4})",
        kDrawn,
        R"({"host":"screenshot","file":"nine.png"})",
        // Select window 4 (the middle cell), then window 0 again.
        R"({"host":"mouse","type":"down","x":318,"y":240,"button":0})",
        R"({"host":"mouse","type":"up","x":318,"y":240,"button":0})",
        R"({"host":"mouse","type":"down","x":106,"y":80,"button":0})",
        R"({"host":"mouse","type":"up","x":106,"y":80,"button":0})",
        R"({"command":"switchbmax"})",
        kDrawn,
        R"({"host":"screenshot","file":"max.png"})",
        R"({"command":"switchbmax"})",
        kDrawn,
        R"({"host":"screenshot","file":"restored.png"})",
    };
    for (int mode = 0; mode <= 9; ++mode) {
        script.push_back(R"({"command":"switchmode","mode":)" + std::to_string(mode) +
                         R"(,"winIndex":0,"installmode":0})");
        script.push_back(kDrawn);
        script.push_back(R"({"host":"screenshot","file":"mode)" + std::to_string(mode) + R"(.png"})");
    }
    // A drag across window 0 in the last mode turns its view.
    for (const char* line : {R"({"host":"mouse","type":"down","x":106,"y":80,"button":0})",
                             R"({"host":"mouse","type":"move","x":140,"y":90,"button":0})",
                             R"({"host":"mouse","type":"move","x":190,"y":100,"button":0})",
                             R"({"host":"mouse","type":"up","x":190,"y":100,"button":0})",
                             kDrawn, R"({"host":"screenshot","file":"dragged.png"})"}) {
        script.push_back(line);
    }
    const HostRun run = RunPage(script, kViewW, kViewH);
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    const auto max = run.Events("OnMaxEvent");
    ASSERT_EQ(max.size(), 2u);
    EXPECT_EQ(max[0]["EventNumber"], 1);
    EXPECT_EQ(max[1]["EventNumber"], 0);
    ASSERT_EQ(run.Events("OnFirstFrame").size(), 1u);
    std::vector<int> selected;
    for (const auto& e : run.Events("OnSelectWin")) selected.push_back(e["index"].get<int>());
    EXPECT_EQ(selected, (std::vector<int>{4, 0, 0}));
    EXPECT_TRUE(run.Events("OnMouseDBClick").empty());

    const Picture nine = Shot("nine.png"), maximised = Shot("max.png"), restored = Shot("restored.png");
    ASSERT_EQ(nine.width, kViewW);
    // Maximised, window 0 covers the whole view: the logo windows are gone.
    EXPECT_GT(MeanDifference(nine, maximised, kNineOthers), 10.0);
    // Restored, the logo windows are back as they were.
    EXPECT_LT(MeanDifference(nine, restored, kNineOthers), 1.0);

    // The camera's window shows its picture flat (mode 0) until the page switches it;
    // each further mode draws window 0 differently from the mode before, and the other
    // windows never change.
    Picture previous = Shot("mode0.png");
    for (int mode = 1; mode <= 9; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const Picture shot = Shot("mode" + std::to_string(mode) + ".png");
        EXPECT_GT(MeanDifference(previous, shot, kNineCell0), 2.0);
        EXPECT_LT(MeanDifference(restored, shot, kNineOthers), 1.0);
        previous = shot;
    }
    EXPECT_NE(run.output.find("enter VR scrindex:0"), std::string::npos);

    const Picture dragged = Shot("dragged.png");
    EXPECT_GT(MeanDifference(previous, dragged, kNineCell0), 2.0) << "the drag did not turn the view";
    EXPECT_LT(MeanDifference(restored, dragged, kNineOthers), 1.0);
}

// The user's road: one camera in window 0 of the four-window wall, "switchbmax" ten
// times, twice in a row in some rounds (two messages before the wall draws again), a
// screenshot after each round: each shows what the last "OnMaxEvent" announced, the
// camera over the whole wall (1) or the three empty windows as they were (0).
TEST_F(WallSessionTest, MaximiseTogglesShowWhatTheEventsAnnounce)
{
    const std::string drawn = R"({"host":"wait_swaps","count":3,"timeout_ms":30000})";
    const std::string toggle = R"({"command":"switchbmax"})";
    const std::string announced = R"({"host":"wait_event","cmd":"OnMaxEvent","timeout_ms":10000})";
    std::vector<std::string> script = {
        R"({"command":"connect","connstr":"VWCAM0001","verify":"admin:admin123","ctx":0})",
        R"({"host":"wait_event","cmd":"OnConnected","timeout_ms":10000})",
        R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":1})",
        R"({"host":"wait_event","cmd":"OnFirstFrame","timeout_ms":10000})",
        drawn,
        R"({"host":"screenshot","file":"four.png"})",
    };
    std::vector<int> togglesOf;
    for (int round = 0; round < 10; ++round) {
        const int toggles = round % 3 == 1 ? 2 : 1;
        togglesOf.push_back(toggles);
        for (int t = 0; t < toggles; ++t) {
            script.push_back(toggle);
            script.push_back(announced);
        }
        script.push_back(drawn);
        script.push_back(R"({"host":"screenshot","file":"round)" + std::to_string(round) + R"(.png"})");
    }
    const HostRun run = RunPage(script, kViewW, kViewH);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto events = run.Events("OnMaxEvent");
    ASSERT_EQ(events.size(), 13u);  // ten rounds, three of them toggle twice

    // The four-window wall's empty windows 1, 2 and 3, kept clear of the cells' frames.
    constexpr Area kEmpty[3] = {{328, 8, 304, 224}, {8, 248, 304, 224}, {328, 248, 304, 224}};
    const Picture four = Shot("four.png");
    ASSERT_EQ(four.width, kViewW);
    size_t seen = 0;
    for (int round = 0; round < 10; ++round) {
        seen += size_t(togglesOf[round]);
        const bool maximised = events[seen - 1]["EventNumber"] == 1;
        SCOPED_TRACE("round " + std::to_string(round) + (maximised ? ", maximised" : ", restored"));
        const Picture shot = Shot("round" + std::to_string(round) + ".png");
        for (const Area& area : kEmpty) {
            if (maximised) {
                EXPECT_GT(MeanDifference(four, shot, area), 10.0) << "the camera does not cover the wall";
            } else {
                EXPECT_LT(MeanDifference(four, shot, area), 1.0) << "an empty window keeps the camera's picture";
            }
        }
    }
}
