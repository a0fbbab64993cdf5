// VXP2PConnector: the two forwarders of libhlnet's callback shape that the table leaves
// out (event table slots 3 and 7).
#include "Network/VXP2PConnector.h"

#include "Network/ConnectorRegistry.h"

namespace {

// The connector's table for a library handle and well-formed data, else null.
P2PEventTable* TargetFor(intptr_t handle, const char* data, int length, VXP2PManager** connector)
{
    if (length < 0 || (length > 0 && !data)) {
        return nullptr;
    }
    *connector = handle ? FindConnectorByHandle(handle) : nullptr;
    return *connector ? (*connector)->getCallbacks() : nullptr;
}

}  // namespace

void VXP2PConnector::OnOldP2pRecvData(intptr_t handle, uint16_t value, uint16_t type, const char* data, int length)
{
    VXP2PManager* c = nullptr;
    P2PEventTable* e = TargetFor(handle, data, length, &c);
    if (e && e->OnRecvData) {
        e->OnRecvData(c, value, type, reinterpret_cast<const uint8_t*>(data), length, e->connection);
    }
}

void VXP2PConnector::OnOldP2pRemoteSetup(intptr_t handle, const char* data, int length)
{
    VXP2PManager* c = nullptr;
    P2PEventTable* e = TargetFor(handle, data, length, &c);
    if (e && e->OnRemoteSetup) {
        e->OnRemoteSetup(c, data, length, e->connection);
    }
}
