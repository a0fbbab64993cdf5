#pragma once
// Records what the LynkClient stand-in reports through its callbacks, for the tests.
// One Events object per connection handle, given to lynk_create as the user value.
#include "lynk_client.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lynk_test {

struct Frame {
    unsigned type = 0, channel = 0, width = 0, height = 0, rate = 0;
    unsigned long long time = 0;
    unsigned value = 0;  // recorded frames: playback position (s)
    std::string codec;
    std::vector<uint8_t> data;
};

struct Events {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Frame> live, recorded;
    std::vector<std::string> connectTypes, setupReplies, vconReplies;
    std::vector<int> logins, ptzResults, disconnects, openErrors, callResults;
    bool keepData = true;
    std::atomic<bool> closed{false};         // set by the test once lynk_close returned
    std::atomic<int> callbacksAfterClose{0};
    std::atomic<int> liveCount{0};
    std::vector<int> liveCountAtClose;       // liveCount when each on_close_stream came
    std::thread::id lastThread;

    template <typename Pred>
    bool waitFor(Pred pred, int ms = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(); });
    }
};

// The table every test passes to lynk_init.
const lynk_callback_t& callbacks();

}  // namespace lynk_test
