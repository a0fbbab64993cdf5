#pragma once
// The host's resources (views, input events, 3D contexts) by id. Ids come from one
// counter shared with the instance id, so no resource id ever equals an instance id:
// 1, 2, ...; never 0, never reused. Main thread only (the interfaces that take a
// resource are main-thread interfaces).
//
// Each resource starts with one reference for whoever created it; the last Release
// destroys it. Calls with an id the table does not hold change nothing.
#include "pepper/c/pp_types.h"

#include <cstdint>
#include <map>
#include <memory>

class Resource {
public:
    virtual ~Resource() = default;
};

class ResourceTable {
public:
    ResourceTable() = default;
    ResourceTable(const ResourceTable&) = delete;
    ResourceTable& operator=(const ResourceTable&) = delete;
    ~ResourceTable() { Clear(); }

    // A fresh id; 0 when the 31-bit range is used up.
    int32_t IssueId();
    // Takes ownership; 0 (and the resource destroyed) when no id is left.
    PP_Resource Add(std::unique_ptr<Resource> resource);
    void AddRef(PP_Resource id);
    void Release(PP_Resource id);

    template <class T>
    T* Get(PP_Resource id) const
    {
        const auto it = entries_.find(id);
        return it == entries_.end() ? nullptr : dynamic_cast<T*>(it->second.resource.get());
    }

    // Destroys every resource, newest first.
    void Clear();
    size_t Count() const { return entries_.size(); }

private:
    struct Entry {
        std::unique_ptr<Resource> resource;
        int64_t refs;
    };
    std::map<PP_Resource, Entry> entries_;
    int32_t nextId_ = 1;
};
