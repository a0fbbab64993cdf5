// Fisheye circle: the luma scan, the crop-box rule, and what the live decoder keeps.
#include "support/MediaFixtures.h"

#include "media/CircleScan.h"
#include "media/VXMedia.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A luma plane with a disc of value `bright` on `dark`, exactly sized (no slack after
// the last row, so an overread is caught).
std::vector<uint8_t> DiscPlane(int w, int h, int stride, int cx, int cy, int r, int bitDepth, int bright, int dark)
{
    const int bytes = bitDepth > 8 ? 2 : 1;
    std::vector<uint8_t> plane(static_cast<size_t>(stride) * (h - 1) + static_cast<size_t>(w) * bytes, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool in = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
            const uint16_t v = static_cast<uint16_t>(in ? bright : dark);
            uint8_t* p = plane.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * bytes;
            if (bytes == 1)
                *p = static_cast<uint8_t>(v);
            else
                memcpy(p, &v, 2);
        }
    }
    return plane;
}

LumaPlane PlaneOf(const std::vector<uint8_t>& bytes, int w, int h, int stride, int bitDepth)
{
    LumaPlane p;
    p.data = bytes.data();
    p.stride = stride;
    p.width = w;
    p.height = h;
    p.bitDepth = bitDepth;
    return p;
}

void DecodeAll(VXMedia& media, AVCodecID codec, const std::vector<EncodedFrame>& clip)
{
    for (const EncodedFrame& f : clip) {
        if (f.key)
            OpenWith(media, codec, f);
        ASSERT_EQ(Decode(media, f), 0);
    }
}

void ArmCircleTest(VXMedia& media)
{
    // The side-data frame itself is no picture.
    const uint8_t sideData[64] = {};
    EXPECT_NE(media.DecodeVideo(sideData, sizeof sideData, 15), 0);
}

struct Circle {
    float x, y, r;
};

Circle CircleOf(const VXMedia& media)
{
    Circle c{};
    media.GetCircleParameter(&c.x, &c.y, &c.r);
    return c;
}

}  // namespace

// A disc of centre (150, 120) and radius 80 in 320 x 240: the middle-third rows see
// its full width and the columns 106..159 its full height.
TEST(CircleScan, FindsTheDiscBox)
{
    struct Row {
        int bitDepth, stride, bright, dark, threshold;
    } rows[] = {
        {8, 320, 200, 16, 130},
        {8, 352, 131, 130, 130},       // strictly above the threshold, padded rows
        {10, 640, 800, 64, 130},       // 10-bit samples compare at 8-bit scale (800 >> 2 = 200)
    };
    for (const Row& row : rows) {
        const auto bytes = DiscPlane(320, 240, row.stride, 150, 120, 80, row.bitDepth, row.bright, row.dark);
        const CircleBox box = ScanCircleBox(PlaneOf(bytes, 320, 240, row.stride, row.bitDepth), 320, 240, row.threshold);
        EXPECT_EQ(box.left, 70);
        EXPECT_EQ(box.right, 230);
        EXPECT_EQ(box.top, 40);
        EXPECT_EQ(box.bottom, 200);
        const FisheyeCircle c = CircleFromBox(box);
        EXPECT_EQ(c.radius, 80);
        EXPECT_EQ(c.centerX, 150);
        EXPECT_EQ(c.centerY, 120);
    }
}

TEST(CircleScan, NoBrightSampleGivesNoCircle)
{
    const auto bytes = DiscPlane(320, 240, 320, 150, 120, 80, 8, 130, 130);  // nothing above 130
    const CircleBox box = ScanCircleBox(PlaneOf(bytes, 320, 240, 320, 8), 320, 240, 130);
    EXPECT_EQ(box.left, 319);
    EXPECT_EQ(box.right, 0);
    EXPECT_EQ(box.top, 240);
    EXPECT_EQ(box.bottom, 0);
    const FisheyeCircle c = CircleFromBox(box);
    EXPECT_EQ(c.radius, 0);
    EXPECT_EQ(c.centerX, 0);
    EXPECT_EQ(c.centerY, 0);
}

