/*
 * Runs queued tasks on the main thread out of two queues: immediate_, a first-in first-out list
 * stamped with posting times, and timed_, a map sorted by due time. Post and PostAt fill them
 * under mutex_ and signal wake_; RunUntil and RunPending pick through TakeNext, release the lock
 * and only then run the task. Close empties both queues and turns later posts away.
 */
#include "EventLoop.h"

EventLoop::EventLoop() : mainThread_(std::this_thread::get_id()) {}

void EventLoop::Post(Task task, std::chrono::milliseconds delay)
{
    if (delay.count() > 0) {
        PostAt(Clock::now() + delay, std::move(task));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) {
            return;
        }
        // Stamped under the lock, so the steady clock keeps the deque sorted by posted and
        // TakeNext need only look at the front.
        immediate_.push_back(Immediate{Clock::now(), std::move(task)});
    }
    wake_.notify_one();
}

void EventLoop::PostAt(Clock::time_point due, Task task)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) {
            return;
        }
        // sequence_ makes each key unique; with the due time alone, emplace would drop a second
        // task due at the same instant.
        timed_.emplace(std::make_pair(due, sequence_++), std::move(task));
        woken_ = true;  // a waiting loop must look again: this one may be due first
    }
    wake_.notify_one();
}

void EventLoop::Wake()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flag stays set until a wait consumes it, so a Wake that comes before the wait is not
        // lost.
        woken_ = true;
    }
    wake_.notify_one();
}

bool EventLoop::TakeNext(Clock::time_point limit, bool takeLaterImmediate, Task* task)
{
    const bool timedDue = !timed_.empty() && timed_.begin()->first.first <= limit;
    const bool immediateDue = !immediate_.empty() && immediate_.front().posted <= limit;
    // An immediate task posted at 10 ms goes before a timed one due at 10 ms, but after one due at
    // 8 ms.
    const bool immediateFirst =
        immediateDue && (!timedDue || immediate_.front().posted <= timed_.begin()->first.first);
    if (immediateFirst || (!timedDue && takeLaterImmediate && !immediate_.empty())) {
        *task = std::move(immediate_.front().task);
        immediate_.pop_front();
        return true;
    }
    if (timedDue) {
        *task = std::move(timed_.begin()->second);
        timed_.erase(timed_.begin());
        return true;
    }
    return false;
}

void EventLoop::RunIdleHook()
{
    if (idleHook_) {
        idleHook_();
    }
}

bool EventLoop::RunUntil(const std::function<bool()>& done, Clock::time_point deadline)
{
    for (;;) {
        RunIdleHook();
        if (done()) {
            return true;
        }
        Task task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            const auto now = Clock::now();
            // The deadline holds even while tasks keep coming due (a render loop whose
            // frames take longer than its pace always has one ready).
            if (now >= deadline) {
                return false;
            }
            if (!TakeNext(now, false, &task)) {
                auto until = deadline;
                if (!timed_.empty() && timed_.begin()->first.first < until) {
                    until = timed_.begin()->first.first;
                }
                wake_.wait_until(lock, until, [this] { return woken_ || !immediate_.empty(); });
                woken_ = false;
                continue;
            }
        }
        task();
    }
}

void EventLoop::RunPending()
{
    // The limit stays fixed: timed tasks falling due during the run are left for later.
    const auto start = Clock::now();
    for (int ran = 0; ran < kMaxPendingTasks; ++ran) {
        RunIdleHook();
        Task task;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!TakeNext(start, true, &task)) {
                break;
            }
        }
        task();
    }
    // When the cap ends the loop, the last task has had no hook after it yet.
    RunIdleHook();
}

void EventLoop::Close()
{
    // Declared outside the locked block because destroying a task may run captured destructors,
    // and one that posts would lock mutex_ again.
    std::deque<Immediate> immediate;
    std::map<std::pair<Clock::time_point, uint64_t>, Task> timed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        immediate.swap(immediate_);
        timed.swap(timed_);
    }
    // The dropped tasks are destroyed here, outside the lock.
}

size_t EventLoop::QueuedForTest() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return immediate_.size() + timed_.size();
}
