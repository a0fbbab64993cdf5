/*
 * Keeps resources in an ordered map by id and counts their references. Because ids only grow, the
 * map's last entry is the newest, which Clear relies on.
 */
#include "ResourceTable.h"

#include <limits>

int32_t ResourceTable::IssueId()
{
    // Stopping here keeps the increment from overflowing; the largest int32_t itself is never
    // issued.
    if (nextId_ == std::numeric_limits<int32_t>::max()) {
        return 0;
    }
    return nextId_++;
}

PP_Resource ResourceTable::Add(std::unique_ptr<Resource> resource)
{
    const int32_t id = IssueId();
    if (id != 0) {
        entries_.emplace(id, Entry{std::move(resource), 1});
    }
    return id;
}

void ResourceTable::AddRef(PP_Resource id)
{
    const auto it = entries_.find(id);
    if (it != entries_.end()) {
        ++it->second.refs;
    }
}

void ResourceTable::Release(PP_Resource id)
{
    const auto it = entries_.find(id);
    if (it == entries_.end() || --it->second.refs > 0) {
        return;
    }
    // Out of the table before it is destroyed, so its destructor never sees itself.
    std::unique_ptr<Resource> dead = std::move(it->second.resource);
    entries_.erase(it);
}

void ResourceTable::Clear()
{
    // The end is looked up afresh each time, because a destructor may release other entries.
    while (!entries_.empty()) {
        auto last = std::prev(entries_.end());
        std::unique_ptr<Resource> dead = std::move(last->second.resource);
        entries_.erase(last);
    }
}
