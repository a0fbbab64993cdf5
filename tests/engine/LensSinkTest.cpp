// The lens-parameter sink: the record's install mode reaches the instance and the wall,
// its distortion points go to the wall's table cache and the window points at the
// cached copy, and its lenses switch the window to one or two lenses; a two-lens record
// turns a window's drawing into the stitched one.
#include "Network/tables/ConnectManager2.h"
#include "engine/GLES_V2_ConnectorManager.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Wall.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_FisheyeParams.h"
#include "engine/GLES_V2_Render.h"
#include "engine/GLES_V2_ConnectionEvents.h"
#include "engine/GLES_V2_WindowSetters.h"
#include "render/geometry/FishEyeParameter.h"
#include "render/window/ParametricManagerV2.h"
#include "support/GlTestContext.h"
#include "support/render_TwoLensPicture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Notified {
    uint32_t conn;
    int installMode;
};

void OnNotify(uint32_t conn, int installMode, void* user)
{
    static_cast<std::vector<Notified>*>(user)->push_back({conn, installMode});
}

// A wall without GL whose window 3 has a manager no thread ticks, registered with a
// connector manager whose instance table hears the lens notification.
struct SinkWall {
    SinkWall()
    {
        context.mLockReady = true;
        context.mInstallMode[3] = -1;
        context.mWindows[3] = window.get();
        callbacks.user = &notified;
        callbacks.OnFisheyeNotify = &OnNotify;
        manager.mCallbacks = &callbacks;
        GLES_V2_RegisterContext(&manager, &context);
        handle.id = 42;
    }
    ~SinkWall()
    {
        GLES_V2_UnregisterContext(&manager, &context);
        context.mWindows[3] = nullptr;
        GLES_V2_ClearFisheyeParams(&context);
    }
    void Send(const FishEyeParameter& record, const std::vector<float>& points, int lensCount, int w = 3)
    {
        testing::internal::CaptureStdout();
        GLES_OnFishEyeParameter(&handle, &record, points.empty() ? nullptr : points.data(),
                                static_cast<int>(points.size() / 2), w, lensCount, &manager);
        testing::internal::GetCapturedStdout();
    }
    const float* Table(int* count, float* value) { return window->GetDistortionTable(count, value); }

    std::unique_ptr<ParametricManagerV2> window{
        new ParametricManagerV2(1.0f, nullptr, "", nullptr, nullptr, nullptr, ManagerTiming{nullptr, false})};
    GLES_V2_Context context;
    GLES_V2_ConnectorCallbacks callbacks{};
    GLES_V2_ConnectorManager manager;
    ConnectionHandle handle{};
    std::vector<Notified> notified;
};

FishEyeParameter Record(int installMode)
{
    FishEyeParameter r{};
    r.lenses[0] = {100, 200, 300, 1, 2, 3};
    r.lenses[1] = {400, 500, 600, 4, 5, 6};
    r.installMode = installMode;
    return r;
}

void ExpectLens(const LensParameters& got, const FishEyeParameter::Lens& want, const char* which)
{
    EXPECT_FLOAT_EQ(got.centre.x, want.centreX) << which;
    EXPECT_FLOAT_EQ(got.centre.y, want.centreY) << which;
    EXPECT_FLOAT_EQ(got.radius, want.radius) << which;
    EXPECT_FLOAT_EQ(got.rotation.x, want.rotationX) << which;
    EXPECT_FLOAT_EQ(got.rotation.y, want.rotationY) << which;
    EXPECT_FLOAT_EQ(got.rotation.z, want.rotationZ) << which;
}

}  // namespace

