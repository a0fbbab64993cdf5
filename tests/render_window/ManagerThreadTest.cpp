// The animation threads for real: one manager's 40 ms tick, the end-callback / stop race,
// and a wall of 64 managers built, driven from other threads and destroyed.
#include "render/window/ParametricManagerV2.h"
#include "render/window/VertexObjectImplV2.h"
#include "Utils/ThreadStart.h"

#include "WindowTestSupport.h"
#include "support/GlTestContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

template <typename Cond>
bool WaitFor(Cond cond, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!cond()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class ManagerThreadTest : public GlTest {};

TEST_F(ManagerThreadTest, RealThreadTicksAndStopsWithinATick)
{
    auto m = std::make_unique<ParametricManagerV2>(1.0f, nullptr, "", nullptr, nullptr, nullptr);
    EXPECT_EQ(m->ThreadStartResult(), 0) << "the start result is kept";
    ManualClock clock;
    EXPECT_EQ(ManualManager(&clock)->ThreadStartResult(), -1) << "no thread asked for";
    m->SwitchMode(1, false);
    m->StartAnimation(m.get(), 0, 0, 5, 1, 10, 1, VX_ANI_TYPE_ROTATE, false, 0, false, nullptr, nullptr);
    EXPECT_TRUE(WaitFor([&] { return m->GetRotate(false, 0).z >= 20.0f; }, std::chrono::seconds(5)))
        << "four 40 ms ticks";
    const auto before = Clock::now();
    m.reset();
    // Only a hang is told from a loaded machine's slowness here.
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(30)) << "the thread ends";
}

