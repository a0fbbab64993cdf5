// Closing handles while frames flow: no callback may come after lynk_close returned,
// including a close made from inside a callback. Run under TSan and ASan.
#include "LynkFixture.h"

#include <thread>

namespace lynk_test {
namespace {

TEST_F(LynkTest, NoCallbackAfterClose)
{
    constexpr int kRounds = 12;
    constexpr int kHandles = 4;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<Events>> events;
        std::vector<lynk_handle_t> handles;
        for (int i = 0; i < kHandles; ++i) {
            events.push_back(std::make_unique<Events>());
            events.back()->keepData = false;
            handles.push_back(open(i % 2 ? "NVR1" : "FISH1", events.back().get()));
            ASSERT_EQ(lynk_open_stream(handles.back(), i % 4 == 1 ? 1 : 0, 0), 0);
        }
        // Close from as many threads as handles, each after a different number of frames.
        std::vector<std::thread> closers;
        for (int i = 0; i < kHandles; ++i)
            closers.emplace_back([&, i] {
                events[i]->waitFor([&] { return events[i]->liveCount >= 1 + (round + i) % 5; });
                EXPECT_EQ(lynk_close(handles[i]), 0);
                events[i]->closed = true;
            });
        for (auto& t : closers)
            t.join();
        for (const auto& e : events)
            EXPECT_EQ(e->callbacksAfterClose, 0);
    }
}

// A handle closed from its own frame callback: the close returns, nothing follows.
struct SelfCloser {
    Events events;
    std::atomic<lynk_handle_t> handle{nullptr};
    std::atomic<int> framesAfterClose{0};
    std::atomic<bool> done{false};
};

TEST_F(LynkTest, CloseFromInsideACallback)
{
    static SelfCloser* current = nullptr;
    lynk_callback_t table = callbacks();
    table.on_recv_frame = [](lynk_handle_t h, void*, unsigned, const char*, unsigned long, unsigned,
                             unsigned long long, unsigned, unsigned, unsigned, unsigned, unsigned, const char*) {
        if (current->done) {
            ++current->framesAfterClose;
            return;
        }
        EXPECT_EQ(lynk_close(h), 0);
        std::lock_guard<std::mutex> lock(current->events.mutex);
        current->done = true;
        current->events.cv.notify_all();
    };
    ASSERT_EQ(lynk_init(&table), 0);
    SelfCloser closer;
    current = &closer;
    lynk_handle_t h = lynk_create(&closer.events);
    ASSERT_EQ(lynk_connect(h, "CAM1", "", 0), 0);
    ASSERT_EQ(lynk_login(h, "admin", "pw"), 0);
    ASSERT_EQ(lynk_open_stream(h, 0, 0), 0);
    EXPECT_TRUE(closer.events.waitFor([&] { return closer.done.load(); }));
    // Another handle's round trip gives the old one's threads time to misbehave.
    Events other;
    lynk_handle_t h2 = open("CAM1", &other);
    lynk_close(h2);
    EXPECT_EQ(closer.framesAfterClose, 0);
    EXPECT_EQ(lynk_close(h), LYNK_ERR_FAILED) << "already closed";
    ASSERT_EQ(lynk_init(&callbacks()), 0);
}

}  // namespace
}  // namespace lynk_test
