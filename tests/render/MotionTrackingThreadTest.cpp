// The motion tracker's thread mode: a worker with its own GL context, shared with the
// test's, tracks what is handed to it exactly as the synchronous mode does on the GL
// thread; a submit returns once its picture is tracked; the worker ends with the tracker.
#include "render/motion/GPUMotionTracking.h"
#include "Utils/ThreadStart.h"
#include "support/GlTestContext.h"
#include "support/MotionPictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct WorkerReport {
    int x0, y0, x1, y1, id, channel;
    bool lost;
    bool operator==(const WorkerReport& o) const
    {
        return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1 && id == o.id && channel == o.channel &&
               lost == o.lost;
    }
};

// Any thread: the worker reports on its own.
struct WorkerRecorder {
    std::mutex mutex;
    std::vector<WorkerReport> reports;
    std::thread::id lastThread;

    static int Callback(float x0, float y0, float x1, float y1, float, float, int id, int channel, void* user,
                        bool lost)
    {
        auto* self = static_cast<WorkerRecorder*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->reports.push_back({int(x0), int(y0), int(x1), int(y1), id, channel, lost});
        self->lastThread = std::this_thread::get_id();
        return lost ? -1 : 7;
    }
    std::vector<WorkerReport> Reports()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return reports;
    }
};

class MotionTrackerThreadTest : public GlTest {
protected:
    int ViewWidth() const override { return 64; }
    int ViewHeight() const override { return 48; }

    // A block moving across a still scene, on channels 0 and 3.
    struct Feed {
        std::vector<uint8_t> picture;
        int channel;
    };
    static std::vector<Feed> Moving()
    {
        std::vector<Feed> feeds;
        for (int channel : {0, 3}) {
            feeds.push_back({GridBlankPicture(100, 100), channel});
        }
        for (int step = 0; step < 5; ++step) {
            const int x = 12 + 3 * step;
            feeds.push_back({GridBlockPicture(100, 100, GridRect{x, 24, x + 3, 27}), 0});
            feeds.push_back({GridBlockPicture(100, 100, GridRect{30, 10 + 2 * step, 34, 14 + 2 * step}), 3});
        }
        return feeds;
    }
};

}  // namespace

TEST_F(MotionTrackerThreadTest, WorkerTracksAsTheGLThreadDoes)
{
    const std::vector<Feed> feeds = Moving();

    WorkerRecorder direct;
    std::vector<size_t> directCounts;  // reports after each picture
    {
        GPUMotionTracking tracker(true);
        tracker.SetReportCallback(&WorkerRecorder::Callback, &direct);
        ASSERT_TRUE(tracker.CreateFrameBuffer());
        for (const Feed& f : feeds) {
            tracker.SubmitFrame(100, 100, GL_RGBA, f.picture.data(), f.channel);
            tracker.RenderChannel(f.channel);
            directCounts.push_back(direct.Reports().size());
        }
    }
    ASSERT_GE(direct.Reports().size(), 8u) << "the moving blocks are followed";

    WorkerRecorder worker;
    {
        GPUMotionTracking tracker(false);
        EXPECT_FALSE(tracker.IsGPUMode());
        tracker.SetReportCallback(&WorkerRecorder::Callback, &worker);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!tracker.IsWorkerReady() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(tracker.IsWorkerReady());
        EXPECT_FALSE(tracker.CreateFrameBuffer()) << "the worker makes its own";
        for (size_t i = 0; i < feeds.size(); ++i) {
            // The buffer is read only until SubmitFrame returns: it is overwritten right
            // after, and by then the picture has been tracked.
            std::vector<uint8_t> picture = feeds[i].picture;
            tracker.SubmitFrame(100, 100, GL_RGBA, picture.data(), feeds[i].channel);
            std::fill(picture.begin(), picture.end(), 0);
            EXPECT_TRUE(tracker.RenderChannel(feeds[i].channel));  // the worker renders, not this thread
            EXPECT_EQ(worker.Reports().size(), directCounts[i]) << "picture " << i;
        }
        EXPECT_EQ(tracker.Boxes(0).size(), 1u);
        EXPECT_EQ(tracker.Boxes(3).size(), 1u);
        EXPECT_NE(worker.lastThread, std::this_thread::get_id()) << "tracked on the worker";
    }
    EXPECT_EQ(worker.Reports(), direct.Reports());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the test's own context is untouched";
}

// A worker thread that cannot start: with a context to share, as without one, submits
// return at once and track nothing.
TEST_F(MotionTrackerThreadTest, NoWorkerWhenItsThreadCannotStart)
{
    testing::internal::CaptureStdout();
    FailThreadStarts("GPUMotionTracking", 1);
    GPUMotionTracking tracker(false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("thread GPUMotionTracking not started"), std::string::npos) << out;
    EXPECT_FALSE(tracker.IsWorkerReady());
    WorkerRecorder recorder;
    tracker.SetReportCallback(&WorkerRecorder::Callback, &recorder);
    for (const Feed& f : Moving()) {
        std::vector<uint8_t> picture = f.picture;
        tracker.SubmitFrame(100, 100, GL_RGBA, picture.data(), f.channel);
    }
    EXPECT_TRUE(recorder.Reports().empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Without an EGL context to share there is no worker: submits return at once and track
// nothing.
TEST(MotionTrackerThreadMode, NoWorkerWithoutACurrentContext)
{
    testing::internal::CaptureStdout();
    GPUMotionTracking tracker(false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("no worker thread"), std::string::npos);
    EXPECT_FALSE(tracker.IsWorkerReady());
    WorkerRecorder recorder;
    tracker.SetReportCallback(&WorkerRecorder::Callback, &recorder);
    const auto picture = GridBlankPicture(50, 50);
    tracker.SubmitFrame(50, 50, GL_RGBA, picture.data(), 0);
    EXPECT_TRUE(recorder.Reports().empty());
}