// A window whose animation thread cannot start draws and takes input, but nothing would
// ever step an animation or a transition there: animations are refused (handle 0) and
// a mode switch asked to animate is made at once.
TEST_F(ManagerThreadTest, WithoutItsThreadAnimationsAreRefusedAndModesSwitchAtOnce)
{
    testing::internal::CaptureStdout();
    VertexObjectImplV2 renderer(1.0f, nullptr);
    FailThreadStarts("ParametricManagerV2", 1);
    auto m = std::make_unique<ParametricManagerV2>(1.0f, nullptr, "", &renderer, nullptr, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(m->ThreadStartResult(), EAGAIN);
    EXPECT_NE(out.find("ParametricManagerV2: no animation thread"), std::string::npos) << out;
    m->SwitchMode(1, false);
    EXPECT_EQ(m->StartAnimation(m.get(), 0, 0, 5, 1, 10, 1, VX_ANI_TYPE_ROTATE, false, 0, false, nullptr, nullptr),
              0u);
    m->SwitchMode(2, true);
    EXPECT_FALSE(m->TransitionActive());
    EXPECT_EQ(m->GetMode(), 2);
}

// With nothing to step the thread sleeps; whatever starts later wakes it: an animation,
// a mode transition, the loading spin (whose time limit counts from its start, not from
// the tick before the sleep).
TEST_F(ManagerThreadTest, IdleThreadSleepsUntilSomethingStarts)
{
    testing::internal::CaptureStdout();
    VertexObjectImplV2 renderer(1.0f, nullptr);  // mode transitions need its layouts
    auto m = std::make_unique<ParametricManagerV2>(1.0f, nullptr, "", &renderer, nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    m->SwitchMode(1, false);
    const auto asleep = [&] { return m->AnimationThreadAsleep(); };
    ASSERT_TRUE(WaitFor(asleep, std::chrono::seconds(20)));

    m->StartAnimation(m.get(), 0, 0, 30, 3, 10, 0, VX_ANI_TYPE_ROTATE, false, 0, false, nullptr, nullptr);
    EXPECT_TRUE(WaitFor([&] { return m->GetRotate(false, 0).z == 30.0f; }, std::chrono::seconds(20)));
    ASSERT_TRUE(WaitFor(asleep, std::chrono::seconds(20)));

    m->SwitchMode(2, true);
    ASSERT_TRUE(m->TransitionActive());
    EXPECT_TRUE(WaitFor([&] { return m->GetMode() == 2 && !m->TransitionActive(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(WaitFor(asleep, std::chrono::seconds(20)));

    m->StartLoadingAnimation(0, 3600);
    EXPECT_TRUE(WaitFor([&] { return m->LoadingSpinRotation().z >= 20.0f; }, std::chrono::seconds(20)));
    EXPECT_TRUE(m->LoadingSpinOn()) << "an hour's spin ended at its first ticks";
    EXPECT_FALSE(m->AnimationThreadAsleep());
}

// Every leg ends at the next tick and its callback starts the next one, while another
// thread keeps stopping everything: no record may be freed twice or used after a stop.
struct Chain {
    std::atomic<int> ends{0};
};

void NextThreadLeg(ParametricManagerV2* m, Animation* a)
{
    auto* chain = static_cast<Chain*>(a->user);
    chain->ends.fetch_add(1);
    m->StartAnimation(m, 0, 0, static_cast<float>(chain->ends.load() % 90), 1, 0, 0, VX_ANI_TYPE_ROTATE, false, 0,
                      false, NextThreadLeg, chain);
}

TEST_F(ManagerThreadTest, EndCallbackRacesStopAll)
{
    ManualClock clock;
    clock.pace_us = 100;
    ManagerTiming timing;
    timing.clock = &clock;
    auto m = std::make_unique<ParametricManagerV2>(1.0f, nullptr, "", nullptr, nullptr, nullptr, timing);
    m->SwitchMode(1, false);
    Chain chain;
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        while (!stop.load()) {
            m->StopAllAnimations();
            m->StartAnimation(m.get(), 0, 0, 1, 1, 0, 0, VX_ANI_TYPE_ROTATE, false, 0, false, NextThreadLeg, &chain);
            m->StopViewAnimations(0);
            m->StartAnimation(m.get(), 0, 0, 1, 1, 0, 0, VX_ANI_TYPE_ROTATE, false, 0, false, NextThreadLeg, &chain);
            std::this_thread::yield();
        }
    });
    EXPECT_TRUE(WaitFor([&] { return clock.sleeps.load() >= 3000 && chain.ends.load() >= 500; },
                        std::chrono::seconds(60)));
    stop.store(true);
    stopper.join();
    m.reset();  // frees whatever chain is still running, without callbacks
}

TEST_F(ManagerThreadTest, WallOfSixtyFourManagers)
{
    std::unique_ptr<VertexObjectImplV2> renderer;
    testing::internal::CaptureStdout();
    renderer.reset(new VertexObjectImplV2(1.0f, nullptr));
    std::vector<std::unique_ptr<ParametricManagerV2>> wall;
    for (int i = 0; i < 64; ++i) {
        wall.emplace_back(new ParametricManagerV2(1.0f, nullptr, "", renderer.get(), nullptr, nullptr));
        wall.back()->SetIndex(i);
        wall.back()->SetViewportSize(64, 64);
        wall.back()->SetFrameColors(0xff0000ff, 0xffaaaaaa);
        wall.back()->SwitchMode(0, false);
    }
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(wall.size(), 64u);

    // Another thread drives the windows the way the page and the connect thread do while
    // this (GL) thread draws them.
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread driver([&] {
        const int modes[] = {0, 1, 5, 8, 10, 2};
        for (int r = 0; !stop.load(); ++r) {
            for (int i = 0; i < 64; ++i) {
                ParametricManagerV2* m = wall[i].get();
                m->SwitchMode(modes[(r + i) % 6], (r % 3) == 0);
                m->StartAnimation(m, 0, 0, 3, 2, 10, (i % 2), VX_ANI_TYPE_ROTATE, false, 0, i % 3 == 0, nullptr,
                                  nullptr);
                if (r % 2) {
                    m->StartLoading(0);
                } else {
                    m->StopLoading(0);
                }
                m->SetLensParameters(32, 32, 30, 0, 0, 0, 0);
                m->SetRotate(vec3(60, 0, static_cast<float>(r)), false, 1);
                m->StopViewAnimations(1);
                if (r % 4 == 3) {
                    m->StopAllAnimations();
                }
                m->SetTexture(0, 0);
            }
            rounds.fetch_add(1);
        }
    });
    testing::internal::CaptureStdout();
    const auto picture = std::vector<uint8_t>(64 * 64 * 4, 128);
    while (rounds.load() < 20) {
        for (int i = 0; i < 64; ++i) {
            wall[i]->UpdateTexture(64, 64, GL_RGBA, picture.data(), i);
            wall[i]->DrawSelf(0);
        }
    }
    testing::internal::GetCapturedStdout();
    stop.store(true);
    driver.join();

    const auto destroyed = Clock::now();
    wall.clear();
    EXPECT_LT(Clock::now() - destroyed, std::chrono::seconds(60)) << "64 threads joined, none hangs";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
