// Blob finding, matching and reporting of the motion tracker, on maps built in the test
// (no GL), and its GPU pass on pictures (GL).
#include "render/motion/GPUMotionTracking.h"
#include "support/GlTestContext.h"
#include "support/MotionPictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Report {
    int x0, y0, x1, y1;
    int id, channel;
    bool lost;
};

// Records every report and answers with `answer` (a fixed id, or -1 to drop).
struct Recorder {
    std::vector<Report> reports;
    int answer = 7;

    static int Callback(float x0, float y0, float x1, float y1, float gw, float gh, int id, int channel, void* user,
                        bool lost)
    {
        auto* self = static_cast<Recorder*>(user);
        EXPECT_EQ(gw, 50.0f);
        EXPECT_EQ(gh, 50.0f);
        self->reports.push_back({int(x0), int(y0), int(x1), int(y1), id, channel, lost});
        return lost ? -1 : self->answer;
    }
};

class TrackerFixture {
public:
    TrackerFixture() : tracker(true) { tracker.SetReportCallback(&Recorder::Callback, &recorder); }
    void Track(const CellMap& map, int channel = 0) { tracker.TrackMap(channel, map.data()); }
    GPUMotionTracking tracker;
    Recorder recorder;
};

CellMap MapOf(const std::vector<GridRect>& rects)
{
    CellMap map;
    for (const GridRect& r : rects) {
        map.MarkRect(r);
    }
    return map;
}

}  // namespace

// Seeds start only in columns 5..44, but a seed's window reaches five columns to its
// left; a blob is followed from 10 marked cells on.
TEST(MotionTrackerBlobs, SeedColumnsAndMinimumSize)
{
    const struct {
        const char* rule;
        std::vector<GridRect> rects;
        size_t boxes;
    } rows[] = {
        {"a block in columns 0..4 is never seen", {{0, 10, 4, 13}}, 0},
        {"a block in columns 45..49 is never seen", {{45, 10, 49, 13}}, 0},
        {"a seed in column 5 counts the cells left of it", {{0, 0, 5, 1}}, 1},
        {"9 cells are too few", {{20, 20, 22, 22}}, 0},
        {"10 cells are enough", {{20, 20, 24, 21}}, 1},
        {"two far blobs are two boxes", {{10, 10, 12, 13}, {30, 30, 32, 33}}, 2},
        {"grown boxes overlapping at a corner merge", {{10, 10, 12, 13}, {14, 16, 16, 19}}, 1},
    };
    for (const auto& row : rows) {
        TrackerFixture f;
        testing::internal::CaptureStdout();
        f.Track(MapOf(row.rects));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(f.tracker.Boxes(0).size(), row.boxes) << row.rule;
        EXPECT_EQ(f.recorder.reports.size(), row.boxes) << row.rule;
        size_t newFrames = 0;
        for (size_t at = out.find("new Frame\n"); at != std::string::npos; at = out.find("new Frame\n", at + 1)) {
            ++newFrames;
        }
        EXPECT_EQ(newFrames, row.boxes) << row.rule;
    }
}

// A blob is followed in the 11 x 11 box around its centre, cut at the grid's edges; a
// new box is reported with id -1 and keeps the id the callback gives it.
TEST(MotionTrackerBlobs, BoxesAreRecentredAndKeepTheirId)
{
    const struct {
        GridRect blob;
        GridRect box;
    } rows[] = {
        {{10, 20, 13, 22}, {6, 16, 16, 26}},  // centre (11, 21)
        {{5, 0, 9, 1}, {2, 0, 12, 5}},        // centre (7, 0): cut at the bottom
        {{40, 45, 44, 49}, {37, 42, 47, 49}}, // centre (42, 47): cut at the top
    };
    for (const auto& row : rows) {
        TrackerFixture f;
        f.Track(MapOf({row.blob}));
        f.Track(MapOf({row.blob}));
        ASSERT_EQ(f.recorder.reports.size(), 2u);
        const Report& first = f.recorder.reports[0];
        EXPECT_EQ(first.id, -1);
        EXPECT_EQ(f.recorder.reports[1].id, 7);
        EXPECT_EQ(first.x0, row.box.x0);
        EXPECT_EQ(first.y0, row.box.y0);
        EXPECT_EQ(first.x1, row.box.x1);
        EXPECT_EQ(first.y1, row.box.y1);
        EXPECT_FALSE(first.lost);
    }
}

