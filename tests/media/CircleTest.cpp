// Fisheye circle: the luma scan, the crop-box rule, and what the live decoder keeps.
#include "support/MediaFixtures.h"

#include "media/AVFilePlayer.h"
#include "media/AvPtr.h"
#include "media/CircleScan.h"
#include "media/FilePlayer.h"
#include "media/VXMedia.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// A luma plane with a disc of value `bright` on `dark`, exactly sized (no slack after
// the last row, so an overread is caught).
std::vector<uint8_t> DiscPlane(int w, int h, int stride, int cx, int cy, int r, int bitDepth, int bright, int dark)
{
    const int bytes = bitDepth > 8 ? 2 : 1;
    // The last row gets no padding: 320 x 240 at stride 352 takes 352 * 239 + 320 = 84448 bytes.
    // Padding in the other rows stays 0.
    std::vector<uint8_t> plane(static_cast<size_t>(stride) * (h - 1) + static_cast<size_t>(w) * bytes, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The edge is inclusive, so radius 80 around column 150 covers columns 70 to 230.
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
    // The plane borrows the vector's memory, so the vector must outlive it and must not be resized
    // meanwhile.
    LumaPlane p;
    p.data = bytes.data();
    p.stride = stride;
    p.width = w;
    p.height = h;
    p.bitDepth = bitDepth;
    return p;
}

// A decoded-picture stand-in: a bright rectangle (inclusive corners) on a dark
// background, in planar 4:2:0 (the luma plane) or RGBA (grey pixels).
AvFramePtr RectFrame(AVPixelFormat format, int w, int h, CircleBox rect, int bright, int dark)
{
    // Returns null when the buffer cannot be allocated; the caller asserts on that before
    // scanning.
    AvFramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = w;
    frame->height = h;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    const int bytesPerPixel = format == AV_PIX_FMT_RGBA ? 4 : 1;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < w; ++x) {
            const bool in = x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
            // One value fills all bytes of a pixel, which makes RGBA grey, with alpha set to the
            // same value.
            memset(row + x * bytesPerPixel, in ? bright : dark, static_cast<size_t>(bytesPerPixel));
        }
    }
    if (format == AV_PIX_FMT_YUV420P) {
        // 128 is neutral chroma, so the picture stays grey. Each chroma plane has half the luma
        // rows.
        for (int plane = 1; plane < 3; ++plane)
            memset(frame->data[plane], 128, static_cast<size_t>(frame->linesize[plane]) * static_cast<size_t>(h / 2));
    }
    return frame;
}

// Opens the decoder at each key frame and then decodes every frame in order. A failed ASSERT
// leaves this helper only, not the calling test, and requires the void return type.
void DecodeAll(VXMedia& media, AVCodecID codec, const std::vector<EncodedFrame>& clip)
{
    for (const EncodedFrame& f : clip) {
        if (f.key)
            OpenWith(media, codec, f);
        ASSERT_EQ(Decode(media, f), 0);
    }
}

// Feeds a frame of type 15 for its side effect: it switches on circle measuring for the pictures
// decoded afterwards, although the call itself reports no success. It works before any decoder is
// open, and must come before the pictures to be measured.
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
    // Row 120 and column 150 pass through the disc's centre and lie inside the scanned ranges, so
    // the scan meets the outermost samples on all four sides.
    for (const Row& row : rows) {
        const auto bytes = DiscPlane(320, 240, row.stride, 150, 120, 80, row.bitDepth, row.bright, row.dark);
        const CircleBox box = ScanCircleBox(PlaneOf(bytes, 320, 240, row.stride, row.bitDepth), 320, 240, row.threshold);
        EXPECT_EQ(box.left, 70);
        EXPECT_EQ(box.right, 230);
        EXPECT_EQ(box.top, 40);
        EXPECT_EQ(box.bottom, 200);
        // Both sides of the box span 160, giving radius 80; the centre is the midpoint, (70 + 230)
        // / 2 = 150 and (40 + 200) / 2 = 120.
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
    // With nothing found, the box keeps its inverted start values: left at width - 1 and top at
    // height, right and bottom at 0. CircleFromBox must turn these into zeros instead of a
    // negative radius.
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
    // The plane has no slack after its last row, so an unclamped scan would read beyond it.
    // Clamping must also come before the thirds are taken: a third of 4000 is 1333, below the last
    // of the 240 rows, and no disc would be found.
    for (const auto& size : {std::pair<int, int>{640, 240}, {320, 480}, {4000, 4000}}) {
        const CircleBox box = ScanCircleBox(PlaneOf(bytes, 320, 240, 320, 8), size.first, size.second, 130);
        EXPECT_EQ(box.left, inside.left);
        EXPECT_EQ(box.right, inside.right);
        EXPECT_EQ(box.top, inside.top);
        EXPECT_EQ(box.bottom, inside.bottom);
    }
    // A zero width is accepted and gives no circle.
    const CircleBox empty = ScanCircleBox(PlaneOf(bytes, 320, 240, 320, 8), 0, 240, 130);
    EXPECT_EQ(CircleFromBox(empty).radius, 0);
}

