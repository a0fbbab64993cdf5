// Mouse input through the host: presses select windows and report them, two quick
// presses report a double click, other buttons do nothing, and a drag in a fisheye
// window turns the picture on the wall.
#include "support/DeviceWallTest.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace {

std::string Down(int x, int y, int button = 0)
{
    return R"({"host":"mouse","type":"down","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
           R"(,"button":)" + std::to_string(button) + "}";
}

std::string Up(int x, int y, int button = 0)
{
    return R"({"host":"mouse","type":"up","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
           R"(,"button":)" + std::to_string(button) + "}";
}

std::string Drag(int x, int y)
{
    return R"({"host":"mouse","type":"move","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
           R"(,"button":0})";
}

// Mouse actions as events of one burst: the host delivers them back to back, so two
// presses in it lie well within the 500 ms of a double click whatever the load.
std::string Burst(const std::vector<std::string>& actions)
{
    std::string events;
    for (const std::string& action : actions) {
        auto event = nlohmann::json::parse(action);
        event.erase("host");
        events += (events.empty() ? "" : ",") + event.dump();
    }
    return R"({"host":"mouse_burst","events":[)" + events + "]}";
}

// A few frames drawn since the last action: what it changed is on the screen.
constexpr const char* kDrawn = R"({"host":"wait_swaps","count":3,"timeout_ms":30000})";

std::string Wheel(int dy)
{
    return R"({"host":"mouse","type":"wheel","dy":)" + std::to_string(dy) + "}";
}

class MouseInputTest : public WallhostTest {
protected:
    // A 320 x 240 view in the 2 x 2 layout: cells 156 x 120; x 313..319 is no cell.
    HostRun RunWall(std::vector<std::string> script)
    {
        script.insert(script.begin(), R"({"host":"view","w":320,"h":240})");
        script.push_back(R"({"host":"wait","ms":100})");
        return Run(script, {"--plugin", VideowallPluginPath()}, {"ALSOFT_DRIVERS=null"});
    }
};

std::vector<int> SelectedIndices(const HostRun& run)
{
    std::vector<int> out;
    for (const auto& e : run.Events("OnSelectWin")) {
        out.push_back(e["index"].get<int>());
    }
    return out;
}

}  // namespace

