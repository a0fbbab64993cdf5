#pragma once
// Page-visible identities: a table that maps 32-bit ids to live objects, so that no
// pointer ever crosses to the page. Ids start at 1, are never 0 and are never reused;
// every table of one object type draws from one counter, so an id of one table is
// never valid in another. An id the table does not hold finds null, like a null
// handle. Thread-safe.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

template <typename T>
class HandleTable {
public:
    uint32_t Add(T* object)
    {
        uint32_t id = NextId().fetch_add(1);
        if (id == 0) {
            id = NextId().fetch_add(1);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        objects_[id] = object;
        return id;
    }

    T* Find(uint32_t id) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = objects_.find(id);
        return it == objects_.end() ? nullptr : it->second;
    }

    // True when the id was held.
    bool Remove(uint32_t id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return objects_.erase(id) > 0;
    }

    // The id of a held object, or 0.
    uint32_t IdOf(const T* object) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : objects_) {
            if (entry.second == object) {
                return entry.first;
            }
        }
        return 0;
    }

    // Every held id, in no particular order.
    template <typename F>
    void ForEach(F visit) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : objects_) {
            visit(entry.first, entry.second);
        }
    }

private:
    static std::atomic<uint32_t>& NextId()
    {
        static std::atomic<uint32_t> next{1};
        return next;
    }

    mutable std::mutex mutex_;
    std::unordered_map<uint32_t, T*> objects_;
};
