/*
 * Keeps one process-wide factory pointer in an atomic; readers get null until one is installed.
 */
#include "Network/connectors/ConnectorFactory.h"

#include <atomic>

namespace {
std::atomic<ConnectorFactory> g_connectorFactory{nullptr};
}

void SetConnectorFactory(ConnectorFactory factory) { g_connectorFactory.store(factory); }
ConnectorFactory GetConnectorFactory() { return g_connectorFactory.load(); }