// Presses far apart never pair up; the last two, 2 pixels apart and back to back, make
// one double click.
TEST_F(MouseInputTest, PressesReportTheWindowAndQuickPairsADoubleClick)
{
    const HostRun run = RunWall({
        Down(10, 10), Up(10, 10),
        Down(200, 150), Up(200, 150),
        Down(318, 10), Up(318, 10),
        Burst({Down(50, 50), Up(50, 50), Down(52, 52), Up(52, 52)}),
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(SelectedIndices(run), (std::vector<int>{0, 3, -1, 0, 0}));
    const auto db = run.Events("OnMouseDBClick");
    ASSERT_EQ(db.size(), 1u);
    EXPECT_EQ(db[0]["winIndex"], 0);
    EXPECT_EQ(db[0]["m_Max"], 0);
    // Written to the console too, like every event.
    int consoleSelect = 0;
    for (const auto& line : run.console) {
        consoleSelect += line.find(R"("cmd":"OnSelectWin")") != std::string::npos;
    }
    EXPECT_EQ(consoleSelect, 5);
}

TEST_F(MouseInputTest, ChangeWindowsTwoSuppressesTheDoubleClick)
{
    const HostRun run = RunWall({
        R"({"command":"changewindows","currentwindows":2})",
        Burst({Down(50, 50), Up(50, 50), Down(52, 52), Up(52, 52)}),
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(SelectedIndices(run), (std::vector<int>{0, 0}));
    EXPECT_TRUE(run.Events("OnMouseDBClick").empty());
}

TEST_F(MouseInputTest, RightButtonPressPostsNothing)
{
    const HostRun run = RunWall({
        Down(200, 150, 2), Up(200, 150, 2),
        Down(202, 150, 2), Up(202, 150, 2),
        Down(200, 150, 1), Up(200, 150, 1),
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(run.events.empty());
    EXPECT_EQ(CountLinesWith(run.output, "GLES_V2_MouseDown"), 0);
}

namespace {

class FisheyeDragTest : public DeviceWallTest {
protected:
    // Share of the pixels of the rectangle whose colour differs by more than 48 in any
    // channel between the two pictures.
    static double ChangedShare(const Picture& a, const Picture& b, int x0, int y0, int w, int h)
    {
        int changed = 0;
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                const uint8_t* p = a.At(x, y);
                const uint8_t* q = b.At(x, y);
                changed += std::abs(p[0] - q[0]) > 48 || std::abs(p[1] - q[1]) > 48 || std::abs(p[2] - q[2]) > 48;
            }
        }
        return static_cast<double>(changed) / (w * h);
    }
};

}  // namespace

// The fisheye camera in window 0, hemisphere view from the ceiling: a drag across half
// the cell turns the view 45 degrees about its axis (and a release while the pointer
// still moves spins it on), which moves the camera's sectors over one another. Two
// pictures without a drag show the same sectors.
TEST_F(FisheyeDragTest, DragTurnsTheDewarpedPicture)
{
    const std::vector<std::string> script = {
        R"({"command":"connect","connstr":"VWFISH0001","verify":"admin:fish123","ctx":1})",
        R"({"host":"wait_event","cmd":"OnConnected","timeout_ms":10000})",
        R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})",
        R"({"host":"wait_event","cmd":"OnFirstFrame","timeout_ms":10000})",
        R"({"command":"switchmode","mode":1,"winIndex":0,"installmode":0})",
        kDrawn,
        R"({"host":"screenshot","file":"before.png"})",
        kDrawn,
        R"({"host":"screenshot","file":"still.png"})",
        // Cell 0 is 318 x 240: from its middle to its right edge is 45 degrees.
        Down(159, 120), Drag(200, 120), Drag(318, 120), Up(318, 120),
        kDrawn,
        R"({"host":"screenshot","file":"after.png"})",
    };
    const HostRun run = RunPage(script);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_EQ(run.Events("OnFirstFrame").size(), 1u);
    EXPECT_EQ(SelectedIndices(run), std::vector<int>{0});

    Picture before, still, after;
    ASSERT_TRUE(ReadPicture(Path("before.png"), &before));
    ASSERT_TRUE(ReadPicture(Path("still.png"), &still));
    ASSERT_TRUE(ReadPicture(Path("after.png"), &after));
    // The middle of cell 0, inside the camera's circle.
    const int x0 = 79, y0 = 40, w = 160, h = 160;
    const double idle = ChangedShare(before, still, x0, y0, w, h);
    const double dragged = ChangedShare(still, after, x0, y0, w, h);
    EXPECT_LT(idle, 0.02) << "the picture holds still without a drag";
    EXPECT_GT(dragged, 0.25) << "the drag turns the sectors";
    // The other windows show their logo, untouched by the drag.
    EXPECT_LT(ChangedShare(still, after, 340, 20, 280, 200), 0.01);
}

// The wheel zooms the window under the last pointer move: before any move that is the
// window at (0, 0). The plain view's zoom widens the camera's circle.
TEST_F(FisheyeDragTest, WheelZoomsTheWindowUnderTheLastMove)
{
    const std::vector<std::string> script = {
        R"({"command":"connect","connstr":"VWFISH0001","verify":"admin:fish123","ctx":1})",
        R"({"host":"wait_event","cmd":"OnConnected","timeout_ms":10000})",
        R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})",
        R"({"host":"wait_event","cmd":"OnFirstFrame","timeout_ms":10000})",
        kDrawn,
        R"({"host":"screenshot","file":"plain.png"})",
        Wheel(120), Wheel(120), Wheel(120),
        kDrawn,
        R"({"host":"screenshot","file":"zoomed.png"})",
        R"({"host":"mouse","type":"move","x":500,"y":400})",
        Wheel(120), Wheel(120), Wheel(120),
        kDrawn,
        R"({"host":"screenshot","file":"elsewhere.png"})",
    };
    const HostRun run = RunPage(script);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    Picture plain, zoomed, elsewhere;
    ASSERT_TRUE(ReadPicture(Path("plain.png"), &plain));
    ASSERT_TRUE(ReadPicture(Path("zoomed.png"), &zoomed));
    ASSERT_TRUE(ReadPicture(Path("elsewhere.png"), &elsewhere));
    const double zoom = ChangedShare(plain, zoomed, 0, 0, 318, 240);
    const double other = ChangedShare(zoomed, elsewhere, 0, 0, 318, 240);
    EXPECT_GT(zoom, 0.05);
    EXPECT_LT(other, 0.01);
}
