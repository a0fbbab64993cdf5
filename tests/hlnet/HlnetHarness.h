#pragma once
// Records what the libhlnet stand-in reports. Its callbacks carry only the handle, so
// tests bind each handle to an Events object with bind().
#include "hlnet.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace hlnet_test {

struct Frame {
    int type = 0, width = 0, height = 0, extra = 0;
    uint64_t time = 0;
    std::string codec;
    std::vector<uint8_t> data;
};

struct Events {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Frame> live, recorded;
    std::vector<int> connects, logins, ptz, disconnects, onlineResults;
    std::vector<std::string> vconReplies;
    std::vector<VX_P2P_HANDLE> vconOwners;   // word 1 of the record each reply came with
    std::vector<std::string> searchIds;
    std::atomic<bool> closed{false};
    std::atomic<int> afterClose{0};
    std::atomic<int> liveCount{0};
    bool keepData = true;

    template <typename Pred>
    bool waitFor(Pred pred, int ms = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(); });
    }
};

const vx_p2p_callback_t& callbacks();
void bind(VX_P2P_HANDLE h, Events* e);
void unbind(VX_P2P_HANDLE h);
// The playback frame callback; user is the Events object.
void onPlaybackFrame(const char* data, int size, int type, int width, int height, const char* codec,
                     int sampleRate, int sampleWidth, int channels, int genTime, uint64_t timestamp,
                     int extra, void* user);
void onOnline(int result, void* user);
void onSearch(const vx_search_result_t* r, void* user);

}  // namespace hlnet_test
