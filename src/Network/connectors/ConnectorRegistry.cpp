/*
 * Keeps connector pointers in one linked list behind one mutex, which also covers changes of the
 * handle words that a lookup compares.
 */
#include "Network/connectors/ConnectorRegistry.h"

#include "Network/connectors/VXP2PManager.h"
#include "Utils/LinkedList.h"

#include <mutex>

namespace {
std::mutex g_connector_mutex;
LinkedList<VXP2PManager*> g_connector_list;
}  // namespace

void AddConnector(VXP2PManager* connector)
{
    std::lock_guard<std::mutex> lock(g_connector_mutex);
    g_connector_list.insert(-1, connector);
}

void RemoveConnector(VXP2PManager* connector)
{
    std::lock_guard<std::mutex> lock(g_connector_mutex);
    int index = g_connector_list.indexOf(connector);
    if (index >= 0) {
        g_connector_list.removeAt(index);
    }
}

VXP2PManager* FindConnectorByHandle(intptr_t value)
{
    std::lock_guard<std::mutex> lock(g_connector_mutex);
    for (auto* node = g_connector_list.head; node; node = node->next) {
        // getHandle runs with the mutex held; the mutex is not recursive, so an override that
        // called back into this registry would deadlock.
        if (node->value && node->value->getHandle() == value) {
            return node->value;
        }
    }
    return nullptr;
}

void SetRegisteredHandle(intptr_t* word, intptr_t value)
{
    std::lock_guard<std::mutex> lock(g_connector_mutex);
    *word = value;
}
