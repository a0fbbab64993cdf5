#pragma once
// The instance's records of the connections it started.

#include <cstdint>
#include <mutex>
#include <utility>

class DemoInstance;

// One per live connection started by the instance.
struct Module_ctx {
    int usrdata;        // the page's "ctx"; the window index once bound to a window
    uint32_t conn;
    int winIndex;       // -1 after a plain "connect" until a window is bound
    uint8_t allowAudio;
    uint8_t isfisheye;
    uint8_t installmode;
    DemoInstance* instance;
};

// One per connection id the instance ever created; released ones are handed out again.
struct ConnItem {
    uint32_t conn;
    uint8_t released;
};

// A record of the instance's list, found under the list's lock and holding that lock
// for as long as this object lives, so the record may be read and changed through it;
// its pointer must not be kept beyond that. Empty (false, null) when nothing was found,
// and then it holds no lock.
class LockedModuleCtx {
public:
    LockedModuleCtx() = default;
    LockedModuleCtx(std::unique_lock<std::mutex> lock, Module_ctx* record)
        : lock_(std::move(lock)), record_(record)
    {
    }
    Module_ctx* get() const { return record_; }
    Module_ctx* operator->() const { return record_; }
    explicit operator bool() const { return record_ != nullptr; }

private:
    std::unique_lock<std::mutex> lock_;
    Module_ctx* record_ = nullptr;
};
