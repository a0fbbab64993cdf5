#include "Utils/ThreadStart.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

void* Mark(void* flag)
{
    static_cast<std::atomic<int>*>(flag)->store(1);
    return nullptr;
}

// The connection asks for a 32-byte stack, which Linux refuses: the thread still runs.
TEST(ThreadStart, RefusedStackSizeFallsBackToTheDefault)
{
    for (size_t stack : {size_t(32), size_t(0), size_t(1 << 20)}) {
        std::atomic<int> ran{0};
        pthread_t thread;
        ASSERT_EQ(StartThread("sized", &thread, Mark, &ran, stack), 0) << stack;
        pthread_join(thread, nullptr);
        EXPECT_EQ(ran.load(), 1) << stack;
    }
}

// The switch takes exactly the starts it names, in both forms, as a process out of
// threads would refuse them: EAGAIN, nothing run, the thread record untouched.
TEST(ThreadStart, SwitchFailsTheNamedStartsOnly)
{
    testing::internal::CaptureStdout();
    FailThreadStarts("worker", 2);
    std::atomic<int> ran{0};
    pthread_t raw;
    EXPECT_EQ(StartThread("worker", &raw, Mark, &ran, 0), EAGAIN);
    std::thread other;
    ASSERT_EQ(StartThread("other", &other, [&] { ran.fetch_add(10); }), 0) << "another name starts";
    other.join();
    std::thread held;
    EXPECT_EQ(StartThread("worker", &held, [&] { ran.fetch_add(100); }), EAGAIN);
    EXPECT_FALSE(held.joinable());
    std::thread third;
    ASSERT_EQ(StartThread("worker", &third, [&] { ran.fetch_add(1000); }), 0) << "two failures, then starts";
    third.join();
    EXPECT_EQ(ran.load(), 1010);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("thread worker not started: "), std::string::npos) << out;
}

TEST(ThreadStart, SwitchWithoutANameFailsEveryStartUntilCleared)
{
    testing::internal::CaptureStdout();
    FailThreadStarts(nullptr, 3);
    std::atomic<int> ran{0};
    EXPECT_EQ(StartDetachedThread("a", [&] { ran.store(1); }), EAGAIN);
    std::thread t;
    EXPECT_EQ(StartThread("b", &t, [] {}), EAGAIN);
    FailThreadStarts(nullptr, 0);
    ASSERT_EQ(StartThread("c", &t, [&] { ran.store(2); }), 0) << "cleared";
    t.join();
    EXPECT_EQ(ran.load(), 2);
    testing::internal::GetCapturedStdout();
}

}  // namespace
