#include "engine/GLES_V2_ConnectorManager.h"

#include "Utils/HandleTable.h"

namespace {

HandleTable<GLES_V2_ConnectorManager>& Managers()
{
    static HandleTable<GLES_V2_ConnectorManager> table;
    return table;
}

}  // namespace

GLES_V2_ConnectorManager* GLES_V2_CreateConnectorManager(void* /*instance*/, GLES_V2_ConnectorCallbacks* callbacks)
{
    auto* manager = new GLES_V2_ConnectorManager();
    manager->mCallbacks = callbacks;
    manager->mId = Managers().Add(manager);
    return manager;
}

void GLES_V2_DestroyConnectorManager(GLES_V2_ConnectorManager* manager)
{
    if (!manager) {
        return;
    }
    Managers().Remove(manager->mId);
    for (int i = 0; i < manager->mConnectQueue.count(); ++i) {
        GlesCommand* record = manager->mConnectQueue.at(i)->value;
        if (record && record->autoDelete) {
            delete record;
        }
    }
    delete manager;
}

GLES_V2_ConnectorManager* GLES_V2_FindConnectorManager(uint32_t id)
{
    return Managers().Find(id);
}

GLES_V2_Context* GLES_V2_NewestContext(GLES_V2_ConnectorManager* manager)
{
    if (!manager) {
        return nullptr;
    }
    const int count = manager->mContexts.count();
    return count > 0 ? manager->mContexts.at(count - 1)->value : nullptr;
}

void GLES_V2_RegisterContext(GLES_V2_ConnectorManager* manager, GLES_V2_Context* context)
{
    if (manager && context) {
        manager->mContexts.insert(-1, context);
    }
}

void GLES_V2_UnregisterContext(GLES_V2_ConnectorManager* manager, GLES_V2_Context* context)
{
    if (manager) {
        const int position = manager->mContexts.indexOf(context);
        if (position >= 0) {
            manager->mContexts.removeAt(position);
        }
    }
}