// An unseen box is not reported; after 85 unseen frames the 86th drops it with one lost
// report.
TEST(MotionTrackerBlobs, UnseenBoxIsDroppedAfterItsLifetime)
{
    TrackerFixture f;
    f.Track(MapOf({{20, 20, 24, 23}}));
    ASSERT_EQ(f.recorder.reports.size(), 1u);
    const CellMap empty;
    for (int i = 0; i < 85; ++i) {
        f.Track(empty);
    }
    EXPECT_EQ(f.recorder.reports.size(), 1u);
    EXPECT_EQ(f.tracker.Boxes(0).size(), 1u);
    testing::internal::CaptureStdout();
    f.Track(empty);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("delete frame\n"), std::string::npos);
    ASSERT_EQ(f.recorder.reports.size(), 2u);
    EXPECT_TRUE(f.recorder.reports[1].lost);
    EXPECT_EQ(f.recorder.reports[1].id, 7);
    EXPECT_TRUE(f.tracker.Boxes(0).empty());
}

// The life-cycle calls have nothing to do: a box followed before them is followed on
// through a pause, with its id, and nothing is dropped or reported by them.
TEST(MotionTrackerBlobs, LifeCycleCallsChangeNothing)
{
    TrackerFixture f;
    EXPECT_TRUE(f.tracker.Init());
    EXPECT_TRUE(f.tracker.Start());
    f.Track(MapOf({{20, 20, 24, 23}}));
    ASSERT_EQ(f.tracker.Boxes(0).size(), 1u);
    f.tracker.Pause();
    EXPECT_EQ(f.recorder.reports.size(), 1u) << "a pause reports nothing";
    f.Track(MapOf({{21, 20, 25, 23}}));
    ASSERT_EQ(f.recorder.reports.size(), 2u) << "tracking goes on through a pause";
    EXPECT_EQ(f.recorder.reports[1].id, 7);
    f.tracker.Resume();
    EXPECT_TRUE(f.tracker.Init());
    EXPECT_TRUE(f.tracker.Start());
    ASSERT_EQ(f.tracker.Boxes(0).size(), 1u);
    EXPECT_EQ(f.tracker.Boxes(0)[0].id, 7);
    EXPECT_EQ(f.recorder.reports.size(), 2u);
    EXPECT_EQ(f.tracker.MinimumBlobSize(), GPUMotionTracking::kMinimumBlobSize);
    EXPECT_EQ(f.tracker.Lifetime(), GPUMotionTracking::kLifetime);
}

// A negative id from the callback drops a seen box at once; the blob then makes a new box.
TEST(MotionTrackerBlobs, NegativeIdDropsTheBox)
{
    TrackerFixture f;
    f.recorder.answer = -1;
    const CellMap blob = MapOf({{20, 20, 24, 23}});
    f.Track(blob);
    EXPECT_TRUE(f.tracker.Boxes(0).empty());
    f.Track(blob);
    ASSERT_EQ(f.recorder.reports.size(), 2u);
    EXPECT_EQ(f.recorder.reports[1].id, -1);
}

// Boxes follow one channel: another channel's frames neither match nor age them.
TEST(MotionTrackerBlobs, ChannelsKeepTheirOwnBoxes)
{
    TrackerFixture f;
    const CellMap blob = MapOf({{20, 20, 24, 23}});
    f.Track(blob, 1);
    for (int i = 0; i < 100; ++i) {
        f.Track(CellMap(), 2);
    }
    f.Track(blob, 2);
    ASSERT_EQ(f.tracker.Boxes(1).size(), 1u);
    ASSERT_EQ(f.tracker.Boxes(2).size(), 1u);
    EXPECT_EQ(f.tracker.Boxes(1)[0].missed, 0);
    ASSERT_EQ(f.recorder.reports.size(), 2u);
    EXPECT_EQ(f.recorder.reports[0].channel, 1);
    EXPECT_EQ(f.recorder.reports[1].channel, 2);
    EXPECT_EQ(f.recorder.reports[1].id, -1);  // a new box, not channel 1's

    f.tracker.DropChannel(1);
    EXPECT_TRUE(f.tracker.Boxes(1).empty());
    EXPECT_EQ(f.tracker.Boxes(2).size(), 1u);
    ASSERT_EQ(f.recorder.reports.size(), 3u);
    EXPECT_TRUE(f.recorder.reports[2].lost);
    EXPECT_EQ(f.recorder.reports[2].channel, 1);
}