TEST(CropBox, Rule)
{
    // Boxes list left, right, top, bottom. The centred band keeps 50 rows free above and below and
    // is as wide as it is high: 2560 x 1440 gives rows 50 to 1390, half of that height is 670, and
    // 1280 - 670 and 1280 + 670 give columns 610 and 1950. Pictures of 1280 x 720 take the
    // constant 100 to 1180 by 0 to 719 instead, wherever the box was.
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
    // The media object and both file players apply the one rule.
    using Rule = void (*)(int*, int*, int*, int*, int, int);
    const std::pair<const char*, Rule> owners[] = {
        {"VXMedia", &VXMedia::AdjustCropBox},
        {"FilePlayer", &FilePlayer::AdjustCropBox},
        {"AVFilePlayer", &AVFilePlayer::AdjustCropBox},
    };
    for (const auto& owner : owners) {
        for (const Row& row : rows) {
            CircleBox b = row.in;
            // The rule changes the box in place, hence the copy, and takes the height before the
            // width. Swapping the two would still compile.
            owner.second(&b.left, &b.right, &b.top, &b.bottom, row.h, row.w);
            EXPECT_EQ(b.left, row.out.left) << owner.first << ": " << row.rule;
            EXPECT_EQ(b.right, row.out.right) << owner.first << ": " << row.rule;
            EXPECT_EQ(b.top, row.out.top) << owner.first << ": " << row.rule;
            EXPECT_EQ(b.bottom, row.out.bottom) << owner.first << ": " << row.rule;
        }
    }
}