// Lens count 1 is a two-lens camera: both lenses, the table and the install mode; lens
// count 0 goes back to one lens and sets lens 0 only.
TEST(LensSink, RecordSwitchesTheWindowBetweenOneAndTwoLenses)
{
    SinkWall wall;
    const std::vector<float> points{0, 0, 90, 500, 120, 700};
    const FishEyeParameter two = Record(1);
    wall.Send(two, points, 1);
    ASSERT_EQ(wall.notified.size(), 1u);
    EXPECT_EQ(wall.notified[0].conn, 42u);
    EXPECT_EQ(wall.notified[0].installMode, 1);
    EXPECT_EQ(wall.context.mInstallMode[3], 1);
    EXPECT_TRUE(wall.window->IsDualLens());
    ExpectLens(wall.window->GetLensParameters(0), two.lenses[0], "lens 0");
    ExpectLens(wall.window->GetLensParameters(1), two.lenses[1], "lens 1");
    int count = 0;
    float value = 0;
    const float* table = wall.Table(&count, &value);
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table, points.data()) << "the window keeps the cached copy, not the sender's array";
    EXPECT_EQ(std::vector<float>(table, table + 6), points);
    EXPECT_EQ(count, 3);
    EXPECT_FLOAT_EQ(value, 700);

    FishEyeParameter one = Record(0);
    one.lenses[0] = {7, 8, 9, 0, 0, 0};
    one.lenses[1] = {-1, -1, -1, -1, -1, -1};
    wall.Send(one, {}, 0);
    EXPECT_FALSE(wall.window->IsDualLens());
    ExpectLens(wall.window->GetLensParameters(0), one.lenses[0], "lens 0");
    ExpectLens(wall.window->GetLensParameters(1), two.lenses[1], "lens 1 is left as it was");
    EXPECT_EQ(wall.Table(&count, &value), table) << "no points: the table stays";
    EXPECT_EQ(wall.context.mInstallMode[3], 0);

    wall.window->SetDualLens(1);
    wall.Send(Record(2), {}, 5);
    EXPECT_TRUE(wall.window->IsDualLens()) << "another lens count touches no lens";
    EXPECT_EQ(wall.context.mInstallMode[3], 2);
}

// Tables are cached by point count and the y of the last point: an equal key reuses the
// cached table (even for other points), a new key adds one; counts outside 1..1024 and a
// full cache add nothing and leave the window's table as it was.
TEST(LensSink, DistortionTablesAreCachedByCountAndLastValue)
{
    SinkWall wall;
    const FishEyeParameter record = Record(0);
    const auto tableOf = [&wall]() { return wall.Table(nullptr, nullptr); };
    wall.Send(record, {0, 0, 90, 500}, 1);
    const float* first = tableOf();
    const struct {
        const char* rule;
        std::vector<float> points;
        int cached;        // tables in the cache afterwards
        bool sameAsFirst;  // the window's table is the first one
    } rows[] = {
        {"the same key with other points reuses the cached table", {5, 5, 80, 500}, 1, true},
        {"another last y is another table", {0, 0, 90, 501}, 2, false},
        {"another count is another table", {0, 0, 45, 250, 90, 500}, 3, false},
        {"the first key again finds the first table", {1, 1, 2, 500}, 3, true},
    };
    for (const auto& row : rows) {
        wall.Send(record, row.points, 1);
        EXPECT_EQ(wall.context.mFisheyeParams.count(), row.cached) << row.rule;
        EXPECT_EQ(tableOf() == first, row.sameAsFirst) << row.rule;
    }

    EXPECT_TRUE(IsAcceptableDistortionCount(1));
    EXPECT_TRUE(IsAcceptableDistortionCount(kMaxDistortionPoints));
    EXPECT_FALSE(IsAcceptableDistortionCount(0));
    EXPECT_FALSE(IsAcceptableDistortionCount(kMaxDistortionPoints + 1));
    const float* before = tableOf();
    std::vector<float> tooMany(2 * (kMaxDistortionPoints + 1), 1.0f);
    wall.Send(record, tooMany, 1);
    EXPECT_EQ(tableOf(), before);
    EXPECT_EQ(wall.context.mFisheyeParams.count(), 3);

    for (int i = wall.context.mFisheyeParams.count(); i < kMaxFisheyeParamSets; ++i) {
        wall.Send(record, {0, 0, 10, static_cast<float>(1000 + i)}, 1);
    }
    EXPECT_EQ(wall.context.mFisheyeParams.count(), kMaxFisheyeParamSets);
    const float* last = tableOf();
    wall.Send(record, {0, 0, 10, 99999}, 1);
    EXPECT_EQ(wall.context.mFisheyeParams.count(), kMaxFisheyeParamSets);
    EXPECT_EQ(tableOf(), last) << "a full cache changes nothing";
    wall.Send(record, {0, 0, 90, 501}, 1);
    EXPECT_NE(tableOf(), last) << "a cached table is still found";
}

