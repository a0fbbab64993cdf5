#pragma once
// The page event of the maximise toggle ("OnMaxEvent"): EventNumber 1 when the wall
// shows one window maximised, 0 when its layout is restored. Like every sender it
// writes the event to the browser console, then posts it, on the calling thread (the
// main thread: "splitscreen" and "switchbmax" send it).
struct GLES_V2_Context;

// "handle" is the wall's page-visible id, 0 without a wall. A null instance posts
// nothing.
void OnMaxEvent(GLES_V2_Context* wall, int EventNumber, void* instance);
