#pragma once
// Starting the connection's threads with a requested stack size.
//
// A stack size the platform refuses (Linux refuses anything below PTHREAD_STACK_MIN)
// falls back to the default stack instead of failing. Returns false only when the
// thread could not be created at all.
#include <pthread.h>

#include <cstddef>

bool StartThread(pthread_t* thread, void* (*body)(void*), void* argument, size_t stackSize);
