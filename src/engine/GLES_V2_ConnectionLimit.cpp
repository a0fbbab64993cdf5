/*
 * Each question reads the manager's connection table directly. The && chains stop at a null
 * manager or a null table, so callers can ask without checking either first.
 */
#include "engine/GLES_V2_ConnectionLimit.h"

#include "Network/tables/ConnectManager2.h"
#include "engine/GLES_V2_ConnectorManager.h"

bool GLES_V2_HoldsConnector(GLES_V2_ConnectorManager* manager, uint32_t conn)
{
    return manager && manager->mTable && manager->mTable->Find(conn) != nullptr;
}

bool GLES_V2_ConnectorFailed(GLES_V2_ConnectorManager* manager, uint32_t conn)
{
    return manager && manager->mTable && manager->mTable->IsIdleAfterFailedConnect(conn);
}

int GLES_V2_ConnectorCount(GLES_V2_ConnectorManager* manager)
{
    return manager && manager->mTable ? manager->mTable->Count() : 0;
}
