#pragma once
// Which connection a connect step uses, as a rule over the instance's list of handles
// (ConnItem) and three questions to the engine. Main thread; the caller owns the list.
#include "plugin/Module_ctx.h"

#include <cstdint>
#include <functional>
#include <vector>

struct ConnectionEngine {
    std::function<bool(uint32_t)> holds;   // the engine holds this handle
    std::function<uint32_t()> create;      // a new handle, 0 when the engine makes no more
    std::function<bool(uint32_t)> failed;  // its connect failed and it is idle since
};

struct GLES_V2_ConnectorManager;

// The three questions asked of a connector manager (it must outlive the result).
ConnectionEngine EngineConnections(GLES_V2_ConnectorManager* manager);

struct ConnectionPick {
    uint32_t conn = 0;          // 0: none to use
    bool wasFailed = false;     // an earlier connection of the page, taken back after it failed
};

// In this order: the first handle the page released with "disconnect" that the engine
// still holds (released ones it no longer holds are dropped from the list); else a new
// one (appended); else, at the engine's limit, the first in the list whose connect failed
// and that is idle. The picked item is marked in use.
ConnectionPick PickConnection(std::vector<ConnItem>* items, const ConnectionEngine& engine);