// The file players' scan of a picture: the local-file player at the picture's size
// with the crop-box rule after it, the AV player over the codec's size (the picture's
// before a file is open) without the rule, converting other formats to 4:2:0 first.
TEST(CropBox, FilePlayersScanThePicture)
{
    enum class Player { File, AV };
    // When nothing exceeds the threshold the scan still succeeds. The AV player then returns the
    // inverted start box, while the local-file player passes that box through the crop rule and
    // returns the fixed frame.
    struct Row {
        const char* rule;
        Player player;
        AVPixelFormat format;
        int w, h;
        CircleBox rect;
        int bright, threshold;
        bool ok;
        CircleBox out;
    } rows[] = {
        {"600 x 600 in 1280 x 720 stays", Player::File, AV_PIX_FMT_YUV420P, 1280, 720, {340, 940, 60, 660}, 200, 130,
         true, {340, 940, 60, 660}},
        {"400 x 400 in 1280 x 720: fixed frame", Player::File, AV_PIX_FMT_YUV420P, 1280, 720, {440, 840, 160, 560},
         200, 130, true, {100, 1180, 0, 719}},
        {"500 x 500 in 2560 x 1440: centred band", Player::File, AV_PIX_FMT_YUV420P, 2560, 1440,
         {1030, 1530, 470, 970}, 200, 130, true, {610, 1950, 50, 1390}},
        {"nothing above 130: the rule's frame", Player::File, AV_PIX_FMT_YUV420P, 1280, 720, {340, 940, 60, 660}, 130,
         130, true, {100, 1180, 0, 719}},
        {"no luma plane", Player::File, AV_PIX_FMT_RGBA, 320, 240, {100, 220, 40, 200}, 255, 130, false, {-7, -7, -7, -7}},
        {"small box kept: no rule", Player::AV, AV_PIX_FMT_YUV420P, 1280, 720, {440, 840, 160, 560}, 100, 80, true,
         {440, 840, 160, 560}},
        {"nothing above 80: start values", Player::AV, AV_PIX_FMT_YUV420P, 1280, 720, {440, 840, 160, 560}, 80, 80,
         true, {1279, 0, 720, 0}},
        {"RGBA converted to 4:2:0 first", Player::AV, AV_PIX_FMT_RGBA, 320, 240, {100, 220, 40, 200}, 255, 80, true,
         {100, 220, 40, 200}},
    };
    const AVFilePlayer avPlayer(nullptr);
    for (const Row& row : rows) {
        const AvFramePtr frame = RectFrame(row.format, row.w, row.h, row.rect, row.bright, 0);
        ASSERT_TRUE(frame) << row.rule;
        // The value -7 marks outputs that were not written: the RGBA row for the local-file player
        // expects a refusal that leaves all four untouched.
        CircleBox b{-7, -7, -7, -7};
        const bool ok = row.player == Player::File
                            ? FilePlayer::TestCircleRound(frame.get(), &b.left, &b.right, &b.top, &b.bottom,
                                                          static_cast<uint8_t>(row.threshold))
                            : avPlayer.TestCircleRound(frame.get(), &b.left, &b.right, &b.top, &b.bottom,
                                                       static_cast<uint8_t>(row.threshold));
        EXPECT_EQ(ok, row.ok) << row.rule;
        EXPECT_EQ(b.left, row.out.left) << row.rule;
        EXPECT_EQ(b.right, row.out.right) << row.rule;
        EXPECT_EQ(b.top, row.out.top) << row.rule;
        EXPECT_EQ(b.bottom, row.out.bottom) << row.rule;
    }
}

class LiveCircle : public ::testing::Test {
protected:
    // Encodes two frames with a centred disc: 640 x 480 gives centre (320, 240) and radius 200,
    // leaving 40 rows above and below. The codec is left at ClipSpec's default, which must be
    // H.264 because the tests decode the clip as such.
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
    // Arming comes first; the next test decodes the same clip without it and gets radius 0.
    ArmCircleTest(media);
    DecodeAll(media, AV_CODEC_ID_H264, clip);
    const Circle c = CircleOf(media);
    // Compression softens the edge by a pixel or two.
    EXPECT_NEAR(c.r, 200, 3);
    EXPECT_NEAR(c.x, 320, 3);
    EXPECT_NEAR(c.y, 240, 3);
    EXPECT_TRUE(media.HasCircleParameter());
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
    // The measurement ran and found nothing, so the stored centre is zero as well as the radius,
    // and no circle counts as known.
    EXPECT_EQ(c.r, 0);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    EXPECT_FALSE(media.HasCircleParameter());
}

