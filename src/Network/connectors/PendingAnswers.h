#pragma once
// Answers that a library delivers later, on a thread of its own, possibly after the
// object that asked is gone.
//
// The library is given a key, never the asking object: the answer looks its key up
// here, and a key whose owner has been forgotten finds nothing. An owner that forgets
// its answers waits for a delivery to it that is under way, so once ForgetOwner returns
// nothing reaches it any more. Keys and owner ids are never 0 and are not reused while
// the registry lives.
//
// Thread safety: every member may be called from any thread. Deliveries run outside
// the lock, so an answer may call into the library again; an owner must not forget
// itself from inside a delivery to it (ForgetOwner would wait for itself).
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

template <class Answer>
class PendingAnswers {
public:
    // A new owner id.
    uint32_t NewOwner()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return nextOwner_++;
    }

    // Keeps an answer of owner until it is delivered, dropped or forgotten; the key is
    // what the library gets as its user value.
    uint32_t Add(uint32_t owner, Answer answer)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const uint32_t key = nextKey_++;
        entries_.emplace(key, Entry{owner, std::move(answer)});
        return key;
    }

    // For a request that the library refused: its answer never comes.
    void Drop(uint32_t key)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.erase(key);
    }

    // Takes key's answer out and runs deliver(answer) on it outside the lock. False
    // when the key is unknown: answered before, dropped, or its owner forgotten.
    template <class Deliver>
    bool Take(uint32_t key, Deliver&& deliver)
    {
        Entry entry;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = entries_.find(key);
            if (it == entries_.end()) {
                return false;
            }
            entry = std::move(it->second);
            entries_.erase(it);
            ++delivering_[entry.owner];
        }
        deliver(entry.answer);
        std::lock_guard<std::mutex> lock(mutex_);
        if (--delivering_[entry.owner] == 0) {
            delivering_.erase(entry.owner);
            idle_.notify_all();
        }
        return true;
    }

    // Forgets every answer of owner and waits until no delivery to it is under way.
    void ForgetOwner(uint32_t owner)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            it = it->second.owner == owner ? entries_.erase(it) : std::next(it);
        }
        idle_.wait(lock, [&] { return delivering_.count(owner) == 0; });
    }

private:
    struct Entry {
        uint32_t owner = 0;
        Answer answer{};
    };
    std::mutex mutex_;
    std::condition_variable idle_;
    std::map<uint32_t, Entry> entries_;       // under mutex_
    std::map<uint32_t, int> delivering_;      // per owner, deliveries running; under mutex_
    uint32_t nextOwner_ = 1;                  // under mutex_
    uint32_t nextKey_ = 1;                    // under mutex_
};
