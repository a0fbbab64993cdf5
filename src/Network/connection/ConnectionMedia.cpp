/*
 * Keeps the process-wide decoder factory in one atomic pointer, null until one is set.
 */
#include "Network/connection/ConnectionMedia.h"

#include <atomic>

namespace {
std::atomic<ConnectionMediaFactory> g_mediaFactory{nullptr};
}

// Replaces the earlier factory; passing null removes it.
void SetConnectionMediaFactory(ConnectionMediaFactory factory) { g_mediaFactory.store(factory); }
ConnectionMediaFactory GetConnectionMediaFactory() { return g_mediaFactory.load(); }