// Channels outside 0..15 are ignored; so is everything before the framebuffer exists.
TEST(MotionTrackerBlobs, ChannelsOutsideTheTrackerAreIgnored)
{
    TrackerFixture f;
    const CellMap blob = MapOf({{20, 20, 24, 23}});
    f.Track(blob, 20);
    f.Track(blob, -1);
    uint8_t pixel[4] = {1, 2, 3, 4};
    f.tracker.SubmitFrame(1, 1, 0, pixel, 0);
    EXPECT_TRUE(f.tracker.RenderChannel(0));
    EXPECT_TRUE(f.recorder.reports.empty());
    EXPECT_EQ(f.tracker.Detector(0), nullptr);
}

// The limits set from outside: below 1 keeps the current one.
TEST(MotionTrackerBlobs, ParametersRefuseValuesBelowOne)
{
    GPUMotionTracking tracker(true);
    tracker.SetMinimumBlobSize(0);
    tracker.SetLifetime(-5);
    EXPECT_EQ(tracker.MinimumBlobSize(), 10);
    EXPECT_EQ(tracker.Lifetime(), 85);
    tracker.SetMinimumBlobSize(4);
    tracker.SetLifetime(3);
    EXPECT_EQ(tracker.MinimumBlobSize(), 4);
    EXPECT_EQ(tracker.Lifetime(), 3);
}

class MotionTrackerGpu : public GlTest {
protected:
    int ViewWidth() const override { return 64; }
    int ViewHeight() const override { return 48; }
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        tracker_.reset(new GPUMotionTracking(true));
        tracker_->SetReportCallback(&Recorder::Callback, &recorder_);
        ASSERT_TRUE(tracker_->CreateFrameBuffer());
    }
    void TearDown() override
    {
        tracker_.reset();
        GlTest::TearDown();
    }
    void Feed(const std::vector<uint8_t>& picture, int width, int height, int channel = 0)
    {
        tracker_->SubmitFrame(width, height, GL_RGBA, picture.data(), channel);
        tracker_->RenderChannel(channel);
    }
    int MarkedCells() const
    {
        int n = 0;
        for (int i = 0; i < GPUMotionTracking::kMapBytes; i += 4) {
            n += tracker_->Map()[i] == 255 ? 1 : 0;
        }
        return n;
    }

    std::unique_ptr<GPUMotionTracking> tracker_;
    Recorder recorder_;
};

// A block appearing on a still scene is one box around it; a still scene is nothing.
TEST_F(MotionTrackerGpu, FindsTheChangedRegionAndNothingElse)
{
    const GridRect block{20, 10, 27, 17};
    const auto blank = GridBlankPicture(200, 100);
    Feed(blank, 200, 100);
    EXPECT_TRUE(recorder_.reports.empty());  // first picture: nothing to compare
    Feed(blank, 200, 100);
    EXPECT_EQ(MarkedCells(), 0);
    EXPECT_TRUE(recorder_.reports.empty());

    Feed(GridBlockPicture(200, 100, block), 200, 100);
    ASSERT_EQ(recorder_.reports.size(), 1u);
    const Report& r = recorder_.reports[0];
    // The box is centred on the block (one cell of blend at the block's edges).
    EXPECT_NEAR((r.x0 + r.x1) / 2.0, (block.x0 + block.x1) / 2.0, 1.0);
    EXPECT_NEAR((r.y0 + r.y1) / 2.0, (block.y0 + block.y1) / 2.0, 1.0);
    const int area = (block.x1 - block.x0 + 1) * (block.y1 - block.y0 + 1);
    EXPECT_GE(MarkedCells(), area);
    EXPECT_LE(MarkedCells(), (block.x1 - block.x0 + 2) * (block.y1 - block.y0 + 2));
    EXPECT_EQ(tracker_->Width(0), 200);
    EXPECT_EQ(tracker_->Height(0), 100);
}