// Which circle survives the next pictures: the device's always; a measured one on a
// square picture; on a non-square picture a measured one is measured again.
TEST_F(LiveCircle, WhichCircleIsKept)
{
    enum class Given { Measured, Device, DeviceWithWallMode };
    struct Row {
        const char* rule;
        int w, h;
        Given given;
        // A negative radius is a marker for the checks below, not a value handed to the decoder.
        Circle expected;  // r < 0: measured again (the disc's own circle)
    } rows[] = {
        {"device circle on a non-square picture", 640, 480, Given::Device, {300, 200, 150}},
        {"device circle and wall mode on a non-square picture", 640, 480, Given::DeviceWithWallMode, {300, 200, 150}},
        {"device circle on a square picture", 480, 480, Given::Device, {300, 200, 150}},
        {"measured circle on a square picture", 480, 480, Given::Measured, {300, 200, 150}},
        {"measured circle on a non-square picture", 640, 480, Given::Measured, {0, 0, -1}},
    };
    for (const Row& row : rows) {
        const auto clip = Clip(Scene::Fisheye, row.w, row.h);
        ASSERT_EQ(clip.size(), 2u);
        VXMedia media;
        ArmCircleTest(media);
        // Only the first picture is decoded here, so that the circle set next meets exactly one
        // further picture.
        DecodeAll(media, AV_CODEC_ID_H264, {clip[0]});
        if (row.given == Given::Device) {
            // The argument orders differ: UpdateCircleParameter takes the radius first,
            // SetCircleParameter takes it after x and y. The values (300, 200, 150) differ from
            // the disc's own circle, so the outcome shows which one survived.
            media.UpdateCircleParameter(150, 300, 200);
            media.SetCircleParameter(1, 300, 200, 150, -1);
        } else if (row.given == Given::DeviceWithWallMode) {
            media.UpdateCircleParameter(150, 300, 200, 1);
        } else {
            // A first argument of 0 stores the circle as a measured one, where the device case
            // passes 1. That flag decides whether a non-square picture may replace it.
            media.SetCircleParameter(0, 300, 200, 150, -1);
        }
        ASSERT_EQ(Decode(media, clip[1]), 0);
        const Circle c = CircleOf(media);
        if (row.expected.r < 0) {
            // For 640 x 480 the disc's radius is 480 / 2 - 40 = 200, far enough from the 150 set
            // above that the tolerance of 3 cannot hide a kept circle.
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
    // Coordinates are cut to whole numbers, not rounded: 10.9 reads back as 10 and 30.7 as 30.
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
    // Converting NaN or an out-of-range float to an integer is undefined in C++, so the setter has
    // to handle them itself: NaN becomes 0 and huge values saturate near the integer limits,
    // keeping their sign.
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

// The circle with the wall mode in one update, and whether a circle is known: only a
// radius above 0 is one.
TEST(CircleParameters, UpdateWithWallModeAndCircleKnown)
{
    enum class Op { Update4, Update3, Set, Reset };
    // The steps run in order on one object, so each wallAfter builds on earlier rows. Wall mode 1
    // from the radius-0 step lasts through the remaining ones, including the reset, which clears
    // the circle but not the wall mode.
    struct Step {
        const char* rule;
        Op op;
        int radius, x, y, wallMode;
        Circle circle;
        int wallAfter;
        bool known;
    } steps[] = {
        {"circle and wall mode", Op::Update4, 150, 300, 200, 1, {300, 200, 150}, 1, true},
        {"wall mode -1 leaves it", Op::Update4, 160, 310, 210, -1, {310, 210, 160}, 1, true},
        {"wall mode 0", Op::Update4, 160, 310, 210, 0, {310, 210, 160}, 0, true},
        {"radius 0 is no circle", Op::Update4, 0, 310, 210, 1, {310, 210, 0}, 1, false},
        {"three-argument form", Op::Update3, 90, 100, 110, 0, {100, 110, 90}, 1, true},
        {"negative radius is no circle", Op::Set, -5, 100, 110, -1, {100, 110, -5}, 1, false},
        {"set again", Op::Set, 40, 50, 60, -1, {50, 60, 40}, 1, true},
        {"reset", Op::Reset, 0, 0, 0, 0, {0, 0, 0}, 1, false},
    };
    VXMedia media;
    EXPECT_FALSE(media.HasCircleParameter()) << "a new object";
    for (const Step& s : steps) {
        switch (s.op) {
        case Op::Update4: media.UpdateCircleParameter(s.radius, s.x, s.y, s.wallMode); break;
        // The row's wallMode is not passed in this form, so the mode in force must stay as it was.
        case Op::Update3: media.UpdateCircleParameter(s.radius, s.x, s.y); break;
        case Op::Set: media.SetCircleParameter(1, float(s.x), float(s.y), float(s.radius), s.wallMode); break;
        case Op::Reset: media.ResetVideoInfo(); break;
        }
        const Circle c = CircleOf(media);
        EXPECT_EQ(c.x, s.circle.x) << s.rule;
        EXPECT_EQ(c.y, s.circle.y) << s.rule;
        EXPECT_EQ(c.r, s.circle.r) << s.rule;
        EXPECT_EQ(media.GetWallMode(), s.wallAfter) << s.rule;
        EXPECT_EQ(media.HasCircleParameter(), s.known) << s.rule;
    }
}