TEST(CircleScan, ScanSizeIsClampedToThePlane)
{
    const auto bytes = DiscPlane(320, 240, 320, 150, 120, 80, 8, 200, 16);
    const CircleBox inside = ScanCircleBox(PlaneOf(bytes, 320, 240, 320, 8), 320, 240, 130);
    for (const auto& size : {std::pair<int, int>{640, 240}, {320, 480}, {4000, 4000}}) {
        const CircleBox box = ScanCircleBox(PlaneOf(bytes, 320, 240, 320, 8), size.first, size.second, 130);
        EXPECT_EQ(box.left, inside.left);
        EXPECT_EQ(box.right, inside.right);
        EXPECT_EQ(box.top, inside.top);
        EXPECT_EQ(box.bottom, inside.bottom);
    }
    const CircleBox empty = ScanCircleBox(PlaneOf(bytes, 320, 240, 320, 8), 0, 240, 130);
    EXPECT_EQ(CircleFromBox(empty).radius, 0);
}

TEST(CropBox, Rule)
{
    struct Row {
        const char* rule;
        int w, h;
        CircleBox in, out;
    } rows[] = {
        {"1000 x 1000 in 1920 x 1080 stays", 1920, 1080, {460, 1460, 40, 1040}, {460, 1460, 40, 1040}},
        {"600 x 600 in 1280 x 720 stays", 1280, 720, {340, 940, 60, 660}, {340, 940, 60, 660}},
        {"400 x 400 in 1280 x 720: fixed 720 frame", 1280, 720, {440, 840, 160, 560}, {100, 1180, 0, 719}},
        {"500 x 500 in 2560 x 1440: centred band", 2560, 1440, {1030, 1530, 470, 970}, {610, 1950, 50, 1390}},
        {"wide box at least h wide: full height", 1920, 1080, {200, 1600, 40, 1040}, {200, 1600, 0, 1079}},
        {"wide box, then too low: fixed 720 frame", 1280, 720, {240, 1040, 100, 600}, {100, 1180, 0, 719}},
        {"wide box narrower than h: centred band", 2000, 1000, {100, 1050, 100, 820}, {550, 1450, 50, 950}},
        {"box without height", 1000, 800, {100, 400, 300, 300}, {150, 850, 50, 750}},
    };
    for (const Row& row : rows) {
        CircleBox b = row.in;
        VXMedia::AdjustCropBox(&b.left, &b.right, &b.top, &b.bottom, row.h, row.w);
        EXPECT_EQ(b.left, row.out.left) << row.rule;
        EXPECT_EQ(b.right, row.out.right) << row.rule;
        EXPECT_EQ(b.top, row.out.top) << row.rule;
        EXPECT_EQ(b.bottom, row.out.bottom) << row.rule;
    }
}

class LiveCircle : public ::testing::Test {
protected:
    static std::vector<EncodedFrame> Clip(Scene scene, int w, int h)
    {
        ClipSpec spec;
        spec.width = w;
        spec.height = h;
        spec.frames = 2;
        spec.scene = scene;
        spec.discX = w / 2;
        spec.discY = h / 2;
        spec.discRadius = h / 2 - 40;
        return EncodeClip(spec);
    }
};

TEST_F(LiveCircle, MeasuredFromTheLumaWhenArmed)
{
    const auto clip = Clip(Scene::Fisheye, 640, 480);
    VXMedia media;
    ArmCircleTest(media);
    DecodeAll(media, AV_CODEC_ID_H264, clip);
    const Circle c = CircleOf(media);
    // Compression softens the edge by a pixel or two.
    EXPECT_NEAR(c.r, 200, 3);
    EXPECT_NEAR(c.x, 320, 3);
    EXPECT_NEAR(c.y, 240, 3);
}

