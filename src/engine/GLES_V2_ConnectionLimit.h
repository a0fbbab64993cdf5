#pragma once
// How many connections one connector manager (so one instance) keeps alive, and the
// questions the instance asks before it hands a connection out again. Main thread.
//
// Every connection holds a ring buffer of up to 20 MB and two threads, and a page that
// sends "connect" again and again (to a device that does not answer, say) must not be
// able to exhaust the machine. The wall shows 64 windows, so 64 connections let every
// window show its own device; GLES_V2_CreateConnector makes no more than that.
#include <cstdint>

struct GLES_V2_ConnectorManager;

constexpr int kMaxConnections = 64;

// True when the manager's table holds conn.
bool GLES_V2_HoldsConnector(GLES_V2_ConnectorManager* manager, uint32_t conn);
// True when conn's last connect failed and nothing has happened on it since (no link,
// no connect running or queued): handing it out again loses nothing.
bool GLES_V2_ConnectorFailed(GLES_V2_ConnectorManager* manager, uint32_t conn);
// How many connections the manager holds (0 for a null manager).
int GLES_V2_ConnectorCount(GLES_V2_ConnectorManager* manager);
