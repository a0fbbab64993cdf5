/*
 * Creates a thread with the requested stack size, and gives up the size rather than the thread.
 */
#include "Network/ThreadStart.h"

bool StartThread(pthread_t* thread, void* (*body)(void*), void* argument, size_t stackSize)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return pthread_create(thread, nullptr, body, argument) == 0;
    }
    // Zero skips the size call and so keeps the default stack.
    bool sized = stackSize == 0 || pthread_attr_setstacksize(&attributes, stackSize) == 0;
    int result = pthread_create(thread, sized ? &attributes : nullptr, body, argument);
    pthread_attr_destroy(&attributes);
    return result == 0;
}