TEST_F(LiveCircle, NotMeasuredBeforeSideDataArmsIt)
{
    const auto clip = Clip(Scene::Fisheye, 640, 480);
    VXMedia media;
    DecodeAll(media, AV_CODEC_ID_H264, clip);
    const Circle c = CircleOf(media);
    EXPECT_EQ(c.r, 0);
}

TEST_F(LiveCircle, DarkPictureStoresRadiusZero)
{
    const auto clip = Clip(Scene::Dark, 640, 480);
    VXMedia media;
    ArmCircleTest(media);
    DecodeAll(media, AV_CODEC_ID_H264, clip);
    const Circle c = CircleOf(media);
    EXPECT_EQ(c.r, 0);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
}

// Which circle survives the next pictures: the device's always; a measured one on a
// square picture; on a non-square picture a measured one is measured again.
TEST_F(LiveCircle, WhichCircleIsKept)
{
    struct Row {
        const char* rule;
        int w, h;
        bool fromDevice;
        Circle expected;  // r < 0: measured again (the disc's own circle)
    } rows[] = {
        {"device circle on a non-square picture", 640, 480, true, {300, 200, 150}},
        {"device circle on a square picture", 480, 480, true, {300, 200, 150}},
        {"measured circle on a square picture", 480, 480, false, {300, 200, 150}},
        {"measured circle on a non-square picture", 640, 480, false, {0, 0, -1}},
    };
    for (const Row& row : rows) {
        const auto clip = Clip(Scene::Fisheye, row.w, row.h);
        ASSERT_EQ(clip.size(), 2u);
        VXMedia media;
        ArmCircleTest(media);
        DecodeAll(media, AV_CODEC_ID_H264, {clip[0]});
        if (row.fromDevice) {
            media.UpdateCircleParameter(150, 300, 200);
            media.SetCircleParameter(1, 300, 200, 150, -1);
        } else {
            media.SetCircleParameter(0, 300, 200, 150, -1);
        }
        ASSERT_EQ(Decode(media, clip[1]), 0);
        const Circle c = CircleOf(media);
        if (row.expected.r < 0) {
            EXPECT_NEAR(c.r, row.h / 2 - 40, 3) << row.rule;
            EXPECT_NEAR(c.x, row.w / 2, 3) << row.rule;
        } else {
            EXPECT_EQ(c.x, row.expected.x) << row.rule;
            EXPECT_EQ(c.y, row.expected.y) << row.rule;
            EXPECT_EQ(c.r, row.expected.r) << row.rule;
        }
    }
}

TEST(CircleParameters, SettersAndReset)
{
    VXMedia media;
    media.SetCircleParameter(1, 10.9f, 20.2f, 30.7f, 1);
    EXPECT_EQ(media.GetWallMode(), 1);
    media.SetCircleParameter(1, 10.9f, 20.2f, 30.7f, -1);
    EXPECT_EQ(media.GetWallMode(), 1) << "wall mode -1 leaves it";
    media.SetCircleParameter(1, 10.9f, 20.2f, 30.7f, 0);
    EXPECT_EQ(media.GetWallMode(), 0);
    Circle c = CircleOf(media);
    EXPECT_EQ(c.x, 10);
    EXPECT_EQ(c.y, 20);
    EXPECT_EQ(c.r, 30);
    media.SetCircleParameter(1, NAN, 1e30f, -1e30f, -1);
    c = CircleOf(media);
    EXPECT_EQ(c.x, 0);
    EXPECT_GT(c.y, 2e9f);
    EXPECT_LT(c.r, -2e9f);
    media.SetLensParamFlag(1);
    media.ResetVideoInfo();
    c = CircleOf(media);
    EXPECT_EQ(c.x + c.y + c.r, 0);
    EXPECT_EQ(media.GetLensParamFlag(), 0);
}