// What the sink refuses: no notification and no change of the wall.
TEST(LensSink, RefusesWindowsOutsideTheWallAndMissingRecords)
{
    SinkWall wall;
    const FishEyeParameter record = Record(1);
    GLES_OnFishEyeParameter(&wall.handle, &record, nullptr, 0, 64, 1, &wall.manager);
    GLES_OnFishEyeParameter(&wall.handle, &record, nullptr, 0, -1, 1, &wall.manager);
    GLES_OnFishEyeParameter(&wall.handle, &record, nullptr, 0, 3, 1, nullptr);
    testing::internal::CaptureStdout();
    GLES_OnFishEyeParameter(&wall.handle, nullptr, nullptr, 0, 3, 1, &wall.manager);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("GLES_OnFishEyeParameter"), std::string::npos);
    EXPECT_TRUE(wall.notified.empty());
    EXPECT_EQ(wall.context.mInstallMode[3], -1);
    EXPECT_FALSE(wall.window->IsDualLens());

    // A manager without a wall still tells the instance.
    GLES_V2_UnregisterContext(&wall.manager, &wall.context);
    wall.Send(record, {0, 0, 90, 500}, 1);
    EXPECT_EQ(wall.notified.size(), 1u);
    EXPECT_EQ(wall.context.mInstallMode[3], -1);
    EXPECT_EQ(wall.context.mFisheyeParams.count(), 0);
    GLES_V2_RegisterContext(&wall.manager, &wall.context);
}

// Rule: the echo sink and its two like functions return their last argument.
TEST(LensSink, EchoFunctionsReturnTheirLastArgument)
{
    int a, b, c, d, e;
    EXPECT_EQ(GLES_V2_ReturnArg5(&a, &b, &c, &d, &e), &e);
    EXPECT_EQ(GLES_V2_ReturnArg2(&a, &b), &b);
    EXPECT_EQ(GLES_V2_OnEcho(&a, &b, &c, &d, &e), &e);
    EXPECT_EQ(GLES_V2_OnEcho(&a, &b, &c, &d, nullptr), nullptr);
    EXPECT_EQ(GLES_V2_OnEcho(nullptr, nullptr, nullptr, nullptr, &a), &a);
}