// A block moving across the picture is followed by one box that keeps its id.
TEST_F(MotionTrackerGpu, FollowsAMovingBlock)
{
    Feed(GridBlankPicture(100, 100), 100, 100);
    for (int step = 0; step < 6; ++step) {
        const int x = 12 + 3 * step;
        Feed(GridBlockPicture(100, 100, GridRect{x, 24, x + 3, 27}), 100, 100);
        ASSERT_EQ(recorder_.reports.size(), static_cast<size_t>(step + 1)) << step;
        const Report& r = recorder_.reports.back();
        // The change covers the block's old and new places; the box is centred between.
        const double centre = step == 0 ? x + 1.5 : x;
        EXPECT_NEAR((r.x0 + r.x1) / 2.0, centre, 1.5) << step;
        EXPECT_NEAR((r.y0 + r.y1) / 2.0, 25.5, 1.5) << step;
        EXPECT_EQ(r.id, step == 0 ? -1 : 7) << step;
    }
    EXPECT_EQ(tracker_->Boxes(0).size(), 1u);
}

// The 16 detectors link one program between them: it stays through a rebuild of the
// framebuffer and is deleted with the tracker. Channels drawn one after the other
// through it each find their own block.
TEST_F(MotionTrackerGpu, DetectorsShareOneProgramThatGoesWithTheTracker)
{
    const GLuint program = tracker_->Detector(0)->program();
    ASSERT_NE(program, 0u);
    for (int c = 1; c < GPUMotionTracking::kChannels; ++c) {
        EXPECT_EQ(tracker_->Detector(c)->program(), program) << c;
    }
    testing::internal::CaptureStdout();
    ASSERT_TRUE(tracker_->CreateFrameBuffer());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(tracker_->Detector(5)->program(), program);

    const GridRect blocks[2] = {{8, 30, 13, 35}, {34, 8, 41, 13}};
    const int channels[2] = {0, 5};
    for (int i = 0; i < 2; ++i) {
        Feed(GridBlankPicture(100, 100), 100, 100, channels[i]);
    }
    for (int i = 0; i < 2; ++i) {
        Feed(GridBlockPicture(100, 100, blocks[i]), 100, 100, channels[i]);
        ASSERT_EQ(recorder_.reports.size(), static_cast<size_t>(i + 1));
        const Report& r = recorder_.reports.back();
        EXPECT_EQ(r.channel, channels[i]);
        EXPECT_NEAR((r.x0 + r.x1) / 2.0, (blocks[i].x0 + blocks[i].x1) / 2.0, 1.0) << channels[i];
        EXPECT_NEAR((r.y0 + r.y1) / 2.0, (blocks[i].y0 + blocks[i].y1) / 2.0, 1.0) << channels[i];
    }

    glUseProgram(0);
    tracker_.reset();
    EXPECT_FALSE(glIsProgram(program)) << "the detectors' program leaked";
}

// A framebuffer of the test's own, 50 x 50, cleared to black with the cells of `rect`
// white (rows counted from the bottom, as the tracker reads them); bound on return.
class OwnFramebuffer {
public:
    explicit OwnFramebuffer(const GridRect& rect)
    {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 50, 50, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        glViewport(0, 0, 50, 50);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(rect.x0, rect.y0, rect.x1 - rect.x0 + 1, rect.y1 - rect.y0 + 1);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    ~OwnFramebuffer()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteTextures(1, &texture_);
    }
    GLuint id() const { return framebuffer_; }

private:
    GLuint framebuffer_ = 0, texture_ = 0;
};

GLint BoundFramebuffer()
{
    GLint binding = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    return binding;
}

