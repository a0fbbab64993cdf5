#pragma once
// The draw-command queue: other threads hand GL work to the main thread as GlesCommand
// records; the render loop drains the queue before it draws each frame.
//
// Producers may run on any thread; they hold the queue's lock only to append. The drain
// and every handler run on the main (GL) thread, with the lock released while a record
// runs. The queue and its per-window frame records belong to the wall context
// (DrawCommandQueue.h).
#include "engine/GLES_V2_Context.h"

// Runs the records queued when the drain starts, in order: of the draw requests among
// them only the newest runs (the older ones are freed). Records appended meanwhile wait
// for the next drain, so producers that re-queue quickly cannot starve the main thread.
// Null does nothing.
void GLES_V2_ProcessDrawQueue(GLES_V2_Context* context);

// The drain with another runner for each record (tests observe order and ownership with
// it); the real runner is GLES_V2_RunDrawCommand.
using DrawCommandRunner = void (*)(GLES_V2_Context* context, GlesCommand* record, void* user);
void GLES_V2_ProcessDrawQueueWith(GLES_V2_Context* context, DrawCommandRunner run, void* user);

// Runs one record on the main thread. A record for a window outside 0..63 is not run.
void GLES_V2_RunDrawCommand(GLES_V2_Context* context, GlesCommand* record, void* user);

// Drops the queued frame records that name this connection object, frees their slots
// and clears their windows' video flag (the connection is going; its pictures must
// never be read). Compares the pointer only. Main thread.
void GLES_V2_DropFramesOf(GLES_V2_Context* context, const void* connection);

// Frees every record left in the queue (auto-delete ones) and empties it.
void GLES_V2_ClearDrawQueue(GLES_V2_Context* context);

// The window managers' request-draw hook: queues a draw request for the window.
void GLES_V2_OnRequestDraw(int unused, int window, GLES_V2_Context* context);

// Producers (any thread).
void GLES_V2_RequestDraw(GLES_V2_Context* context, int window);
void GLES_V2_StartLoadingAnimation(GLES_V2_Context* context, int window);
void GLES_V2_StopLoadingAnimation(GLES_V2_Context* context, int window);
void GLES_V2_PostText(GLES_V2_Context* context, const char* text, int window);
// Tracking off for the window at once; command 19 then clears its boxes and slots on
// the main thread.
void GLES_V2_StopMotionTracking(GLES_V2_Context* context, int window);
// Appends a record to the wall's queue, which takes it over; without a context an
// auto-delete record is freed.
void GLES_V2_AppendDrawCommand(GLES_V2_Context* context, GlesCommand* record);

// The synchronous producers: append a producer-owned record, wait for the drain (1 ms
// polls, at most 1000), then free it. The drain releases the wait as soon as it has run
// the record.
// PushVideoFrame: the picture (RGBA, width x height, rows tightly packed) becomes the
// window's video texture; the window counts as having video for the wait. The caller's
// buffer must stay valid until it returns. A null picture or an empty size does nothing.
void GLES_V2_PushVideoFrame(GLES_V2_Context* context, uint8_t* rgba, int width, int height, int window);
void GLES_V2_DrawSync(GLES_V2_Context* context, int window);
// Refuses (returns -1) an origin outside the view or a buffer shorter than the clipped
// region; 0 once the wait is over.
int GLES_V2_ReadPixels(GLES_V2_Context* context, uint8_t* buffer, int length, int x, int y, int width, int height);
