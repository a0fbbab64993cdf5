#pragma once
// The engine's receivers of connection events, installed in the event slots of the
// connection table. They run on the thread that produced the event (decode thread for
// pictures, times, numeric events and audio; task or library threads for status,
// record search and data-channel replies) and either forward to the instance's event
// table or act on the wall: the video-frame sink hands the picture to the main thread
// through the window's frame record. "manager" is the connector manager that owns the
// table; "ctx" its newest wall context (a sink that needs one does nothing without it).
#include <cstdint>

class VXConnect;
struct ConnectionHandle;

// width x height: the decoded size (the page's OnFirstFrame gets it); the per-frame hook
// OnVideoFrame gets the current picture as converted, with its own byte size, width and
// height, which may be smaller (null, 0, 0 x 0 when there is none).
void GLES_V2_OnVideoFrame(int width, int height, VXConnect* conn, int size, int frameType, int zero, int window,
                          ConnectionHandle* h, void* manager);
void GLES_V2_OnYUVFrame(VXConnect* conn, void* manager);
void GLES_V2_OnYUVInfo(VXConnect* conn, void* manager);
void GLES_V2_OnFrameTime(VXConnect* conn, const char* text, int size, int window, void* manager);
void GLES_V2_OnStatus(VXConnect* conn, void* manager, int status, int extra, int window, ConnectionHandle* h);
void GLES_V2_OnRecordSearchData(VXConnect* conn, int begin, int end, int8_t type, ConnectionHandle* h, bool last,
                                void* manager);
void GLES_V2_OnPlaybackTime(VXConnect* conn, uint32_t low, uint32_t high, int time, ConnectionHandle* h,
                            void* manager);
void GLES_V2_OnEvent(VXConnect* conn, uint32_t low, uint32_t high, int value, ConnectionHandle* h, void* manager);
void GLES_V2_OnRemoteSetupData(VXConnect* conn, const char* data, int length, ConnectionHandle* h, void* manager);
void GLES_V2_OnAudioFrame(VXConnect* conn, const uint8_t* samples, int bytes, ConnectionHandle* h, void* manager);
// The record event (the caller's thread for a refused "startrecord", else the decode
// thread); the manager is the handle's owner.
void GLES_V2_OnRecordEvent(uint8_t flag, ConnectionHandle* h, int value);
// The snapshot's result (the caller's thread for one that could not be armed, else the
// decode thread): a snapshot not written is told as a failed request.
void GLES_V2_OnCaptureDone(uint8_t success, ConnectionHandle* h, const char* fileName);
void* GLES_V2_OnEcho(void* a, void* b, void* c, void* d, void* e);
void GLES_V2_OnFishEyeType(ConnectionHandle* h, int installMode, int window, void* manager);
void GLES_OnFishEyeParameter(ConnectionHandle* h, const void* record, const void* points, int count, int window,
                             int lensCount, void* manager);

// The lens circle handed to a single-lens window for a picture: the decoder's circle,
// its radius kept inside the picture for install mode 0, and the picture's centre and
// half its height when any value is 0.
struct LensCircle {
    float x, y, radius;
};
LensCircle GLES_V2_WindowLensCircle(float x, float y, float radius, int width, int height, int installMode);
