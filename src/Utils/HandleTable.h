#pragma once
// Page-visible identities: a table that maps 32-bit ids to objects, so that no pointer
// ever crosses to the page. Ids start at 1, are never 0 and are not handed out again
// while the table holds them; every table of one object type draws from one counter, so
// an id of one table is not valid in another (until the counter wraps, after 2^32 - 1
// ids). An id the table does not hold finds null, like a null handle.
//
// Lifetime: the table neither owns nor keeps alive what it holds. A pointer that Find
// returns stays valid only until the owner removes its id and deletes the object, so it
// may be used only under the guard the owner removes and deletes under: the owner's
// thread or the owner's lock, named where each table is declared.
//
// Locking: the table's own mutex guards only the map; Add, Find and Remove may be
// called from any thread.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace handle_table {

// The next id of counter that is neither 0 nor held (held(id) true).
template <typename Held>
uint32_t IssueId(std::atomic<uint32_t>& counter, Held held)
{
    for (;;) {
        const uint32_t id = counter.fetch_add(1);
        if (id != 0 && !held(id)) {
            return id;
        }
    }
}

}  // namespace handle_table

template <typename T>
class HandleTable {
public:
    // The object's new id, never 0.
    uint32_t Add(T* object)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const uint32_t id =
            handle_table::IssueId(NextId(), [this](uint32_t candidate) { return objects_.count(candidate) > 0; });
        objects_[id] = object;
        return id;
    }

    // The object of the id, or null (see Lifetime for how long it may be used).
    T* Find(uint32_t id) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = objects_.find(id);
        return it == objects_.end() ? nullptr : it->second;
    }

    // True when the id was held. The owner deletes the object only after this.
    bool Remove(uint32_t id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return objects_.erase(id) > 0;
    }

private:
    static std::atomic<uint32_t>& NextId()
    {
        static std::atomic<uint32_t> next{1};
        return next;
    }

    mutable std::mutex mutex_;
    std::unordered_map<uint32_t, T*> objects_;  // mutex_
};
