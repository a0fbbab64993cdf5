#include "EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

EventLoop::Clock::time_point In(std::chrono::milliseconds ms) { return EventLoop::Clock::now() + ms; }

}  // namespace

// Tasks run by due time; tasks due together run in posting order.
TEST(EventLoop, RunsByDueTimeThenPostingOrder)
{
    EventLoop loop;
    std::string order;
    loop.Post([&] { order += 'c'; }, 30ms);
    loop.Post([&] { order += 'a'; });
    loop.Post([&] { order += 'b'; });
    loop.Post([&] { order += 'd'; }, 60ms);
    EXPECT_TRUE(loop.RunUntil([&] { return order.size() == 4; }, In(5s)));
    EXPECT_EQ(order, "abcd");
}

// RunPending runs what is due and what it posts without delay, but not later work.
TEST(EventLoop, RunPendingRunsChainsButNotTimers)
{
    EventLoop loop;
    std::string order;
    loop.Post([&] {
        order += 'a';
        loop.Post([&] { order += 'b'; });
        loop.Post([&] { order += 'z'; }, 10s);
    });
    loop.RunPending();
    EXPECT_EQ(order, "ab");
    EXPECT_EQ(loop.QueuedForTest(), 1u);
}

// A task that keeps re-posting itself cannot hold RunPending forever.
TEST(EventLoop, RunPendingIsBounded)
{
    EventLoop loop;
    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        loop.Post(again);
    };
    loop.Post(again);
    loop.RunPending();
    EXPECT_EQ(runs, EventLoop::kMaxPendingTasks);
}

// Work posted from another thread runs on the loop's thread and wakes a waiting loop.
TEST(EventLoop, OtherThreadsPostToTheMainThread)
{
    EventLoop loop;
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> done{false};
    std::thread poster([&] {
        EXPECT_FALSE(loop.IsMainThread());
        loop.Post([&] {
            ranOnMain = loop.IsMainThread();
            done = true;
        });
    });
    const auto start = EventLoop::Clock::now();
    EXPECT_TRUE(loop.RunUntil([&] { return done.load(); }, In(10s)));
    poster.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_LT(EventLoop::Clock::now() - start, 5s);
}

// A timer posted from another thread while the loop sleeps towards a later one runs at
// its own time.
TEST(EventLoop, EarlierTimerFromAnotherThreadIsNotHeldBack)
{
    EventLoop loop;
    loop.Post([] {}, 5s);
    std::atomic<bool> done{false};
    const auto start = EventLoop::Clock::now();
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms);  // let the loop go to sleep first
        loop.Post([&] { done = true; }, 20ms);
    });
    EXPECT_TRUE(loop.RunUntil([&] { return done.load(); }, In(10s)));
    poster.join();
    EXPECT_LT(EventLoop::Clock::now() - start, 2s);
}

TEST(EventLoop, RunUntilStopsAtTheDeadline)
{
    EventLoop loop;
    const auto deadline = In(50ms);
    EXPECT_FALSE(loop.RunUntil([] { return false; }, deadline));
    EXPECT_GE(EventLoop::Clock::now(), deadline);
}

TEST(EventLoop, CloseDropsQueuedAndLaterTasks)
{
    EventLoop loop;
    int runs = 0;
    loop.Post([&] { ++runs; });
    loop.Close();
    loop.Post([&] { ++runs; });
    loop.RunPending();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(loop.QueuedForTest(), 0u);
}

// A wait ends at its deadline even when a task is always due (a render loop slower than
// its pace keeps one ready at every turn).
TEST(EventLoop, RunUntilHoldsItsDeadlineUnderAStreamOfTasks)
{
    EventLoop loop;
    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        loop.Post(again);
    };
    loop.Post(again);
    const auto start = EventLoop::Clock::now();
    EXPECT_FALSE(loop.RunUntil([] { return false; }, start + 50ms));
    EXPECT_LT(EventLoop::Clock::now() - start, 5s);
    EXPECT_GT(runs, 0);
}
