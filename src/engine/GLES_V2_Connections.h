#pragma once
// The engine's operations on connections, called by the instance on the main thread.
// They take the connector manager first and the connection id ("conn") last. A null
// manager, or an id its table does not hold, makes every function return without effect
// (-1 for the pan-tilt-zoom functions, 0 for those returning an id). Slow requests are
// queued for the connect thread; the others go straight to the connection table.
#include <cstdint>

struct GLES_V2_ConnectorManager;

// 0 once the manager holds kMaxConnections (GLES_V2_ConnectionLimit.h).
uint32_t GLES_V2_CreateConnector(GLES_V2_ConnectorManager* manager);
void GLES_V2_DestroyConnector(GLES_V2_ConnectorManager* manager, uint32_t conn);
// Page order of a connection's requests: a connect reaches the connection only once the
// connect thread has run every request queued before it (GLES_V2_FlushConnectQueue),
// and then goes straight to the connection's own queue, which runs in order. So the
// close that a "disconnect" queued is in that queue ahead of the connect of the handle
// handed out again, and ends the old link, never the new one; and a request made
// straight after the connect (a record search) comes after it as well. The wait is for
// the connect thread only, never for a device.
void GLES_V2_ConnectDevice(GLES_V2_ConnectorManager* manager, uint32_t conn, const char* connectString,
                           const char* verifyString);
void GLES_V2_DisconnectDevice(GLES_V2_ConnectorManager* manager, int channel, int stream, int window, uint32_t conn);
// Releases every connection of the manager: each window showing video goes back to its
// logo at once (as GLES_V2_CloseVideo leaves it), and the connect thread later ends the
// loading spin of every connection's window and has each connection release its link,
// whose streams stop before it reports the release ("OnDisconnectAll").
void GLES_V2_DisconnectAll(GLES_V2_ConnectorManager* manager);
void GLES_V2_QueueConnect(GLES_V2_ConnectorManager* manager, const char* connectString, const char* verifyString,
                          int channel, int stream, int window);
void GLES_V2_QueueDisconnect(GLES_V2_ConnectorManager* manager, uint32_t conn);
// Returns its argument; nothing calls it.
int GLES_V2_Nop(int value);

// Refuses a window below 0, above the cell count of the current layout (the one the page
// asked for when it is not shown yet), or above 63.
bool GLES_V2_OpenVideoWindowAccepted(GLES_V2_ConnectorManager* manager, int window);
void GLES_V2_OpenVideo(GLES_V2_ConnectorManager* manager, int channel, int stream, int window, uint32_t conn);
void GLES_V2_ChangeStreamMode(GLES_V2_ConnectorManager* manager, int channel, int oldStream, int newStream, int window,
                              uint32_t conn);
void GLES_V2_CloseVideo(GLES_V2_ConnectorManager* manager, int channel, int stream, uint32_t conn);

void GLES_V2_SearchRecord(GLES_V2_ConnectorManager* manager, int start, int end, int channel, uint32_t conn);
void GLES_V2_StartPlayback(GLES_V2_ConnectorManager* manager, int start, int end, int channel, int window,
                           uint32_t conn);
void GLES_V2_StopPlayback(GLES_V2_ConnectorManager* manager, int channel, int window, uint32_t conn);
void GLES_V2_PausePlayback(GLES_V2_ConnectorManager* manager, int channel, int window, uint32_t conn);
void GLES_V2_ContinuePlayback(GLES_V2_ConnectorManager* manager, uint32_t conn);
// The connection's own playback pause and continue (the device stops sending), where the
// two above only gate decoding. Nothing on the page reaches them.
void GLES_V2_PausePlaybackChannel(GLES_V2_ConnectorManager* manager, int channel, uint32_t conn);
void GLES_V2_ContinuePlaybackChannel(GLES_V2_ConnectorManager* manager, int channel, uint32_t conn);
void GLES_V2_StartDownloadPlayback(GLES_V2_ConnectorManager* manager, int channel, uint32_t conn, int start, int end);
void GLES_V2_StopDownloadPlayback(GLES_V2_ConnectorManager* manager, int channel, uint32_t conn);
void GLES_V2_PauseDownloadPlayback(GLES_V2_ConnectorManager* manager, int channel, uint32_t conn);
void GLES_V2_ContinueDownloadPlayback(GLES_V2_ConnectorManager* manager, int channel, uint32_t conn);

void GLES_V2_CaptureImage(GLES_V2_ConnectorManager* manager, uint32_t conn, const char* fileName);
void GLES_V2_StartRecord(GLES_V2_ConnectorManager* manager, uint32_t conn, const char* fileName);
void GLES_V2_StopRecord(GLES_V2_ConnectorManager* manager, uint32_t conn);
void GLES_V2_StopRecord2(GLES_V2_ConnectorManager* manager, uint32_t conn);  // the same; nothing calls it
int GLES_V2_PTZControl(GLES_V2_ConnectorManager* manager, int channel, int type, int param1, int param2,
                       uint32_t conn);
// The pan-tilt-zoom step without values; nothing calls it. 0, or -1 without manager.
int GLES_V2_PTZControl2(GLES_V2_ConnectorManager* manager, int channel, int type, uint32_t conn);
int GLES_V2_StopPTZ(GLES_V2_ConnectorManager* manager, int channel, uint32_t conn);
void GLES_V2_SendData(GLES_V2_ConnectorManager* manager, const char* data, int length, uint32_t conn);
// Re-centres the connection's fisheye circle, under the table lock; nothing calls it.
void GLES_V2_UpdateCircleCenter(GLES_V2_ConnectorManager* manager, int radius, int centerX, int centerY,
                                uint32_t conn);

// The process-wide audio output (silent no-ops while none exists).
void GLES_V2_PlayAudio(const int16_t* samples, int bytes);
void GLES_V2_StopAudio();
