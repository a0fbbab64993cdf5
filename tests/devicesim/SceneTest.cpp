// The simulated cameras' pictures: a label that can be read at a sixth of the main
// stream's size, scenes that differ from camera to camera and channel to channel, and
// motion that loops with the group.
#include "LabelReader.h"
#include "SceneRenderer.h"
#include "devicesim/ConfigJson.h"
#include "devicesim/SceneText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

using namespace devicesim;

namespace {

struct Planes {
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v;
};

Planes Render(const SceneRenderer& scene, int width, int height, int n)
{
    Planes p;
    p.width = width;
    p.height = height;
    p.y.resize(size_t(width) * height);
    p.u.resize(size_t(width / 2) * (height / 2));
    p.v.resize(p.u.size());
    scene.render(n, p.y.data(), width, p.u.data(), p.v.data(), width / 2);
    return p;
}

Planes Render(const SceneDescription& spec, int width, int height, int n, int group = 25)
{
    return Render(SceneRenderer(spec, width, height, group), width, height, n);
}

// The luma made `factor` times smaller by averaging factor x factor blocks, as a wall
// window of a sixth of the picture's width shows it.
Planes Shrink(const Planes& p, int factor)
{
    Planes s;
    s.width = p.width / factor;
    s.height = p.height / factor;
    s.y.resize(size_t(s.width) * s.height);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            int sum = 0;
            for (int j = 0; j < factor; ++j)
                for (int i = 0; i < factor; ++i)
                    sum += p.y[size_t(y * factor + j) * p.width + x * factor + i];
            s.y[size_t(y) * s.width + x] = uint8_t(sum / (factor * factor));
        }
    return s;
}

double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

const DeviceConfig& Device(const SimConfig& config, const std::string& id)
{
    for (const auto& d : config.devices)
        if (d.id == id || d.uid == id)
            return d;
    throw std::runtime_error("no device " + id);
}

}  // namespace

// Every line of the label reads back from the picture shrunk to a window 320 pixels
// wide, whichever stream it is.
TEST(Scene, LabelsReadAtThreeHundredAndTwentyPixels)
{
    SimConfig config;
    std::string error;
    ASSERT_TRUE(loadDefaultConfig(uint32_t(std::time(nullptr)), &config, &error)) << error;
    const struct {
        const char* device;
        int channel, stream, width, height;
    } rows[] = {
        {"VWCAM0001", 0, 0, 1920, 1080},
        {"VWCAM0001", 0, 1, 640, 360},
        {"VWNVR0001", 3, 0, 1920, 1080},
        {"VWHLNETCAM000001", 0, 1, 640, 360},  // a title too long for the large letters
        {"VWTUTKCAM00000000001", 0, 0, 1920, 1080},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.device);
        const SceneDescription spec = sceneFor(Device(config, row.device), row.channel, row.stream);
        const Planes shown = Shrink(Render(spec, row.width, row.height, 7), row.width / 320);
        const double f = double(row.width / 320);
        const LabelLayout layout = labelLayout(spec.label, row.width, row.height);
        ASSERT_EQ(layout.lines.size(), 3u);
        EXPECT_EQ(layout.lines[0].text, row.device);
        EXPECT_EQ(layout.lines[1].text, "CH " + std::to_string(row.channel) + (row.stream ? "  SUB" : "  MAIN"));
        for (const LabelLine& line : layout.lines) {
            const std::string read = devicesim_test::ReadLabelLine(line, [&](double x, double y) {
                return shown.y[size_t(y / f) * shown.width + size_t(x / f)] > 110;
            });
            EXPECT_EQ(read, line.text);
        }
    }
}

// Cameras, and the channels of one recorder, each have their own look.
TEST(Scene, CamerasAndChannelsLookDifferent)
{
    SimConfig config;
    std::string error;
    ASSERT_TRUE(loadDefaultConfig(uint32_t(std::time(nullptr)), &config, &error)) << error;
    std::vector<std::pair<std::string, Planes>> pictures;
    for (const char* id : {"VWCAM0001", "VWTOKEN0001", "VWHLNETCAM000001", "VWCAM0002"})
        pictures.emplace_back(id, Render(sceneFor(Device(config, id), 0, 1), 640, 360, 0));
    for (int ch = 0; ch < 4; ++ch)
        pictures.emplace_back("VWNVR0001 ch " + std::to_string(ch),
                              Render(sceneFor(Device(config, "VWNVR0001"), ch, 1), 640, 360, 0));
    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t j = i + 1; j < pictures.size(); ++j) {
            const double colour = std::max(MeanDifference(pictures[i].second.u, pictures[j].second.u),
                                           MeanDifference(pictures[i].second.v, pictures[j].second.v));
            const double luma = MeanDifference(pictures[i].second.y, pictures[j].second.y);
            EXPECT_GT(colour + luma, 12) << pictures[i].first << " and " << pictures[j].first;
        }
}

