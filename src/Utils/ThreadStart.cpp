/*
 * Starts POSIX threads and turns a failed start into a printed line and a non-zero error number.
 * StartThread first asks Refused, which consults the one process-wide switch that FailThreadStarts
 * arms; only then does it call pthread_create, and Failed reports what went wrong. The header's
 * std::thread template goes through the same Refused and Failed pair.
 */
#include "Utils/ThreadStart.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// The test switch. armed is read without the lock, so that a start with the switch off
// costs one atomic load.
struct FailSwitch {
    std::atomic<bool> armed{false};
    std::mutex mutex;
    bool anyName = false;   // under mutex
    std::string name;       // under mutex
    int count = 0;          // under mutex
};

FailSwitch& Switch()
{
    static FailSwitch* const s = new FailSwitch;  // threads may start while statics go
    return *s;
}

// The unlocked load of armed is only a shortcut: the count is checked again under the mutex, so
// two racing starts cannot both take the last failure. With a count of 2, two matching starts
// fail, the second clears armed, and a third goes ahead.
bool TakeFailure(const char* name)
{
    FailSwitch& s = Switch();
    if (!s.armed.load()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.count <= 0 || (!s.anyName && s.name != (name ? name : ""))) {
        return false;
    }
    if (--s.count == 0) {
        s.armed.store(false);
    }
    return true;
}

}  // namespace

void FailThreadStarts(const char* name, int count)
{
    FailSwitch& s = Switch();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.anyName = name == nullptr;
    s.name = name ? name : "";
    s.count = count > 0 ? count : 0;
    s.armed.store(s.count > 0);
}

int thread_start_detail::Failed(const char* name, int error)
{
    // Callers read 0 as started, so a failure must not return it.
    if (error == 0) {
        error = EAGAIN;
    }
    std::printf("thread %s not started: %s\n", name ? name : "?", std::strerror(error));
    return error;
}

int thread_start_detail::Refused(const char* name)
{
    return TakeFailure(name) ? Failed(name, EAGAIN) : 0;
}

int StartThread(const char* name, pthread_t* thread, void* (*body)(void*), void* argument, size_t stackSize)
{
    if (const int refused = thread_start_detail::Refused(name)) {
        return refused;
    }
    pthread_attr_t attributes;
    int result;
    if (pthread_attr_init(&attributes) != 0) {
        result = pthread_create(thread, nullptr, body, argument);
    } else {
        const bool sized = stackSize == 0 || pthread_attr_setstacksize(&attributes, stackSize) == 0;
        result = pthread_create(thread, sized ? &attributes : nullptr, body, argument);
        pthread_attr_destroy(&attributes);
    }
    return result == 0 ? 0 : thread_start_detail::Failed(name, result);
}
