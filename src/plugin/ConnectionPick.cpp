#include "plugin/ConnectionPick.h"

ConnectionPick PickConnection(std::vector<ConnItem>* items, const ConnectionEngine& engine)
{
    ConnectionPick pick;
    for (auto it = items->begin(); it != items->end();) {
        if (!it->released) {
            ++it;
        } else if (!engine.holds(it->conn)) {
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
    for (const ConnItem& item : *items) {
        if (engine.failed(item.conn)) {
            pick.conn = item.conn;
            pick.wasFailed = true;
            return pick;
        }
    }
    return pick;
}