// The pictures move, and picture `group` is picture 0 again (below the counter, which
// counts on): the group loops without a jump.
TEST(Scene, MotionLoopsWithTheGroup)
{
    for (Scene kind : {Scene::Pattern, Scene::Fisheye, Scene::FisheyeMotion}) {
        SceneDescription spec;
        spec.scene = kind;
        spec.circle = {160, 160, 150};
        spec.label.title = "LOOP1";
        const Planes first = Render(spec, 320, 320, 0, 10), next = Render(spec, 320, 320, 1, 10),
                     again = Render(spec, 320, 320, 10, 10);
        const size_t belowCounter = size_t(kCounterBlock) * 320;
        const std::vector<uint8_t> a(first.y.begin() + long(belowCounter), first.y.end());
        const std::vector<uint8_t> b(next.y.begin() + long(belowCounter), next.y.end());
        const std::vector<uint8_t> c(again.y.begin() + long(belowCounter), again.y.end());
        EXPECT_GT(MeanDifference(a, b), 0.01) << int(kind);
        EXPECT_EQ(a, c) << int(kind);
    }
}

// The moving-ball camera is made for a motion tracker that compares every third picture
// at the corners of a 50 x 50 grid of blocks (luma apart by more than 0.07 of full
// scale, about 16 levels of video range) and starts a box only in columns 5..44, from
// 10 changed blocks: between any two pictures three apart where the ball moves fast, at
// least 10 blocks change, all within a few blocks of the ball; the counter, read back
// from its corner square, changes only blocks in the columns left of 5.
TEST(Scene, TheMovingBallIsWhatChangesForATracker)
{
    constexpr int kSide = 320, kGroup = 25, kGrid = 50;
    SceneDescription spec;
    spec.scene = Scene::FisheyeMotion;
    spec.circle = {160, 160, 158};
    const CounterLayout counter = counterLayout(spec.scene, kSide);
    const SceneRenderer scene(spec, kSide, kSide, kGroup);
    const auto corner = [](const Planes& p, int col, int row) {
        // The block's corner as a texture lookup finds it: rows counted from the bottom.
        const int x = col * kSide / kGrid, y = kSide - 1 - row * kSide / kGrid;
        return int(p.y[size_t(y) * kSide + x]);
    };
    int fast = 0;  // pairs with enough change for a box
    for (int n = 0; n < kGroup; ++n) {
        SCOPED_TRACE("pictures " + std::to_string(n) + " and " + std::to_string(n + 3));
        const Planes a = Render(scene, kSide, kSide, n), b = Render(scene, kSide, kSide, n + 3);
        int read = 0;
        for (int bit = 0; bit < kCounterBits; ++bit) {
            const int x = bit % counter.columns * counter.block + counter.block / 2;
            const int y = bit / counter.columns * counter.block + counter.block / 2;
            read = read << 1 | (b.y[size_t(y) * kSide + x] > 125 ? 1 : 0);
        }
        EXPECT_EQ(read, n + 3);
        int changed = 0, left = kGrid, right = -1;
        for (int row = 0; row < kGrid; ++row) {
            for (int col = 0; col < kGrid; ++col) {
                if (std::abs(corner(a, col, row) - corner(b, col, row)) <= 16) {
                    continue;
                }
                if (col < 5) {
                    continue;  // the counter, or the ball at the circle's edge: no box starts here
                }
                ++changed;
                left = std::min(left, col);
                right = std::max(right, col);
            }
        }
        if (changed > 0) {
            EXPECT_LE(right - left, 20) << "changes away from the ball";
        }
        fast += changed >= 10 ? 1 : 0;
    }
    EXPECT_LT(counter.columns * counter.block, 5 * kSide / kGrid) << "the counter reaches column 5";
    EXPECT_GE(fast, kGroup * 3 / 4) << "the ball is too slow or too small";
}
