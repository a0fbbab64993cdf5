#pragma once
// The one process-wide video decode lock.
//
// Every VXMedia holds g_decodeMutex around packet decoding, the circle test, the
// picture conversion and snapshot writing, so all connections' video work is
// serialised. The connection layer may take it too (it is a plain, non-recursive
// mutex: never take it while already holding it on the same thread).
//
// The mutex is constant-initialised, so it is usable from static initialisation on;
// InitDecodeMutex exists for the connection layer's start-up path and may be called
// any number of times from any thread.
#include <mutex>

extern std::mutex g_decodeMutex;

// Idempotent, thread-safe, cannot fail.
void InitDecodeMutex();
