// A correct de-warp keeps straight lines straight. The simulated fisheye camera looks
// down into a room through a 180-degree lens; the white skirting board along each wall
// is a straight line in the room. In the quad mode the wall shows four perspective views
// of the room, one per wall, and in each the skirting's lower edge, read back from the
// screenshot column by column, lies on a straight line. A de-warp that takes the lens
// for another (here: a camera whose side data reports a circle 30% too small) shows
// the same edge bent, which the measure tells from a straight one.
#include "support/DeviceWallTest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

class DewarpStraightnessTest : public DeviceWallTest {
protected:
    bool Devices(devicesim::SimConfig* config, std::string*) override
    {
        for (const char* id : {"ROOMRIGHT", "ROOMWRONG"}) {
            devicesim::DeviceConfig d;
            d.id = id;
            d.ip = std::string("10.0.7.") + std::to_string(config->devices.size() + 1);
            d.password = "room";
            devicesim::StreamConfig s;
            s.width = s.height = 640;
            s.gop = 5;
            s.scene = devicesim::Scene::Fisheye;
            d.channels[0].streams = {s};
            d.channels[0].sideData = devicesim::SideData::Circle;
            d.channels[0].circle = {320, 320, 316, 0, 0};
            if (d.id == "ROOMWRONG") {
                d.channels[0].reportedCircle = devicesim::Circle{320, 320, 221, 0, 0};
            }
            config->devices.push_back(d);
        }
        return true;
    }
};

double PixelLuma(const uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

struct LineFit {
    int points = 0;
    double worst = 0;  // largest distance of a point from the fitted line, pixels
};

// The skirting's lower edge in the view whose top-left corner is (x0, y0): in each column
// of the view's middle 70% (its sides show the room's corners), going up from its bottom, the first white pixel (the board,
// above the darker floor), its edge placed between pixel centres by the luma. Then the
// least-squares line through those points.
LineFit SkirtingEdge(const Picture& wall, int x0, int y0, int width, int height)
{
    std::vector<double> xs, ys;
    for (int x = x0 + width * 15 / 100; x < x0 + width * 85 / 100; ++x) {
        for (int y = y0 + height - 4; y > y0 + height / 8; --y) {
            const uint8_t* p = wall.At(x, y);
            if (std::min({p[0], p[1], p[2]}) <= 185) {
                continue;
            }
            const double inside = PixelLuma(wall.At(x, y - 1)), below = PixelLuma(wall.At(x, y + 3));
            const double threshold = (inside + below) / 2;
            for (int k = y; k <= y + 1; ++k) {
                const double here = PixelLuma(wall.At(x, k)), next = PixelLuma(wall.At(x, k + 1));
                if (here >= threshold && next < threshold) {
                    xs.push_back(x);
                    ys.push_back(k + (here - threshold) / (here - next));
                    break;
                }
            }
            break;
        }
    }
    LineFit fit;
    fit.points = static_cast<int>(xs.size());
    if (fit.points < 2) {
        return fit;
    }
    double mx = 0, my = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
        mx += xs[i];
        my += ys[i];
    }
    mx /= xs.size();
    my /= ys.size();
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
        sxy += (xs[i] - mx) * (ys[i] - my);
        sxx += (xs[i] - mx) * (xs[i] - mx);
    }
    const double slope = sxy / sxx;
    for (size_t i = 0; i < xs.size(); ++i) {
        fit.worst = std::max(fit.worst, std::fabs(ys[i] - (my + slope * (xs[i] - mx))) / std::sqrt(1 + slope * slope));
    }
    return fit;
}

}  // namespace

TEST_F(DewarpStraightnessTest, StraightLinesStayStraightInThePerspectiveViews)
{
    // How far a point of a straight edge may lie from its line: the edge is found to a
    // fraction of a pixel, the video's compression and the texture filtering move it by
    // about half a pixel. The wrong circle bends it by several pixels.
    constexpr double kStraight = 1.5;
    constexpr double kBent = 3.0;
    const struct {
        const char* camera;
        bool straight;
    } rows[] = {{"ROOMRIGHT", true}, {"ROOMWRONG", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.camera);
        const HostRun run = Run(
            {
                R"({"host":"view","w":640,"h":480})",
                R"({"command":"splitscreen","mode":0})",
                R"({"command":"connect","connstr":")" + std::string(row.camera) + R"(","verify":"admin:room","ctx":1})",
                R"({"host":"wait_event","cmd":["OnConnected","OnDisconnected"],"timeout_ms":15000})",
                R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})",
                R"({"host":"wait_event","cmd":"OnFirstFrame","timeout_ms":15000})",
                R"({"command":"switchmode","mode":5,"winIndex":0,"installmode":0})",
                R"({"host":"wait_swaps","count":3,"timeout_ms":30000})",  // drawn in the new mode
                R"({"host":"screenshot","file":"quad.png"})",
            },
            {"--plugin", VideowallPluginPath(), "--fps", "15"},
            {"ALSOFT_DRIVERS=null", "DEVICESIM_ADDR=" + sim_->address()});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        Picture wall;
        ASSERT_TRUE(ReadPicture(Path("quad.png"), &wall));
        // The maximised window is 636 x 480 (the view's side in twelfths); the quad mode
        // splits it into four views of 318 x 240.
        double worst = 0;
        for (int view = 0; view < 4; ++view) {
            const LineFit fit = SkirtingEdge(wall, (view % 2) * 318, (view / 2) * 240, 318, 240);
            ASSERT_GE(fit.points, 160) << "view " << view << ": the skirting was not found";
            worst = std::max(worst, fit.worst);
            if (row.straight) {
                EXPECT_LT(fit.worst, kStraight) << "view " << view;
            }
        }
        if (!row.straight) {
            EXPECT_GT(worst, kBent) << "a de-warp for the wrong circle bends the edge";
        }
        RecordProperty(std::string(row.camera) + "_worst_px", std::to_string(worst));
    }
}
