/*
 * Picks a handle in three steps of falling preference, asking the engine only through function
 * objects, so the rule itself never touches the manager.
 */
#include "plugin/ConnectionPick.h"

#include "engine/GLES_V2_ConnectionLimit.h"
#include "engine/GLES_V2_Connections.h"

ConnectionEngine EngineConnections(GLES_V2_ConnectorManager* manager)
{
    ConnectionEngine engine;
    engine.holds = [manager](uint32_t conn) { return GLES_V2_HoldsConnector(manager, conn); };
    engine.create = [manager] { return GLES_V2_CreateConnector(manager); };
    engine.failed = [manager](uint32_t conn) { return GLES_V2_ConnectorFailed(manager, conn); };
    return engine;
}

ConnectionPick PickConnection(std::vector<ConnItem>* items, const ConnectionEngine& engine)
{
    ConnectionPick pick;
    for (auto it = items->begin(); it != items->end();) {
        if (!it->released) {
            ++it;
        } else if (!engine.holds(it->conn)) {
            // erase returns the item after the removed one, so the iterator must not advance again
            // here.
            it = items->erase(it);  // of an engine that a lost context took away
        } else {
            it->released = 0;
            pick.conn = it->conn;
            return pick;
        }
    }
    if (const uint32_t created = engine.create()) {
        items->push_back(ConnItem{created, 0});
        pick.conn = created;
        return pick;
    }
    // Reached only when create returned 0. The first loop has by then erased every released item,
    // so those left are all marked in use.
    for (const ConnItem& item : *items) {
        if (engine.failed(item.conn)) {
            pick.conn = item.conn;
            pick.wasFailed = true;
            return pick;
        }
    }
    return pick;
}
