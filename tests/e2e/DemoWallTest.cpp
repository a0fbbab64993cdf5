// The main job's page script (scripts/demo.d/wall.jsonl) against the default device set:
// its wall picture shows nine different cameras, each plain camera's label readable where
// its picture carries it, and the fisheye window de-warped; the second picture shows the
// fisheye window maximised.
#include "LabelReader.h"
#include "devicesim/SceneText.h"
#include "support/DeviceWallTest.h"
#include "support/ScreenPictures.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>

namespace {

class DemoWallTest : public DeviceWallTest {
protected:
    // The demo's plain cameras send their 640 x 360 sub streams, which the default set
    // has at full size already; only the main streams are made smaller.
    int MaxStreamWidth() const override { return 640; }

    const devicesim::DeviceConfig* Device(const std::string& connstr) const
    {
        for (const auto& d : config_.devices) {
            if (d.id == connstr || d.ip + ":" + std::to_string(d.port) == connstr) {
                return &d;
            }
        }
        return nullptr;
    }
};

struct Shown {
    int window = 0, channel = 0, stream = 0;
    const devicesim::DeviceConfig* device = nullptr;
};

double Luma(const uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

// Pixels in the label colour (a saturated yellow that no other part of a scene has).
int LabelPixels(const Picture& p)
{
    int n = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* c = p.At(x, y);
            n += c[0] > 190 && c[1] > 150 && c[2] < 90 && c[0] - c[2] > 130;
        }
    }
    return n;
}

}  // namespace

TEST_F(DemoWallTest, NineLabelledCamerasAndTheFisheyeDewarped)
{
    std::vector<std::string> script;
    std::ifstream in(VW_SOURCE_DIR "/scripts/demo.d/wall.jsonl");
    for (std::string line; std::getline(in, line);) {
        script.push_back(line);
    }
    ASSERT_GT(script.size(), 20u);
    // Fifteen pictures a second instead of sixty: the software GL draws the nine windows
    // for every frame, and the pictures are still; the script stays as the demo runs it.
    const HostRun run = Run(script, {"--plugin", VideowallPluginPath(), "--fps", "15"},
                            {"ALSOFT_DRIVERS=null", "DEVICESIM_ADDR=" + sim_->address(), "DEVICESIM_TIMEOUT_MS=3000"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    // Which camera each window shows, from the script's own connects (the handles are
    // given in their order) and opens.
    std::vector<std::string> connstrs;
    std::vector<Shown> shown;
    for (const std::string& line : script) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_object() || !j.contains("command")) {
            continue;
        }
        if (j["command"] == "connect") {
            connstrs.push_back(j["connstr"]);
        } else if (j["command"] == "openvideo") {
            Shown s;
            s.window = j["winindex"];
            s.channel = j["channel"];
            s.stream = j["stream"];
            const int conn = j["conn"];
            ASSERT_LE(conn, static_cast<int>(connstrs.size()));
            s.device = Device(connstrs[static_cast<size_t>(conn - 1)]);
            ASSERT_NE(s.device, nullptr) << connstrs[static_cast<size_t>(conn - 1)];
            shown.push_back(s);
        }
    }
    ASSERT_EQ(shown.size(), 9u);
    const auto before = run.Events("OnBeforeConnect");
    ASSERT_EQ(before.size(), connstrs.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i]["conn"], i + 1) << "handles in the order of the connects";
    }

    Picture wall;
    ASSERT_TRUE(ReadPicture(Path("demo-wall.png"), &wall));
    ASSERT_EQ(wall.width, 1280);
    ASSERT_EQ(wall.height, 720);
    // The 3 x 3 layout: cells of 4 grid units, a unit being a twelfth of each side.
    const int cellW = 1280 / 12 * 4, cellH = 720 / 12 * 4;
    std::vector<Picture> cells;
    for (int i = 0; i < 9; ++i) {
        cells.push_back(CropPicture(wall, (i % 3) * cellW, (i / 3) * cellH, cellW, cellH));
    }
    for (int i = 0; i < 9; ++i) {
        for (int j = i + 1; j < 9; ++j) {
            EXPECT_GT(MeanAbsoluteDifference(cells[i], cells[j], 4).Largest(), 20) << "windows " << i << " and " << j;
        }
    }

    for (const Shown& s : shown) {
        SCOPED_TRACE("window " + std::to_string(s.window) + ": " + s.device->id);
        const Picture& cell = cells[static_cast<size_t>(s.window)];
        const devicesim::StreamConfig& stream = s.device->channels[static_cast<size_t>(s.channel)].streams[static_cast<size_t>(s.stream)];
        if (stream.scene == devicesim::Scene::Fisheye) {
            // De-warped into views around the whole picture, not the raw circle, whose
            // corners would be black; the walls' names show in the views.
            for (const auto& corner : {std::make_pair(cellW - 12, 4), std::make_pair(cellW - 12, cellH - 12)}) {
                const RgbMeans m = MeanRgb(CropPicture(cell, corner.first, corner.second, 8, 8), 0);
                EXPECT_GT(m.r + m.g + m.b, 60) << "corner " << corner.first << "," << corner.second;
            }
            EXPECT_GT(LabelPixels(cell), cellW * cellH / 500);
            continue;
        }
        // The label, read where the stream's picture carries it, scaled to the cell.
        const devicesim::LabelLayout layout = devicesim::labelLayout(
            devicesim::sceneLabel(*s.device, s.channel, s.stream), stream.width, stream.height);
        ASSERT_EQ(layout.lines.size(), 3u);
        EXPECT_EQ(layout.lines[0].text, s.device->id);
        for (const devicesim::LabelLine& line : layout.lines) {
            const std::string read = devicesim_test::ReadLabelLine(line, [&](double x, double y) {
                return Luma(cell.At(static_cast<int>(x * cellW / stream.width), static_cast<int>(y * cellH / stream.height))) > 110;
            });
            EXPECT_EQ(read, line.text);
        }
    }

    // The second picture: the fisheye window alone, unrolled over the whole wall.
    Picture panorama;
    ASSERT_TRUE(ReadPicture(Path("demo-panorama.png"), &panorama));
    ASSERT_EQ(panorama.width, 1280);
    const Picture whole = CropPicture(panorama, 8, 8, 1272 - 16, 720 - 16);
    EXPECT_GT(LabelPixels(whole), whole.width * whole.height / 300) << "the walls' names";
    EXPECT_EQ(run.Events("OnMaxEvent").size(), 1u);
    EXPECT_GT(MeanAbsoluteDifference(panorama, wall, 4).Largest(), 20);
}
