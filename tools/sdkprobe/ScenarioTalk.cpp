// Two-way talk: a sender thread feeds silence while the person listens.
#include "EnterKey.h"
#include "ProbeClock.h"
#include "Scenarios.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>

namespace sdkprobe {
namespace {

// Shared by test_vop2p, which owns it on its stack, and the sender thread, which gets a pointer to
// it.
struct TalkSender {
    lynk_handle_t handle;
    std::atomic<bool> run{true};  // cleared by the main thread to stop the sender
};

}  // namespace

void* vop2p_send_thread(void* arg)
{
    TalkSender* sender = static_cast<TalkSender*>(arg);
    char buffer[320] = {};
    while (sender->run.load()) {
        const int r = lynk_vop2p_send(sender->handle, buffer, 320, nowSeconds(), "G711A", 8000, 16, 2, 2.0f);
        // A failed send ends just this thread; test_vop2p still waits for Enter, joins it and
        // hangs up.
        if (r < 0) {
            std::printf("vop2p_send_thread: send failed(%d), the sender ends\n", r);
            break;
        }
        sleepMs(50);
    }
    return nullptr;
}

bool test_vop2p(lynk_handle_t h)
{
    if (lynk_vop2p_call(h, 0) != 0) {
        std::printf("lynk_vop2p_call failed\n");
        return false;
    }
    TalkSender sender;
    sender.handle = h;
    pthread_t thread;
    const bool started = pthread_create(&thread, nullptr, vop2p_send_thread, &sender) == 0;
    if (!started)
        std::printf("test_vop2p: cannot start the sender thread\n");
    waitForEnter();
    // The order matters: the flag ends the loop, the join waits out a send or 50 ms sleep in
    // progress, and then the call is hung up. Without the join the thread could use a destroyed
    // sender.
    sender.run = false;
    if (started)
        pthread_join(thread, nullptr);
    lynk_vop2p_hangup(h);
    return started;
}

}  // namespace sdkprobe
