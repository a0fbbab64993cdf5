#pragma once
// The engine's operations on windows and views, called by the instance on the main
// thread. A null context makes each return without effect (0 for those with a value);
// a window outside 0..63 is ignored.
#include <cstdint>

struct GLES_V2_Context;

// The window under a point of the view (origin top left): the earlier cell wins on a
// shared edge; -1 over no window (the strip a layout leaves uncovered).
int GLES_V2_GetScreenIndex(GLES_V2_Context* context, int x, int y);
// The window's cell in page pixels (origin top left).
void GLES_V2_GetWindowRect(GLES_V2_Context* context, int window, int* x, int* y, int* width, int* height);
int GLES_V2_GetSelected(GLES_V2_Context* context);
int GLES_V2_GetCuriseIndex(GLES_V2_Context* context);

// Rows 0..12 only; the render pass applies it at the end of the next frame.
void GLES_V2_SetSplitMode(GLES_V2_Context* context, int row, int ignored);
int GLES_V2_GetSplitMode(GLES_V2_Context* context);
// The layout the page asked for last: the pending split while one waits for the end of
// the next frame, else the current one. Main thread; 0 without a context.
int GLES_V2_RequestedSplit(const GLES_V2_Context* context);
// The maximise toggle, judged by the layout asked for last: two toggles between two
// frames maximise and restore, as the page's two events say.
void GLES_V2_SwitchScreen(GLES_V2_Context* context);
// Changes nothing: the layout alone decides how many windows the wall shows.
void GLES_V2_SetScreenCount(GLES_V2_Context* context, int count, int ignored);

void GLES_V2_SwitchMode(GLES_V2_Context* context, int mode, int window, int animate);
void GLES_V2_StopAnimation(GLES_V2_Context* context, uint32_t animation, int window);
void GLES_V2_StopAllAnimations(GLES_V2_Context* context, int window);
void GLES_V2_StopWindowAnimations(GLES_V2_Context* context, int window);
void GLES_V2_UpdateViewAngle(GLES_V2_Context* context, float fieldOfView, int window);
void GLES_V2_EnableGrid(GLES_V2_Context* context, int on, int window);
int GLES_V2_GetWindowMode(GLES_V2_Context* context, int window);
// Install modes 0..2 only.
void GLES_V2_SetInstallMode(GLES_V2_Context* context, int installMode, int window);
int GLES_V2_GetInstallMode(GLES_V2_Context* context, int window);
// Tracking on for the window: the drain hands every third picture to the tracker, which
// follows windows 0..15 (its 16 channels) and ignores the others.
void GLES_V2_StartMotionTracking(GLES_V2_Context* context, int window);
