#pragma once
// ConnectorFactory: how a connection's connect handler creates its connector.
//
// The connect handler decides which kind of connector a connection string needs and
// asks the installed factory for one, built with the connection's private event table
// (whose word 0 is the connection). The plug-in installs the factory of the real
// connectors at start-up; tests install recording fakes. Without a factory, or when it
// returns null, the connect fails (status 2).
class VXP2PManager;
struct P2PEventTable;

enum ConnectorKind {
    CONNECTOR_HLNET,  // the NAT-traversal library's connector
    CONNECTOR_LYNK,   // the peer-to-peer SDK's connector
};

typedef VXP2PManager* (*ConnectorFactory)(ConnectorKind kind, P2PEventTable* events);

void SetConnectorFactory(ConnectorFactory factory);
ConnectorFactory GetConnectorFactory();
