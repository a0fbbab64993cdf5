#pragma once
// The host's main-thread loop: tasks posted from any thread, run one at a time on the
// thread that constructed the loop (the main thread), in order of due time; tasks due
// at the same time run in the order they were posted.
//
// Thread use: Post/PostAt/Wake/IsMainThread from any thread; Run*/Close/SetIdleHook only
// on the main thread. Tasks are kept under mutex_ and run with it released, so a task
// may post further tasks.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

class EventLoop {
public:
    using Clock = std::chrono::steady_clock;
    using Task = std::function<void()>;

    EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    bool IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

    // Queues task to run after delay (negative counts as none). Dropped after Close().
    void Post(Task task, std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    void PostAt(Clock::time_point due, Task task);
    // Makes a waiting Run* call run its idle hook now (used when output lines arrive).
    void Wake();

    // Called on the main thread before each task and each time the loop wakes up.
    void SetIdleHook(std::function<void()> hook) { idleHook_ = std::move(hook); }

    // Runs tasks until done() (checked after the idle hook, before waiting and after
    // every task) or the deadline. Returns done().
    bool RunUntil(const std::function<bool()>& done, Clock::time_point deadline);

    // Runs what is due now, and the work it posts without delay, so that whatever an
    // action caused is done before the next action. Bounded (kMaxPendingTasks) so that
    // a plug-in which keeps re-posting itself cannot stall the script.
    void RunPending();

    // Drops every queued task; later posts are dropped too (the plug-in is gone).
    void Close();

    size_t QueuedForTest() const;

    static constexpr int kMaxPendingTasks = 100000;

private:
    struct Immediate {
        Clock::time_point posted;
        Task task;
    };
    // Takes the next task due at or before limit (immediate ones first when tied); with
    // takeLaterImmediate also an immediate task posted after limit. Lock held.
    bool TakeNext(Clock::time_point limit, bool takeLaterImmediate, Task* task);
    void RunIdleHook();

    const std::thread::id mainThread_;
    std::function<void()> idleHook_;  // main thread only

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Immediate> immediate_;                                // guarded by mutex_
    std::map<std::pair<Clock::time_point, uint64_t>, Task> timed_;  // guarded by mutex_
    uint64_t sequence_ = 0;                                          // guarded by mutex_
    bool woken_ = false;                                             // guarded by mutex_
    bool closed_ = false;                                            // guarded by mutex_
};
