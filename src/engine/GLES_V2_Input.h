#pragma once
// Mouse input on the wall: the instance hands over page points (origin top left of the
// view); each function finds the window, converts the point into that window's cell
// (origin at the cell's top left) and gives the window manager its cell size before
// the gesture, since the managers' hit tests and drag maths work in cell pixels.
//
// Threads: main thread only. The press, move and release run without the wall lock:
// the main thread is the only writer of mIndex, mSelected and srcindex. The wheel holds
// the wall lock around its hit test and gesture, and releases it on every path. A null
// context makes every function return without effect (0 for those with a value).
struct GLES_V2_Context;

// mIndex := the window under the point, or -1 over none; it is also stored in *window
// (when not null). Over a window: the selected mark moves to it, the window takes the
// press, a draw request is queued for it and srcindex := its focused view. A press over
// no window leaves the selection as it is, and the following moves and release do
// nothing.
void GLES_V2_MouseDown(GLES_V2_Context* context, int x, int y, int* window);
// The drag and release of the window that took the press. installMode is the page's
// value, used while the window has none of its own (-1).
void GLES_V2_MouseMove(GLES_V2_Context* context, int x, int y, int installMode);
void GLES_V2_MouseUp(GLES_V2_Context* context, int x, int y, int installMode);
// A wheel step on the window under the point; nothing over no window.
void GLES_V2_MouseWheel(GLES_V2_Context* context, int delta, int x, int y);
// Moves the selected mark to a window 0..63 (others are ignored) and, in a split
// layout, turns to the page that shows it; then queues a draw request for it.
void GLES_V2_SetSelected(GLES_V2_Context* context, int window);
// The focused view of a window's current mode; 0 for a window outside 0..63.
int GLES_V2_GetSelectedView(GLES_V2_Context* context, int window);
