#pragma once
// Starting a thread. Every thread the plug-in starts for a library, a device or the page
// starts through one of these functions, so that a process out of threads (a long day,
// a busy machine) fails the operation that needed the thread, with that operation's own
// error, instead of ending in std::terminate.
//
// Each start names its thread (a string literal). A start that fails prints
// "thread NAME not started: REASON" and returns the error number (EAGAIN when the
// process is out of threads); the caller turns it into its operation's error. On
// failure the thread record is left as it was.
//
// Any thread may start threads and use the test switch.
#include <pthread.h>

#include <cerrno>
#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>

// body(argument) on a new thread with the requested stack size (0: the default). A
// stack size the platform refuses (Linux refuses anything below PTHREAD_STACK_MIN)
// falls back to the default stack instead of failing. 0 when started, else the error.
int StartThread(const char* name, pthread_t* thread, void* (*body)(void*), void* argument, size_t stackSize = 0);

// The test switch: the next `count` starts of threads named `name` (of every thread when
// name is null) fail with EAGAIN, as when the process is out of threads. A count of 0
// clears it. One switch for the process; a new call replaces the previous one.
void FailThreadStarts(const char* name, int count);

namespace thread_start_detail {
// 0, or EAGAIN once the switch takes this start (the failure is printed).
int Refused(const char* name);
// Prints the failure; the error, never 0.
int Failed(const char* name, int error);
}  // namespace thread_start_detail

// body() on a new std::thread moved into *thread, which must not hold a running one.
// 0 when started, else the error.
template <typename F>
int StartThread(const char* name, std::thread* thread, F&& body)
{
    if (const int refused = thread_start_detail::Refused(name)) {
        return refused;
    }
    try {
        *thread = std::thread(std::forward<F>(body));
    } catch (const std::system_error& e) {
        return thread_start_detail::Failed(name, e.code().value());
    }
    return 0;
}

// body() on a new thread that nobody joins. 0 when started, else the error.
template <typename F>
int StartDetachedThread(const char* name, F&& body)
{
    std::thread thread;
    const int result = StartThread(name, &thread, std::forward<F>(body));
    if (result == 0) {
        thread.detach();
    }
    return result;
}
