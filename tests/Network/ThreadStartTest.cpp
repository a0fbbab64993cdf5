#include "Network/ThreadStart.h"

#include <gtest/gtest.h>

#include <atomic>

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
        ASSERT_TRUE(StartThread(&thread, Mark, &ran, stack)) << stack;
        pthread_join(thread, nullptr);
        EXPECT_EQ(ran.load(), 1) << stack;
    }
}

}  // namespace
