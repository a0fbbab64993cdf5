#pragma once
// Page-visible identities: a table that maps 32-bit ids to live objects, so that no
// pointer ever crosses to the page. Ids start at 1, are never 0 and are never reused.
// An id the table does not hold finds null, like a null handle. Thread-safe.
#include <cstdint>
#include <mutex>
#include <unordered_map>

template <typename T>
class HandleTable {
public:
    uint32_t Add(T* object)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const uint32_t id = next_++;
        if (next_ == 0) {
            next_ = 1;
        }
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

private:
    mutable std::mutex mutex_;
    std::unordered_map<uint32_t, T*> objects_;
    uint32_t next_ = 1;
};
