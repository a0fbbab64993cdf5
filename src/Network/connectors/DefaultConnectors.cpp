/*
 * Maps each connector kind to a new connector object over the caller's event table; the caller
 * owns the result, and an unknown kind yields null.
 */
#include "Network/connectors/DefaultConnectors.h"

#include "Network/connectors/VXP2PConnector.h"
#include "Network/connectors/VXP2PConnectorLYNKSDK.h"

VXP2PManager* CreateDefaultConnector(ConnectorKind kind, P2PEventTable* events)
{
    switch (kind) {
    case CONNECTOR_HLNET: return new VXP2PConnector(events);
    case CONNECTOR_LYNK: return new VXP2PConnectorLYNKSDK(events);
    }
    return nullptr;
}

void InstallDefaultConnectors() { SetConnectorFactory(&CreateDefaultConnector); }