namespace {

constexpr int kView = 256;
constexpr int kPictureW = 512, kPictureH = 256;

// The real wall on the test's GL context, maximised (layout row 0: the selected window
// fills the view); windows 0 to 2 in mode 1 with the same two-lens picture.
class StitchedWindowTest : public GlTest {
protected:
    int ViewWidth() const override { return kView; }
    int ViewHeight() const override { return kView; }
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        callbacks_.user = &notified_;
        callbacks_.OnFisheyeNotify = &OnNotify;
        manager_.mCallbacks = &callbacks_;
        testing::internal::CaptureStdout();
        wall_ = GLES_V2_CreateContext(kView, kView, 0, 0, &manager_, nullptr);
        picture_ = TwoLensPicture(kPictureW, kPictureH);
        for (int w = 0; w < 3; ++w) {
            ParametricManagerV2* window = wall_->mWindows[w];
            window->UpdateTexture(kPictureW, kPictureH, GL_RGBA, picture_.data(), w);
            window->SetVideoSize(kPictureW, kPictureH);
            window->SwitchMode(1, false);
            window->SetWindowSelected(false);  // no selection border: the windows compare alike
        }
        wall_->mSplit = 0;
        testing::internal::GetCapturedStdout();
        for (int a = 0; a <= 90; a += 10) {
            points_.push_back(static_cast<float>(a));
            points_.push_back(static_cast<float>(a) / 90.0f * 100.0f);
        }
        record_.lenses[0] = {-1.0f, 0.0f, 0.9f, 0, 0, 0};
        record_.lenses[1] = {1.0f, 0.0f, 0.9f, 0, 0, 0};
        record_.installMode = 0;
    }
    void TearDown() override
    {
        GLES_V2_DestroyContext(wall_);
        GlTest::TearDown();
    }
    // The wall as drawn now with window w maximised.
    std::vector<uint8_t> Frame(int w)
    {
        wall_->mSelected = w;
        testing::internal::CaptureStdout();
        GLES_V2_Render(wall_, 0);
        testing::internal::GetCapturedStdout();
        return Read();
    }
    struct Counts {
        int lens0 = 0, lens1 = 0;
    };
    // Pixels that show lens 0's colours (blue 0) and lens 1's (blue 255).
    Counts Count(const std::vector<uint8_t>& frame) const
    {
        Counts c;
        for (int y = 0; y < kView; y += 2) {
            for (int x = 0; x < kView; x += 2) {
                const Rgba p = Pixel(frame, x, y);
                c.lens0 += p.b < 8 && (p.r > 8 || p.g > 8);
                c.lens1 += p.b > 247;
            }
        }
        return c;
    }
    static int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        int worst = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            worst = std::max(worst, std::abs(a[i] - b[i]));
        }
        return worst;
    }

    GLES_V2_ConnectorCallbacks callbacks_{};
    GLES_V2_ConnectorManager manager_;
    std::vector<Notified> notified_;
    GLES_V2_Context* wall_ = nullptr;
    std::vector<uint8_t> picture_;
    std::vector<float> points_;
    FishEyeParameter record_{};
};

}  // namespace

// Window 0 gets the record through the sink, window 1 the same values through the
// engine's direct setters: both draw the front pass from lens 1's circle and the back
// pass from lens 0's, pixel for pixel alike; before the record window 0 showed one lens,
// as window 2 still does.
TEST_F(StitchedWindowTest, TwoLensRecordTurnsTheWindowIntoTheStitchedDrawing)
{
    EXPECT_EQ(Count(Frame(0)).lens1, 0) << "one lens: nothing of lens 1's circle";

    ConnectionHandle handle{};
    handle.id = 9;
    testing::internal::CaptureStdout();
    GLES_OnFishEyeParameter(&handle, &record_, points_.data(), static_cast<int>(points_.size() / 2), 0, 1, &manager_);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(notified_.size(), 1u);

    GLES_V2_SetDistortionTable(wall_, points_.data(), static_cast<int>(points_.size() / 2), points_.back(), 1);
    for (int lens = 0; lens < 2; ++lens) {
        const FishEyeParameter::Lens& l = record_.lenses[lens];
        GLES_V2_SetLensParameters(wall_, l.centreX, l.centreY, l.radius, l.rotationX, l.rotationY, l.rotationZ, lens,
                                  1);
    }
    GLES_V2_SetDualLens(wall_, 1, 1);

    const std::vector<uint8_t> sink = Frame(0);
    const Counts stitched = Count(sink);
    EXPECT_GT(stitched.lens0, 500);
    EXPECT_GT(stitched.lens1, 500);
    EXPECT_LE(LargestDifference(sink, Frame(1)), 2) << "the sink's window draws as the directly set one";
    EXPECT_GT(LargestDifference(sink, Frame(2)), 100) << "a one-lens window draws otherwise";
}