// Whatever framebuffer and viewport the caller had, the pass leaves framebuffer 0 bound
// and the 50 x 50 viewport set, and so does the framebuffer's set-up; the map is read
// from the framebuffer bound when tracking, which is then unbound; a second set-up
// replaces the first.
TEST_F(MotionTrackerGpu, LeavesFramebufferZeroBoundAndCanBeRebuilt)
{
    OwnFramebuffer own(GridRect{20, 20, 30, 30});
    glViewport(3, 4, 20, 10);
    Feed(GridBlankPicture(50, 50), 50, 50);
    Feed(GridBlockPicture(50, 50, GridRect{20, 20, 30, 30}), 50, 50);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(BoundFramebuffer(), 0);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 50);
    EXPECT_EQ(viewport[3], 50);

    glBindFramebuffer(GL_FRAMEBUFFER, own.id());
    recorder_.reports.clear();
    tracker_->TrackChannel(3);
    EXPECT_EQ(BoundFramebuffer(), 0);
    ASSERT_EQ(recorder_.reports.size(), 1u) << "the map of the framebuffer that was bound";
    EXPECT_EQ(recorder_.reports[0].channel, 3);

    glBindFramebuffer(GL_FRAMEBUFFER, own.id());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(tracker_->CreateFrameBuffer());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Recreating FBO\n"), std::string::npos);
    EXPECT_EQ(BoundFramebuffer(), 0);
    Feed(GridBlankPicture(50, 50), 50, 50);
    Feed(GridBlockPicture(50, 50, GridRect{20, 20, 30, 30}), 50, 50);
    EXPECT_GT(MarkedCells(), 100);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The pass in two halves: the map drawn waits, unread, until it is tracked (or until
// another channel's map needs the framebuffer, or the channel is dropped), and is
// tracked once.
TEST_F(MotionTrackerGpu, ADrawnMapIsTrackedOnceWhenAskedFor)
{
    const auto submit = [&](const std::vector<uint8_t>& picture, int channel) {
        tracker_->SubmitFrame(50, 50, GL_RGBA, picture.data(), channel);
    };
    const GridRect block{20, 20, 30, 30};
    for (int channel : {0, 1, 2}) {
        submit(GridBlankPicture(50, 50), channel);
        EXPECT_TRUE(tracker_->DrawChannel(channel));
        tracker_->TrackDrawnChannel();
    }
    EXPECT_FALSE(tracker_->DrawChannel(0)) << "no picture since the last";

    submit(GridBlockPicture(50, 50, block), 0);
    ASSERT_TRUE(tracker_->DrawChannel(0));
    EXPECT_EQ(BoundFramebuffer(), 0);
    EXPECT_TRUE(recorder_.reports.empty()) << "drawn, not yet read";
    tracker_->TrackDrawnChannel();
    ASSERT_EQ(recorder_.reports.size(), 1u);
    EXPECT_EQ(recorder_.reports[0].channel, 0);
    tracker_->TrackDrawnChannel();
    EXPECT_EQ(recorder_.reports.size(), 1u) << "tracked once";

    submit(GridBlockPicture(50, 50, block), 1);
    ASSERT_TRUE(tracker_->DrawChannel(1));
    submit(GridBlockPicture(50, 50, block), 2);
    recorder_.reports.clear();
    ASSERT_TRUE(tracker_->DrawChannel(2));
    bool channelOne = false;
    for (const Report& r : recorder_.reports) {
        channelOne = channelOne || r.channel == 1;
    }
    EXPECT_TRUE(channelOne) << "channel 1's map went first";

    tracker_->DropChannel(2);
    recorder_.reports.clear();
    tracker_->TrackDrawnChannel();
    EXPECT_TRUE(recorder_.reports.empty()) << "a dropped channel's map is not tracked";
    submit(GridBlankPicture(50, 50), 2);
    EXPECT_TRUE(tracker_->DrawChannel(2)) << "a dropped map does not count as pending";
    tracker_->TrackDrawnChannel();

    // A framebuffer made anew takes the map waiting in the old one with it, as a drop
    // does: left pending, it would have the next pass drawn without a picture for it.
    submit(GridBlankPicture(50, 50), 2);
    ASSERT_TRUE(tracker_->DrawChannel(2));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(tracker_->CreateFrameBuffer());
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(tracker_->DrawChannel(2)) << "the map that went with the old framebuffer still counts as pending";
}
