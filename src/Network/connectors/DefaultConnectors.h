#pragma once
// The real connectors: VXP2PConnector over libhlnet and VXP2PConnectorLYNKSDK over
// LynkClient. The plug-in calls InstallDefaultConnectors once at start-up (before the
// first connect) so that every connection gets real connectors; tests install fakes
// through SetConnectorFactory instead.
#include "Network/connectors/ConnectorFactory.h"

// The factory of the real connectors (null never returned for a known kind).
VXP2PManager* CreateDefaultConnector(ConnectorKind kind, P2PEventTable* events);
// SetConnectorFactory(&CreateDefaultConnector).
void InstallDefaultConnectors();
