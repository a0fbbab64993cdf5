#pragma once
// Interlocked operations on plain int words shared between threads (records whose
// layout is fixed, such as the busy count of a frame record).
#include <cstdint>

// Adds one / subtracts one; returns the new value.
inline int32_t AtomicIncrement(int32_t* word)
{
    return __atomic_add_fetch(word, 1, __ATOMIC_SEQ_CST);
}
inline int32_t AtomicDecrement(int32_t* word)
{
    return __atomic_sub_fetch(word, 1, __ATOMIC_SEQ_CST);
}
// Stores value; returns the previous one.
inline int32_t AtomicExchange(int32_t* word, int32_t value)
{
    return __atomic_exchange_n(word, value, __ATOMIC_SEQ_CST);
}
// Stores desired when the word holds expected, in one step; true when it did.
inline bool AtomicCompareExchange(int32_t* word, int32_t expected, int32_t desired)
{
    return __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}
inline int32_t AtomicLoad(const int32_t* word)
{
    return __atomic_load_n(word, __ATOMIC_SEQ_CST);
}
