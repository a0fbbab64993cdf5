#pragma once
// The process-wide list of live connectors, so that a library callback carrying only
// its library handle finds its connector (and through getCallbacks its connection).
//
// All three functions lock g_connector_mutex (a plain mutex; none of them calls out while
// holding it) and may be called from any thread. The registry keeps no connector alive:
// a pointer returned by FindConnectorByHandle stays valid because connectors are deleted
// only after closeP2P, after which their library no longer calls back.
#include <cstdint>

class VXP2PManager;

// Appends the connector (also a second one with the same handle: the first stays found).
void AddConnector(VXP2PManager* connector);
// Removes the first entry for this connector; no-op when absent.
void RemoveConnector(VXP2PManager* connector);
// The first registered connector whose getHandle() equals value, or null.
VXP2PManager* FindConnectorByHandle(intptr_t value);
// Stores a connector's new handle word under the lock, so that a search never reads it
// while it changes; the connector keeps its place in the list (registered or not).
void SetRegisteredHandle(intptr_t* word, intptr_t value);
